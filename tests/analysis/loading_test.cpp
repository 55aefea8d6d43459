/*
 * Drives pelvaroProgram through initial_check and load_data over node and connection files written
 * for each test, then checks what it stores and the exact text it prints. load runs the check
 * silently and captures only the loading stage's output. It hands back the program so tests can
 * inspect labels, attributes, connection tables and link records. named puts the scratch file
 * names in place of NODES and CONS in expected messages. Case tables cover the node reader, the
 * connection reader, duplicate and out-of-range reporting with its twenty-line cap, and the memory
 * checks of array setup, forced through labelled hooks and a pretended budget.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "analysis/memory_budget.h"
#include "analysis/pelvaroProgram.h"
#include "base/reports.h"
#include "tests/analysis/input_files.h"
#include "tests/support/revision_skip.h"
#include "tests/support/test_landscapes.h"

namespace {

using testing_support::conType;
using testing_support::make_program;
using testing_support::runSettings;
using testing_support::scratchDir;

// Float max, not infinity, is what a connection cell holds when no record filled it, as
// FillsSymmetricMatrixWithNoLinkValue expects. An infinite distance read from a file is stored as
// true infinity instead.
const float kInfinitF = std::numeric_limits<float>::max();

// After a node ID that is not a whole int.
const std::string kIdentifierAdvice =
    " Node IDs are whole numbers: scripts/gis_to_velmora.py numbers the patches of a table whose "
    "identifiers are names, codes or larger numbers.";

// checks and result are the return values of initial_check and load_data. The tests expect 0 on
// success and the number of errors otherwise, as in the case with three negative distances under
// PC.
struct loaded {
    std::unique_ptr<pelvaroProgram> p;
    int checks = 0;
    int result = 0;
    std::string out;  // printed by load_data alone
};

// Runs the checks (silently) and then the loading stage over the two files.
loaded load(const std::string& nodes, const std::string& cons, runSettings s = {}) {
    // The directory and its files are removed when load returns, so tests inspect only what
    // load_data stored. The file names stay in the program for named to substitute.
    scratchDir dir;
    loaded l;
    l.p = make_program(dir.write("nodes.txt", nodes), dir.write("cons.txt", cons), s);
    // The first capture swallows whatever initial_check prints. That way out holds load_data's
    // text alone, and an expected empty string means the loading stage printed nothing.
    testing::internal::CaptureStdout();
    l.checks = l.p->initial_check();
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    l.result = l.p->load_data();
    l.out = testing::internal::GetCapturedStdout();
    return l;
}

// Messages name the files, which live in a scratch directory: expected texts
// write NODES and CONS for their names.
std::string named(std::string text, const loaded& l) {
    for (const auto& [placeholder, name] :
         {std::pair<std::string, std::string>{"NODES", l.p->nodeFile}, {"CONS", l.p->conFile}}) {
        for (std::size_t at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + name.size()))
            text.replace(at, placeholder.size(), name);
    }
    return text;
}

// Turns on the third node column. As StoresExistingNodesAndCandidates expects, lines typed 0 go to
// the candidate lists and lines typed 1 or -1 stay among the existing nodes.
runSettings with_types() {
    runSettings s;
    s.nodeTypes = true;
    return s;
}

TEST(NodeFile, StoresExistingNodesAndCandidates) {
    SKIP_IN_EARLIER_REVISION();
    // Node 2 is typed 0, so it moves to labelsAdd and attributesAdd while nodes 1 and 3 keep file
    // order. The habitat total 10 + 30 = 40 leaves the candidate's 20 out.
    loaded l = load("1 10 1\n2 20 0\n3 30 -1", "1 3 5\n", with_types());
    ASSERT_EQ(l.checks, 0);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.out, "");
    const pelvaroProgram& p = *l.p;
    EXPECT_EQ(p.numNodes, 2);
    EXPECT_EQ(p.numNodesAdd, 1);
    EXPECT_EQ(p.labels, (std::vector<int>{1, 3}));
    EXPECT_EQ(p.types, (std::vector<int>{1, -1}));
    EXPECT_EQ(p.attributes, (std::vector<float>{10, 30}));
    EXPECT_EQ(p.labelsAdd, (std::vector<int>{2}));
    EXPECT_EQ(p.attributesAdd, (std::vector<float>{20}));
    EXPECT_EQ(p.sizeTotalHabitat, 40.0f);  // candidates excluded
}

TEST(NodeFile, NoFinalLineBreakAndNegativeAttribute) {
    // The last line "2 20" has no line break and is still read, giving 10 + 20 = 30.
    loaded a = load("1 10\n2 20", "1 2 5\n");
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.p->labels, (std::vector<int>{1, 2}));
    EXPECT_EQ(a.p->sizeTotalHabitat, 30.0f);

    // The negative value warns once and is kept in the total: 10 - 5 + 7 = 12.
    loaded b = load("1 10\n2 -5\n3 7\n", "1 2 5\n");
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(b.out, named("Warning: A negative node attribute value has been found in line 2 "
                           "of the node file NODES (second column): \"-5\". The run goes on with "
                           "the value as it stands. Attributes are amounts such as areas, 0 or "
                           "more: correct the file.\n",
                           b));
    EXPECT_EQ(b.p->attributes, (std::vector<float>{10, -5, 7}));
    EXPECT_EQ(b.p->sizeTotalHabitat, 12.0f);
}

// One line that names the file, the line and the value, and nothing after
// it: neither the candidate count nor the connection reader, which would
// take the nodes never read for unknown ones, adds a report.
TEST(NodeFile, FaultyRecordStopsReading) {
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        const char* name;
        std::string nodes;
        bool nodeTypes;
        std::string message;  // after "Error: ", up to "(... column): "
        std::string found;    // the rest of the line
    };
    const Case cases[] = {
        {"non-numerical attribute", "1 10\n2 x\n3 7\n", false,
         "A non-numerical node attribute value has been found in line 2 of the node file NODES "
         "(second column)",
         "\"x\"."},
        {"decimal comma", "1 10\n2 12,5\n3 7\n", false,
         "A non-numerical node attribute value has been found in line 2 of the node file NODES "
         "(second column)",
         "\"12,5\". Write decimal numbers with a point: 12.5, not 12,5."},
        {"decimal comma, node types counted first", "1 10 1\n2 12,5 0\n", true,
         "A non-numerical node attribute value has been found in line 2 of the node file NODES "
         "(second column)",
         "\"12,5\". Write decimal numbers with a point: 12.5, not 12,5."},
        // A comma beside a point is no decimal comma.
        {"thousands separator beside a point", "1 10\n2 1,234.5\n", false,
         "A non-numerical node attribute value has been found in line 2 of the node file NODES "
         "(second column)",
         "\"1,234.5\"."},
        {"a decimal comma or a thousands separator", "1 10\n2 1,234\n", false,
         "A non-numerical node attribute value has been found in line 2 of the node file NODES "
         "(second column)",
         "\"1,234\". Write numbers with a point and without thousands separators: 1.234 if the "
         "comma is a decimal comma, 1234 if it separates thousands."},
        {"thousands separators", "1 10\n2 -12,345,678\n", false,
         "A non-numerical node attribute value has been found in line 2 of the node file NODES "
         "(second column)",
         "\"-12,345,678\". Write numbers without thousands separators: -12345678, not "
         "-12,345,678."},
        {"non-numerical identifier", "1 10\nab 20\n3 7\n", false,
         "A non-numerical node ID value has been found in line 2 of the node file NODES (first "
         "column)",
         "\"ab\"." + kIdentifierAdvice},
        {"fractional identifier", "1 10\n7.5 20\n3 7\n", false,
         "A non-integer node ID value has been found in line 2 of the node file NODES (first "
         "column)",
         "\"7.5\"." + kIdentifierAdvice},
        {"identifier with an exponent", "1 10\n1e2 20\n3 7\n", false,
         "A non-numerical node ID value has been found in line 2 of the node file NODES (first "
         "column)",
         "\"1e2\"." + kIdentifierAdvice},
        {"attribute that holds two numbers: never split into two columns", "1 10\n2 12-3\n3 7\n",
         false,
         "A non-numerical node attribute value has been found in line 2 of the node file NODES "
         "(second column)",
         "\"12-3\"."},
        {"type 1.5", "1 10 1\n2 20 1.5\n", true,
         "A non-integer value has been found in line 2 of the node file NODES (third column)",
         "\"1.5\"."},
        {"type 2", "1 10 1\n2 20 2\n", true,
         "A value different from 0 or 1 or -1 has been found in line 2 of the node file NODES "
         "(third column)",
         "\"2\"."},
        {"type out of the int range", "1 10 1\n2 20 1e20\n", true,
         "A non-integer value has been found in line 2 of the node file NODES (third column)",
         "\"1e20\"."},
        {"non-numerical type", "1 10 1\n2 20 z\n", true,
         "A non-numerical value has been found in line 2 of the node file NODES (third column)",
         "\"z\"."},
        {"identifier beyond the int range", "1 10\n2147483648 20\n", false,
         "A node ID value out of the integer range (-2147483648 to 2147483647) has been found in "
         "line 2 of the node file NODES (first column)",
         "\"2147483648\"." + kIdentifierAdvice},
        {"identifier below the int range", "1 10\n-2147483649.5 20\n", false,
         "A node ID value out of the integer range (-2147483648 to 2147483647) has been found in "
         "line 2 of the node file NODES (first column)",
         "\"-2147483649.5\"." + kIdentifierAdvice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runSettings s;
        s.nodeTypes = c.nodeTypes;
        loaded l = load(c.nodes, "1 2 5\n", s);
        ASSERT_EQ(l.checks, 0);
        EXPECT_EQ(l.result, 1);
        EXPECT_EQ(l.out, named("Error: " + c.message + ": " + c.found + "\n", l));
        ASSERT_FALSE(l.p->labels.empty());
        EXPECT_EQ(l.p->labels[0], 1);
        EXPECT_EQ(l.p->sizeTotalHabitat, 10.0f);
    }
}

TEST(NodeFile, NonFiniteAttributeStopsReading) {
    for (const char* attribute : {"nan", "inf", "-inf", "1e39", "-1e39"}) {
        SCOPED_TRACE(attribute);
        loaded l = load(std::string("1 10\n2 ") + attribute + "\n3 7\n", "1 3 5\n");
        ASSERT_EQ(l.checks, 0);
        EXPECT_EQ(l.result, 1);
        EXPECT_EQ(l.out, named("Error: A node attribute value that is not a finite "
                               "single-precision number (nan, inf, or of a magnitude beyond "
                               "3.40282e+38) has been found in line 2 of the node file NODES "
                               "(second column): \"" +
                                   std::string(attribute) + "\".\n",
                               l));
        EXPECT_EQ(l.p->sizeTotalHabitat, 10.0f);
    }
    // The largest float still passes.
    loaded l = load("1 3.4028234e38\n2 1\n", "1 2 5\n");
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.out, "");
}

TEST(NodeFile, IdentifierListedTwiceWarnsAndKeepsBothRecords) {
    // lines names the two file lines that carry ID 1, and reached names the one whose node a
    // connection to ID 1 lands on.
    auto warning = [](const std::string& file, const char* lines, const char* reached) {
        return "Warning: Node ID 1 is listed twice in the node file " + file + ", in lines " +
               lines +
               ": each line is kept as a node of its own, and the connection file reaches only "
               "the node of line " +
               reached + ".\n";
    };
    struct Case {
        const char* name;
        std::string nodes;
        bool nodeTypes;
        const char* lines;
        const char* reached;
    };
    const Case cases[] = {
        {"two existing nodes", "1 10\n2 20\n1 30\n", false, "1 and 3", "1"},
        {"an existing node and a candidate", "1 10 1\n2 20 1\n1 30 0\n", true, "1 and 3", "1"},
        // Lookups try the existing nodes before the candidates.
        {"a candidate, then an existing node", "1 10 0\n2 20 1\n1 30 1\n", true, "1 and 3", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runSettings s;
        s.nodeTypes = c.nodeTypes;
        loaded l = load(c.nodes, "1 2 5\n", s);
        ASSERT_EQ(l.checks, 0);
        EXPECT_EQ(l.result, 0);  // a warning: the run goes on
        EXPECT_EQ(l.out, warning(l.p->nodeFile, c.lines, c.reached));
        EXPECT_EQ(l.p->connections.at(0, 1), 5.0f);  // the node of ID 1 reached gets the link
    }
    // Without types all three lines are existing nodes, so labels keep the duplicate and the
    // habitat sums 10 + 20 + 30 = 60. The second node of ID 1, at index 2, gets no link because
    // lookups stop at the first match.
    loaded l = load("1 10\n2 20\n1 30\n", "1 2 5\n");
    EXPECT_EQ(l.p->labels, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(l.p->connections.at(2, 1), kInfinitF);
    EXPECT_EQ(l.p->sizeTotalHabitat, 60.0f);
}

TEST(InputFiles, Utf8ByteOrderMarkIsSkippedByEveryReader) {
    // Without the skip the mark joins the first identifier, which then reads as non-numerical.
    loaded l = load(
        "\xEF\xBB\xBF"
        "1 10 1\n2 20 0\n3 30 1\n",
        "\xEF\xBB\xBF"
        "2 1 5\n1 3 7\n",
        with_types());
    ASSERT_EQ(l.checks, 0);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.out, "");
    // Pair 2-1 joins candidate 2 to existing node 1 and lands in connectionsAdd[0][0]. Pair 1-3
    // joins existing indices 0 and 1.
    EXPECT_EQ(l.p->labels, (std::vector<int>{1, 3}));
    EXPECT_EQ(l.p->labelsAdd, (std::vector<int>{2}));
    EXPECT_EQ(l.p->connectionsAdd[0][0], 5.0f);
    EXPECT_EQ(l.p->connections.at(0, 1), 7.0f);
}

TEST(NodeFile, WholeIdentifierWrittenWithFractionIsAccepted) {
    // "7.0" reads as ID 7 and -3 is a valid negative ID, so the connection "7 -3" finds both, at
    // indices 0 and 1.
    loaded l = load("7.0 10\n-3 20\n", "7 -3 5\n");
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.out, "");
    EXPECT_EQ(l.p->labels, (std::vector<int>{7, -3}));
    EXPECT_EQ(l.p->connections.at(0, 1), 5.0f);
}

TEST(NodeFile, AttributesFollowTheCNumberSyntax) {
    loaded l = load("1 0x1.8p3\n2 2.5e1\n3 0x\n", "1 2 5\n");
    // "0x" without hex digits does not fill its column.
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.p->attributes[0], 12.0f);
    EXPECT_EQ(l.p->attributes[1], 25.0f);
    EXPECT_EQ(l.out, named("Error: A non-numerical node attribute value has been found in line 3 "
                           "of the node file NODES (second column): \"0x\".\n",
                           l));
}

TEST(NodeFile, FormFeedAndVerticalTabSeparateColumnsForTheShapeCheckToo) {
    // Read as white space, they must count as separators: else the line
    // "1 20 0<FF>2<FF>30<FF>0" passes as three columns but holds two records,
    // and the candidate count exceeds the number of lines.
    scratchDir dir;
    // The shape check counts six columns (1, 20, 0, 2, 30 and 0) where three are needed. The
    // echoed line shows each form feed as a question mark.
    auto p = make_program(dir.write("n.txt", "1 20 0\f2\f30\f0\n"), dir.write("c.txt", "1 2 5\n"),
                          with_types());
    testing::internal::CaptureStdout();
    EXPECT_EQ(p->initial_check(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: Node file must have 3 columns (when there are nodes to add, as selected). "
              "Line 1 of the node file " +
                  p->nodeFile +
                  " has 6 columns (\"1 20 0?2?30?0\"); columns are separated by blanks or "
                  "tabs.\n");
    // A vertical tab between ID and attribute separates them just as a blank does.
    loaded v = load("1\v10\n2 20\n", "1 2 5\n");
    ASSERT_EQ(v.checks, 0);
    EXPECT_EQ(v.result, 0);
    EXPECT_EQ(v.p->labels, (std::vector<int>{1, 2}));
    EXPECT_EQ(v.p->attributes, (std::vector<float>{10, 20}));
}

// A fault ends the count without a word: the node reader reports it with its line.
TEST(NodeFile, CountingCandidatesStopsSilentlyAtAFault) {
    scratchDir dir;
    // Empty names suffice here because verifyNodesNoExist is called directly with each case's file
    // and load_data is never run.
    auto p = make_program("", "");
    struct Case {
        std::string nodes;
        int count;
    };
    const Case cases[] = {
        {"1 10 1\n2 20 0\n3 30 0", 2},
        {"x 10 0\n", 0},
        {"1 10 0\n2 20 q\n3 30 0\n", 1},
        {"1 10 0\n2 12,5 0\n", 1},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodes);
        testing::internal::CaptureStdout();
        // A file is read once per run: each case needs a name of its own.
        int count = p->verifyNodesNoExist(dir.write("n" + std::to_string(file++), c.nodes));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(count, c.count);
    }
    // A file that was never written makes the count 0 and prints one error quoting the system's
    // reason.
    std::string missing = dir.missing("none.txt");
    testing::internal::CaptureStdout();
    EXPECT_EQ(p->verifyNodesNoExist(missing), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: Cannot open the node file " + missing +
                  " (No such file or directory): check the name given to -nodeFile (a name "
                  "without a directory is looked for in the directory velmora runs in).\n");
}

TEST(NodeFile, LandscapeAreaRule) {
    const std::string kAL =
        "Error:  Maximum landscape attribute (AL) is lower than the sum of node attributes.\n "
        "Only the numerators of the overall LCP, IIC and PC values will be computed.\n";
    struct Case {
        float landArea;
        bool areaFunction;
        float al;
        std::string out;
    };
    // Attributes sum to 150.
    const Case cases[] = {{100, false, 1.0f, kAL},
                          {200, true, 200.0f, ""},
                          {150, true, 150.0f, ""},
                          {0, false, 1.0f, ""}};
    // An AL of 100, below the sum, prints kAL, turns landscapeAreaFunction off and sets
    // sizeLandscapeArea to 1. An AL of 150 equals the sum and holds. An AL of 0 turns the area off
    // with no message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.landArea);
        runSettings s;
        s.landArea = c.landArea;
        loaded l = load("1 100\n2 50\n", "1 2 5\n", s);
        EXPECT_EQ(l.result, 0);
        EXPECT_EQ(l.out, c.out);
        EXPECT_EQ(l.p->landscapeAreaFunction, c.areaFunction);
        EXPECT_EQ(l.p->sizeLandscapeArea, c.al);
    }
}

TEST(NodeFile, LandscapeAreaIsComparedAsTheWholeNumberTheLandscapesUse) {
    const std::string kBelow =
        "Error:  Maximum landscape attribute (AL) is lower than the sum of node attributes.";
    const std::string kNumerators =
        "\n Only the numerators of the overall LCP, IIC and PC values will be computed.\n";
    struct Case {
        const char* name;
        std::string nodes;
        float landArea;
        bool areaFunction;
        float al;
        std::string out;
    };
    // Each AL is cut to a whole number before the comparison: 284.9 becomes 284 against 100.25 +
    // 184.27 = 284.52 and fails, while 285 holds. An AL that holds is stored as given (0.5, not
    // 0), and one that fails becomes 1. The negative -0.5 fails without the whole-number note.
    // 1e10 and 3e9 show the cut value is not limited to the int range.
    const Case cases[] = {
        {"284.9 is used as 284, below 284.52", "1 100.25\n2 184.27\n", 284.9f, false, 1.0f,
         kBelow + " AL is used as a whole number: 284 for 284.9." + kNumerators},
        {"285 holds 284.52", "1 100.25\n2 184.27\n", 285.0f, true, 285.0f, ""},
        {"0.5 is used as 0, below 0.25", "1 0.25\n", 0.5f, false, 1.0f,
         kBelow + " AL is used as a whole number: 0 for 0.5." + kNumerators},
        // Nothing to hold: AL stays in use and its ratios are 0.
        {"0.5 over attributes of 0", "1 0\n", 0.5f, true, 0.5f, ""},
        {"-0.5 is below a sum of 0 as given", "1 0\n", -0.5f, false, 1.0f, kBelow + kNumerators},
        // Square metres: the whole number is not cut at 2^31.
        {"1e10 holds a sum of 3e9", "1 1e9\n2 2e9\n", 1e10f, true, 1e10f, ""},
        {"3e9 is below a sum of 3.5e9", "1 1.5e9\n2 2e9\n", 3e9f, false, 1.0f,
         kBelow + kNumerators},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runSettings s;
        s.landArea = c.landArea;
        // Pair 1-1 links node 1 to itself, a connection file that fits both the one-node and the
        // two-node files.
        loaded l = load(c.nodes, "1 1 5\n", s);
        EXPECT_EQ(l.result, 0);
        EXPECT_EQ(l.out, c.out);
        EXPECT_EQ(l.p->landscapeAreaFunction, c.areaFunction);
        EXPECT_EQ(l.p->sizeLandscapeArea, c.al);
    }
}

TEST(ConnectionFile, FillsSymmetricMatrixWithNoLinkValue) {
    loaded l = load("1 10\n2 20\n3 30\n", "1 2 100\n3 2 50\n");
    ASSERT_EQ(l.result, 0);
    const std::vector<std::vector<float>> expected = {
        {kInfinitF, 100, kInfinitF}, {100, kInfinitF, 50}, {kInfinitF, 50, kInfinitF}};
    EXPECT_EQ(testing_support::dense(l.p->connections), expected);
    EXPECT_EQ(l.out, "");
}

TEST(ConnectionFile, ProbabilityPairs) {
    runSettings s;
    s.type = conType::probabilities;
    s.confAdj = 0.5f;
    loaded l = load("1 10\n2 20\n3 30\n", "2 1 0.7\n2 2 0.5\n1 2 0.4\n3 1 1.3\n", s);
    ASSERT_EQ(l.checks, 0);
    EXPECT_EQ(l.result, 0);
    const auto c = testing_support::dense(l.p->connections);
    EXPECT_EQ(c[0][1], 0.4f);  // listed twice: the last record wins
    EXPECT_EQ(c[1][0], 0.4f);
    EXPECT_EQ(c[1][1], 0.5f);  // a node paired with itself
    EXPECT_EQ(c[2][0], 1.3f);  // out of range, stored as read
    // An unfilled cell holds 0 in a probability run, not kInfinitF.
    EXPECT_EQ(c[0][0], 0.0f);
    EXPECT_EQ(l.out,
              named("Warning: A probability value smaller than 0 or bigger than 1 has been found "
                    "in line 4 of the connection file CONS (third column, nodes with IDs 3 and "
                    "1): \"1.3\". The run goes on with the value as it stands. Correct the file, "
                    "or give -t dist if it holds distances.\n",
                    l) +
                  "Warning: The pair of nodes with IDs 1 and 2 is listed twice in the "
                  "connection file " +
                  l.p->conFile +
                  " with different values: line 1 has 0.7, line 3 has 0.4; the value of line 3 "
                  "is used.\n");
}

// One line per value out of range, naming the file, the line, the column
// and the value: a warning where the run goes on, an error that stops it
// where a probability is formed from the value or a 0/1 link is read.
TEST(ConnectionFile, ValuesOutOfRangeAreNamedInOneLineEach) {
    const std::string kGoesOn = " The run goes on with the value as it stands.";
    const std::string kStops =
        " The run stops without results: this value would make a direct probability outside "
        "the range from 0 to 1.";
    const std::string kDistance = " Distances are 0 or more: correct the file.\n";
    const std::string kProbability = " Correct the file, or give -t dist if it holds distances.\n";
    // Builds the text of one negative-distance report. lead is "Warning: " or "Error: ", and
    // column is "third" or "fourth".
    auto negative = [](const char* lead, const char* line, const char* column, const char* ids,
                       const char* value) {
        return std::string(lead) + "A negative distance value has been found in line " + line +
               " of the connection file CONS (" + column + " column, nodes with IDs " + ids +
               "): \"" + value + "\".";
    };
    struct Case {
        const char* name;
        conType type;
        bool selPC;
        std::string cons;
        int errors;
        std::string out;
    };
    const Case cases[] = {
        {"negative distances, binary indices only", conType::distances, false, "1 2 -4 -1\n", 0,
         negative("Warning: ", "1", "third", "1 and 2", "-4") + kGoesOn + kDistance +
             negative("Warning: ", "1", "fourth", "1 and 2", "-1") + kGoesOn + kDistance},
        {"negative distances with PC: both columns, and the next line is still read",
         conType::distances, true, "1 2 -4 -1\n3 1 -3 5\n", 3,
         negative("Error: ", "1", "third", "1 and 2", "-4") + kStops + kDistance +
             negative("Error: ", "1", "fourth", "1 and 2", "-1") + kStops + kDistance +
             negative("Error: ", "2", "third", "3 and 1", "-3") + kStops + kDistance},
        {"probability above 1 with PC", conType::probabilities, true, "1 2 0.5 1.25\n", 1,
         "Error: A probability value smaller than 0 or bigger than 1 has been found in line 1 of "
         "the connection file CONS (fourth column, nodes with IDs 1 and 2): \"1.25\"." +
             kStops + kProbability},
        {"probabilities 0 and 1 are in range", conType::probabilities, true, "1 2 0 1\n", 0, ""},
        {"0/1 link value 0.5 stops, whatever the indices", conType::links, false, "2 1 0.5 1\n", 1,
         "Error: A link value different from 0 or 1 has been found in line 1 of the connection "
         "file CONS (third column, nodes with IDs 2 and 1): \"0.5\". The run stops without "
         "results: with -t adj each value is 1 for a link or 0 for none. Correct the file, or "
         "give -t dist or -t prob if it holds distances or probabilities.\n"},
        {"0/1 link values 0 and 1 pass", conType::links, false, "2 1 0 1\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runSettings s;
        s.type = c.type;
        s.confAdj = 0.5f;
        s.selPC = c.selPC;
        // linkChange adds the fourth column, which every case fills.
        s.linkChange = true;
        loaded l = load("1 10\n2 20\n3 30\n", c.cons, s);
        ASSERT_EQ(l.checks, 0);
        EXPECT_EQ(l.result, c.errors);
        EXPECT_EQ(l.out, named(c.out, l));
        // Plain ASCII, with no line inside a report.
        EXPECT_TRUE(
            std::all_of(l.out.begin(), l.out.end(), [](char ch) { return ch > 0 && ch < 0x7F; }));
    }
}

TEST(ConnectionFile, FaultyRecordCountsOneErrorAndStops) {
    struct Case {
        const char* name;
        bool linkChange;
        std::string cons;
        std::string message;  // after "Error: "; CONS stands for the file name
    };
    const Case cases[] = {
        {"fourth column not numeric", true, "1 2 100 50\n1 3 100 abc\n2 3 7 7\n",
         "A non-numerical value has been found in line 2 of the connection file CONS (fourth "
         "column): \"abc\"."},
        {"third column not numeric", false, "1 2 100\n1 3 x\n2 3 7\n",
         "A non-numerical value has been found in line 2 of the connection file CONS (third "
         "column): \"x\"."},
        {"decimal comma", false, "1 2 100\n1 3 1000,5\n2 3 7\n",
         "A non-numerical value has been found in line 2 of the connection file CONS (third "
         "column): \"1000,5\". Write decimal numbers with a point: 1000.5, not 1000,5."},
        {"second identifier not numeric", false, "1 2 100\n1 q 5\n2 3 7\n",
         "A non-numerical node ID value has been found in line 2 of the connection file CONS "
         "(second column): \"q\"." +
             kIdentifierAdvice},
        {"fractional first identifier", false, "1 2 100\n1.5 3 5\n2 3 7\n",
         "A non-integer node ID value has been found in line 2 of the connection file CONS (first "
         "column): \"1.5\"." +
             kIdentifierAdvice},
        {"fractional second identifier", false, "1 2 100\n1 3.25 5\n2 3 7\n",
         "A non-integer node ID value has been found in line 2 of the connection file CONS "
         "(second column): \"3.25\"." +
             kIdentifierAdvice},
        {"first identifier beyond the int range", false, "1 2 100\n4294967297 3 5\n2 3 7\n",
         "A node ID value out of the integer range (-2147483648 to 2147483647) has been found in "
         "line 2 of the connection file CONS (first column): \"4294967297\"." +
             kIdentifierAdvice},
        {"NaN distance", false, "1 2 100\n1 3 nan\n2 3 7\n",
         "A distance value that is not a number (nan) or is minus infinity has been found in line "
         "2 of the connection file CONS (third column): \"nan\"."},
        {"minus infinite distance", false, "1 2 100\n1 3 -1e39\n2 3 7\n",
         "A distance value that is not a number (nan) or is minus infinity has been found in line "
         "2 of the connection file CONS (third column): \"-1e39\"."},
        {"NaN changed distance", true, "1 2 100 50\n1 3 100 nan\n2 3 7 7\n",
         "A distance value that is not a number (nan) or is minus infinity has been found in line "
         "2 of the connection file CONS (fourth column): \"nan\"."},
    };
    // linkChange is on only where a fourth column is read. A fault anywhere in a record, IDs
    // included, stops the reading with one error. -1e39 overflows to minus infinity and faults
    // like nan, whereas the next test shows plus infinity passes as a distance.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runSettings s;
        s.linkChange = c.linkChange;
        loaded l = load("1 10\n2 20\n3 30\n", c.cons, s);
        ASSERT_EQ(l.checks, 0);
        EXPECT_EQ(l.result, 1);
        EXPECT_EQ(l.out, named("Error: " + c.message + "\n", l));
        EXPECT_EQ(l.p->connections.at(0, 1), 100.0f);
        EXPECT_EQ(l.p->connections.at(0, 2), kInfinitF);  // the faulty record is not stored
        EXPECT_EQ(l.p->connections.at(1, 2), kInfinitF);  // nothing after it is read
    }
}

TEST(ConnectionFile, OnlyADistanceMayBeInfinite) {
    auto not_finite = [](const char* value) {
        return "Error: A value that is not a finite single-precision number (nan, inf, or of a "
               "magnitude beyond 3.40282e+38) has been found in line 1 of the connection file "
               "CONS (third column): \"" +
               std::string(value) + "\".\n";
    };
    // True infinity, unlike kInfinitF, is what an infinite or overflowing distance is stored as.
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        conType type;
        std::string cons;
        int result;
        std::string out;
        float stored;  // connections[0][1] afterwards
    };
    // In a distance run, inf and 1e39 pass and are stored as infinity. For probabilities and 0/1
    // links a non-finite value is an error, and the cell keeps its unfilled 0.
    const Case cases[] = {
        {"infinite distance: no link, as today", conType::distances, "1 2 inf\n", 0, "", inf},
        {"distance beyond the float range", conType::distances, "1 2 1e39\n", 0, "", inf},
        {"infinite probability", conType::probabilities, "1 2 inf\n", 1, not_finite("inf"), 0.0f},
        {"NaN probability", conType::probabilities, "1 2 nan\n", 1, not_finite("nan"), 0.0f},
        {"NaN link", conType::links, "1 2 nan\n", 1, not_finite("nan"), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runSettings s;
        s.type = c.type;
        s.confAdj = 0.5f;
        loaded l = load("1 10\n2 20\n", c.cons, s);
        ASSERT_EQ(l.checks, 0);
        EXPECT_EQ(l.result, c.result);
        EXPECT_EQ(l.out, named(c.out, l));
        EXPECT_EQ(l.p->connections.at(0, 1), c.stored);
    }
}

TEST(ConnectionFile, PairListedAgainWithOtherValuesWarnsWithBothAndKeepsTheLast) {
    runSettings s = with_types();
    // Lines 9 and 10 repeat lines 2 and 5 with their values: a note, no warning.
    loaded l =
        load("1 10 1\n2 20 1\n3 30 1\n4 40 1\n7 5 0\n",
             "1 2 500\n3 1 5\n2 1 5000\n7 3 4\n3 7 8\n1 2 50\n2 2 1\n2 2 2\n1 3 5\n3 7 8\n", s);
    ASSERT_EQ(l.checks, 0);
    EXPECT_EQ(l.result, 0);
    auto warning = [&](const char* ids, const char* values) {
        return "Warning: The pair of nodes with IDs " + std::string(ids) +
               " is listed twice in the connection file " + l.p->conFile +
               " with different values: " + values + ".\n";
    };
    // The warnings follow the order of the later line, and each names the line whose value it
    // replaces. The note closes the output.
    EXPECT_EQ(
        l.out,
        warning("2 and 1", "line 1 has 500, line 3 has 5000; the value of line 3 is used") +
            warning("3 and 7", "line 4 has 4, line 5 has 8; the value of line 5 is used") +
            // A third listing names the line it replaces.
            warning("1 and 2", "line 3 has 5000, line 6 has 50; the value of line 6 is used") +
            warning("2 and 2", "line 7 has 1, line 8 has 2; the value of line 8 is used") +
            "Note: 2 lines of the connection file " + l.p->conFile +
            " repeat a pair of nodes listed before, with the same value (as when each pair "
            "is listed in both directions): they change nothing.\n");
    // The last listing of 1-2 (50) holds in both cells, and the self-pair 2-2 keeps 2. Pair 3-7
    // lands at connectionsAdd[0][2] because candidate 7 is index 0 and node 3 is index 2.
    EXPECT_EQ(l.p->connections.at(0, 1), 50.0f);
    EXPECT_EQ(l.p->connections.at(1, 0), 50.0f);
    EXPECT_EQ(l.p->connections.at(1, 1), 2.0f);
    EXPECT_EQ(l.p->connectionsAdd[0][2], 8.0f);
}

TEST(ConnectionFile, ManyRowsListedOutOfOrderKeepTheLastValueOfEachPair) {
    // 300 nodes: more rows than one sorting pass over a byte of the row
    // tells apart. Pairs (k + 1, 1) come in descending k, then two pairs of
    // the last row in descending order, then a repeat of the first line.
    std::string nodes, cons;
    for (int id = 1; id <= 300; ++id) nodes += std::to_string(id) + " 1\n";
    for (int k = 299; k >= 1; --k) cons += std::to_string(k + 1) + " 1 " + std::to_string(k) + "\n";
    cons += "300 299 1\n300 298 2\n1 300 5\n";
    loaded l = load(nodes, cons);
    ASSERT_EQ(l.checks, 0);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.out,
              "Warning: The pair of nodes with IDs 1 and 300 is listed twice in the "
              "connection file " +
                  l.p->conFile +
                  " with different values: line 1 has 299, line 302 has 5; the value of "
                  "line 302 is used.\n");
    // A pairRows keeps each row's column indices in to, from begin[row] up to begin[row + 1], as
    // the slice below reads them.
    const pairRows& c = l.p->connections;
    // Node ID k + 1 sits at index k, so row k, column 0 holds k for every k below 299. Index 299
    // is ID 300, whose pair with ID 1 was overwritten to 5.
    for (int k = 1; k < 299; ++k) EXPECT_EQ(c.at(k, 0), static_cast<float>(k)) << k;
    EXPECT_EQ(c.at(299, 0), 5.0f);
    EXPECT_EQ(c.at(299, 298), 1.0f);
    // Cells are symmetric: 300-298, read as row 299, is also found at row 297, column 299.
    EXPECT_EQ(c.at(297, 299), 2.0f);
    // IDs 299 and 2 were never paired, so the cell stays kInfinitF.
    EXPECT_EQ(c.at(298, 1), kInfinitF);
    // Row 299 in ascending order: 0, 297, 298.
    EXPECT_EQ(std::vector<int>(c.to.begin() + c.begin[299], c.to.begin() + c.begin[300]),
              (std::vector<int>{0, 297, 298}));
}

TEST(ConnectionFile, PairRepeatedWithItsValuesGetsOneNote) {
    struct Case {
        const char* name;
        std::string cons;
        bool linkChange;
        std::string out;  // CONS stands for the file name
    };
    const Case cases[] = {
        {"every pair in both directions", "1 2 100\n1 3 50\n2 1 100\n3 1 50\n", false,
         "Note: 2 lines of the connection file CONS repeat a pair of nodes listed before, with "
         "the same value (as when each pair is listed in both directions): they change "
         "nothing.\n"},
        {"one pair twice", "1 2 100\n2 1 100\n", false,
         "Note: 1 line of the connection file CONS repeats a pair of nodes listed before, with "
         "the same value (as when each pair is listed in both directions): it changes "
         "nothing.\n"},
        {"values that differ past six digits", "1 2 1000000\n2 1 1000001\n", false,
         "Warning: The pair of nodes with IDs 2 and 1 is listed twice in the connection file "
         "CONS with different values: line 1 has 1000000, line 2 has 1000001; the value of line "
         "2 is used.\n"},
        {"link change, same values", "1 2 100 5\n2 1 100 5\n", true,
         "Note: 1 line of the connection file CONS repeats a pair of nodes listed before, with "
         "the same values (as when each pair is listed in both directions): it changes "
         "nothing.\n"},
        {"link change, another changed value", "1 2 100 5\n2 1 100 6\n", true,
         "Warning: The pair of nodes with IDs 2 and 1 is listed twice in the connection file "
         "CONS with different values: line 1 has 100 and 5, line 2 has 100 and 6; the values of "
         "line 2 are used.\n"},
    };
    // Values are compared exactly, so 1000000 and 1000001 differ in the seventh digit and warn.
    // With linkChange both columns take part: a repeat matching in both gets the note, and one
    // differing in either warns with both values.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runSettings s;
        s.linkChange = c.linkChange;
        loaded l = load("1 10\n2 20\n3 30\n", c.cons, s);
        ASSERT_EQ(l.checks, 0);
        EXPECT_EQ(l.result, 0);
        std::string out = c.out;
        // Each expected text names the file once, so replacing the first CONS is enough.
        out.replace(out.find("CONS"), 4, l.p->conFile);
        EXPECT_EQ(l.out, out);
    }
    // Twenty warnings at most, then their count; the notes are counted whatever their number.
    std::string nodes, cons;
    for (int id = 1; id <= 30; ++id) nodes += std::to_string(id) + " 1\n";
    for (int k = 1; k <= 22; ++k) cons += "1 2 " + std::to_string(k) + "\n";
    for (int id = 3; id <= 30; ++id) cons += "1 " + std::to_string(id) + " 7\n";
    for (int id = 3; id <= 30; ++id) cons += std::to_string(id) + " 1 7\n";
    loaded l = load(nodes, cons);
    ASSERT_EQ(l.checks, 0);
    EXPECT_EQ(l.result, 0);
    const std::string last = "line 21 has 21, line 22 has 22; the value of line 22 is used.\n";
    const std::string closing =
        "Warning: 1 further line of the connection file with a pair listed before with other "
        "values is not shown.\n"
        "Note: 28 lines of the connection file " +
        l.p->conFile +
        " repeat a pair of nodes listed before, with the same value (as when each pair is listed "
        "in both directions): they change nothing.\n";
    EXPECT_NE(l.out.find("line 20 has 20, line 21 has 21;"), std::string::npos) << l.out;
    EXPECT_EQ(l.out.find(last), std::string::npos) << l.out;
    ASSERT_GE(l.out.size(), closing.size());
    EXPECT_EQ(l.out.substr(l.out.size() - closing.size()), closing);
    EXPECT_EQ(l.p->connections.at(0, 1), 22.0f);
}

// One line that names both files, the line and the identifiers missing; a
// warning: the run goes on without the pair.
TEST(ConnectionFile, PairWithNodesNotInTheNodeFileWarnsUnlessBothAreCandidates) {
    // missing is the clause naming the unknown IDs, in singular or plural.
    auto unknown = [](const char* id1, const char* id2, const char* missing) {
        return std::string("Error: Error in the format of the connection file. Nodes with IDs ") +
               id1 + " and " + id2 +
               " are found in line 1 of the connection file CONS, but at least one of them may "
               "not be listed in the node file NODES: " +
               missing +
               " missing from it. Processing will continue without using the connection "
               "information for those two nodes, but the RESULTS will probably BE INVALID "
               "because of that error in the input data. Please cancel and discard the "
               "processing and correct the format of the input files.\n";
    };
    struct Case {
        const char* cons;
        std::string out;
    };
    // Existing nodes 1 and 2, candidates 7 and 8.
    const Case cases[] = {
        {"98 99 5\n", unknown("98", "99", "node IDs 98 and 99 are")},
        {"99 99 5\n", unknown("99", "99", "node ID 99 is")},
        {"7 99 5\n", unknown("7", "99", "node ID 99 is")},
        {"99 7 5\n", unknown("99", "7", "node ID 99 is")},
        {"99 1 5\n", unknown("99", "1", "node ID 99 is")},
        {"2 98 5\n", unknown("2", "98", "node ID 98 is")},
        {"7 8 5\n", ""},
    };
    // An unknown ID in either column warns while result stays 0, whether it sits beside an
    // existing node, a candidate or itself. A self-pair like "99 99" names its ID once. Two
    // candidates, 7 and 8, pass in silence.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cons);
        loaded l = load("1 10 1\n2 20 1\n7 5 0\n8 6 0\n", c.cons, with_types());
        ASSERT_EQ(l.checks, 0);
        EXPECT_EQ(l.result, 0);
        EXPECT_EQ(l.out, named(c.out, l));
    }
}

TEST(ConnectionFile, EachCheckReportsItsFirstTwentyLinesThenCountsTheRest) {
    // 23 negative distances, then 21 pairs with an unknown node.
    std::string nodes, cons;
    for (int id = 1; id <= 24; ++id) nodes += std::to_string(id) + " 1\n";
    for (int k = 1; k <= 23; ++k) cons += "1 " + std::to_string(k + 1) + " -1\n";
    for (int k = 1; k <= 21; ++k) cons += "2 " + std::to_string(100 + k) + " 5\n";
    loaded l = load(nodes, cons);
    ASSERT_EQ(l.checks, 0);
    EXPECT_EQ(l.result, 0);
    auto count = [&](const std::string& needle) {
        int n = 0;
        for (std::size_t at = l.out.find(needle); at != std::string::npos;
             at = l.out.find(needle, at + 1))
            ++n;
        return n;
    };
    // Each check prints its first twenty lines on its own count, and the closing lines give the
    // rest: 23 - 20 = 3 and 21 - 20 = 1.
    EXPECT_EQ(count("Warning: A negative distance value"), 20);
    EXPECT_EQ(count("Error: Error in the format of the connection file. Nodes with IDs"), 20);
    const std::string closing =
        "Warning: 3 further lines of the connection file " + l.p->conFile +
        " with a negative distance value (third column) are not shown.\n"
        "Error: 1 further line of the connection file with nodes that may not be listed in the "
        "node file is not shown.\n";
    ASSERT_GE(l.out.size(), closing.size());
    EXPECT_EQ(l.out.substr(l.out.size() - closing.size()), closing);
    // The 20th negative line is pair 1-21. The 21st, pair 1-22, is hidden.
    EXPECT_NE(l.out.find("IDs 1 and 21):"), std::string::npos);  // the 20th
    EXPECT_EQ(l.out.find("IDs 1 and 22):"), std::string::npos);
    EXPECT_EQ(l.p->connections.at(0, 23), -1.0f);  // stored all the same
}

TEST(ConnectionFile, CandidatesAndUnknownNodes) {
    runSettings s = with_types();
    s.linkChange = true;
    loaded l = load("1 10 1\n2 20 1\n7 5 0\n8 6 0\n",
                    "7 2 30 1\n1 7 40 1\n7 8 30 1\n1 99 5 1\n1 2 3 4\n", s);
    ASSERT_EQ(l.checks, 0);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.out,
              named("Error: Error in the format of the connection file. Nodes with IDs 1 and 99 "
                    "are found in line 4 of the connection file CONS, but at least one of them "
                    "may not be listed in the node file NODES: node ID 99 is missing from it. "
                    "Processing will continue without using the connection information for "
                    "those two nodes, but the RESULTS will probably BE INVALID because of that "
                    "error in the input data. Please cancel and discard the processing and "
                    "correct the format of the input files.\n",
                    l));
    const pelvaroProgram& p = *l.p;
    // connectionsAdd has a row per candidate and a column per existing node. Candidate 7 gets 40
    // to node 1 and 30 to node 2 from the third column, while candidate 8's row stays unfilled
    // because 7-8 joins two candidates.
    EXPECT_EQ(p.connectionsAdd,
              (std::vector<std::vector<float>>{{40, 30}, {kInfinitF, kInfinitF}}));
    EXPECT_EQ(testing_support::dense(p.connections),
              (std::vector<std::vector<float>>{{kInfinitF, 3}, {3, kInfinitF}}));
    // connectionsDiff takes the fourth column of pair 1-2.
    EXPECT_EQ(testing_support::dense(p.connectionsDiff),
              (std::vector<std::vector<float>>{{kInfinitF, 4}, {4, kInfinitF}}));
}

TEST(ExistNodes, FirstMatchAmongExistingNodesOnly) {
    loaded l = load("5 1 1\n6 1 0\n5 2 1\n", "5 6 1\n", with_types());
    ASSERT_EQ(l.result, 0);
    int index = 99;
    // exist_nodes gives the index of the first matching existing node, and on a miss it sets index
    // to -1 and returns false. Candidates are looked up separately through exist_nodesAdd.
    EXPECT_TRUE(l.p->exist_nodes(5, index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(l.p->exist_nodes(6, index));
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(l.p->exist_nodesAdd(6, index));
    EXPECT_EQ(index, 0);
}

TEST(CreateArrays, SizesArraysAndOnePairRecordPerLinkScenario) {
    runSettings s = with_types();
    s.linkRemoval = true;
    s.linkChange = true;
    // IDs 1, 2, 4 and 5 exist and 3 is a candidate, so landDel has one entry per existing node and
    // landAdd one per candidate.
    loaded l = load("1 1 1\n2 1 1\n3 1 0\n4 1 1\n5 1 1\n", "1 2 5 5\n", s);
    ASSERT_EQ(l.result, 0);
    const pelvaroProgram& p = *l.p;
    EXPECT_EQ(p.numNodes, 4);
    EXPECT_EQ(p.numNodesAdd, 1);
    ASSERT_TRUE(p.landGlobal);
    EXPECT_EQ(p.landDel.size(), 4u);
    EXPECT_EQ(p.landAdd.size(), 1u);
    // Removal and change keep records for 2-1 alone; improvement is off.
    EXPECT_EQ(p.landDelCon.size(), 1u);
    EXPECT_EQ(p.landConSure.size(), 0u);
    EXPECT_EQ(p.landConDiff.size(), 1u);
    // connectionsAdd is sized one row per candidate and one column per existing node, even though
    // no pair reaches the candidate.
    EXPECT_EQ(p.connectionsAdd.size(), 1u);
    EXPECT_EQ(p.connectionsAdd[0].size(), 4u);

    // With every node a candidate there are no existing nodes, and landDel and connections come
    // out empty while result stays 0.
    loaded all_candidates = load("1 1 0\n2 1 0\n", "1 2 5\n", with_types());
    EXPECT_EQ(all_candidates.result, 0);
    EXPECT_EQ(all_candidates.p->numNodes, 0);
    EXPECT_TRUE(all_candidates.p->landDel.empty());
    EXPECT_EQ(all_candidates.p->connections.rows(), 0);
}

// The pairs that hold a record, as identifier pairs in row order.
std::vector<std::pair<int, int>> record_pairs(const pelvaroProgram& p, const linkRecords& r) {
    // Walks rows 0 to numNodes - 1 through each_in_row and turns each index pair into IDs. The
    // size check confirms every record was reached from some row.
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < p.numNodes; ++i)
        r.each_in_row(i, [&](int j) { pairs.emplace_back(p.labels[i], p.labels[j]); });
    EXPECT_EQ(pairs.size(), r.size());
    return pairs;
}

TEST(LinkRecords, OnePerPairEachLoopEvaluates) {
    SKIP_IN_EARLIER_REVISION();
    // 3 is a candidate and 4 is kept but not evaluated (type -1); 6-5 is the
    // last pair of the last row.
    const std::string nodes = "1 1 1\n2 1 1\n3 1 0\n4 1 -1\n5 1 1\n6 1 1\n";
    // 2-1 listed twice (the later line holds), 5-1 no link (infinite
    // distance) but a new value, a pair of a node with itself, a candidate's
    // pair, a pair of node 4, 6-1 with a new value of 0 (no link), 6-5
    // touching (distance 0, a link); 5-2 and 6-2 absent.
    const std::string distances =
        "2 1 10 0\n5 1 inf 5\n5 5 5 5\n3 1 5 5\n4 1 5 5\n1 2 20 30\n6 1 5 0\n6 5 0 7\n";
    using pairs = std::vector<std::pair<int, int>>;
    struct Case {
        const char* name;
        conType type;
        float confAdj, maxValue;
        std::string cons;
        pairs removal, change;
    };
    // Removal keeps the linked pairs among evaluated existing nodes, with values as finally read.
    // Change keeps those whose fourth column is a link: for distances, 5-1 has no link for removal
    // but a new value for change, and 6-1 the reverse. The self-pair, the candidate's pair 3-1 and
    // node 4's pair are never recorded. For probabilities and binary links, 0 means no link.
    const Case cases[] = {
        {"distances",
         conType::distances,
         100.0f,
         -1.0f,
         distances,
         {{2, 1}, {6, 1}, {6, 5}},
         {{2, 1}, {5, 1}, {6, 5}}},
        // maxValue limits removal only: 2-1 (20) goes.
        {"distances up to maxValue",
         conType::distances,
         100.0f,
         15.0f,
         distances,
         {{6, 1}, {6, 5}},
         {{2, 1}, {5, 1}, {6, 5}}},
        {"probabilities",
         conType::probabilities,
         0.3f,
         -1.0f,
         "1 2 0.5 0\n5 1 0 0.5\n6 5 1 1\n",
         {{2, 1}, {6, 5}},
         {{5, 1}, {6, 5}}},
        {"binary links", conType::links, 0.0f, -1.0f, "1 2 1 0\n6 5 0 1\n", {{2, 1}}, {{6, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runSettings s = with_types();
        s.type = c.type;
        s.confAdj = c.confAdj;
        s.maxValue = c.maxValue;
        s.linkRemoval = s.linkChange = true;
        loaded l = load(nodes, c.cons, s);
        ASSERT_EQ(l.checks, 0);
        ASSERT_EQ(l.result, 0) << l.out;
        EXPECT_EQ(record_pairs(*l.p, l.p->landDelCon), c.removal);
        EXPECT_EQ(record_pairs(*l.p, l.p->landConDiff), c.change);
    }
}

TEST(CreateArrays, LabelledFailureCountsAndSkipsConnectionReader) {
    SKIP_IN_EARLIER_REVISION();
    const char* const labels[] = {
        "PelvaroProgram_Connections",       "PelvaroProgram_connectionsDiff_1",
        "PelvaroProgram_connectionsDiff_2", "connectionsAdd_1",
        "pelvaroProgram_landDelCon",        "pelvaroProgram_landConSure",
        "pelvaroProgram_landConDiff"};
    for (const char* label : labels) {
        SCOPED_TRACE(label);
        runSettings s = with_types();
        s.linkRemoval = s.linkImprovement = s.linkChange = true;
        // As the expected text shows, arming the hook with a label makes load_data report a lack
        // of memory in that reservation. It is disarmed right after load so later cases and tests
        // reserve normally.
        pvr::fail_reservations_labelled(label);
        loaded l = load("1 1 1\n2 1 1\n3 1 0\n", "1 2 5 5\n", s);
        pvr::fail_reservations_labelled("");
        EXPECT_EQ(l.result, 1);
        // The message ends without a line break.
        EXPECT_EQ(l.out, std::string("Not enough memory in ") + label +
                             ".\n Please restart the software and \n try with a lower number "
                             "of nodes.");
        // Node 3 is a candidate, so labels hold only 1 and 2.
        EXPECT_EQ(l.p->labels, (std::vector<int>{1, 2}));  // the node reader still runs
    }
}

TEST(CreateArrays, RefusesARunThatCannotFitInTheMemoryAvailable) {
    // The pretended budget is set only around load, so no other test sees it.
    memory_budget::pretend_available_for_tests(10);
    loaded l = load("1 10\n2 20\n3 30\n", "1 2 5\n");
    memory_budget::pretend_available_for_tests(-1);
    ASSERT_EQ(l.checks, 0);
    EXPECT_EQ(l.result, 1);
    // The expected size is memory_needed(3, 0), formatted by format_bytes, for the three nodes
    // read.
    EXPECT_EQ(l.out, "Error: Not enough memory for 3 nodes: this run needs about " +
                         memory_budget::format_bytes(l.p->memory_needed(3, 0)) +
                         " and 10 bytes are available.\n");
    EXPECT_TRUE(l.p->connections.begin.empty());  // the pairs were not read
    // landGlobal stays null, while the node reader has already filled labels.
    EXPECT_FALSE(l.p->landGlobal);
    EXPECT_EQ(l.p->labels, (std::vector<int>{1, 2, 3}));
}

TEST(CreateArrays, BlockFailuresRaiseTheirText) {
    struct Case {
        const char* hook;
        const char* text;
    };
    const Case cases[] = {
        {"pelvaroProgram_nodeArrays",
         "Not enough memory.\n Please restart the software \n and try with a lower number of "
         "nodes\n"},
        {"pelvaroProgram_landscapes",
         " Not enough memory.\n Please restart the software and \n try with a lower number of "
         "nodes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hook);
        scratchDir dir;
        auto p = make_program(dir.write("n.txt", "1 1\n2 1\n"), dir.write("c.txt", "1 2 5\n"));
        // Capture starts before initial_check, so the output of both stages is swallowed and only
        // the thrown text is compared.
        testing::internal::CaptureStdout();
        ASSERT_EQ(p->initial_check(), 0);
        pvr::fail_reservations_labelled(c.hook);
        std::string raised;
        // These two hooks make load_data throw pvr::reservation_text rather than return a count.
        // If nothing is thrown, raised stays empty and the comparison fails.
        try {
            p->load_data();
        } catch (const pvr::reservation_text& e) {
            raised = e.text;
        }
        // The hook is disarmed before the capture ends and before the comparison, so the next case
        // starts with no armed hook.
        pvr::fail_reservations_labelled("");
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(raised, c.text);
    }
}

}  // namespace
