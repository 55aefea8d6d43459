#!/usr/bin/env python3
"""Times the reading of large connection files, velmora against an earlier build.

Each case generates a landscape (bench/make_landscape.py), runs velmora and
the earlier build on it with -NC onlyoverall, where reading the files is
nearly all the work, checks that both leave the same files (the screen and
the events file with the command's path, time stamps, timings and the run's
directory masked; the line that names the result directory, which earlier
builds do not print, left out), and prints the median wall time and the peak
memory (maximum resident set size) of each.

Cases:
    cutoff   pairs closer than 1000 m, about 15 neighbours a patch (50,000 patches)
    allpairs every pair listed (4,000 patches)

The earlier build runs once per case at most, and only up to --old-up-to
patches (it keeps n x n arrays: at 50,000 patches about 19 GiB and four
minutes); give --old-sizes to run it on a smaller landscape of the same
kind instead.

Usage:
    bench/read_bench.py --old /path/to/earlier/velmora [--cases cutoff,allpairs]
                        [--sizes cutoff=50000,allpairs=4000] [--repeat 5]
                        [--old-up-to 20000] [--old-sizes cutoff=20000]
"""
import argparse
import math
import os
import re
import statistics
import sys
import tempfile

import run_bench

HERE = os.path.dirname(os.path.abspath(__file__))
THRESHOLDS = ["-t", "dist", "-confAdj", "1000", "-confProb", "1000", "0.5"]
OPTIONS = ["-NC", "onlyoverall"]
CUTOFF = 1000.0
NEIGHBOURS = 15.0
DEFAULT_SIZES = {"cutoff": 50000, "allpairs": 4000}
DIRECTORY_LINE = re.compile(rb"Result files written to: [^\n]*\n")


def landscape_words(case, n):
    """The generator's words: the side gives about NEIGHBOURS patches within
    CUTOFF of each patch; the cutoff case lists only those pairs."""
    side = math.sqrt(n * math.pi * CUTOFF ** 2 / NEIGHBOURS)
    words = ["--seed", str(n), "--side", f"{side:.0f}"]
    if case == "cutoff":
        words += ["--cutoff", str(CUTOFF)]
    return words


def make(case, n, tmp):
    directory = os.path.join(tmp, f"{case}-{n}")
    if not os.path.isdir(directory):
        os.makedirs(directory)
        run_bench.subprocess.run(
            [sys.executable, os.path.join(HERE, "make_landscape.py"), str(n),
             "--nodes", os.path.join(directory, "nodes.txt"),
             "--connections", os.path.join(directory, "distances.txt")]
            + landscape_words(case, n), check=True)
    return directory


def files_of(directory, binary):
    files = run_bench.outputs(directory, binary)
    for name in files:
        if name == "screen.txt" or name.endswith("execution_events.txt"):
            files[name] = DIRECTORY_LINE.sub(b"", files[name])
    return files


def sizes_arg(text):
    sizes = {}
    for item in text.split(","):
        case, n = item.split("=")
        sizes[case] = int(n)
    return sizes


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--velmora", default=os.path.join(HERE, "..", "build", "velmora"))
    ap.add_argument("--old", required=True, help="the earlier build to compare with")
    ap.add_argument("--cases", default="cutoff,allpairs")
    ap.add_argument("--sizes", type=sizes_arg, default={})
    ap.add_argument("--old-sizes", type=sizes_arg, default={},
                    help="run the earlier build (and velmora beside it) on these sizes instead")
    ap.add_argument("--old-up-to", type=int, default=20000,
                    help="largest landscape the earlier build runs on")
    ap.add_argument("--repeat", type=int, default=5, help="runs of velmora per landscape")
    ap.add_argument("--workdir", default=None, help="keep the landscapes here (default: a temporary directory)")
    a = ap.parse_args()
    velmora = os.path.abspath(a.velmora)
    old = os.path.abspath(a.old)
    env = dict(os.environ)
    tmp_holder = None
    if a.workdir:
        tmp = a.workdir
        os.makedirs(tmp, exist_ok=True)
    else:
        tmp_holder = tempfile.TemporaryDirectory()
        tmp = tmp_holder.name
    print(f"options: {' '.join(THRESHOLDS + OPTIONS)}")
    print(f"{'case':<9} {'n':>6} {'pairs':>9} {'velmora s':>10} {'MiB':>7} "
          f"{'old s':>8} {'old MiB':>8} {'same':>5}")
    for case in a.cases.split(","):
        n = a.sizes.get(case, DEFAULT_SIZES[case])
        sizes = [n]
        if case in a.old_sizes and a.old_sizes[case] != n:
            sizes.append(a.old_sizes[case])
        for size in sizes:
            landscape = make(case, size, tmp)
            with open(os.path.join(landscape, "distances.txt"), "rb") as f:
                pairs = sum(1 for _ in f)
            new_dir = os.path.join(tmp, "new")
            t, m = run_bench.timed_runs(velmora, OPTIONS, THRESHOLDS, landscape, new_dir, env,
                                        a.repeat)
            old_t = old_m = None
            same = "-"
            runs_old = size <= a.old_up_to and (case not in a.old_sizes
                                                 or a.old_sizes[case] == size)
            if runs_old:
                old_dir = os.path.join(tmp, "old")
                old_t, old_m = run_bench.timed_runs(old, OPTIONS, THRESHOLDS, landscape, old_dir,
                                                    env, 1)
                same = "yes" if files_of(old_dir, old) == files_of(new_dir, velmora) else "NO"
            old_text = f"{old_t:8.2f} {old_m:8.1f}" if old_t is not None else f"{'-':>8} {'-':>8}"
            print(f"{case:<9} {size:>6} {pairs:>9} {t:10.2f} {m:7.1f} {old_text} {same:>5}",
                  flush=True)
    if tmp_holder:
        tmp_holder.cleanup()


if __name__ == "__main__":
    main()
