#!/usr/bin/env python3
"""Times velmora against its reference build, side by side, on random landscapes.

For every case and size it generates a landscape (bench/make_landscape.py),
runs the reference build and velmora in turn in separate directories, checks
that both leave the same result files byte for byte (the events file and the
screen with time stamps and timings masked), and prints the median wall time,
the peak memory (maximum resident set size) and the ratio. velmora runs with
all the CPUs this process may use and, with --one-thread, also with
VELMORA_THREADS=1.

The reference build is the same program with every scenario copied and
evaluated on its own and betweenness by one search per pair:
    cmake --build build --target velmora_reference

Usage:
    bench/run_bench.py [--sizes 250,500,1000] [--cases pc,iic,...] [--repeat 3]
                       [--neighbours 25 | --side 10000] [--one-thread]
                       [--reference-up-to 1000] [--all-sizes]
"""
import argparse
import math
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TIME = "/usr/bin/time"  # GNU time, Debian package "time"
THRESHOLDS = ["-t", "dist", "-confAdj", "1000", "-confProb", "1000", "0.5"]

# key: (label, options, landscape extras, largest n by default)
CASES = {
    "pc": ("PC node importances", ["-PC"], [], None),
    "pcheur": ("PC node importances -pcHeur 0.01", ["-PC", "-pcHeur", "0.01"], [], None),
    "iic": ("IIC node importances", ["-IIC"], [], None),
    "candidates": ("PC and IIC, candidates (-nodetypes)", ["-PC", "-IIC", "-nodetypes"],
                   ["--nodetypes"], None),
    "bcpc": ("BC(PC)", ["-PC", "-BCPC"], [], None),
    "bciic": ("BC(IIC)", ["-IIC", "-BCIIC"], [], None),
    "pcremoval": ("PC link removal", ["-PC", "-removal"], [], None),
    "iicremoval": ("IIC link removal", ["-IIC", "-removal"], [], None),
    "pcimprovement": ("PC link improvement", ["-PC", "-improvement"], [], 500),
    "iicimprovement": ("IIC link improvement", ["-IIC", "-improvement"], [], 500),
    "pcchange": ("PC link change", ["-PC", "-change"], ["--change"], None),
    "iicchange": ("IIC link change", ["-IIC", "-change"], ["--change"], None),
}

MASKS = [
    (re.compile(rb"(started at|ended at): [^\n]*"), rb"\1: T"),
    (re.compile(rb"(:  ?)[0-9][^\n]*seconds"), rb"\1T seconds"),
    (re.compile(rb"Total processing time:[^\n]*"), rb"Total processing time: T"),
    (re.compile(rb"Result files written to: [^\n]*"), rb"Result files written to: D"),
]


def run_once(cmd, cwd, env):
    """Wall time and peak memory of one run. The peak comes from /usr/bin/time,
    which forks the command from its own small image: the maximum resident size
    that Python's wait4 reports would include this Python process's own peak."""
    rss_file = os.path.join(cwd, "..", "maxrss.txt")
    start = time.perf_counter()
    with open(os.path.join(cwd, "screen.txt"), "wb") as screen:
        proc = subprocess.run([TIME, "-f", "%M", "-o", rss_file] + cmd, cwd=cwd,
                              stdout=screen, stderr=subprocess.STDOUT, env=env)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        print(f"warning: exit status {proc.returncode} for {' '.join(cmd)} in {cwd}",
              file=sys.stderr)
    with open(rss_file) as f:
        kib = int(f.read().split()[-1])
    return elapsed, kib / 1024.0  # MiB


def outputs(directory, binary):
    """Every file a run left, the screen included; in the screen and the
    events file the command's own path, time stamps, timings and the run's
    directory masked."""
    files = {}
    for name in sorted(os.listdir(directory)):
        if name in ("nodes.txt", "distances.txt"):
            continue
        with open(os.path.join(directory, name), "rb") as f:
            data = f.read()
        if name == "screen.txt" or name.endswith("execution_events.txt"):
            data = data.replace(binary.encode(), b"BIN")
            for pattern, replacement in MASKS:
                data = pattern.sub(replacement, data)
        files[name] = data
    return files


