"""scripts/gis_to_velmora.py on small exports of each shape a GIS or a spreadsheet
writes, and on what it must refuse. Each case runs the script in a fresh
directory and compares the files and messages byte for byte.

CTest runs it with VELMORA_SOURCE_DIR set to the top of the tree."""
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("VELMORA_SOURCE_DIR",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(SOURCE, "scripts", "gis_to_velmora.py")
GENERATOR = os.path.join(SOURCE, "bench", "make_gis_landscape.py")

BOM = "\ufeff"

# Three patches and their distances, as velmora reads them.
NODES = "1\t5.08\n2\t5.18\n3\t6.28\n"
DISTANCES = "1\t2\t3313.5\n1\t3\t1678.3\n2\t3\t2120.8\n"

PATCHES = "fid,area_ha\n1,5.08\n2,5.18\n3,6.28\n"
MATRIX = ('"InputID","TargetID","Distance"\n'
          "1,1,0\n1,2,3313.5\n1,3,1678.3\n2,1,3313.5\n2,2,0\n2,3,2120.8\n"
          "3,1,1678.3\n3,2,2120.8\n3,3,0\n")


def crlf(text):
    return text.replace("\n", "\r\n")


class Run:
    def __init__(self, directory, args, files):
        for name, text in files.items():
            mode = "wb" if isinstance(text, bytes) else "w"
            encoding = None if isinstance(text, bytes) else "utf-8"
            with open(os.path.join(directory, name), mode, encoding=encoding,
                      newline=None if encoding is None else "") as f:
                f.write(text)
        # A timeout: an output that would wait for a reader must fail the test, not hang it.
        p = subprocess.run([sys.executable, SCRIPT] + args, cwd=directory, capture_output=True,
                           text=True, timeout=60)
        self.status, self.out, self.err = p.returncode, p.stdout, p.stderr
        self.directory = directory

    def read(self, name):
        with open(os.path.join(self.directory, name), encoding="utf-8", newline="") as f:
            return f.read()


class ConverterTest(unittest.TestCase):
    def convert(self, files, args=()):
        """Runs the script on patches.csv and distance_matrix.csv in a fresh directory."""
        d = tempfile.TemporaryDirectory()
        self.addCleanup(d.cleanup)
        return Run(d.name, ["patches.csv", "distance_matrix.csv"] + list(args), files)


class Shapes(ConverterTest):
    # (name, patch table, distance matrix, options, connection file expected)
    CASES = [
        ("linear, quoted header, both directions and self pairs, CR LF",
         crlf(PATCHES), crlf(MATRIX), [], DISTANCES),
        ("every field quoted, a name with a comma and quotes, attribute by number, one "
         "direction, a trailing blank line",
         '"fid","name","area_ha"\n"1","Fen, east part","5.08"\n"2","Oak wood","5.18"\n'
         '"3","Reed bed ""north""","6.28"\n',
         '"from","to","d"\n"1","2","3313.5"\n"1","3","1678.3"\n"2","3","2120.8"\n\n',
         ["--attribute", "3"], DISTANCES),
        ("spreadsheet: semicolons, decimal commas, byte-order mark, CR LF",
         BOM + crlf("fid;area_ha\n1;5,08\n2;5,18\n3;6,28\n"),
         BOM + crlf("from;to;distance\n1;2;3313,5\n2;1;3313,5\n1;3;1678,3\n2;3;2120,8\n"),
         [], DISTANCES),
        ("square matrix, blank diagonal",
         PATCHES, ",1,2,3\n1,,3313.5,1678.3\n2,3313.5,,2120.8\n3,1678.3,2120.8,\n",
         [], DISTANCES),
        ("square matrix, semicolons and decimal commas, rows in another order, CR LF",
         PATCHES, crlf("ID;1;2;3\n3;1678,3;2120,8;0\n1;0;3313,5;1678,3\n2;3313,5;0;2120,8\n"),
         [], "3\t1\t1678.3\n3\t2\t2120.8\n1\t2\t3313.5\n"),
        ("near table: tabs, columns named among others; each pair in the direction of its "
         "first line",
         PATCHES,
         "OBJECTID\tIN_FID\tNEAR_FID\tNEAR_DIST\tNEAR_RANK\n1\t1\t3\t1678.3\t1\n"
         "2\t1\t2\t3313.5\t2\n3\t2\t3\t2120.8\t1\n4\t2\t1\t3313.5\t2\n5\t3\t1\t1678.3\t1\n",
         ["--from", "IN_FID", "--to", "NEAR_FID", "--distance", "NEAR_DIST"],
         "1\t3\t1678.3\n1\t2\t3313.5\n2\t3\t2120.8\n"),
    ]

    def test_each_shape_gives_velmoras_files(self):
        for name, patches, matrix, args, distances in self.CASES:
            with self.subTest(name):
                r = self.convert({"patches.csv": patches, "distance_matrix.csv": matrix}, args)
                self.assertEqual((r.status, r.err), (0, ""))
                self.assertEqual(r.read("nodes.txt"), NODES)
                self.assertEqual(r.read("distances.txt"), distances)
                self.assertFalse(os.path.exists(os.path.join(r.directory, "patch_numbers.csv")))

    def test_names_as_identifiers_are_numbered_with_a_lookup_table(self):
        r = self.convert({"patches.csv": 'name,area_ha\n"Fen, east part",5.08\nOak wood,5.18\n'
                                    "Reed bed,6.28\n",
                     "distance_matrix.csv": 'from,to,distance\nOak wood,"Fen, east part",3313.5\n'
                                            "Oak wood,Reed bed,2120.8\n"
                                            '"Fen, east part",Reed bed,1678.3\n'})
        self.assertEqual((r.status, r.err), (0, ""))
        self.assertEqual(r.read("nodes.txt"), NODES)
        self.assertEqual(r.read("distances.txt"), "2\t1\t3313.5\n2\t3\t2120.8\n1\t3\t1678.3\n")
        self.assertEqual(r.read("patch_numbers.csv"),
                         'Node,name\n1,"Fen, east part"\n2,Oak wood\n3,Reed bed\n')
        self.assertEqual(r.out,
                         "nodes.txt: 3 patches from patches.csv\n"
                         "distances.txt: 3 pairs from the 3 distances of distance_matrix.csv "
                         "(linear matrix), leaving out 0 pairs given again and 0 of a patch "
                         "with itself\n"
                         'patch_numbers.csv: the identifiers in column "name" are not all whole '
                         "numbers, so the patches are numbered 1 to 3; this table gives each "
                         "number's identifier\n")


class LargeIdentifiers(ConverterTest):
    def test_whole_numbers_beyond_32_bits_are_numbered_and_said_so(self):
        r = self.convert({"patches.csv": "fid,area_ha\n12345678901,5.08\n2,5.18\n3,6.28\n",
                          "distance_matrix.csv": "from,to,distance\n12345678901,2,3313.5\n"
                                                 "012345678901,3,1678.3\n2,3,2120.8\n"})
        self.assertEqual((r.status, r.err), (0, ""))
        self.assertEqual(r.read("nodes.txt"), NODES)
        self.assertEqual(r.read("distances.txt"), DISTANCES)
        self.assertEqual(r.read("patch_numbers.csv"), "Node,fid\n1,12345678901\n2,2\n3,3\n")
        self.assertTrue(r.out.endswith(
            'patch_numbers.csv: the identifiers in column "fid" are whole numbers, but some, such '
            "as 12345678901, lie beyond velmora's range (-2147483648 to 2147483647), so the "
            "patches are numbered 1 to 3; this table gives each number's identifier\n"), r.out)


class Refusals(ConverterTest):
    # (name, patch table, distance matrix, options, standard error)
    CASES = [
        ("matrix names a patch the table lacks", PATCHES, MATRIX + "1,4,900\n", [],
         'gis_to_velmora.py: distance_matrix.csv, line 11: patch 4 (column "TargetID") is not '
         'in column "fid" of the patch table patches.csv\n'
         "    1,4,900\n"),
        ("negative distance", PATCHES, MATRIX.replace("2,3,2120.8", "2,3,-2120.8"), [],
         "gis_to_velmora.py: distance_matrix.csv, line 7: the distance between patches 2 and 3 "
         "is negative (-2120.8)\n"
         "    2,3,-2120.8\n"),
        ("distance not a number", PATCHES, MATRIX.replace("3,2,2120.8", "3,2,n/a"), [],
         "gis_to_velmora.py: distance_matrix.csv, line 9: the distance between patches 3 and 2 "
         'is not a number: "n/a"\n'
         "    3,2,n/a\n"),
        ("two distances for one pair", PATCHES, MATRIX.replace("2,1,3313.5", "2,1,3313.6"), [],
         "gis_to_velmora.py: distance_matrix.csv, line 5: patches 2 and 1 have two distances: "
         "3313.5 on line 3 and 3313.6 on line 5\n"
         "    2,1,3313.6\n"),
        ("square matrix with a cell left empty", PATCHES,
         ",1,2,3\n1,0,3313.5,1678.3\n2,3313.5,0,\n3,1678.3,2120.8,0\n", [],
         "gis_to_velmora.py: distance_matrix.csv, line 3: the distance between patches 2 and 3 "
         "is missing\n"
         "    2,3313.5,0,\n"),
        ("patch listed twice", PATCHES + "2,7.5\n", MATRIX, [],
         "gis_to_velmora.py: patches.csv, line 5: patch 2 is listed twice, on lines 3 and 5\n"
         "    2,7.5\n"),
        ("attribute column holds names", "fid,name,area_ha\n1,Fen,5.08\n", MATRIX, [],
         'gis_to_velmora.py: patches.csv, line 2: the attribute of patch 1 (column 2 "name") '
         'is not a number: "Fen"\n'
         "    1,Fen,5.08\n"),
        ("decimal point in a file separated by semicolons", "fid;area_ha\n1;5.08\n", MATRIX, [],
         'gis_to_velmora.py: patches.csv, line 2: the attribute of patch 1 (column 2 "area_ha") '
         'is not a number: "5.08" (read with a decimal comma: for a decimal point, give '
         "--decimal point)\n"
         "    1;5.08\n"),
        ("unquoted decimal comma in a file separated by commas", "fid,area_ha\n1,5,08\n", MATRIX,
         [],
         "gis_to_velmora.py: patches.csv, line 2: 3 columns, but the header has 2 (a decimal "
         "comma in a file separated by commas? Quote such numbers, or separate the columns "
         "with semicolons)\n"
         "    1,5,08\n"),
        ("no header line", "1,5.08\n2,5.18\n", MATRIX, [],
         "gis_to_velmora.py: patches.csv, line 1: a patch, not a header line: the first line "
         "must name the columns\n"
         "    1,5.08\n"),
        ("a column the header lacks", PATCHES, MATRIX, ["--attribute", "area"],
         'gis_to_velmora.py: patches.csv, line 1: no column area for the attribute; the '
         'header\'s columns are 1 "fid", 2 "area_ha"\n'
         "    fid,area_ha\n"),
        ("an attribute beyond every number", "fid,area_ha\n1,1e400\n", MATRIX, [],
         'gis_to_velmora.py: patches.csv, line 2: the attribute of patch 1 (column 2 "area_ha") '
         'is too large to be a number: "1e400"\n'
         "    1,1e400\n"),
        ("a distance beyond every number, decimal commas", "fid;area_ha\n1;5,08\n2;5,18\n",
         "from;to;distance\n1;2;1,5e400\n", [],
         "gis_to_velmora.py: distance_matrix.csv, line 2: the distance between patches 1 and 2 "
         'is too large to be a number: "1,5e400"\n'
         "    1;2;1,5e400\n"),
        ("a matrix of more than three columns, none named", PATCHES,
         "OBJECTID,IN_FID,NEAR_FID,NEAR_DIST\n1,1,2,3313.5\n", [],
         "gis_to_velmora.py: distance_matrix.csv, line 1: 4 columns: name the columns of the "
         "two patches and the distance with --from, --to and --distance\n"
         "    OBJECTID,IN_FID,NEAR_FID,NEAR_DIST\n"),
    ]

    def test_each_refusal_names_the_line_and_writes_nothing(self):
        for name, patches, matrix, args, err in self.CASES:
            with self.subTest(name):
                r = self.convert({"patches.csv": patches, "distance_matrix.csv": matrix,
                             "nodes.txt": "old\n", "distances.txt": "old\n"}, args)
                self.assertEqual(r.status, 1)
                self.assertEqual(r.out, "")
                self.assertEqual(r.err, err + "gis_to_velmora.py: no file written\n")
                self.assertEqual((r.read("nodes.txt"), r.read("distances.txt")),
                                 ("old\n", "old\n"))

    def test_a_file_that_is_not_utf8_is_refused_with_its_line(self):
        # (name, bytes of the patch table, the first line of standard error)
        cases = [
            ("UTF-16 with its byte-order mark", PATCHES.encode("utf-16"),
             "gis_to_velmora.py: patches.csv, line 1: not UTF-8 text; save the file as CSV in "
             "UTF-8\n"),
            # It decodes as UTF-8, with a NUL beside every character: none may reach the screen.
            ("UTF-16 without a byte-order mark", PATCHES.encode("utf-16-le"),
             "gis_to_velmora.py: patches.csv, line 1: holds NUL bytes, as text saved in UTF-16 "
             "does; save the file as CSV in UTF-8\n"),
            ("a NUL on line 3", b"fid,area_ha\n1,5.08\n2\0,5.18\n",
             "gis_to_velmora.py: patches.csv, line 3: holds NUL bytes, as text saved in UTF-16 "
             "does; save the file as CSV in UTF-8\n"),
        ]
        for name, data, err in cases:
            with self.subTest(name):
                r = self.convert({"patches.csv": data, "distance_matrix.csv": MATRIX})
                self.assertEqual(r.status, 1)
                self.assertEqual(r.err, err + "gis_to_velmora.py: no file written\n")
                self.assertFalse(os.path.exists(os.path.join(r.directory, "nodes.txt")))


class WriteFailures(ConverterTest):
    """An output that cannot be written: one line names it and the cause, and
    every output keeps what it held before (or stays absent)."""

    def test_no_output_is_half_written(self):
        plain = {"patches.csv": PATCHES, "distance_matrix.csv": MATRIX}
        numbered = {"patches.csv": "name,area_ha\nFen,5.08\nOak,5.18\n",
                    "distance_matrix.csv": "from,to,distance\nFen,Oak,3313.5\n"}
        # (name, inputs, options, what stands under a name, standard error)
        cases = [
            ("connection file in a missing directory", plain, ["--connections", "none/c.txt"],
             None, "cannot write none/c.txt (No such file or directory)"),
            ("a directory under an output name", plain, ["--connections", "d"], "directory",
             "cannot write d (it is a directory, not a regular file)"),
            ("a FIFO that no one reads", plain, ["--nodes", "d"], "fifo",
             "cannot write d (it is a FIFO, not a regular file)"),
            ("a file taken for a directory", plain, ["--nodes", "d/n.txt"], "file",
             "cannot write d/n.txt (Not a directory)"),
            ("one name for two outputs", plain, ["--connections", "nodes.txt"], None,
             "cannot write nodes.txt (named twice among --nodes, --connections and --lookup)"),
            ("the lookup table, written last", numbered, ["--lookup", "none/p.csv"], None,
             "cannot write none/p.csv (No such file or directory)"),
        ]
        for name, inputs, args, make, err in cases:
            with self.subTest(name):
                d = tempfile.TemporaryDirectory()
                self.addCleanup(d.cleanup)
                under = os.path.join(d.name, "d")
                if make == "directory":
                    os.mkdir(under)
                elif make == "fifo":
                    os.mkfifo(under)
                elif make == "file":
                    open(under, "w").close()
                files = dict(inputs, **{"nodes.txt": "old\n", "distances.txt": "old\n"})
                before = sorted(set(os.listdir(d.name)) | set(files))
                r = Run(d.name, ["patches.csv", "distance_matrix.csv"] + args, files)
                self.assertEqual((r.status, r.out), (1, ""))
                self.assertEqual(r.err, f"gis_to_velmora.py: {err}: no file written\n")
                self.assertEqual(sorted(os.listdir(d.name)), before)
                self.assertEqual((r.read("nodes.txt"), r.read("distances.txt")),
                                 ("old\n", "old\n"))

    @unittest.skipIf(hasattr(os, "geteuid") and os.geteuid() == 0,
                     "root writes into a read-only directory")
    def test_read_only_directory(self):
        d = tempfile.TemporaryDirectory()
        self.addCleanup(d.cleanup)
        out = os.path.join(d.name, "out")
        os.mkdir(out)
        os.chmod(out, 0o555)
        self.addCleanup(os.chmod, out, 0o755)
        r = Run(d.name, ["patches.csv", "distance_matrix.csv", "--nodes", "out/n.txt"],
                {"patches.csv": PATCHES, "distance_matrix.csv": MATRIX})
        self.assertEqual(r.status, 1)
        self.assertEqual(r.err, "gis_to_velmora.py: cannot write out/n.txt (Permission denied): "
                                "no file written\n")
        self.assertEqual(os.listdir(out), [])
        self.assertFalse(os.path.exists(os.path.join(d.name, "distances.txt")))

    def test_outputs_replace_earlier_ones_keeping_permissions_and_links(self):
        d = tempfile.TemporaryDirectory()
        self.addCleanup(d.cleanup)
        with open(os.path.join(d.name, "nodes.txt"), "w") as f:
            f.write("old\n")
        os.chmod(os.path.join(d.name, "nodes.txt"), 0o640)
        os.mkdir(os.path.join(d.name, "data"))
        os.symlink("data/d.txt", os.path.join(d.name, "distances.txt"))  # not there yet
        r = Run(d.name, ["patches.csv", "distance_matrix.csv"],
                {"patches.csv": PATCHES, "distance_matrix.csv": MATRIX})
        self.assertEqual((r.status, r.err), (0, ""))
        self.assertEqual(r.read("nodes.txt"), NODES)
        self.assertEqual(os.stat(os.path.join(d.name, "nodes.txt")).st_mode & 0o777, 0o640)
        self.assertEqual(os.readlink(os.path.join(d.name, "distances.txt")), "data/d.txt")
        self.assertEqual(r.read("data/d.txt"), DISTANCES)
        self.assertEqual(sorted(os.listdir(d.name)),
                         ["data", "distance_matrix.csv", "distances.txt", "nodes.txt",
                          "patches.csv"])
        self.assertEqual(os.listdir(os.path.join(d.name, "data")), ["d.txt"])


class BenchLandscape(unittest.TestCase):
    def test_gis_export_converts_to_the_generators_own_velmora_files(self):
        # 40 patches, 5 touching pairs at 0: a matrix of 1,600 lines, both
        # directions and self pairs, CR LF.
        with tempfile.TemporaryDirectory() as d:
            for fmt in ("gis", "velmora"):
                subprocess.run([sys.executable, GENERATOR, "40", "--seed", "7", "--format", fmt],
                               cwd=d, check=True)
            r = Run(d, ["patches.csv", "distance_matrix.csv", "--nodes", "conv_nodes.txt",
                        "--connections", "conv_distances.txt"], {})
            self.assertEqual((r.status, r.err), (0, ""))
            self.assertEqual(r.read("conv_nodes.txt"), r.read("nodes.txt"))
            self.assertEqual(r.read("conv_distances.txt"), r.read("distances.txt"))
            self.assertEqual(r.read("distances.txt").count("\t0.0\n"), 5)


if __name__ == "__main__":
    unittest.main()
