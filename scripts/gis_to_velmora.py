#!/usr/bin/env python3
"""Turns a patch table and a distance matrix, as a GIS or a spreadsheet exports
them, into velmora's node file and connection file.

Both inputs are CSV text with a header line: columns separated by commas,
semicolons or tabs (read from the header line), fields quoted or not, Windows
or Unix line ends, with or without a UTF-8 byte-order mark. Numbers use a
decimal comma in a file separated by semicolons and a decimal point otherwise
(--decimal says otherwise).

The distance matrix is read in one of two forms:
  linear  one pair per line (from, to, distance), as many tools write it: both
          directions of every pair and each patch with itself are fine;
  square  a header line of patch identifiers after a corner cell, then one row
          per patch: its identifier and its distance to each patch of the header.
It is square when the header's first cell is not a patch identifier and every
other cell is one, and linear otherwise.

The node file lists every patch of the table in its order: identifier, tab,
attribute. The connection file lists each pair once, in the order and the
direction of its first line in the matrix: identifier, tab, identifier, tab,
distance. Numbers are copied as written, with a decimal point. A patch paired
with itself is dropped.

Identifiers that are all whole numbers are kept. Otherwise (names, codes) the
patches are numbered 1, 2, ... in the order of the table, and a lookup table
(--lookup) gives each number's identifier, with velmora's column name Node, to
join the results back to the patches.

Nothing is written when the inputs hold something that cannot be read: an
identifier of the matrix that the table does not list, a patch listed twice
in the table, a distance or attribute that is not a number or is negative,
two different distances for one pair. The message names the file and the line,
and shows the line. The outputs are written under temporary names beside them
and renamed together once all are whole: when one cannot be written, one line
names it and the cause, and none is left.
"""
import argparse
import csv
import errno
import io
import math
import os
import re
import stat
import sys
import tempfile

PROG = "gis_to_velmora.py"
SEPARATORS = {"comma": ",", "semicolon": ";", "tab": "\t"}
# ASCII digits only: Python's float() also takes other scripts' digits, velmora does not.
NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?", re.ASCII)
WHOLE = re.compile(r"[+-]?\d+", re.ASCII)


class Refusal(Exception):
    """An input that cannot be converted: the message, and the line as it reads."""

    def __init__(self, message, line_text=None):
        super().__init__(message)
        self.line_text = line_text


class Row:
    def __init__(self, number, text, cells):
        self.number = number  # first line of the record, the header being line 1
        self.text = text  # the record as it reads in the file, without its line end
        self.cells = cells

    def where(self, path):
        return f"{path}, line {self.number}"


class Table:
    """A CSV file: its separator, decimal mark, header and data rows."""

    def __init__(self, path, separator, decimal):
        self.path = path
        text = decoded(path)
        self.separator = separator or separator_of(first_line(text))
        self.decimal = decimal or ("comma" if self.separator == ";" else "point")
        rows = records(path, text, self.separator)
        if not rows:
            raise Refusal(f"{path}: no line to read")
        self.header, self.rows = rows[0], rows[1:]
        self.names = self.header.cells

    def column(self, spec, role):
        """Index of the column named `spec` in the header, or numbered `spec` from 1."""
        if spec in self.names:
            return self.names.index(spec)
        if spec.isdigit() and 1 <= int(spec) <= len(self.names):
            return int(spec) - 1
        listed = ", ".join(f'{i + 1} "{n}"' for i, n in enumerate(self.names))
        raise Refusal(f"{self.header.where(self.path)}: no column {spec} for {role}; "
                      f"the header's columns are {listed}", self.header.text)

    def check_width(self, row):
        """A row wider than the header has a column too many: in a file separated
        by commas, most often an unquoted decimal comma. Its values would shift."""
        width = len(row.cells)
        while width > len(self.names) and not row.cells[width - 1]:
            width -= 1
        if width > len(self.names):
            hint = ""
            if self.separator == ",":
                hint = (" (a decimal comma in a file separated by commas? Quote such numbers, "
                        "or separate the columns with semicolons)")
            raise Refusal(f"{row.where(self.path)}: {width} columns, but the header has "
                          f"{len(self.names)}{hint}", row.text)

    def cell(self, row, index, role):
        if index >= len(row.cells):
            raise Refusal(f"{row.where(self.path)}: no {role} (column {index + 1}): the line "
                          f"has {len(row.cells)} column(s)", row.text)
        return row.cells[index]

    def number(self, text):
        """The number as velmora reads it (decimal point), and its value; None
        for text that is not a finite number in this file's decimal mark."""
        other = "." if self.decimal == "comma" else ","
        if other in text:
            return None
        text = text.replace(",", ".")
        if not NUMBER.fullmatch(text):
            return None
        value = float(text)
        return None if math.isinf(value) else (text, value)

    def not_a_number(self, row, what, text):
        if not text:
            return Refusal(f"{row.where(self.path)}: {what} is missing", row.text)
        as_read = text.replace(",", ".") if self.decimal == "comma" else text
        if NUMBER.fullmatch(as_read) and math.isinf(float(as_read)):
            return Refusal(f'{row.where(self.path)}: {what} is too large to be a number: "{text}"',
                           row.text)
        hint = ""
        if self.decimal == "point" and NUMBER.fullmatch(text.replace(",", ".")):
            hint = " (read with a decimal point: for a decimal comma, give --decimal comma)"
        elif self.decimal == "comma" and NUMBER.fullmatch(text):
            hint = " (read with a decimal comma: for a decimal point, give --decimal point)"
        return Refusal(f'{row.where(self.path)}: {what} is not a number: "{text}"{hint}',
                       row.text)


