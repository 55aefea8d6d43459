#!/usr/bin/env python3
"""Writes a landscape shaped like a GIS export: habitat patches as discs in a
square, areas in hectares, the edge-to-edge distance (m) of every pair listed,
and some pairs of touching patches at distance 0.

Areas are skewed (a few large patches, many small ones); a patch's disc has
that area. Discs never overlap, and patches that do not touch stay at least
1 m apart. --touching pairs of patches touch (default: about 13 % of the
patches, each touching one other); --apart writes those pairs at --gap metres
instead of 0 and changes nothing else, so that a landscape with and without
touching patches can be compared. Deterministic for a given seed.

--format velmora writes velmora's node and connection files (each pair once);
--format gis writes them as a GIS exports them, for scripts/gis_to_velmora.py:
a patch table (fid,area_ha) and a linear distance matrix with a header, every
pair in both directions and each patch with itself, with Windows line ends.
Converted, the second gives the bytes of the first.
"""
import argparse
import math
import random

MIN_GAP = 1.0  # m between patches that do not touch: no pair but a touching one reads 0


def place(n, side, touching, rng):
    """Centres and radii of n discs. The first 2 * touching patches of a
    shuffled order make the touching pairs, each pair placed at once: a random
    spot for the first, a random side for the second. Largest first."""
    areas = [round(rng.paretovariate(1.5) * 2.0, 2) for _ in range(n)]  # ha
    radii = [math.sqrt(a * 10000.0 / math.pi) for a in areas]
    order = list(range(n))
    rng.shuffle(order)
    units = [order[k:k + 2] for k in range(0, 2 * touching, 2)] + [[i] for i in order[2 * touching:]]
    units.sort(key=lambda u: -max(radii[k] for k in u))  # large first: they need the room
    placed, centres = [], [None] * n

    def clear(i, x, y):
        r = radii[i]
        if not (r <= x <= side - r and r <= y <= side - r):
            return False
        return all(math.dist((x, y), centres[j]) >= r + radii[j] + MIN_GAP for j in placed)

    for unit in units:
        for _ in range(100000):
            i = unit[0]
            x, y = rng.uniform(0, side), rng.uniform(0, side)
            spots = [(i, x, y)]
            if len(unit) == 2:
                j = unit[1]
                angle = rng.uniform(0, 2 * math.pi)
                reach = radii[i] + radii[j]
                spots.append((j, x + reach * math.cos(angle), y + reach * math.sin(angle)))
            if all(clear(*spot) for spot in spots):
                break
        else:
            raise SystemExit(f"no room for patch {unit[0] + 1}: give a larger --side")
        for k, x, y in spots:
            centres[k] = (x, y)
            placed.append(k)
    pairs = {(min(unit), max(unit)) for unit in units if len(unit) == 2}
    return areas, centres, radii, pairs


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("n", type=int, help="number of patches")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--side", type=float, default=None,
                    help="side of the square (m); default: about --neighbours patch centres "
                         "within 1500 m of each")
    ap.add_argument("--neighbours", type=float, default=25.0)
    ap.add_argument("--touching", type=int, default=None,
                    help="pairs of touching patches (default: 13 %% of n)")
    ap.add_argument("--apart", action="store_true",
                    help="write the touching pairs at --gap metres instead of 0")
    ap.add_argument("--gap", type=float, default=20.0)
    ap.add_argument("--nodetypes", action="store_true",
                    help="velmora format: a third column of node types (1, -1 and a few 0 "
                         "candidates), drawn apart from the geometry")
    ap.add_argument("--format", choices=("velmora", "gis"), default="velmora")
    ap.add_argument("--nodes", default=None,
                    help="default: nodes.txt, or patches.csv with --format gis")
    ap.add_argument("--connections", default=None,
                    help="default: distances.txt, or distance_matrix.csv with --format gis")
    a = ap.parse_args()
    gis = a.format == "gis"
    if gis and a.nodetypes:
        ap.error("--nodetypes needs --format velmora: a patch table carries no node types")
    touching = round(0.13 * a.n) if a.touching is None else a.touching
    if not 0 <= 2 * touching <= a.n:
        ap.error(f"{touching} touching pairs need {2 * touching} patches")
    side = a.side or math.sqrt(a.n * math.pi * 1500.0 ** 2 / a.neighbours)

    areas, centres, radii, touching_pairs = place(a.n, side, touching, random.Random(a.seed))
    ids = [i + 1 for i in range(a.n)]

    def distance(i, j):
        if (min(i, j), max(i, j)) in touching_pairs:
            return f"{a.gap if a.apart else 0.0:.1f}"
        if i == j:
            return f"{0.0:.1f}"
        return f"{math.dist(centres[i], centres[j]) - radii[i] - radii[j]:.1f}"

    nodes = a.nodes or ("patches.csv" if gis else "nodes.txt")
    connections = a.connections or ("distance_matrix.csv" if gis else "distances.txt")
    types = random.Random(a.seed + 1)
    with open(nodes, "w", newline="") as f:
        if gis:
            f.write("fid,area_ha\r\n")
        for i in range(a.n):
            if gis:
                f.write(f"{ids[i]},{areas[i]}\r\n")
            elif a.nodetypes:
                r = types.random()
                t = 0 if r < 0.05 else (-1 if r < 0.10 else 1)
                f.write(f"{ids[i]}\t{areas[i]}\t{t}\n")
            else:
                f.write(f"{ids[i]}\t{areas[i]}\n")
    with open(connections, "w", newline="") as f:
        if gis:
            f.write('"InputID","TargetID","Distance"\r\n')
            for i in range(a.n):
                f.writelines(f"{ids[i]},{ids[j]},{distance(i, j)}\r\n" for j in range(a.n))
        else:
            for i in range(a.n):
                f.writelines(f"{ids[i]}\t{ids[j]}\t{distance(i, j)}\n"
                             for j in range(i + 1, a.n))


if __name__ == "__main__":
    main()
