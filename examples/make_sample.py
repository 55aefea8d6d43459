#!/usr/bin/env python3
"""Writes the sample landscape of this folder: 36 habitat patches in a
6 km x 6 km square, with the distances (m) between every pair closer than
3000 m. Deterministic: running it again writes the same files."""
import math
import os
import random

here = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(2026)
n = 36
pts = [(rng.uniform(0, 6000), rng.uniform(0, 6000)) for _ in range(n)]
areas = [round(rng.paretovariate(1.5) * 3.0, 2) for _ in range(n)]

with open(os.path.join(here, "nodes.txt"), "w") as f:
    for i in range(n):
        f.write(f"{i + 1}\t{areas[i]}\n")
with open(os.path.join(here, "distances.txt"), "w") as f:
    for i in range(n):
        for j in range(i + 1, n):
            d = math.dist(pts[i], pts[j])
            if d < 3000:
                f.write(f"{i + 1}\t{j + 1}\t{d:.1f}\n")
