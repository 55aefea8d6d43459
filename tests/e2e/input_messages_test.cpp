// Input files that cannot give results, or that give them with a remark:
// each fault is named in one line (file, line, what was found), with no
// cascade of later reports, and the exit status tells the two apart.

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"

namespace {

using e2e::Scratch;

// The default command line of these tests. A case that needs other options gives its own full list
// instead, so each expected report belongs to one known set of options.
const std::vector<std::string> kArgs = {"-nodeFile", "nodes.txt", "-conFile", "distances.txt",
                                        "-confAdj",  "1500",      "-IIC"};

// Three nodes with IDs 1 to 3. With kDistances these are the plain inputs, and every remark case
// below must reproduce their results exactly.
const char* const kNodes = "1 10\n2 20\n3 30\n";
// Each of the three pairs of kNodes is listed once, in one direction. Listing each pair in both
// directions gives the six lines of the "Too many lines" case.
const char* const kDistances = "1 2 1000\n2 3 1000\n1 3 3000\n";

// The lines of the screen that report something about the input.
std::vector<std::string> report_lines(const std::string& out) {
    // Collects the matching lines in screen order. A test then compares both the reports and their
    // sequence, and any extra report makes the equality fail.
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // Cuts the output at each '\n'. A last line without a line break is still taken, because stop
    // falls back to out.size(). A trailing '\n' adds no empty line, because pos then equals
    // out.size().
    while (pos < out.size()) {
        std::size_t stop = out.find('\n', pos);
        if (stop == std::string::npos) stop = out.size();
        const std::string line = out.substr(pos, stop - pos);
        // A line is kept only when it begins with one of these leads, and the match is
        // case-sensitive. compare on a line shorter than the lead is nonzero, so a short line is
        // dropped. No line can begin with two of the leads, so none is kept twice. Example: "Note:
        // x\nDone\nError: y" gives {"Note: x", "Error: y"}.
        for (const char* lead : {"Error", "Warning", "Note", "error23"}) {
            if (line.compare(0, std::string(lead).size(), lead) == 0) lines.push_back(line);
        }
        // Steps past the '\n'. After the last line pos is at least out.size(), and the loop ends.
        pos = stop + 1;
    }
    return lines;
}

// Each case must end with status 1, with exactly one report line equal to the expected text, and
// with no overall_indices.txt. So a fault that stops the run shows neither a cascade of later
// reports nor any results.
TEST(InputMessages, FileThatCannotBeReadIsNamedInOneLine) {
    // An absent nodes or distances makes a directory in that file's place, which the first two
    // cases use. A non-empty args replaces kArgs whole. before is put ahead of the command in the
    // shell line, for instance as a pipe into it.
    struct Case {
        const char* name;
        std::optional<std::string> nodes;  // none: a directory of that name
        std::optional<std::string> distances;
        std::vector<std::string> args;  // in place of kArgs when not empty
        std::string before;             // shell text before the command
        std::string line;               // the one report expected
    };
    // The opening sentence of the node-file column report. Cases append their detail sentence
    // after its trailing space, so the empty, blank, /dev/null and comma-separated node files
    // differ only in that detail.
    const std::string kTwoColumns =
        "Error: Node file must have 2 columns (unless there are nodes to add, which was not "
        "selected). ";
    // The same for the connection file: the three-column opening shared by the comma-separated,
    // empty and blank-line connection cases.
    const std::string kThreeColumns =
        "Error: Error in the format of the connection file. The file may not have three "
        "columns. ";
    // Several cases write one file but name another in args (dist.txt, /dev/null, /dev/stdin
    // twice), so the report must name the file given on the command line. The strings with
    // embedded NUL bytes are built with an explicit length of 30. A const char* constructor would
    // stop at the first NUL.
    const Case cases[] = {
        {"node file is a directory",
         std::nullopt,
         kDistances,
         {},
         "",
         "Error: The node file nodes.txt is a directory: -nodeFile must name a file."},
        {"connection file is a directory",
         kNodes,
         std::nullopt,
         {},
         "",
         "Error: The connection file distances.txt is a directory: -conFile must name a file."},
        {"header line in the node file",
         "fid area_ha\n1 10\n2 20\n3 30\n",
         kDistances,
         {},
         "",
         "Error: Line 1 of the node file nodes.txt is not a node line: it reads \"fid area_ha\". "
         "A header line? Remove it: the node file has no header line."},
        {"GIS export of the distances: header, commas, quotes, Windows line ends",
         kNodes,
         "\"InputID\",\"TargetID\",\"Distance\"\r\n1,2,1000\r\n2,1,1000\r\n",
         {},
         "",
         "Error: Line 1 of the connection file distances.txt is not a pair of nodes: it reads "
         "\"\"InputID\",\"TargetID\",\"Distance\"\". It holds commas and quotes, as a CSV "
         "export does: scripts/gis_to_velmora.py converts such an export (its header line, quotes "
         "and separators) into velmora's node and connection files."},
        {"GIS patch table with its header removed: quoted names",
         "1,\"Fen\",5.08\n2,\"Oak\",5.18\n3,\"Reed\",6.28\n",
         kDistances,
         {},
         "",
         kTwoColumns +
             "Line 1 of the node file nodes.txt has 1 column (\"1,\"Fen\",5.08\"); columns are "
             "separated by blanks or tabs, not by commas. scripts/gis_to_velmora.py converts a "
             "CSV export into velmora's files."},
        {"patch codes as identifiers",
         "P-001 1.091\nP-002 2.5\nP-003 0.7\n",
         kDistances,
         {},
         "",
         "Error: Line 1 of the node file nodes.txt is not a node line: it reads \"P-001 1.091\". "
         "Its first column, \"P-001\", is not a whole number, and node IDs are: "
         "scripts/gis_to_velmora.py numbers the patches of a table whose identifiers are names or "
         "codes."},
        {"missing connection file",
         kNodes,
         kDistances,
         {"-nodeFile", "nodes.txt", "-conFile", "dist.txt", "-confAdj", "1500", "-IIC"},
         "",
         "Error: Cannot open the connection file dist.txt (No such file or directory): check the "
         "name given to -conFile (a name without a directory is looked for in the directory "
         "velmora runs in)."},
        {"a 0/1 link value of 0.5",
         kNodes,
         "1 2 1\n2 3 0.5\n",
         {"-nodeFile", "nodes.txt", "-conFile", "distances.txt", "-t", "adj", "-IIC"},
         "",
         "Error: A link value different from 0 or 1 has been found in line 2 of the connection "
         "file distances.txt (third column, nodes with IDs 2 and 3): \"0.5\". The run stops "
         "without results: with -t adj each value is 1 for a link or 0 for none. Correct the "
         "file, or give -t dist or -t prob if it holds distances or probabilities."},
        {"UTF-16 node file",
         "\xFF\xFE",
         kDistances,
         {},
         "",
         "Error: The node file nodes.txt is in UTF-16 (it begins with a UTF-16 byte-order mark): "
         "save it as plain text (ASCII or UTF-8)."},
        {"empty node file",
         "",
         kDistances,
         {},
         "",
         kTwoColumns + "The node file nodes.txt is empty or has only blank lines."},
        {"blank node file",
         " \n\t\r\n\n",
         kDistances,
         {},
         "",
         kTwoColumns + "The node file nodes.txt is empty or has only blank lines."},
        {"/dev/null as node file",
         kNodes,
         kDistances,
         {"-nodeFile", "/dev/null", "-conFile", "distances.txt", "-confAdj", "1500", "-IIC"},
         "",
         kTwoColumns + "The node file /dev/null is empty or has only blank lines."},
        {"comma-separated node file",
         "1,10\n2,20\n3,30\n",
         kDistances,
         {},
         "",
         kTwoColumns +
             "Line 1 of the node file nodes.txt has 1 column (\"1,10\"); columns are separated "
             "by blanks or tabs, not by commas. scripts/gis_to_velmora.py converts a CSV export "
             "into velmora's files."},
        {"comma-separated connection file",
         kNodes,
         "1,2,1000\n2,3,1000\n",
         {},
         "",
         kThreeColumns +
             "Line 1 of the connection file distances.txt has 1 column (\"1,2,1000\"); columns "
             "are separated by blanks or tabs, not by commas. scripts/gis_to_velmora.py converts a "
             "CSV export into velmora's files."},
        {"empty connection file",
         kNodes,
         "",
         {},
         "",
         kThreeColumns + "The connection file distances.txt is empty or has only blank lines."},
        {"a name with a comma in a GIS export",
         "1 10\n2 Pine, North 20\n3 30\n",
         kDistances,
         {},
         "",
         "Error: Not all the lines within the node file nodes.txt have the same number of "
         "columns. Line 2 has 4 columns (\"2 Pine, North 20\"), while line 1 has 2 columns (\"1 "
         "10\"). Names with commas must be removed, or quoted fields converted: "
         "scripts/gis_to_velmora.py converts a GIS export."},
        {"UTF-16 node file without a byte-order mark, little-endian",
         std::string("1\0 \0"
                     "1\0"
                     "0\0\n\0"
                     "2\0 \0"
                     "2\0"
                     "0\0\n\0"
                     "3\0 \0"
                     "3\0"
                     "0\0\n\0",
                     30),
         kDistances,
         {},
         "",
         "Error: Not all the lines within the node file nodes.txt have the same number of "
         "columns. Line 4 has 1 column (\"?\"), while line 1 has 2 columns (\"1? ?1?0?\"). The "
         "line holds NUL bytes, as text saved in UTF-16 does: save the file as plain text (ASCII "
         "or UTF-8)."},
        {"UTF-16 node file without a byte-order mark, big-endian",
         std::string("\0"
                     "1\0 \0"
                     "1\0"
                     "0\0\n\0"
                     "2\0 \0"
                     "2\0"
                     "0\0\n\0"
                     "3\0 \0"
                     "3\0"
                     "0\0\n",
                     30),
         kDistances,
         {},
         "",
         "Error: Line 1 of the node file nodes.txt is not a node line: it reads \"?1? ?1?0?\". The "
         "line holds NUL bytes, as text saved in UTF-16 does: save the file as plain text (ASCII "
         "or UTF-8)."},
        {"node file cut in the middle of a line",
         "1 10\n2 20\n3",
         kDistances,
         {},
         "",
         "Error: Not all the lines within the node file nodes.txt have the same number of "
         "columns. Line 3 has 1 column (\"3\"), while line 1 has 2 columns (\"1 10\")."},
        // Nothing about the pairs, whose nodes were never read.
        {"decimal comma in the node file",
         "1 12,5\n2 20\n3 30\n",
         kDistances,
         {},
         "",
         "Error: A non-numerical node attribute value has been found in line 1 of the node file "
         "nodes.txt (second column): \"12,5\". Write decimal numbers with a point: 12.5, not "
         "12,5."},
        {"connection file of blank lines only, every pair required",
         kNodes,
         "\n\n\n\n\n",
         {"-nodeFile", "nodes.txt", "-conFile", "distances.txt", "-t", "dist", "all", "-confAdj",
          "1500", "-IIC"},
         "",
         kThreeColumns + "The connection file distances.txt is empty or has only blank lines."},
        {"every pair in both directions",
         kNodes,
         "1 2 1000\n2 1 1000\n2 3 1000\n3 2 1000\n1 3 3000\n3 1 3000\n",
         {},
         "",
         "Error: Error in the format of the connection file. Too many lines. The connection file "
         "distances.txt has 6 lines (pairs of nodes), but the 3 nodes of the node file make only "
         "3 pairs (at most 4 lines are accepted). Is each pair listed in both directions? List "
         "each pair once."},
        {"one stream given as both files",
         kNodes,
         kDistances,
         {"-nodeFile", "/dev/stdin", "-conFile", "/dev/stdin", "-confAdj", "1500", "-IIC"},
         "cat nodes.txt | ",
         "Error: The connection file /dev/stdin is the same stream as the node file /dev/stdin: "
         "reading the node file took the stream to its end, so the connection file would be "
         "empty. Give each file its own stream or name."},
    };
    // Each case gets its own Scratch, so no file of one case is seen by the next. SCOPED_TRACE
    // names the case in any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        // A case without node text gets a directory called nodes.txt.
        if (c.nodes)
            s.write("nodes.txt", *c.nodes);
        else
            s.mkdir("nodes.txt");
        if (c.distances)
            s.write("distances.txt", *c.distances);
        else
            s.mkdir("distances.txt");
        // An empty args selects kArgs. c.before goes ahead of the command, and the last shell text
        // stays empty.
        e2e::RunResult r = s.run(c.args.empty() ? kArgs : c.args, c.before, "");
        // Exit status 1 marks a run that gives no results. The remark tests below expect 0
        // instead.
        EXPECT_EQ(r.status, 1) << r.out;
        // Exactly one report line is expected. A second one would fail here, such as a complaint
        // about pairs whose nodes were never read.
        EXPECT_EQ(report_lines(r.out), std::vector<std::string>{c.line}) << r.out;
        // The run must stop before writing any result file.
        EXPECT_FALSE(s.exists("overall_indices.txt"));
    }
}

