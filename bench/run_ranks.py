#!/usr/bin/env python3
"""Times node importances as MPI jobs of 1, 2 and 4 ranks (the MPI build,
one thread per rank) on random landscapes of about 15 neighbours per patch.

Each repetition runs every rank count in turn on the same files, so that the
speed-ups are ratios measured side by side; the table gives their medians.
It also checks that every job leaves the one-rank job's files byte for byte
(the screen and the events file with times masked, the per-rank time lines
dropped), and gives the balance (the slowest rank's busy time over the mean,
from the events file's per-rank lines, whole seconds) and the peak memory of
one rank (maximum resident set size, /usr/bin/time around each rank). On a
shared machine the wall times stretch with the others' load; the processor
time of the busiest rank (user and system, /usr/bin/time) does much less, and
its speed-up is given beside the wall time's.

Usage:
    bench/run_ranks.py [--velmora build-mpi/velmora] [--sizes 2000,4000]
                       [--ranks 1,2,4] [--repeat 3] [--options "-PC -IIC -NC"]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import read_bench  # noqa: E402  (its landscapes)
import run_bench  # noqa: E402  (its masks)

RANK_LINE = re.compile(rb"Processing time of rank (\d+):([^\n]*) seconds\n")
PART = re.compile(r"(\d+) (days|hours|minutes)")
UNIT = {"days": 86400, "hours": 3600, "minutes": 60}


def seconds_of(parts):
    """' 1 minutes 4' as 64."""
    total = sum(int(v) * UNIT[u] for v, u in PART.findall(parts))
    return total + int(parts.split()[-1])


def run_job(velmora, ranks, opts, landscape, workdir):
    """Wall time, each rank's busy seconds, the busiest rank's processor
    seconds, the peak memory of a rank (MiB), and the files left."""
    subprocess.run(["rm", "-rf", workdir], check=True)
    os.makedirs(workdir)
    for name in ("nodes.txt", "distances.txt"):
        os.symlink(os.path.join(landscape, name), os.path.join(workdir, name))
    memory = os.path.join(workdir, "..", "maxrss")
    # /usr/bin/time around each rank, into a file named after the rank.
    wrapped = ["sh", "-c", f'exec {run_bench.TIME} -f "%M %U %S" -o "{memory}.$OMPI_COMM_WORLD_RANK" "$@"',
               "rank", velmora]
    cmd = (["mpirun", "-np", str(ranks), "--oversubscribe", "--allow-run-as-root"] + wrapped
           + ["-nodeFile", "nodes.txt", "-conFile", "distances.txt"] + read_bench.THRESHOLDS
           + opts)
    env = dict(os.environ, VELMORA_THREADS="1")
    start = time.perf_counter()
    with open(os.path.join(workdir, "screen.txt"), "wb") as screen:
        proc = subprocess.run(cmd, cwd=workdir, stdout=screen, stderr=subprocess.STDOUT, env=env)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"exit status {proc.returncode} for {' '.join(cmd)} in {workdir}")
    mems, cpus = [], []
    for r in range(ranks):
        with open(f"{memory}.{r}") as f:
            kib, user, system = f.read().split()[-3:]
        mems.append(int(kib) / 1024.0)
        cpus.append(float(user) + float(system))
        os.remove(f"{memory}.{r}")
    files = run_bench.outputs(workdir, velmora)
    busy = [0.0] * ranks
    with open(os.path.join(workdir, "execution_events.txt"), "rb") as f:
        for r, parts in RANK_LINE.findall(f.read()):
            busy[int(r)] = float(seconds_of(parts.decode()))
    for name in files:
        files[name] = RANK_LINE.sub(b"", read_bench.DIRECTORY_LINE.sub(b"", files[name]))
    return elapsed, busy, max(cpus), max(mems), files


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--velmora", default=os.path.join(HERE, "..", "build-mpi", "velmora"))
    ap.add_argument("--sizes", default="2000,4000")
    ap.add_argument("--ranks", default="1,2,4")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--options", default="-PC -IIC -NC")
    ap.add_argument("--cache", default=None, help="where landscapes are kept between runs")
    a = ap.parse_args()
    velmora = os.path.abspath(a.velmora)
    opts = a.options.split()
    counts = [int(x) for x in a.ranks.split(",")]
    print(f"velmora {' '.join(read_bench.THRESHOLDS + opts)}, one thread per rank, "
          f"pairs listed up to 1000 m, medians of {a.repeat}")
    print()
    print("| patches | ranks | time (s) | speed-up | busiest rank's processor time (s) "
          "| its speed-up | slowest rank / mean | peak memory per rank (MiB) | same files |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    with tempfile.TemporaryDirectory(prefix="velmora_ranks_") as tmp:
        cache = a.cache or tmp
        for n in [int(x) for x in a.sizes.split(",")]:
            where = read_bench.make("cutoff", n, cache)
            times = {c: [] for c in counts}
            ratios = {c: [] for c in counts}
            cpu = {c: [] for c in counts}
            cpu_ratios = {c: [] for c in counts}
            balance = {c: [] for c in counts}
            memory = {c: 0.0 for c in counts}
            same = {c: True for c in counts}
            for _ in range(a.repeat):
                first = None
                for c in counts:
                    t, busy, p, mem, files = run_job(velmora, c, opts, where,
                                                     os.path.join(tmp, f"run-{c}"))
                    if first is None:
                        first = (t, files, p)
                    times[c].append(t)
                    ratios[c].append(first[0] / t)
                    cpu[c].append(p)
                    cpu_ratios[c].append(first[2] / p)
                    if c > 1 and sum(busy) > 0:
                        balance[c].append(max(busy) / (sum(busy) / c))
                    memory[c] = max(memory[c], mem)
                    same[c] = same[c] and files == first[1]
            for c in counts:
                bal = f"{statistics.median(balance[c]):.3f}" if balance[c] else "-"
                print(f"| {n:,} | {c} | {statistics.median(times[c]):.1f} "
                      f"| {statistics.median(ratios[c]):.2f}x | {statistics.median(cpu[c]):.1f} "
                      f"| {statistics.median(cpu_ratios[c]):.2f}x | {bal} | {memory[c]:.0f} "
                      f"| {'yes' if same[c] else 'NO'} |", flush=True)


if __name__ == "__main__":
    main()