def timed_runs(binary, opts, landscape, workdir, env, repeat):
    """Median wall time and peak memory of `repeat` runs, each in a fresh copy."""
    times, mems = [], []
    for _ in range(repeat):
        subprocess.run(["rm", "-rf", workdir], check=True)
        os.makedirs(workdir)
        for name in ("nodes.txt", "distances.txt"):
            os.symlink(os.path.join(landscape, name), os.path.join(workdir, name))
        cmd = [binary, "-nodeFile", "nodes.txt", "-conFile", "distances.txt"] + THRESHOLDS + opts
        t, m = run_once(cmd, workdir, env)
        times.append(t)
        mems.append(m)
        if t > 60:  # slow cases once
            break
    return statistics.median(times), max(mems)


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    build = os.path.join(HERE, "..", "build")
    ap.add_argument("--velmora", default=os.path.join(build, "velmora"))
    ap.add_argument("--reference", default=os.path.join(build, "velmora_reference"))
    ap.add_argument("--sizes", default="250,500,1000")
    ap.add_argument("--cases", default=",".join(CASES), help="comma-separated keys: " +
                    ", ".join(CASES))
    ap.add_argument("--repeat", type=int, default=3, help="runs per binary and case")
    ap.add_argument("--cutoff", type=float, default=800.0,
                    help="pairs listed only below this distance (m)")
    ap.add_argument("--neighbours", type=float, default=25.0,
                    help="mean links per patch: sets the side of the square (default 25)")
    ap.add_argument("--side", type=float, default=None,
                    help="side of the square (m), instead of --neighbours")
    ap.add_argument("--one-thread", action="store_true",
                    help="also time velmora with VELMORA_THREADS=1")
    ap.add_argument("--all-sizes", action="store_true",
                    help="run the link improvement cases beyond 500 patches too")
    ap.add_argument("--reference-up-to", type=int, default=1000,
                    help="largest n the reference runs at (it grows as n^3 and faster)")
    a = ap.parse_args()
    if not os.access(TIME, os.X_OK):
        sys.exit(f"{TIME} is needed for the peak memory: apt-get install time")
    velmora, reference = os.path.abspath(a.velmora), os.path.abspath(a.reference)
    sizes = [int(s) for s in a.sizes.split(",")]
    keys = [k for k in a.cases.split(",") if k]
    for k in keys:
        if k not in CASES:
            sys.exit(f"unknown case {k}")

    base_env = dict(os.environ)
    base_env.pop("VELMORA_THREADS", None)
    one_env = dict(base_env, VELMORA_THREADS="1")
    rows = []
    mismatches = 0
    with tempfile.TemporaryDirectory() as tmp:
        for n in sizes:
            side = a.side or math.sqrt(n * math.pi * a.cutoff ** 2 / a.neighbours)
            for key in keys:
                label, opts, extras, limit = CASES[key]
                if limit is not None and n > limit and not a.all_sizes:
                    continue
                landscape = os.path.join(tmp, f"n{n}{''.join(extras)}")
                if not os.path.isdir(landscape):
                    os.makedirs(landscape)
                    subprocess.run([sys.executable, os.path.join(HERE, "make_landscape.py"), str(n),
                                    "--seed", str(n), "--cutoff", str(a.cutoff),
                                    "--side", f"{side:.0f}",
                                    "--nodes", os.path.join(landscape, "nodes.txt"),
                                    "--connections", os.path.join(landscape, "distances.txt")]
                                   + extras, check=True)
                fast_dir = os.path.join(tmp, "fast")
                fast_t, fast_m = timed_runs(velmora, opts, landscape, fast_dir, base_env, a.repeat)
                one_t = None
                if a.one_thread:
                    one_t, _ = timed_runs(velmora, opts, landscape, os.path.join(tmp, "one"),
                                          one_env, a.repeat)
                ref_t = ref_m = None
                same = "-"
                if n <= a.reference_up_to:
                    ref_dir = os.path.join(tmp, "ref")
                    ref_t, ref_m = timed_runs(reference, opts, landscape, ref_dir, base_env,
                                              a.repeat)
                    ok = outputs(ref_dir, reference) == outputs(fast_dir, velmora)
                    same = "yes" if ok else "NO"
                    mismatches += 0 if ok else 1
                rows.append((n, label, ref_t, ref_m, fast_t, fast_m, one_t, same))
                print(f"{n:>6} {label:<36} ref {ref_t or float('nan'):9.2f} s  "
                      f"fast {fast_t:8.2f} s {fast_m:8.1f} MiB  same {same}", file=sys.stderr)

    threads = len(os.sched_getaffinity(0))
    print(f"| n | case | reference (s) | velmora, {threads} threads (s) |"
          + (" velmora, 1 thread (s) |" if a.one_thread else "")
          + " ratio | peak memory ref / velmora (MiB) | same files |")
    print("|---:|---|---:|---:|" + ("---:|" if a.one_thread else "") + "---:|---:|---|")
    for n, label, ref_t, ref_m, fast_t, fast_m, one_t, same in rows:
        ref = f"{ref_t:.2f}" if ref_t is not None else "-"
        ratio = f"{ref_t / fast_t:.0f}x" if ref_t is not None else "-"
        mem = f"{ref_m:.0f} / {fast_m:.0f}" if ref_m is not None else f"- / {fast_m:.0f}"
        one = f" {one_t:.2f} |" if a.one_thread else ""
        print(f"| {n} | {label} | {ref} | {fast_t:.2f} |{one} {ratio} | {mem} | {same} |")
    if mismatches:
        sys.exit(f"{mismatches} case(s) left different files")


if __name__ == "__main__":
    main()
