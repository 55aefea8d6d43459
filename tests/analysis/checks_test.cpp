/*
 * Checks pelvaroProgram's initial_check and verifyFile against both the error count they return
 * and the exact text they print. Each test writes its input files into a scratchDir, builds a
 * program with make_program (with runSettings where a setting matters), captures stdout around the
 * call and compares. Most tests walk a table of cases under SCOPED_TRACE, so a failure names its
 * case. Expected texts hold the placeholders NODES, CONS or FILE, which with_name swaps for the
 * scratch paths. Some cases give missing paths on purpose: an exact match of the output then shows
 * those files were never opened.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "analysis/pelvaroProgram.h"
#include "tests/analysis/input_files.h"

namespace {

using testing_support::conType;
using testing_support::make_program;
using testing_support::runSettings;
using testing_support::scratchDir;

// The count initial_check returns, with everything it printed meanwhile.
struct checkResult {
    int errors;
    std::string out;
};

// The capture spans only initial_check, so output from building the program is not compared; each
// CaptureStdout must be closed by GetCapturedStdout before the next one starts.
checkResult run_check(pelvaroProgram& p) {
    testing::internal::CaptureStdout();
    int errors = p.initial_check();
    return {errors, testing::internal::GetCapturedStdout()};
}

// Four nodes make 4*3/2 = 6 pairs, so the connection-file tests below accept at most 7 lines.
const char* const kFourNodes = "1 10\n2 20\n3 30\n4 40\n";

// Messages name the files, which live in a scratch directory: the expected
// texts hold a placeholder for the name.
std::string with_name(std::string text, const std::string& placeholder, const std::string& name) {
    // The search resumes after the inserted name, so a name that itself contains the placeholder
    // is not replaced again and the loop ends.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + name.size()))
        text.replace(at, placeholder.size(), name);
    return text;
}

// The same pair repeated: these checks count lines, and the 6- and 7-line cases below expect no
// error for the repeats.
std::string pair_lines(int count) {
    std::string s;
    for (int k = 0; k < count; ++k) s += "1 2 5\n";
    return s;
}

// Each case sets the connection type, the selected index families and the thresholds on one pair
// of valid files, and expects only the threshold messages.
TEST(InitialCheck, ThresholdsAgainstConnectionType) {
    const std::string kDistNeg =
        "Error: -confAdj -1 is not valid: the distance threshold of the binary indices cannot be "
        "negative. Give a distance above 0 (for instance -confAdj 1000).\n";
    const std::string kForm =
        " (-confProb DISTANCE PROBABILITY, for instance -confProb 1000 0.5).\n";
    // given is the -confProb pair as the message prints it, distance first.
    auto kP0 = [&](const char* given) {
        return "Error: -confProb " + std::string(given) +
               " is not valid: its probability must be above 0 and at most 1" + kForm;
    };
    auto kD0 = [&](const char* given) {
        return "Error: -confProb " + std::string(given) +
               " is not valid: its distance must be above 0" + kForm;
    };
    const std::string kHeur =
        "Error: -pcHeur 2 is not valid: the minimum probability of the PC paths must range from 0 "
        "to 1 (or give -pcHeur all).\n";
    const std::string kProbThr =
        "Error: -confAdj 0 is not valid with -t prob: the probability threshold of the binary "
        "indices must be above 0 and at most 1 (for instance -confAdj 0.5).\n";
    // The float nearest 1e-40 is subnormal and prints as 9.99995e-41; ln(0.5)/1e-40 is about
    // -6.9e39, beyond the float range of about 3.4e38, while 1e-38 gives about -6.9e37 and fits,
    // and p0 = 1 gives ln(1) = 0.
    const std::string kDecay =
        "Error: -confProb 9.99995e-41 0.5 is not valid: its distance is too small for its "
        "probability: the decay of the probability with distance, ln(probability)/distance, is "
        "beyond the single-precision range. Give a larger distance, in the unit of the "
        "connection file.\n";
    const std::string kBinaryProb =
        "Error: Probabilistic indices (F, AWF, PC) cannot be computed when binary links is the "
        "type of connection file\n";
    // selNL and selPC choose the index families; d0 and p0 are the -confProb pair; errors and out
    // are the expected result.
    struct Case {
        const char* name;
        conType type;
        bool selNL, selPC;
        float confAdj, d0, p0, pcHeur;
        int errors;
        std::string out;
    };
    // As its case name says, NaN raises no error: every ordered comparison with NaN is false, so
    // no range test reports it.
    const float nan = std::nanf("");
    const Case cases[] = {
        {"distance pair passes", conType::distances, false, true, 1, 1000, 0.5f, 0, 0, ""},
        {"negative d0", conType::distances, false, true, 1, -1000, 0.5f, 0, 1, kD0("-1000 0.5")},
        {"p0 above 1", conType::distances, false, true, 1, 1000, 1.5f, 0, 1, kP0("1000 1.5")},
        {"d0 so small that ln(p0)/d0 overflows", conType::distances, false, true, 1, 1e-40f, 0.5f,
         0, 1, kDecay},
        {"d0 of 1e-38 still fits", conType::distances, false, true, 1, 1e-38f, 0.5f, 0, 0, ""},
        {"p0 of 1 never decays", conType::distances, false, true, 1, 1e-40f, 1.0f, 0, 0, ""},
        {"all three, in order", conType::distances, false, true, 1, 0, 0, 2, 3,
         kP0("0 0") + kD0("0 0") + kHeur},
        {"NaN passes ordered comparisons", conType::distances, true, true, nan, nan, nan, nan, 0,
         ""},
        {"negative distance threshold", conType::distances, true, false, -1, 0, 0, 0, 1, kDistNeg},
        {"probabilities skip d0 and p0", conType::probabilities, false, true, 0, -5, 7, 9, 0, ""},
        {"probability threshold 0", conType::probabilities, true, false, 0, 1, 0.5f, 0, 1,
         kProbThr},
        {"probability threshold 1 passes", conType::probabilities, true, false, 1, 1, 0.5f, 0, 0,
         ""},
        {"binary links with PC", conType::links, false, true, 1, 1, 0.5f, 0, 1, kBinaryProb},
    };
    // The cases differ only in their settings, so one pair of valid files serves them all.
    scratchDir dir;
    std::string nodes = dir.write("nodes.txt", "1 10\n2 20\n");
    std::string cons = dir.write("cons.txt", "1 2 5\n");
    // Among the cases: with distances, p0, d0 and pcHeur are reported in that order (three
    // messages), while with probabilities the values -5, 7 and 9 raise nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runSettings s;
        s.type = c.type;
        s.selNL = c.selNL;
        s.selPC = c.selPC;
        s.confAdj = c.confAdj;
        s.confProbDist = c.d0;
        s.confProbProb = c.p0;
        s.pcHeur = c.pcHeur;
        auto p = make_program(nodes, cons, s);
        checkResult r = run_check(*p);
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(r.out, c.out);
    }
}

// A threshold error stops the check before the files are read, yet the derived index-family flags
// are already set.
TEST(InitialCheck, DerivesIndexFamiliesAndSkipsFilesAfterThresholdError) {
    runSettings s;
    s.type = conType::links;
    s.selPC = true;
    s.selBC = true;
    // Missing files would print a 1002 report if they were examined.
    scratchDir dir;
    // Both paths are missing: had initial_check opened either, the output would hold "Cannot
    // open".
    auto p = make_program(dir.missing("n.txt"), dir.missing("c.txt"), s);
    checkResult r = run_check(*p);
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.out.find("Cannot open"), std::string::npos);
    // These flags are set although the check ended on the threshold error.
    EXPECT_TRUE(p->binaryIndices);
    EXPECT_TRUE(p->probabilisticIndices);
    EXPECT_TRUE(p->bcCopy);
}

// Checks the node file's width against the node-types setting, the reporting of lines of another
// width, and the count of non-blank lines.
TEST(InitialCheck, NodeFileShape) {
    const std::string kLine3 =
        "Error: Not all the lines within the node file NODES have the same number of columns. "
        "Line 3 has 3 columns (\"3 30 1\"), while line 1 has 2 columns (\"1 10\").\n";
    // numLines is compared only for the cases that pass.
    struct Case {
        const char* name;
        std::string nodes;
        bool nodeTypes;
        int errors;
        std::string out;
        int numLines;
    };
    const Case cases[] = {
        {"3-column line among 2-column lines", "1 10\n2 20\n3 30 1\n4 40\n5 50\n", false, 1, kLine3,
         0},
        {"blank lines are not counted", "1 10\n\n2 20\n  \t\n3 30\r\n\n", false, 0, "", 3},
        {"missing final line break", "1 10\n2 20", false, 0, "", 2},
        {"line numbers count non-blank lines only", "1 10\n\n\n2 20\n3 30 1\n", false, 1, kLine3,
         0},
        {"two columns with node types", "1 10\n2 20\n", true, 1,
         "Error: Node file must have 3 columns (when there are nodes to add, as selected). Line 1 "
         "of the node file NODES has 2 columns (\"1 10\"); columns are separated by blanks or "
         "tabs.\n",
         0},
        {"a one-word name between the identifier and the area", "1 Fen 10\n2 Oak 20\n", false, 1,
         "Error: Node file must have 2 columns (unless there are nodes to add, which was not "
         "selected). Line 1 of the node file NODES has 3 columns (\"1 Fen 10\"); columns are "
         "separated by blanks or tabs. Line 1 holds \"Fen\", which is not a number: keep only the "
         "columns of numbers, or convert the GIS export with scripts/gis_to_velmora.py.\n",
         0},
        {"three columns without node types", "1 10 1\n2 20 1\n", false, 1,
         "Error: Node file must have 2 columns (unless there are nodes to add, which was not "
         "selected). Line 1 of the node file NODES has 3 columns (\"1 10 1\"); columns are "
         "separated by blanks or tabs.\n",
         0},
        {"comma-separated", " 1,10\r\n2,20\r\n", false, 1,
         "Error: Node file must have 2 columns (unless there are nodes to add, which was not "
         "selected). Line 1 of the node file NODES has 1 column (\"1,10\"); columns are "
         "separated by blanks or tabs, not by commas."
         " scripts/gis_to_velmora.py converts a CSV export into velmora's files.\n",
         0},
        {"semicolon-separated", "1;10\n", false, 1,
         "Error: Node file must have 2 columns (unless there are nodes to add, which was not "
         "selected). Line 1 of the node file NODES has 1 column (\"1;10\"); columns are "
         "separated by blanks or tabs, not by semicolons."
         " scripts/gis_to_velmora.py converts a CSV export into velmora's files.\n",
         0},
        {"empty", "", false, 1,
         "Error: Node file must have 2 columns (unless there are nodes to add, which was not "
         "selected). The node file NODES is empty or has only blank lines.\n",
         0},
        {"blank lines only", "\n \t\r\n\n", true, 1,
         "Error: Node file must have 3 columns (when there are nodes to add, as selected). The "
         "node file NODES is empty or has only blank lines.\n",
         0},
        {"a long line is quoted by its start",
         "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21\n", false, 1,
         "Error: Node file must have 2 columns (unless there are nodes to add, which was not "
         "selected). Line 1 of the node file NODES has 21 columns (\"1 2 3 4 5 6 7 8 9 10 11 12 "
         "13 14 15 16 1...\"); columns are separated by blanks or tabs.\n",
         0},
        {"a line longer than 99 characters is one line",
         "1" + std::string(150, ' ') + "10\n2\t20\n", false, 0, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scratchDir dir;
        runSettings s;
        s.nodeTypes = c.nodeTypes;
        // The connection file is missing: after a node-file error it is not examined.
        const std::string nodes = dir.write("nodes.txt", c.nodes);
        // The connection file is written only when the node file should pass, so a node-file error
        // that printed "Cannot open" would fail the exact match.
        auto p = make_program(
            nodes, c.errors == 0 ? dir.write("cons.txt", "1 2 5\n") : dir.missing("cons.txt"), s);
        checkResult r = run_check(*p);
        EXPECT_EQ(r.errors, c.errors);
        // The node file's message names it by its scratch path.
        EXPECT_EQ(r.out, with_name(c.out, "NODES", nodes));
        if (c.errors == 0) {
            // numLines is the count of non-blank lines, CRLF ends and a final line without a break
            // included.
            EXPECT_EQ(p->numLines, c.numLines);
        }
    }
}

// A file whose first record is not a node line or a pair of nodes gets one message that says what
// the line holds, instead of a report of every width mismatch.
TEST(InitialCheck, FileThatHoldsNoRecordsIsNamedInOneLine) {
    const std::string kNodeHeader =
        "Error: Line 1 of the node file NODES is not a node line: it reads \"fid area_ha\". A "
        "header line? Remove it: the node file has no header line.\n";
    struct Case {
        const char* name;
        std::string nodes, cons;
        int errors;
        std::string out;
    };
    // Leading blank lines and a UTF-8 byte-order mark are skipped before the header, and the
    // quoted text drops the line's surrounding blanks and CR. A UTF-16 byte-order mark is caught
    // in either byte order, and signed identifiers such as +1 and -2 count as whole numbers.
    const Case cases[] = {
        {"node header", "fid area_ha\n1 10\n2 20\n", "1 2 5\n", 1, kNodeHeader},
        {"node header after blank lines and a UTF-8 mark",
         "\xEF\xBB\xBF\n\n  fid area_ha \r\n1 10\n", "1 2 5\n", 1, kNodeHeader},
        {"node header of another width, before lines of two columns",
         "ID\tArea (ha)\n1\t10\n2\t20\n", "1 2 5\n", 1,
         "Error: Line 1 of the node file NODES is not a node line: it reads \"ID\tArea (ha)\". "
         "A header line? Remove it: the node file has no header line.\n"},
        {"comma-separated node header", "fid,area_ha\n1,10\n", "1 2 5\n", 1,
         "Error: Line 1 of the node file NODES is not a node line: it reads \"fid,area_ha\". It "
         "holds commas, as a CSV export does: scripts/gis_to_velmora.py converts such an export "
         "(its header line, quotes and separators) into velmora's node and connection files.\n"},
        {"quoted data line of an export, its header removed", "\"1\";\"Fen\";5,08\n", "1 2 5\n", 1,
         "Error: Line 1 of the node file NODES is not a node line: it reads "
         "\"\"1\";\"Fen\";5,08\". It holds commas, semicolons and quotes, as a CSV export does: "
         "scripts/gis_to_velmora.py converts such an export (its header line, quotes and "
         "separators) into velmora's node and connection files.\n"},
        {"text identifiers", "P-001 1.091\nP-002 2\n", "1 2 5\n", 1,
         "Error: Line 1 of the node file NODES is not a node line: it reads \"P-001 1.091\". Its "
         "first column, \"P-001\", is not a whole number, and node IDs are: "
         "scripts/gis_to_velmora.py numbers the patches of a table whose identifiers are names or "
         "codes.\n"},
        {"text identifiers in the connection file", "1 10\n2 20\n", "P-001 P-002 150\n", 1,
         "Error: Line 1 of the connection file CONS is not a pair of nodes: it reads \"P-001 "
         "P-002 150\". Its first column, \"P-001\", is not a whole number, and node IDs are: "
         "scripts/gis_to_velmora.py numbers the patches of a table whose identifiers are names or "
         "codes.\n"},
        {"connection header", "1 10\n2 20\n", "from to distance\n1 2 5\n", 1,
         "Error: Line 1 of the connection file CONS is not a pair of nodes: it reads \"from to "
         "distance\". A header line? Remove it: the connection file has no header line.\n"},
        {"UTF-16 node file",
         std::string("\xFF\xFE"
                     "1\0 \0"
                     "1\0"
                     "0\0\n\0",
                     12),
         "1 2 5\n", 1,
         "Error: The node file NODES is in UTF-16 (it begins with a UTF-16 byte-order mark): "
         "save it as plain text (ASCII or UTF-8).\n"},
        {"UTF-16 connection file, big-endian", "1 10\n2 20\n", "\xFE\xFF", 1,
         "Error: The connection file CONS is in UTF-16 (it begins with a UTF-16 byte-order mark): "
         "save it as plain text (ASCII or UTF-8).\n"},
        {"signed identifiers are records", "+1 10\n-2 20\n", "+1 -2 5\n", 0, ""},
        {"UTF-8 marks are skipped",
         "\xEF\xBB\xBF"
         "1 10\n2 20\n",
         "\xEF\xBB\xBF"
         "1 2 5\n",
         0, ""},
    };
    // Each case has its own directory and valid files, apart from the one file under test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scratchDir dir;
        const std::string nodes = dir.write("nodes.txt", c.nodes);
        const std::string cons = dir.write("cons.txt", c.cons);
        auto p = make_program(nodes, cons);
        checkResult r = run_check(*p);
        EXPECT_EQ(r.errors, c.errors);
        // Both placeholders are replaced, since a message may name either file.
        EXPECT_EQ(r.out, with_name(with_name(c.out, "NODES", nodes), "CONS", cons));
    }
}

// A directory given for either file gets a message that names the option the user should fix.
TEST(InitialCheck, DirectoryGivenAsAnInputFileIsNamed) {
    scratchDir dir;
    // missing gives a path in the scratch directory without creating anything, so create_directory
    // makes it a directory.
    const std::string folder = dir.missing("sub");
    std::filesystem::create_directory(folder);
    const std::string nodes = dir.write("nodes.txt", "1 10\n2 20\n");
    struct Case {
        const char* name;
        std::string nodes, cons, out;
    };
    const Case cases[] = {
        {"node file", folder, nodes,
         "Error: The node file " + folder + " is a directory: -nodeFile must name a file.\n"},
        {"connection file", nodes, folder,
         "Error: The connection file " + folder + " is a directory: -conFile must name a file.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = make_program(c.nodes, c.cons);
        checkResult r = run_check(*p);
        EXPECT_EQ(r.errors, 1);
        EXPECT_EQ(r.out, c.out);
    }
}

// Only one error: the connection file, also missing, is not examined after the node file fails.
// The text in parentheses is the system's message for a missing file.
TEST(InitialCheck, MissingNodeFileIsReported) {
    scratchDir dir;
    std::string nodes = dir.missing("nodes.txt");
    auto p = make_program(nodes, dir.missing("cons.txt"));
    checkResult r = run_check(*p);
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.out, "Error: Cannot open the node file " + nodes +
                         " (No such file or directory): check the name given to -nodeFile (a name "
                         "without a directory is looked for in the directory velmora runs in).\n");
}

// Singular and plural as the counts ask, down to one node.
TEST(InitialCheck, TooManyLinesForFewNodes) {
    // With n nodes there are P = n(n-1)/2 pairs and the limit is P + 1 lines: 1 node gives 0 pairs
    // and 1 line, 2 nodes give 1 pair and 2 lines, and the words switch between singular and
    // plural to match.
    struct Case {
        const char* nodes;
        int lines;
        const char* counts;
    };
    const Case cases[] = {
        {"1 10\n", 2,
         "2 lines (pairs of nodes), but the 1 node of the node file makes only 0 pairs (at most 1 "
         "line is accepted)"},
        {"1 10\n2 20\n", 3,
         "3 lines (pairs of nodes), but the 2 nodes of the node file make only 1 pair (at most 2 "
         "lines are accepted)"},
    };
    // One line more than the limit in each case, so the too-many message is the only one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodes);
        scratchDir dir;
        const std::string cons = dir.write("c.txt", pair_lines(c.lines));
        auto p = make_program(dir.write("n.txt", c.nodes), cons);
        checkResult r = run_check(*p);
        EXPECT_EQ(r.errors, 1);
        // This message names the connection file and so is built with the scratch path directly.
        EXPECT_EQ(r.out,
                  "Error: Error in the format of the connection file. Too many lines. The "
                  "connection file " +
                      cons + " has " + c.counts +
                      ". Is each pair listed in both directions? List each pair once.\n");
    }
}

// Four nodes give P = 6 pairs and a limit of 7 lines. With every pair required exactly 6 lines
// pass: 7 lines give only the not-full message, and 8 lines give both messages, not-full first.
TEST(InitialCheck, ConnectionFileLineCountForFourNodes) {
    auto too_many = [](int lines) {
        return "Error: Error in the format of the connection file. Too many lines. The "
               "connection file CONS has " +
               std::to_string(lines) +
               " lines (pairs of nodes), but the 4 nodes of the node file make only 6 pairs (at "
               "most 7 lines are accepted). Is each pair listed in both directions? List each "
               "pair once.\n";
    };
    // This message does not name the file, so with_name leaves it as is.
    auto not_full = [](int lines) {
        return "Error: Error in the format of the connection file. Some of the pairs of nodes "
               "may not be listed (as required by the full option) or too many pairs may be "
               "listed. The connection file has " +
               std::to_string(lines) +
               " lines (pairs of nodes), instead of the full 6 lines expected from the number "
               "of nodes in the node file.\n";
    };
    struct Case {
        int lines;
        bool allPairs;
        int errors;
        std::string out;
    };
    // Four nodes make P = 6 pairs; the limit is P + 1.
    const Case cases[] = {
        {6, false, 0, ""},          {7, false, 0, ""},
        {8, false, 1, too_many(8)}, {12, false, 1, too_many(12)},  // each pair in both directions
        {6, true, 0, ""},           {5, true, 1, not_full(5)},
        {7, true, 1, not_full(7)},  {8, true, 2, not_full(8) + too_many(8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + (c.allPairs ? " lines, all pairs" : " lines"));
        scratchDir dir;
        runSettings s;
        s.allPairs = c.allPairs;
        const std::string cons = dir.write("c.txt", pair_lines(c.lines));
        auto p = make_program(dir.write("n.txt", kFourNodes), cons, s);
        checkResult r = run_check(*p);
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(r.out, with_name(c.out, "CONS", cons));
    }
}

// Without link change the connection file needs three columns, with it four. A comma joins its
// neighbours into one column, and the message then points to the CSV converter.
TEST(InitialCheck, ConnectionFileColumns) {
    struct Case {
        const char* name;
        std::string cons;
        bool linkChange;
        int errors;
        std::string out;
    };
    const Case cases[] = {
        {"four columns without change", "1 2 5 6\n", false, 1,
         "Error: Error in the format of the connection file. The file may not have three "
         "columns. Line 1 of the connection file CONS has 4 columns (\"1 2 5 6\"); columns are "
         "separated by blanks or tabs.\n"},
        {"three columns with change", "1 2 5\n", true, 1,
         "Error: Error in the format of the connection file. The file may not have four columns "
         "as required by the link change option. Line 1 of the connection file CONS has 3 "
         "columns (\"1 2 5\"); columns are separated by blanks or tabs.\n"},
        {"four columns with change", "1 2 5 6\n3 4 1 2\n", true, 0, ""},
        {"a comma belongs to a column", "1,2 5\n", false, 1,
         "Error: Error in the format of the connection file. The file may not have three "
         "columns. Line 1 of the connection file CONS has 2 columns (\"1,2 5\"); columns are "
         "separated by blanks or tabs, not by commas."
         " scripts/gis_to_velmora.py converts a CSV export into velmora's files.\n"},
        {"empty", "", false, 1,
         "Error: Error in the format of the connection file. The file may not have three "
         "columns. The connection file CONS is empty or has only blank lines.\n"},
        {"long line with many spaces", "1 2" + std::string(120, ' ') + "5\n3\t4\t6\n", false, 0,
         ""},
        {"mismatched second line skips the column check", "1 2 5\n3 4\n", false, 1,
         "Error: Not all the lines within the connection file CONS have the same number of "
         "columns. Line 2 has 2 columns (\"3 4\"), while line 1 has 3 columns (\"1 2 5\").\n"},
    };
    // Each case runs with four nodes, so line counts stay within the limit and only the columns
    // are tested.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scratchDir dir;
        runSettings s;
        s.linkChange = c.linkChange;
        const std::string cons = dir.write("c.txt", c.cons);
        auto p = make_program(dir.write("n.txt", kFourNodes), cons, s);
        checkResult r = run_check(*p);
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(r.out, with_name(c.out, "CONS", cons));
    }
}

TEST(VerifyFile, ReportsTwentyLinesOfOtherWidthThenTheirNumber) {
    scratchDir dir;
    std::string bytes = "1 2 3\n";
    for (int k = 0; k < 25; ++k) bytes += "1 2\n";
    // The paths given to the program are empty: verifyFile is called directly, with the file name,
    // the columns and lines it fills in, and true for the node file.
    auto p = make_program("", "");
    const std::string name = dir.write("f.txt", bytes);
    int columns = 0, lines = 0;
    testing::internal::CaptureStdout();
    const int errors = p->verifyFile(name, columns, lines, true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(errors, 25);  // every line still counts
    EXPECT_EQ(lines, 26);
    const std::string last =
        "Error: Not all the lines within the node file " + name +
        " have the same number of columns. Line 21 has 2 columns (\"1 2\"), while line 1 has 3 "
        "columns (\"1 2 3\").\n"
        "Error: 5 further lines of " +
        name + " with another number of columns are not shown.\n";
    // The assertion stops the test before substr would be given a start beyond the end of a short
    // output.
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last);
    EXPECT_EQ(out.find("Line 22 "), std::string::npos);
}

// A GIS export that reaches the width check: names with commas or blanks,
// UTF-16 text without its byte-order mark, a file cut short.
TEST(VerifyFile, LineOfAnotherWidthIsNamedWithWhatItHolds) {
    // The advice added when a line of another width holds commas or quotes.
    const std::string kConvert =
        " Names with commas must be removed, or quoted fields converted: "
        "scripts/gis_to_velmora.py converts a GIS export.\n";
    struct Case {
        const char* name;
        // The explicit lengths of the UTF-16 strings keep their NUL bytes, which would otherwise
        // end the literal at the first one; the message shows those bytes as "?".
        std::string bytes;
        bool node_file;
        std::string out;  // FILE stands for the file name
    };
    const Case cases[] = {
        {"a name with a comma", "1 10\n2 Pine,North 20\n", true,
         "Error: Not all the lines within the node file FILE have the same number of columns. "
         "Line 2 has 3 columns (\"2 Pine,North 20\"), while line 1 has 2 columns (\"1 10\")." +
             kConvert},
        {"a quoted name", "1 10\n2 \"Pine North\" 20\n", true,
         "Error: Not all the lines within the node file FILE have the same number of columns. "
         "Line 2 has 4 columns (\"2 \"Pine North\" 20\"), while line 1 has 2 columns "
         "(\"1 10\")." +
             kConvert},
        // The odd line may be the first: every other line is then reported.
        {"the first line holds the name", "1 Pine,North 10\n2 20\n", true,
         "Error: Not all the lines within the node file FILE have the same number of columns. "
         "Line 2 has 2 columns (\"2 20\"), while line 1 has 3 columns (\"1 Pine,North 10\")." +
             kConvert},
        {"a name with blanks", "1 10\n2 Pine North 20\n", true,
         "Error: Not all the lines within the node file FILE have the same number of columns. "
         "Line 2 has 4 columns (\"2 Pine North 20\"), while line 1 has 2 columns (\"1 10\"). A "
         "name with blanks? Line 2 holds \"Pine\", which is not a number: keep only the columns "
         "of numbers, or convert the GIS export with scripts/gis_to_velmora.py.\n"},
        {"the first line holds a name with blanks", "1 Fen 10\n2 20\n", true,
         "Error: Not all the lines within the node file FILE have the same number of columns. "
         "Line 2 has 2 columns (\"2 20\"), while line 1 has 3 columns (\"1 Fen 10\"). A name "
         "with blanks? Line 1 holds \"Fen\", which is not a number: keep only the columns of "
         "numbers, or convert the GIS export with scripts/gis_to_velmora.py.\n"},
        {"a line of the connection file", "1 2 5\n3 4 5 6\n", false,
         "Error: Not all the lines within the connection file FILE have the same number of "
         "columns. Line 2 has 4 columns (\"3 4 5 6\"), while line 1 has 3 columns (\"1 2 "
         "5\").\n"},
        {"a file cut in the middle of its last line", "1 10\n2 20\n3", true,
         "Error: Not all the lines within the node file FILE have the same number of columns. "
         "Line 3 has 1 column (\"3\"), while line 1 has 2 columns (\"1 10\").\n"},
        // "1 10" CR LF "2 20" CR LF in UTF-16LE: the NUL after the last LF is a line.
        {"UTF-16 without a byte-order mark",
         std::string("1\0 \0001\0000\0\r\0\n\0002\0 \0002\0000\0\r\0\n\0", 24), true,
         "Error: Not all the lines within the node file FILE have the same number of columns. "
         "Line 3 has 1 column (\"?\"), while line 1 has 3 columns (\"1? ?1?0???\"). The line "
         "holds NUL bytes, as text saved in UTF-16 does: save the file as plain text (ASCII or "
         "UTF-8).\n"},
        {"a blank first line", "\n1 10\n", true,
         "Error: Not all the lines within the node file FILE have the same number of columns. "
         "Line 2 has 2 columns (\"1 10\"), while line 1 is blank.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scratchDir dir;
        auto p = make_program("", "");
        const std::string name = dir.write("f.txt", c.bytes);
        int columns = 0, lines = 0;
        testing::internal::CaptureStdout();
        // Each case yields exactly one error, whichever line is the odd one.
        EXPECT_EQ(p->verifyFile(name, columns, lines, c.node_file), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), with_name(c.out, "FILE", name));
    }
}

// An empty or blank-only connection file gets only the empty-file message. No line-count message
// follows, even when every pair is required or its 9 blank lines exceed the limit of 7.
TEST(InitialCheck, ConnectionFileWithoutAColumnGetsOneMessage) {
    const std::string kEmpty =
        "Error: Error in the format of the connection file. The file may not have three "
        "columns. The connection file CONS is empty or has only blank lines.\n";
    struct Case {
        const char* name;
        std::string cons;
        bool allPairs;
    };
    // Four nodes: 6 pairs, at most 7 lines.
    const Case cases[] = {
        {"empty, every pair required", "", true},
        {"more blank lines than pairs", std::string(9, '\n'), false},
        {"blank lines, every pair required", " \n\t\n\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scratchDir dir;
        runSettings s;
        s.allPairs = c.allPairs;
        const std::string cons = dir.write("c.txt", c.cons);
        auto p = make_program(dir.write("n.txt", kFourNodes), cons, s);
        checkResult r = run_check(*p);
        EXPECT_EQ(r.errors, 1);
        EXPECT_EQ(r.out, with_name(kEmpty, "CONS", cons));
    }
}

// columns and lines start at -1, so the test shows that verifyFile writes both. An empty file
// gives 0 columns and 1 line. A blank first line gives 0 columns and counts blank lines and the
// final read, so there are 4 lines and "1 2" is 1 error. CR before LF is not a column. A
// 99-character first line is followed by a line read on its own.
TEST(VerifyFile, MeasuresColumnsAndLines) {
    struct Case {
        const char* name;
        std::string bytes;
        int columns, lines, errors;
    };
    const Case cases[] = {
        {"empty file", "", 0, 1, 0},
        {"blank first line counts blank lines and the final read", "\n\n1 2\n", 0, 4, 1},
        {"CRLF line ends", "1 2 3\r\n4 5 6\r\n", 3, 2, 0},
        {"exactly 99 characters then more", std::string(97, 'x') + " y\nz w\n", 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scratchDir dir;
        auto p = make_program("", "");
        int columns = -1, lines = -1;
        testing::internal::CaptureStdout();
        int errors = p->verifyFile(dir.write("f.txt", c.bytes), columns, lines, true);
        // The output is taken only to end the capture; these cases compare the counts alone.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(errors, c.errors);
    }
}

}  // namespace
