#!/usr/bin/env python3
"""Runs two builds of velmora on the same landscapes and compares every file
they write byte for byte, the screen and the events text too with their
times masked: a build for another processor level must give the same bits.

    compare_builds.py [--earlier-revision] BUILD/velmora OTHER-BUILD/velmora

--earlier-revision: the builds are of the earlier revision (its "-add",
"-double" and "-simple"), whose runs then cover both precisions.

Standard library only.
"""
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "ranks"))
from compare_ranks import (COMMON, grid_landscape, masked, outputs,  # noqa: E402
                           random_landscape, run)


def earlier_node_types(make):
    """The landscape with the earlier revision's node types: 0 marks a
    candidate, 1 any other patch."""
    def made(directory):
        make(directory)
        path = os.path.join(directory, "nodes.txt")
        with open(path) as f:
            rows = [line.split("\t") for line in f.read().splitlines() if line]
        with open(path, "w") as f:
            for row in rows:
                f.write("\t".join(row[:2] + ["0" if row[2] == "0" else "1"]) + "\n")
    return made


# name, landscape, options after the common ones
CASES = [
    ("every index and candidates", random_landscape(250, 31, "--nodetypes"),
     ["-PC", "-IIC", "-NC", "-H", "-CCP", "-LCP", "-F", "-AWF", "-BC", "-BCIIC", "-BCPC",
      "-nodetypes"]),
    ("link removal, improvement and change", random_landscape(120, 32, "--change"),
     ["-PC", "-IIC", "-removal", "-improvement", "maxValue", "1000", "-change"]),
    ("ties and touching patches", grid_landscape,
     ["-PC", "-IIC", "-H", "-F", "-AWF", "-BC", "-BCPC", "-removal"]),
]
EARLIER_CASES = [
    (f"{name}, {precision}", make, [*options, precision])
    for precision in ("-double", "-simple")
    for name, make, options in [
        ("every index and candidates",
         earlier_node_types(random_landscape(200, 33, "--nodetypes")),
         ["-PC", "-IIC", "-NC", "-H", "-LCP", "-F", "-AWF", "-BC", "-BCPC", "-add"]),
        ("link removal and improvement, ties", grid_landscape,
         ["-PC", "-IIC", "-F", "-removal", "-improvement"]),
    ]
]


def compare(first, second, work, name, make, options):
    directory = os.path.join(work, re.sub(r"\W+", "_", name))
    os.makedirs(directory)
    make(directory)
    results = []
    for binary in (first, second):
        done = run([binary, *COMMON, *options], directory)
        files = {}
        for n in outputs(directory):
            with open(os.path.join(directory, n), "rb") as f:
                files[n] = f.read()
            os.remove(os.path.join(directory, n))
        if "execution_events.txt" in files:
            files["execution_events.txt"] = masked(files["execution_events.txt"].decode())
        results.append((done.returncode, masked(done.stdout), files))
    if results[0][0] != 0:
        return [f"{name}: the first build failed ({results[0][0]}): {results[0][1][-2000:]}"]
    if results[0] == results[1]:
        return []
    (status_a, screen_a, files_a), (status_b, screen_b, files_b) = results
    faults = [f"{name}: {n} differs" for n in sorted(set(files_a) | set(files_b))
              if files_a.get(n) != files_b.get(n)]
    if status_a != status_b:
        faults.append(f"{name}: status {status_b} instead of {status_a}")
    if screen_a != screen_b:
        faults.append(f"{name}: the screen differs")
    return faults


def main():
    args = sys.argv[1:]
    earlier = args[:1] == ["--earlier-revision"]
    if earlier:
        args = args[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    first, second = (os.path.abspath(p) for p in args)
    work = tempfile.mkdtemp(prefix="velmora-builds-")
    faults = []
    for case in EARLIER_CASES if earlier else CASES:
        faults += compare(first, second, work, *case)
    if faults:
        print("\n".join(faults))
        print(f"inputs kept in {work}")
        sys.exit(1)
    shutil.rmtree(work)
    print(f"compare_builds: {second} writes the bytes of {first}")


if __name__ == "__main__":
    main()
