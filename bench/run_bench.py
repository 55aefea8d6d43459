#!/usr/bin/env python3
"""Times velmora against its reference build, side by side, on random landscapes.

For every case and size it generates a landscape (bench/make_landscape.py, or
bench/make_gis_landscape.py for the gis* cases), runs the reference build and
velmora in turn in separate directories, checks that both leave the same
result files byte for byte (the events file and the screen with time stamps
and timings masked), and prints the median wall time,
the peak memory (maximum resident set size) and the ratio. velmora runs with
all the CPUs this process may use and, with --one-thread, also with
VELMORA_THREADS=1.

The reference build is the same program with every scenario copied and
evaluated on its own and betweenness by one search per pair:
    cmake --build build --target velmora_reference

Usage:
    bench/run_bench.py [--sizes 250,500,1000] [--cases pc,iic,...] [--repeat 3]
                       [--neighbours 25 | --side 10000] [--one-thread]
                       [--reference-up-to N] [--all-sizes]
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
GIS_THRESHOLDS = ["-t", "dist", "-confAdj", "1500", "-confProb", "1500", "0.5"]
DEFAULT_SIZES = {"random": [250, 500, 1000], "gis": [300, 500, 1000]}
# Touching pairs of the GIS-shaped landscapes, as counted in a real export of
# each size (about 13 % of the patches touch one other); other sizes: 13 %.
TOUCHING = {300: 40, 500: 68, 1000: 122}

# key: (label, options, landscape extras, largest n by default). The random
# landscapes list the pairs closer than --cutoff.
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

# GIS-shaped landscapes: every pair listed, edge to edge, touching patches at
# 0. Each case runs twice, on the landscape as it is and with its touching
# pairs moved apart (--apart), everything else the same.
# key: (label, options, landscape extras, largest n of the reference by default).
# Every pair is a link there, so link removal has n(n-1)/2 scenarios, each a
# full computation for the reference.
GIS_CASES = {
    "gisnodes": ("PC and IIC node importances", ["-PC", "-IIC"], [], None),
    "gisremoval": ("PC and IIC link removal, pairs up to 300 m",
                   ["-PC", "-IIC", "-removal", "maxValue", "300"], [], 500),
    "gisremovalall": ("PC and IIC link removal, every pair", ["-PC", "-IIC", "-removal"], [], 0),
    "giscandidates": ("PC and IIC, candidates (-nodetypes)", ["-PC", "-IIC", "-nodetypes"],
                      ["--nodetypes"], None),
}


def runs_of(key):
    """(label, options, generator, landscape extras, thresholds, kind) of each run of a case."""
    if key in CASES:
        label, opts, extras, _ = CASES[key]
        return [(label, opts, "make_landscape.py", extras, THRESHOLDS, "random")]
    label, opts, extras, _ = GIS_CASES[key]
    return [(f"GIS, touching pairs at 0: {label}", opts, "make_gis_landscape.py", extras,
             GIS_THRESHOLDS, "gis"),
            (f"GIS, touching pairs apart: {label}", opts, "make_gis_landscape.py",
             extras + ["--apart"], GIS_THRESHOLDS, "gis")]


def reference_limit(key, a):
    """Largest n the reference runs at: --reference-up-to, or the case's own
    default, or 1000."""
    if a.reference_up_to is not None:
        return a.reference_up_to
    if key in GIS_CASES and GIS_CASES[key][3] is not None:
        return GIS_CASES[key][3]
    return 1000


def landscape_words(generator, n, a):
    """The generator's words for a landscape of n patches."""
    if generator == "make_gis_landscape.py":
        return ["--seed", str(n), "--touching", str(TOUCHING.get(n, round(0.13 * n)))]
    side = a.side or math.sqrt(n * math.pi * a.cutoff ** 2 / a.neighbours)
    return ["--seed", str(n), "--cutoff", str(a.cutoff), "--side", f"{side:.0f}"]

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


def timed_runs(binary, opts, thresholds, landscape, workdir, env, repeat):
    """Median wall time and peak memory of `repeat` runs, each in a fresh copy."""
    times, mems = [], []
    for _ in range(repeat):
        subprocess.run(["rm", "-rf", workdir], check=True)
        os.makedirs(workdir)
        for name in ("nodes.txt", "distances.txt"):
            os.symlink(os.path.join(landscape, name), os.path.join(workdir, name))
        cmd = [binary, "-nodeFile", "nodes.txt", "-conFile", "distances.txt"] + thresholds + opts
        t, m = run_once(cmd, workdir, env)
        times.append(t)
        mems.append(m)
        if t > 60:  # slow cases once
            break
    return statistics.median(times), max(mems)


