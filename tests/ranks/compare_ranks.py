#!/usr/bin/env python3
"""Runs velmora as one process and as an MPI job of four ranks on small
landscapes and compares every file they write, byte for byte; the screen and
the events text too, with their times masked and the job's per-rank time lines
left out. Then checks that a rank that dies ends the job with a non-zero status,
a message naming it and no result file, and that ranks whose exp and log bits
differ, or that start on another command line, setting or input file than
rank 0, are refused before any work.

    compare_ranks.py BUILD/velmora BUILD-MPI/velmora

Standard library only. Needs mpirun on the PATH.
"""
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE_LANDSCAPE = os.path.join(HERE, "..", "..", "bench", "make_landscape.py")
def mpirun(ranks):
    return ["mpirun", "-np", str(ranks), "--oversubscribe", "--allow-run-as-root"]


MPIRUN = mpirun(4)
INPUTS = {"nodes.txt", "distances.txt"}
COMMON = ["-nodeFile", "nodes.txt", "-conFile", "distances.txt", "-t", "dist",
          "-confAdj", "1000", "-confProb", "1000", "0.5"]


def random_landscape(n, seed, *extra):
    # About 15 neighbours per patch within the 1000 m cutoff.
    side = math.sqrt(n * math.pi * 1000.0 ** 2 / 15.0)
    def make(directory):
        subprocess.run([sys.executable, MAKE_LANDSCAPE, str(n), "--seed", str(seed),
                        "--cutoff", "1000", "--side", f"{side:.0f}", *extra],
                       cwd=directory, check=True)
    return make


def grid_landscape(directory):
    """A square grid: equal distances and areas make ties everywhere, and some
    neighbours touch (distance 0, p = 1)."""
    rng = random.Random(5)
    side = 12
    with open(os.path.join(directory, "nodes.txt"), "w") as f:
        for i in range(side * side):
            f.write(f"{i + 1}\t{(1, 2, 3)[i % 3]}\n")
    with open(os.path.join(directory, "distances.txt"), "w") as f:
        for i in range(side * side):
            for j in range(i + 1, side * side):
                dx, dy = j % side - i % side, j // side - i // side
                d = 500.0 * math.hypot(dx, dy)
                if d >= 1000.0:
                    continue
                if rng.random() < 0.05:
                    d = 0.0
                f.write(f"{i + 1}\t{j + 1}\t{d:.1f}\n")


def few_scenarios(directory):
    """Fewer removals, candidates and links than ranks: some ranges are empty."""
    with open(os.path.join(directory, "nodes.txt"), "w") as f:
        f.write("1\t3.5\t1\n2\t1.25\t-1\n3\t2\t0\n4\t0.75\t1\n5\t4\t-1\n")
    with open(os.path.join(directory, "distances.txt"), "w") as f:
        f.write("1\t2\t300\n1\t3\t800\n1\t4\t450\n2\t4\t0\n3\t4\t950\n4\t5\t200\n")


