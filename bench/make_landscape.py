#!/usr/bin/env python3
"""Writes a random landscape: a node file and a distance connection file.

Patches are scattered in a square; areas are skewed (a few large patches, many
small ones); connections are the Euclidean distances between patch centres,
for every pair or only for pairs closer than a cutoff. Deterministic for a
given seed.
"""
import argparse
import math
import random


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("n", type=int, help="number of patches")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--side", type=float, default=10000.0, help="side of the square (m)")
    ap.add_argument("--cutoff", type=float, default=None,
                    help="list only pairs closer than this distance")
    ap.add_argument("--nodetypes", action="store_true",
                    help="write a third column of node types (1, -1 and a few 0 candidates)")
    ap.add_argument("--change", action="store_true",
                    help="write a fourth column with a changed distance")
    ap.add_argument("--nodes", default="nodes.txt")
    ap.add_argument("--connections", default="distances.txt")
    a = ap.parse_args()

    rng = random.Random(a.seed)
    pts = [(rng.uniform(0, a.side), rng.uniform(0, a.side)) for _ in range(a.n)]
    areas = [round(rng.paretovariate(1.5) * 2.0, 2) for _ in range(a.n)]
    ids = [i + 1 for i in range(a.n)]

    with open(a.nodes, "w") as f:
        for i in range(a.n):
            if a.nodetypes:
                r = rng.random()
                t = 0 if r < 0.05 else (-1 if r < 0.10 else 1)
                f.write(f"{ids[i]}\t{areas[i]}\t{t}\n")
            else:
                f.write(f"{ids[i]}\t{areas[i]}\n")

    with open(a.connections, "w") as f:
        for i in range(a.n):
            for j in range(i + 1, a.n):
                d = math.dist(pts[i], pts[j])
                if a.cutoff is not None and d >= a.cutoff:
                    continue
                line = f"{ids[i]}\t{ids[j]}\t{d:.1f}"
                if a.change:
                    line += f"\t{d * rng.uniform(0.5, 1.5):.1f}"
                f.write(line + "\n")


if __name__ == "__main__":
    main()