def decoded(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise Refusal(f"cannot read {path}: {e.strerror}")
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError as e:
        line = data[:e.start].count(b"\n") + 1
        raise Refusal(f"{path}, line {line}: not UTF-8 text; save the file as CSV in UTF-8")
    # Text saved in UTF-16 without its byte-order mark decodes, with a NUL
    # beside every character, which no message should show.
    if "\0" in text:
        line = text[:text.index("\0")].count("\n") + 1
        raise Refusal(f"{path}, line {line}: holds NUL bytes, as text saved in UTF-16 does; "
                      "save the file as CSV in UTF-8")
    return text


def first_line(text):
    for line in io.StringIO(text, newline=""):
        if line.strip():
            return line
    return ""


def separator_of(line):
    """The separator that the header line uses most, outside quotes."""
    outside = re.sub(r'"[^"]*"', "", line)
    counts = {s: outside.count(s) for s in (",", ";", "\t")}
    best = max(counts, key=lambda s: counts[s])  # ties: the first listed
    return best if counts[best] else ","


def records(path, text, separator):
    """The non-blank records of the file, each with its first line number and
    its text; a quoted field may run over several lines."""
    lines = io.StringIO(text, newline="").readlines()
    consumed = []

    def feed():
        for line in lines:
            consumed.append(line)
            yield line

    reader = csv.reader(feed(), delimiter=separator, quotechar='"', skipinitialspace=True,
                        strict=False)
    out = []
    while True:
        start = len(consumed) + 1
        try:
            cells = next(reader)
        except StopIteration:
            return out
        except csv.Error as e:
            raise Refusal(f"{path}, line {start}: cannot be read as CSV ({e})",
                          "".join(consumed[start - 1:]).rstrip("\r\n"))
        cells = [c.strip() for c in cells]
        if any(cells):
            out.append(Row(start, "".join(consumed[start - 1:]).rstrip("\r\n"), cells))


def key_of(identifier):
    """Whole numbers match by value (007 is 7), anything else by its text."""
    return int(identifier) if WHOLE.fullmatch(identifier) else identifier


def fits_velmora(key):
    """velmora's identifiers are whole numbers of 32 bits."""
    return isinstance(key, int) and -2**31 <= key < 2**31


class Patches:
    """The patch table: velmora identifier and attribute text of every patch."""

    def __init__(self, table, id_spec, attribute_spec):
        self.table = table
        self.id_column = table.column(id_spec, "the identifier")
        attribute = table.column(attribute_spec, "the attribute")
        self.id_name = table.names[self.id_column]
        header = table.header
        if (table.number(table.cell(header, self.id_column, "identifier")) and
                table.number(table.cell(header, attribute, "attribute"))):
            raise Refusal(f"{header.where(table.path)}: a patch, not a header line: the first "
                          "line must name the columns", header.text)
        self.keys, self.attributes, self.texts, self.line_of = [], [], [], {}
        for row in table.rows:
            table.check_width(row)
            text = table.cell(row, self.id_column, "identifier")
            if not text:
                raise Refusal(f"{row.where(table.path)}: no identifier", row.text)
            key = key_of(text)
            if key in self.line_of:
                raise Refusal(f"{row.where(table.path)}: patch {text} is listed twice, on lines "
                              f"{self.line_of[key]} and {row.number}", row.text)
            raw = table.cell(row, attribute, "attribute")
            number = table.number(raw)
            if number is None:
                raise table.not_a_number(
                    row, f'the attribute of patch {text} (column {attribute + 1} '
                    f'"{table.names[attribute]}")', raw)
            if number[1] < 0:
                raise Refusal(f"{row.where(table.path)}: the attribute of patch {text} is "
                              f"negative ({raw})", row.text)
            self.line_of[key] = row.number
            self.keys.append(key)
            self.texts.append(text)
            self.attributes.append(number[0])
        # Numbered when some are no whole numbers, or whole numbers too large
        # for velmora (`beyond`, the first of them).
        whole = all(isinstance(k, int) for k in self.keys)
        self.beyond = None if not whole else next(
            (t for k, t in zip(self.keys, self.texts) if not fits_velmora(k)), None)
        self.numbered = not whole or self.beyond is not None
        if self.numbered:
            self.velmora_id = {k: i + 1 for i, k in enumerate(self.keys)}
        else:
            self.velmora_id = {k: k for k in self.keys}

    def find(self, text, row, path, role):
        if not text:
            raise Refusal(f"{row.where(path)}: no identifier in {role}", row.text)
        key = key_of(text)
        if key not in self.velmora_id:
            raise Refusal(f"{row.where(path)}: patch {text} ({role}) is not in column "
                          f'"{self.id_name}" of the patch table {self.table.path}', row.text)
        return self.velmora_id[key]


class Pairs:
    """Each pair once, in the order of its first line, with the distance as written."""

    def __init__(self, table):
        self.table = table
        self.first = {}  # (a, b) with a < b -> (line number, value)
        self.lines = []
        self.read = self.self_pairs = self.repeats = 0

    def add(self, row, a, b, raw, names):
        self.read += 1
        if a == b and not raw:
            self.self_pairs += 1
            return
        number = self.table.number(raw)
        if number is None:
            raise self.table.not_a_number(row, f"the distance between patches {names}", raw)
        text, value = number
        if value < 0:
            raise Refusal(f"{row.where(self.table.path)}: the distance between patches {names} "
                          f"is negative ({raw})", row.text)
        if a == b:
            self.self_pairs += 1
            return
        key = (min(a, b), max(a, b))
        if key in self.first:
            line, earlier = self.first[key]
            if earlier != value:
                raise Refusal(f"{row.where(self.table.path)}: patches {names} have two distances: "
                              f"{earlier:g} on line {line} and {value:g} on line {row.number}",
                              row.text)
            self.repeats += 1
            return
        self.first[key] = (row.number, value)
        self.lines.append(f"{a}\t{b}\t{text}\n")


def linear_pairs(table, patches, specs):
    named = any(s is not None for s in specs)
    if not named and len(table.names) != 3:
        raise Refusal(f"{table.header.where(table.path)}: {len(table.names)} columns: name the "
                      "columns of the two patches and the distance with --from, --to and "
                      "--distance", table.header.text)
    defaults = ("1", "2", "3")
    roles = ("the first patch", "the second patch", "the distance")
    columns = [table.column(s or d, r) for s, d, r in zip(specs, defaults, roles)]
    header = table.header
    if (key_of(table.cell(header, columns[0], roles[0])) in patches.velmora_id and
            table.number(table.cell(header, columns[2], roles[2]))):
        raise Refusal(f"{header.where(table.path)}: a pair, not a header line: the first line "
                      "must name the columns", header.text)
    pairs = Pairs(table)
    for row in table.rows:
        table.check_width(row)
        a_text, b_text, raw = (table.cell(row, c, r) for c, r in zip(columns, roles))
        a = patches.find(a_text, row, table.path, f'column "{table.names[columns[0]]}"')
        b = patches.find(b_text, row, table.path, f'column "{table.names[columns[1]]}"')
        pairs.add(row, a, b, raw, f"{a_text} and {b_text}")
    return pairs


def is_square(table, patches):
    cells = table.names
    return (len(cells) >= 2 and key_of(cells[0]) not in patches.velmora_id and
            all(c and key_of(c) in patches.velmora_id for c in cells[1:]))


def square_pairs(table, patches):
    header = table.header
    targets = [patches.find(c, header, table.path, "the header") for c in table.names[1:]]
    if len(set(targets)) != len(targets):
        raise Refusal(f"{header.where(table.path)}: a patch heads two columns", header.text)
    pairs = Pairs(table)
    for row in table.rows:
        table.check_width(row)
        source_text = row.cells[0]
        source = patches.find(source_text, row, table.path, "the first column")
        if len(row.cells) < len(table.names):
            raise Refusal(f"{row.where(table.path)}: {len(row.cells)} columns, but the header "
                          f"has {len(table.names)}", row.text)
        for column, target in enumerate(targets, start=1):
            pairs.add(row, source, target, row.cells[column],
                      f"{source_text} and {table.names[column]}")
    return pairs


class WriteFailure(Exception):
    """An output that cannot be written: its name and the cause."""

    def __init__(self, path, cause):
        super().__init__(f"cannot write {path} ({cause})")


def kind_of(mode):
    for test, kind in ((stat.S_ISDIR, "a directory"), (stat.S_ISFIFO, "a FIFO"),
                       (stat.S_ISSOCK, "a socket"), (stat.S_ISCHR, "a device"),
                       (stat.S_ISBLK, "a device")):
        if test(mode):
            return kind
    return "not a regular file"


def link_beside(target):
    """A hard link to target under a new hidden name beside it, which keeps
    the file whatever happens to the name target."""
    directory, base = os.path.split(target)
    for n in range(1000):
        backup = os.path.join(directory, f".{base}.{os.getpid()}-{n}.old")
        try:
            os.link(target, backup)
            return backup
        except FileExistsError:
            continue
    raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST))