# name, landscape, options after the common ones, ranks, threads per rank,
# and optionally the job's test hooks and whether its screen must match too
CASES = [
    ("node importances and candidates", random_landscape(300, 11, "--nodetypes"),
     ["-PC", "-IIC", "-NC", "-H", "-CCP", "-BC", "-nodetypes"], 4, 1),
    ("link removal, improvement and change", random_landscape(200, 12, "--change"),
     ["-PC", "-IIC", "-NC", "-removal", "-improvement", "maxValue", "1000", "-change"], 4, 1),
    ("ties and touching patches", grid_landscape,
     ["-PC", "-IIC", "-H", "-F", "-AWF", "-removal"], 4, 1),
    ("fewer scenarios than ranks", few_scenarios,
     ["-PC", "-IIC", "-NC", "-nodetypes", "-removal", "-improvement"], 4, 1),
    # Ranks that do not divide the scenarios, threads within each, and one
    # gather per run of a sweep.
    ("a sweep on three ranks of two threads", random_landscape(250, 16, "--nodetypes"),
     ["-PC", "-IIC", "-LCP", "-removal", "-nodetypes", "-confMultipleValues", "600", "1000",
      "200"], 3, 2),
    ("link counts without PC", random_landscape(180, 20, "--nodetypes", "--change"),
     ["-IIC", "-H", "-NC", "-CCP", "-nodetypes", "-removal", "-change"], 3, 1),
    # A rank whose memory runs out takes the slower way, which reads the
    # overall indices it otherwise leaves to rank 0: at its first rows, or
    # before its scenarios start. Its notes go nowhere, so the screen stays.
    ("rank 2 runs out at its scenario rows", random_landscape(150, 17, "--nodetypes", "--change"),
     ["-PC", "-IIC", "-H", "-nodetypes", "-removal", "-change"], 4, 1,
     {"VELMORA_TEST_RESERVATIONS_FAIL": "2:scenario_rows"}),
    ("rank 1 runs out before its scenarios", random_landscape(150, 18, "--nodetypes"),
     ["-PC", "-IIC", "-NC", "-nodetypes"], 3, 1,
     {"VELMORA_TEST_RESERVATIONS_FAIL": "1:scenario_search"}),
    # Rank 0 on the slower way sets the other ranks' removal fractions from
    # its own rows; its screen has the note that says so.
    ("rank 0 runs out at its scenario rows", random_landscape(150, 19, "--nodetypes"),
     ["-PC", "-IIC", "-nodetypes"], 4, 1,
     {"VELMORA_TEST_RESERVATIONS_FAIL": "0:scenario_rows"}, False),
    # Rounds of the gather far smaller than the records, cut at no record's
    # end: each rank sends its records in many pieces.
    ("a gather in many rounds", random_landscape(60, 21, "--nodetypes", "--change"),
     ["-PC", "-IIC", "-nodetypes", "-removal", "-improvement", "-change"], 3, 1,
     {"VELMORA_TEST_GATHER_ROUND": "20011"}),
]

TIME_LINES = [re.compile(r"^(Execution started at:|Indices processing started at:|"
                         r"Execution ended at:|Total processing time:)"),
              re.compile(r"^([A-Z_]+:) .* seconds$")]  # the timing report's index lines
RANK_LINE = re.compile(r"^Processing time of rank \d+:")


def masked(text):
    lines = []
    for line in text.split("\n"):
        if RANK_LINE.match(line):
            continue
        if line.startswith("Executing the following command: "):
            line = "Executing the following command: velmora " + line.split(" ", 5)[5]
        for pattern in TIME_LINES:
            m = pattern.match(line)
            if m:
                line = m.group(1) + " (time)"
                break
        lines.append(line)
    return "\n".join(lines)


def run(command, directory, env_extra=None, threads=1):
    env = dict(os.environ, VELMORA_THREADS=str(threads), **(env_extra or {}))
    # Containers often forbid the cross-process memory copies Open MPI tries
    # first between ranks of one machine; plain shared memory always works.
    env.setdefault("OMPI_MCA_btl_vader_single_copy_mechanism", "none")
    return subprocess.run(command, cwd=directory, env=env, capture_output=True, text=True)


def outputs(directory):
    return sorted(n for n in os.listdir(directory)
                  if os.path.isfile(os.path.join(directory, n)) and n not in INPUTS
                  and not n.startswith("."))


