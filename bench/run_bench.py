#!/usr/bin/env python3
"""Times velmora on random landscapes and prints a table of median wall
times and peak memory (maximum resident set size) per case.

Usage: bench/run_bench.py [--velmora build/velmora] [--repeat 3] [--sizes 250,500,1000,2000]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run_once(cmd, cwd):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        print(f"warning: exit status {os.waitstatus_to_exitcode(status)} for {' '.join(cmd)}",
              file=sys.stderr)
    return elapsed, usage.ru_maxrss / 1024.0  # MiB


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", default=os.path.join(HERE, "..", "build", "velmora"))
    ap.add_argument("--repeat", type=int, default=3,
                    help="runs per case (cases slower than a minute run once)")
    ap.add_argument("--sizes", default="250,500,1000,2000")
    ap.add_argument("--cutoff", default="800",
                    help="connection file lists only pairs closer than this (m), in a 10 km square")
    a = ap.parse_args()
    velmora = os.path.abspath(a.velmora)
    sizes = [int(s) for s in a.sizes.split(",")]

    # (label, options, largest n it runs on)
    cases = [
        ("PC node importances", ["-PC"], None),
        ("PC node importances -pcHeur 0.01", ["-PC", "-pcHeur", "0.01"], None),
        ("IIC node importances", ["-IIC"], None),
        ("BC(PC)", ["-PC", "-BCPC"], None),
        ("BC(IIC)", ["-IIC", "-BCIIC"], None),
        ("PC link removal", ["-PC", "-removal"], 250),
    ]
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for n in sizes:
            d = os.path.join(tmp, f"n{n}")
            os.makedirs(d)
            subprocess.run([sys.executable, os.path.join(HERE, "make_landscape.py"), str(n),
                            "--seed", str(n), "--cutoff", a.cutoff,
                            "--nodes", os.path.join(d, "nodes.txt"),
                            "--connections", os.path.join(d, "distances.txt")], check=True)
            for label, opts, limit in cases:
                if limit is not None and n > limit:
                    continue
                cmd = [velmora, "-nodeFile", "nodes.txt", "-conFile", "distances.txt",
                       "-t", "dist", "-confAdj", "1000", "-confProb", "1000", "0.5"] + opts
                times, mems = [], []
                for _ in range(a.repeat):
                    t, m = run_once(cmd, d)
                    times.append(t)
                    mems.append(m)
                    if t > 60:
                        break
                rows.append((n, label, statistics.median(times), max(mems)))
                print(f"{n:>6}  {label:<34} {statistics.median(times):9.2f} s {max(mems):9.1f} MiB",
                      file=sys.stderr)

    print("| n | case | median wall time (s) | peak memory (MiB) |")
    print("|---:|---|---:|---:|")
    for n, label, t, m in rows:
        print(f"| {n} | {label} | {t:.2f} | {m:.1f} |")


if __name__ == "__main__":
    main()