def remove_quietly(path):
    try:
        os.unlink(path)
    except OSError:
        pass


def write_together(outputs):
    """Writes every (path, text) under a temporary name beside it, then
    renames them all into place; on any failure puts back what was there,
    removes what it made and raises WriteFailure. A FIFO or a device under an
    output name is refused, not opened: with no reader it would wait for ever."""
    targets = [os.path.realpath(path) for path, _ in outputs]  # a symlink keeps pointing there
    for (path, _), target in zip(outputs, targets):
        if targets.count(target) > 1:
            raise WriteFailure(path, "named twice among --nodes, --connections and --lookup")
        try:
            mode = os.stat(target).st_mode
        except FileNotFoundError:
            continue
        except OSError as e:
            raise WriteFailure(path, e.strerror)
        if not stat.S_ISREG(mode):
            raise WriteFailure(path, f"it is {kind_of(mode)}, not a regular file")
    umask = os.umask(0)
    os.umask(umask)
    made, kept, placed = [], [], []  # temporaries; (backup, target); targets renamed into
    try:
        for (path, text), target in zip(outputs, targets):
            try:
                fd, temporary = tempfile.mkstemp(prefix=f".{os.path.basename(target)}.",
                                                 suffix=".tmp", dir=os.path.dirname(target))
            except OSError as e:
                raise WriteFailure(path, e.strerror)
            made.append(temporary)
            try:
                existing = os.stat(target).st_mode & 0o777 if os.path.exists(target) else None
                os.fchmod(fd, existing if existing is not None else 0o666 & ~umask)
                with os.fdopen(fd, "w", newline="", encoding="utf-8") as f:
                    f.write(text)
            except OSError as e:
                raise WriteFailure(path, e.strerror)
        # Hard links keep the earlier files until every rename is done.
        for (path, _), target in zip(outputs, targets):
            if os.path.exists(target):
                try:
                    kept.append((link_beside(target), target))
                except OSError as e:
                    raise WriteFailure(path, e.strerror)
        for (path, _), target, temporary in zip(outputs, targets, list(made)):
            try:
                os.replace(temporary, target)
            except OSError as e:
                raise WriteFailure(path, e.strerror)
            made.remove(temporary)
            placed.append(target)
    except BaseException:  # Ctrl-C too: nothing half done is left
        for temporary in made:
            remove_quietly(temporary)
        backups = {target: backup for backup, target in kept}
        for target in placed:
            if target in backups:
                os.replace(backups.pop(target), target)
            else:
                remove_quietly(target)
        for backup in backups.values():
            remove_quietly(backup)
        raise
    for backup, _ in kept:
        remove_quietly(backup)