def compare_case(velmora, velmora_mpi, work, name, make, options, ranks, threads, hooks=None,
                 same_screen=True):
    """Returns the faults found: the one-process run against the job's."""
    directory = os.path.join(work, re.sub(r"\W+", "_", name))
    os.makedirs(directory)
    make(directory)
    faults = []
    one = run([velmora, *COMMON, *options], directory)
    if one.returncode != 0:
        return [f"{name}: one process failed ({one.returncode}): {one.stdout[-2000:]}"]
    # The job writes in the same directory, so that every path printed is the same.
    kept = os.path.join(directory, "one")
    os.makedirs(kept)
    for n in outputs(directory):
        shutil.move(os.path.join(directory, n), kept)
    job = run(mpirun(ranks) + [velmora_mpi, *COMMON, *options], directory, hooks, threads)
    if job.returncode != 0:
        return [f"{name}: the job failed ({job.returncode}): {job.stdout[-2000:]}{job.stderr[-2000:]}"]
    if outputs(directory) != outputs(kept):
        faults.append(f"{name}: files {outputs(directory)} instead of {outputs(kept)}")
    for n in outputs(kept):
        with open(os.path.join(kept, n), "rb") as f:
            want = f.read()
        path = os.path.join(directory, n)
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            got = f.read()
        # A sweep's runs have their own events files, named after the threshold.
        if n.endswith("execution_events.txt"):
            last = f"Processing time of rank {ranks - 1}:"
            if last not in got.decode():
                faults.append(f"{name}: no line '{last}' in the events file")
            if not same_screen:
                continue
            want, got = masked(want.decode()), masked(got.decode())
        if got != want:
            faults.append(f"{name}: {n} differs")
    if same_screen and masked(job.stdout) != masked(one.stdout):
        faults.append(f"{name}: the screen differs:\n{one.stdout}\n---\n{job.stdout}")
    return faults


def one_rank_without_mpirun(velmora, velmora_mpi, work):
    """The MPI build started by hand is the default build."""
    directory = os.path.join(work, "by_hand")
    os.makedirs(directory)
    random_landscape(120, 13, "--nodetypes")(directory)
    options = [*COMMON, "-PC", "-IIC", "-nodetypes"]
    texts = []
    for binary in (velmora, velmora_mpi):
        done = run([binary, *options], directory)
        files = {}
        for n in outputs(directory):
            with open(os.path.join(directory, n), "rb") as f:
                files[n] = f.read()
            os.remove(os.path.join(directory, n))
        files["execution_events.txt"] = masked(files.get("execution_events.txt", b"").decode())
        texts.append((done.returncode, masked(done.stdout), done.stderr, files))
    return [] if texts[0] == texts[1] else ["by hand: the MPI build's run differs from the default build's"]


def faults_end_the_job(velmora_mpi, work):
    faults = []
    # A rank that dies at its first scenario.
    directory = os.path.join(work, "killed")
    os.makedirs(directory)
    random_landscape(150, 14)(directory)
    done = run(MPIRUN + [velmora_mpi, *COMMON, "-PC", "-IIC"], directory,
               {"VELMORA_TEST_ABORT_RANK": "2"})
    if done.returncode == 0:
        faults.append("killed rank: the job ended with status 0")
    if "Error: rank 2 (" not in done.stderr:
        faults.append(f"killed rank: no message names rank 2:\n{done.stderr}")
    # The events file holds the progress so far, as after any crash; no
    # result file may be there.
    left = [n for n in outputs(directory) if n != "execution_events.txt"]
    if left:
        faults.append(f"killed rank: result files left: {left}")

    # A rank whose exp and log bits differ.
    directory = os.path.join(work, "probe")
    os.makedirs(directory)
    random_landscape(150, 15)(directory)
    done = run(MPIRUN + [velmora_mpi, *COMMON, "-PC"], directory, {"VELMORA_TEST_PROBE_RANK": "1"})
    if done.returncode == 0:
        faults.append("probe: the job ended with status 0")
    if not re.match(r"^Error: the exp and log values of rank 1 \([^)]*\) differ in their bits "
                    r"from rank 0 \(", done.stdout):
        faults.append(f"probe: not refused with one line naming rank 1:\n{done.stdout}")
    if outputs(directory):
        faults.append(f"probe: files written: {outputs(directory)}")
    return faults


def mpmd(*contexts):
    """mpirun of one application context per (ranks, working directory,
    command): ranks started otherwise within one job."""
    command = ["mpirun", "--oversubscribe", "--allow-run-as-root"]
    for i, (ranks, directory, argv) in enumerate(contexts):
        command += ([":"] if i else []) + ["-np", str(ranks), "--wdir", directory, *argv]
    return command


MISMATCH = re.compile(r"^Error: rank 1 \(([^)]*)\) differs from rank 0 \(([^)]*)\) in (.*), "
                      r"and 1 more rank differs from rank 0: the ranks would compute from "
                      r"different inputs, so this run stops\. Start every rank with the same "
                      r"command line, environment settings and input files\.$")