def run_case(a, n, label, opts, thresholds, landscape, tmp, velmora, reference, reference_up_to,
             base_env, one_env):
    """One table row: velmora (and with --one-thread on one thread), then the
    reference where n allows, and whether both left the same files."""
    fast_dir = os.path.join(tmp, "fast")
    fast_t, fast_m = timed_runs(velmora, opts, thresholds, landscape, fast_dir, base_env, a.repeat)
    one_t = None
    if a.one_thread:
        one_t, _ = timed_runs(velmora, opts, thresholds, landscape, os.path.join(tmp, "one"),
                              one_env, a.repeat)
    ref_t = ref_m = None
    same = "-"
    if n <= reference_up_to:
        ref_dir = os.path.join(tmp, "ref")
        ref_t, ref_m = timed_runs(reference, opts, thresholds, landscape, ref_dir, base_env,
                                  a.repeat)
        same = "yes" if outputs(ref_dir, reference) == outputs(fast_dir, velmora) else "NO"
    print(f"{n:>6} {label:<36} ref {ref_t or float('nan'):9.2f} s  "
          f"fast {fast_t:8.2f} s {fast_m:8.1f} MiB  same {same}", file=sys.stderr)
    return (n, label, ref_t, ref_m, fast_t, fast_m, one_t, same)


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    build = os.path.join(HERE, "..", "build")
    ap.add_argument("--velmora", default=os.path.join(build, "velmora"))
    ap.add_argument("--reference", default=os.path.join(build, "velmora_reference"))
    ap.add_argument("--sizes", default=None,
                    help="comma-separated numbers of patches (default: 250,500,1000, and "
                         "300,500,1000 for the gis* cases)")
    ap.add_argument("--cases", default=",".join(list(CASES) + list(GIS_CASES)),
                    help="comma-separated keys: " + ", ".join(list(CASES) + list(GIS_CASES)))
    ap.add_argument("--repeat", type=int, default=3, help="runs per binary and case")
    ap.add_argument("--cutoff", type=float, default=800.0,
                    help="pairs listed only below this distance (m)")
    ap.add_argument("--neighbours", type=float, default=25.0,
                    help="random landscapes: mean links per patch, which sets the side of the "
                         "square (default 25)")
    ap.add_argument("--side", type=float, default=None,
                    help="random landscapes: side of the square (m), instead of --neighbours")
    ap.add_argument("--one-thread", action="store_true",
                    help="also time velmora with VELMORA_THREADS=1")
    ap.add_argument("--all-sizes", action="store_true",
                    help="run the link improvement cases beyond 500 patches too")
    ap.add_argument("--reference-up-to", type=int, default=None,
                    help="largest n the reference runs at (default 1000; 500 for gisremoval, "
                         "and gisremovalall never: it grows as n^3 and faster)")
    a = ap.parse_args()
    if not os.access(TIME, os.X_OK):
        sys.exit(f"{TIME} is needed for the peak memory: apt-get install time")
    velmora, reference = os.path.abspath(a.velmora), os.path.abspath(a.reference)
    given = [int(s) for s in a.sizes.split(",")] if a.sizes else None
    keys = [k for k in a.cases.split(",") if k]
    for k in keys:
        if k not in CASES and k not in GIS_CASES:
            sys.exit(f"unknown case {k}")
    sizes = sorted(set(given or DEFAULT_SIZES["random"] + DEFAULT_SIZES["gis"]))

    base_env = dict(os.environ)
    base_env.pop("VELMORA_THREADS", None)
    one_env = dict(base_env, VELMORA_THREADS="1")
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for n in sizes:
            for key in keys:
                limit = CASES[key][3] if key in CASES else None
                if limit is not None and n > limit and not a.all_sizes:
                    continue
                for label, opts, generator, extras, thresholds, kind in runs_of(key):
                    if given is None and n not in DEFAULT_SIZES[kind]:
                        continue
                    landscape = os.path.join(tmp, f"{kind}{n}{''.join(extras)}")
                    if not os.path.isdir(landscape):
                        os.makedirs(landscape)
                        subprocess.run([sys.executable, os.path.join(HERE, generator), str(n)]
                                       + landscape_words(generator, n, a)
                                       + ["--nodes", os.path.join(landscape, "nodes.txt"),
                                          "--connections", os.path.join(landscape, "distances.txt")]
                                       + extras, check=True)
                    rows.append(run_case(a, n, label, opts, thresholds, landscape, tmp, velmora,
                                         reference, reference_limit(key, a), base_env, one_env))

    mismatches = sum(1 for row in rows if row[-1] == "NO")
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