// A UTF-8 byte-order mark at the start of either file must change nothing. The marked run must
// give status 0, no report line, and result files equal byte for byte to those of the plain run.
TEST(InputMessages, Utf8ByteOrderMarksChangeNoResult) {
    Scratch plain;
    plain.write("nodes.txt", kNodes);
    plain.write("distances.txt", kDistances);
    // ASSERT ends the test if the plain files fail, since their outputs are the reference below.
    ASSERT_EQ(plain.run(kArgs).status, 0);
    Scratch marked;
    marked.write("nodes.txt", std::string("\xEF\xBB\xBF") + kNodes);
    marked.write("distances.txt", std::string("\xEF\xBB\xBF") + kDistances);
    e2e::RunResult r = marked.run(kArgs);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(report_lines(r.out), std::vector<std::string>{}) << r.out;
    // Comparing both result files with the plain run's shows any change the mark made to a node ID
    // or a value.
    for (const char* name : {"overall_indices.txt", "node_importances.txt"}) {
        marked.expect_file(name, plain.read(name));
    }
}

// These inputs keep status 0 and must reproduce the plain results exactly. Each gives a Note, a
// Warning or an Error by its weight, but none of them stops the run.
TEST(InputMessages, RemarksOnAnInputThatStillGivesResults) {
    // Each case gives the results of the plain files kNodes and kDistances,
    // with the one remark expected.
    struct Case {
        const char* name;
        std::string nodes, distances;
        std::vector<std::string> lines;  // the first line of each report
    };
    const Case cases[] = {
        {"a pair listed in both directions with the same value",
         kNodes,
         "1 2 1000\n2 1 1000\n2 3 1000\n1 3 3000\n",
         {"Note: 1 line of the connection file distances.txt repeats a pair of nodes listed "
          "before, with the same value (as when each pair is listed in both directions): it "
          "changes nothing."}},
        {"a pair listed again with another value",
         kNodes,
         "1 2 5000\n2 3 1000\n1 3 3000\n2 1 1000\n",
         {"Warning: The pair of nodes with IDs 2 and 1 is listed twice in the connection file "
          "distances.txt with different values: line 1 has 5000, line 4 has 1000; the value of "
          "line 4 is used."}},
        {"a pair with a node missing from the node file",
         kNodes,
         "1 2 1000\n2 3 1000\n1 3 3000\n1 9 100\n",
         {"Error: Error in the format of the connection file. Nodes with IDs 1 and 9 are found in "
          "line 4 of the connection file distances.txt, but at least one of them may not be "
          "listed in the node file nodes.txt: node ID 9 is missing from it. Processing will "
          "continue without using the connection information for those two nodes, but the "
          "RESULTS will probably BE INVALID because of that error in the input data. Please "
          "cancel and discard the processing and correct the format of the input files."}},
    };
    // The plain run is made once, before the loop, and is the reference for every case.
    Scratch plain;
    plain.write("nodes.txt", kNodes);
    plain.write("distances.txt", kDistances);
    ASSERT_EQ(plain.run(kArgs).status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        s.write("nodes.txt", c.nodes);
        s.write("distances.txt", c.distances);
        e2e::RunResult r = s.run(kArgs);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(report_lines(r.out), c.lines) << r.out;
        // The missing-node Error uses the milder "will probably BE INVALID" wording, and this
        // check rejects the stronger one. The next check rejects any mention of blank lines, which
        // none of these files has.
        EXPECT_FALSE(e2e::contains(r.out, "RESULTS WILL almost surely BE INVALID")) << r.out;
        EXPECT_FALSE(e2e::contains(r.out, "blank line")) << r.out;
        // Equal files show that the remark came with no change to the results.
        for (const char* name : {"overall_indices.txt", "node_importances.txt"}) {
            s.expect_file(name, plain.read(name));
        }
    }
}

TEST(InputMessages, NodeIdListedTwiceIsAWarning) {
    Scratch s;
    s.write("nodes.txt", "1 10\n2 20\n3 30\n2 5\n");
    s.write("distances.txt", kDistances);
    e2e::RunResult r = s.run(kArgs);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(report_lines(r.out),
              std::vector<std::string>{
                  "Warning: Node ID 2 is listed twice in the node file nodes.txt, in lines 2 and "
                  "4: each line is kept as a node of its own, and the connection file reaches "
                  "only the node of line 2."})
        << r.out;
}

}  // namespace