def inputs_must_agree(velmora_mpi, work):
    """Rank 0 and ranks 1-2 started on other inputs: refused before any work,
    with status 1 and one line naming rank 1 and what differs. Another path
    to the program and another thread count change nothing."""
    faults = []
    lead, others = os.path.join(work, "inputs_lead"), os.path.join(work, "inputs_others")
    for directory in (lead, others):
        os.makedirs(directory)
        random_landscape(80, 22)(directory)
        for suffix in ("a", "b"):  # pairs of the "-*" mode
            for name in INPUTS:
                shutil.copy(os.path.join(directory, name),
                            os.path.join(directory, name.replace(".txt", f"_{suffix}.txt")))
    # The same program by another name, as on a machine that installs it elsewhere.
    renamed = os.path.join(work, "velmora-elsewhere")
    os.symlink(velmora_mpi, renamed)
    options = [*COMMON, "-PC", "-IIC", "-removal"]
    multi = ["-nodeFile", "nodes_", "-conFile", "distances_", "-*", "-confAdj", "1000", "-IIC"]

    def triple_area(name):
        path = os.path.join(others, name)
        with open(path) as f:
            lines = f.read().split("\n")
        first = lines[0].split("\t")
        lines[0] = "\t".join([first[0], repr(3 * float(first[1])), *first[2:]])
        with open(path, "w") as f:
            f.write("\n".join(lines))

    cases = [
        ("another threshold", options, [velmora_mpi, *options[:7], "800", *options[8:]], None,
         "its command line"),
        ("a setting", options, ["env", "VELMORA_TEST_GATHER_ROUND=999", velmora_mpi, *options],
         None, "the environment setting VELMORA_TEST_GATHER_ROUND"),
        ("an area tripled", options, [velmora_mpi, *options], "nodes.txt", "the file nodes.txt"),
        ("a pair of the -* mode", multi, [velmora_mpi, *multi], "nodes_b.txt",
         "the file nodes_b.txt"),
        ("another path and thread count", options,
         ["env", "VELMORA_THREADS=2", renamed, *options], None, None),
    ]
    for name, lead_words, other_words, changed, differs in cases:
        if changed:
            triple_area(changed)
        done = run(mpmd((1, lead, [velmora_mpi, *lead_words]), (2, others, other_words)), lead)
        if changed:
            shutil.copy(os.path.join(lead, changed), os.path.join(others, changed))
        written = [n for d in (lead, others) for n in outputs(d)
                   if not n.startswith(("nodes", "distances"))]
        for d in (lead, others):
            for n in outputs(d):
                if not n.startswith(("nodes", "distances")):
                    os.remove(os.path.join(d, n))
        if differs is None:
            if done.returncode != 0 or "overall_indices.txt" not in written:
                faults.append(f"inputs, {name}: the job failed ({done.returncode}):\n"
                              f"{done.stdout[-2000:]}{done.stderr[-2000:]}")
            continue
        m = MISMATCH.match(done.stdout)
        if done.returncode != 1:
            faults.append(f"inputs, {name}: status {done.returncode}, not 1")
        if not m or m.group(3) != differs or done.stdout.count("\n") != 1:
            faults.append(f"inputs, {name}: not refused with one line naming {differs}:\n"
                          f"{done.stdout}")
        if written:
            faults.append(f"inputs, {name}: files written: {written}")
    return faults


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    velmora, velmora_mpi = (os.path.abspath(p) for p in sys.argv[1:])
    work = tempfile.mkdtemp(prefix="velmora-ranks-")
    faults = []
    for case in CASES:
        faults += compare_case(velmora, velmora_mpi, work, *case)
    faults += one_rank_without_mpirun(velmora, velmora_mpi, work)
    faults += faults_end_the_job(velmora_mpi, work)
    faults += inputs_must_agree(velmora_mpi, work)
    if faults:
        print("\n".join(faults))
        print(f"inputs and outputs kept in {work}")
        sys.exit(1)
    shutil.rmtree(work)
    print("compare_ranks: the job's files are the one process's")


if __name__ == "__main__":
    main()