def main(argv=None):
    ap = argparse.ArgumentParser(
        prog=PROG, description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="example: %(prog)s patches.csv distance_matrix.csv --id fid --attribute area_ha")
    ap.add_argument("patches", help="the patch table (CSV with a header line)")
    ap.add_argument("matrix", help="the distance matrix (CSV with a header line)")
    ap.add_argument("--id", default="1", metavar="COLUMN",
                    help="identifier column of the patch table: its name in the header or "
                         "its number from 1 (default: 1)")
    ap.add_argument("--attribute", default="2", metavar="COLUMN",
                    help="attribute column of the patch table, such as the area (default: 2)")
    ap.add_argument("--from", dest="source", metavar="COLUMN",
                    help="linear matrix: column of the first patch (default: 1)")
    ap.add_argument("--to", dest="target", metavar="COLUMN",
                    help="linear matrix: column of the second patch (default: 2)")
    ap.add_argument("--distance", metavar="COLUMN",
                    help="linear matrix: column of the distance (default: 3); naming one of "
                         "these three reads the matrix as linear")
    ap.add_argument("--separator", choices=SEPARATORS,
                    help="column separator of both inputs (default: read from each header line)")
    ap.add_argument("--decimal", choices=("point", "comma"),
                    help="decimal mark of both inputs (default: comma in a file separated by "
                         "semicolons, point otherwise)")
    ap.add_argument("--nodes", default="nodes.txt", metavar="FILE",
                    help="node file to write (default: nodes.txt)")
    ap.add_argument("--connections", default="distances.txt", metavar="FILE",
                    help="connection file to write (default: distances.txt)")
    ap.add_argument("--lookup", default="patch_numbers.csv", metavar="FILE",
                    help="lookup table to write when the identifiers are not all whole numbers "
                         "(default: patch_numbers.csv)")
    a = ap.parse_args(argv)
    separator = SEPARATORS.get(a.separator)
    try:
        table = Table(a.patches, separator, a.decimal)
        patches = Patches(table, a.id, a.attribute)
        matrix = Table(a.matrix, separator, a.decimal)
        specs = (a.source, a.target, a.distance)
        if all(s is None for s in specs) and is_square(matrix, patches):
            form, pairs = "square", square_pairs(matrix, patches)
        else:
            form, pairs = "linear", linear_pairs(matrix, patches, specs)
    except Refusal as r:
        print(f"{PROG}: {r}", file=sys.stderr)
        if r.line_text is not None:
            print(f"    {r.line_text}", file=sys.stderr)
        print(f"{PROG}: no file written", file=sys.stderr)
        return 1

    ids = [patches.velmora_id[k] for k in patches.keys]
    outputs = [(a.nodes, "".join(f"{i}\t{t}\n" for i, t in zip(ids, patches.attributes))),
               (a.connections, "".join(pairs.lines))]
    if patches.numbered:
        lookup = io.StringIO()
        out = csv.writer(lookup, delimiter=table.separator, lineterminator="\n")
        out.writerow(["Node", patches.id_name])
        out.writerows(zip(ids, patches.texts))
        outputs.append((a.lookup, lookup.getvalue()))
    try:
        write_together(outputs)
    except WriteFailure as failure:
        print(f"{PROG}: {failure}: no file written", file=sys.stderr)
        return 1
    print(f"{a.nodes}: {len(ids)} patches from {a.patches}")
    print(f"{a.connections}: {len(pairs.lines)} pairs from the {pairs.read} distances of "
          f"{a.matrix} ({form} matrix), leaving out {pairs.repeats} pairs given again and "
          f"{pairs.self_pairs} of a patch with itself")
    if patches.numbered:
        why = "are not all whole numbers"
        if patches.beyond is not None:
            why = (f"are whole numbers, but some, such as {patches.beyond}, lie beyond velmora's "
                   "range (-2147483648 to 2147483647)")
        print(f"{a.lookup}: the identifiers in column \"{patches.id_name}\" {why}, so the "
              f"patches are numbered 1 to {len(ids)}; this table gives each number's identifier")
    return 0


if __name__ == "__main__":
    sys.exit(main())
