#!/usr/bin/env python3
"""Times node importances on large random landscapes against an older build.

Each landscape has about 15 neighbours per patch closer than 1000 m, and the
pairs closer than that listed (bench/read_bench.py's cutoff landscapes), as
users' habitat networks have. For every size the older build (--old) and
velmora run in turn, each in a fresh directory, on the same files; the script
checks that both leave the same result files byte for byte (the screen and
the events file with time stamps, timings and paths masked, and the line
naming the result directory dropped) and prints, as a Markdown table, the
median wall time, the peak memory (maximum resident set size) and the ratios.
Runs over a minute run once. Without --old, velmora runs alone (where an
older build cannot run).

The older build is any earlier velmora binary, for example one built from
another commit in its own worktree:
    git worktree add ../old <commit> && cmake -S ../old -B ../old/build \\
        -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF && cmake --build ../old/build

Usage:
    bench/run_scale.py [--sizes 4000,10000] [--old PATH] [--threads N]
                       [--repeat 3] [--options "-PC -IIC -NC"]
"""
import argparse
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import read_bench  # noqa: E402  (its landscapes and its comparison)
import run_bench  # noqa: E402  (its runner)

THRESHOLDS = read_bench.THRESHOLDS


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--velmora", default=os.path.join(HERE, "..", "build", "velmora"))
    ap.add_argument("--old", default=None, help="an older velmora binary to compare with")
    ap.add_argument("--sizes", default="4000,10000")
    ap.add_argument("--threads", type=int, default=0,
                    help="VELMORA_THREADS for both builds (default: every CPU)")
    ap.add_argument("--repeat", type=int, default=3, help="runs per binary and size")
    ap.add_argument("--options", default="-PC -IIC -NC")
    ap.add_argument("--cache", default=None, help="where landscapes are kept between runs")
    a = ap.parse_args()
    if not os.access(run_bench.TIME, os.X_OK):
        sys.exit(f"{run_bench.TIME} is needed for the peak memory: apt-get install time")
    env = dict(os.environ)
    if a.threads > 0:
        env["VELMORA_THREADS"] = str(a.threads)
    opts = a.options.split()
    velmora = os.path.abspath(a.velmora)
    old = os.path.abspath(a.old) if a.old else None
    threads = a.threads if a.threads > 0 else len(os.sched_getaffinity(0))
    print(f"velmora {' '.join(THRESHOLDS + opts)}, {threads} thread(s), "
          f"pairs listed up to 1000 m, medians of {a.repeat} (one run over a minute)")
    print()
    print("| patches | older (s) | velmora (s) | ratio | peak memory, older / velmora (MiB) "
          "| memory ratio | same files |")
    print("|---:|---:|---:|---:|---:|---:|---|")
    with tempfile.TemporaryDirectory(prefix="velmora_scale_") as tmp:
        cache = a.cache or tmp
        for n in [int(x) for x in a.sizes.split(",")]:
            where = read_bench.make("cutoff", n, cache)
            new_dir = os.path.join(tmp, "new")
            new_t, new_m = run_bench.timed_runs(velmora, opts, THRESHOLDS, where, new_dir, env,
                                                a.repeat)
            if old:
                old_dir = os.path.join(tmp, "old")
                old_t, old_m = run_bench.timed_runs(old, opts, THRESHOLDS, where, old_dir, env,
                                                    a.repeat)
                same = read_bench.files_of(old_dir, old) == read_bench.files_of(new_dir, velmora)
                print(f"| {n:,} | {old_t:.1f} | {new_t:.1f} | {old_t / new_t:.2f}x "
                      f"| {old_m:.0f} / {new_m:.0f} | {new_m / old_m:.2f} "
                      f"| {'yes' if same else 'NO'} |", flush=True)
            else:
                print(f"| {n:,} | - | {new_t:.1f} | - | - / {new_m:.0f} | - | - |", flush=True)


if __name__ == "__main__":
    main()
