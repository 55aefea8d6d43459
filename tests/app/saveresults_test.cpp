/*
 * Checks the saveresults writers by building small pelvaroProgram objects by hand, setting their
 * index fields to chosen values and comparing each writer's text byte for byte with the expected
 * file. The checks start with single cells (tsv_row) and move through the node, link, overall,
 * summary and graph files to behaviour on disk. A replaced file appears whole or not at all, and
 * an appended summary file gets whole rows or nothing. Every failure prints one error line and
 * sets invocation_failed(). Failures are injected through process-wide hooks
 * (pvr::fail_reservations_labelled, fail_result_writes, after_result_write), so each case turns
 * its hook off once the writer returns. Cases that lock, kill or race writers fork, so the child's
 * hooks and locks stay out of the test process.
 */
#include "app/saveresults.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/pelvaroProgram.h"
#include "app/exit_status.h"
#include "app/saveresults_format.h"
#include "base/reports.h"
#include "tests/support/revision_skip.h"
#include "tests/support/test_landscapes.h"

namespace {

namespace fs = std::filesystem;

// A small analysis object whose index values are set by hand: n existing nodes
// with their identifiers and types, candidates, an empty connection matrix
// and one default landscape per scenario. Nothing is selected.
std::unique_ptr<pelvaroProgram> small_run(std::vector<int> labels, std::vector<int> types = {},
                                          std::vector<int> labelsAdd = {}) {
    // The constructor's flag list is passed as it stands. Every field the writers read is
    // overwritten below or in the test itself, so expected files depend only on values set by
    // hand.
    auto p = std::make_unique<pelvaroProgram>(
        true, false, false, false, false, false, false, false, false, false, false, false, false,
        false, false, false, "nodes.txt", "distances.txt", 0.0f, 0.0f, 0.0f, 0.0f, true, false,
        false, false, false, false, -1.0f, false, 0.0f, false);
    const int n = static_cast<int>(labels.size());
    const int m = static_cast<int>(labelsAdd.size());
    // Without explicit types every node gets type 1. The cases that give a node type -1 expect the
    // -999999 sentinel in its node columns and in the rows of its pairs.
    if (types.empty()) types.assign(n, 1);
    p->numNodes = n;
    p->numNodesAdd = m;
    p->labels = std::move(labels);
    p->labelsAdd = std::move(labelsAdd);
    p->types = std::move(types);
    p->attributes.assign(n, 1.0f);
    p->attributesAdd.assign(m, 1.0f);
    // Both matrices start with the same value on every pair. Cases overwrite single pairs with
    // set_pair, whose first index is the higher one, for example (1, 0) for the pair 20-10.
    p->connections = testing_support::no_pairs(n, 0.0f);
    p->connectionsDiff = testing_support::no_pairs(n, 0.0f);
    // Writers take the global values from landGlobal. landDel and landAdd get one default scenario
    // per node and per candidate, so row loops over n and m stay in range.
    p->landGlobal = std::make_unique<landscape<double>>();
    p->landDel.resize(n);
    p->landAdd.resize(m);
    // One improvement slot per unordered pair, n(n-1)/2: 3 nodes give 3 slots, 0 or 1 node give
    // none. The guard keeps n - 1 = -1 from turning into a huge size_t when n is 0.
    const std::size_t pairs = static_cast<std::size_t>(n) * (n > 0 ? n - 1 : 0) / 2;
    p->landConSure.resize(pairs);
    return p;
}

// Turns on every selection flag so each writer emits all of its column blocks. The node header
// case relies on this to see the full block order.
void select_all(pelvaroProgram& p) {
    p.selA = p.selNL = p.selNC = p.selH = p.selBC = p.selCCP = p.selLCP = p.selIIC = p.selF =
        p.selAWF = p.selPC = p.selBCPC = p.selBCIIC = true;
}

// Reads the whole file in binary mode, so line breaks and trailing tabs are compared exactly as
// written.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh directory per object: mkdtemp replaces the X's in the pattern buffer in place. The
// destructor removes the directory with everything in it, including any temporary file a failed
// writer left.
class tempDir {
  public:
    tempDir() {
        std::string pattern = (fs::temp_directory_path() / "velmora_saveresults_XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~tempDir() { fs::remove_all(path_); }
    // file("") gives the directory path with a trailing separator. The lock case uses that as the
    // base of its prefixes.
    std::string file(const char* name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// ---- format helpers ---------------------------------------------------------

TEST(ResultFormat, NumbersUseSixSignificantDigitsOfTheirOwnType) {
    struct Case {
        const char* name;
        std::function<void(tsv_row&)> put;
        const char* expected;
    };
    // Floats and doubles go out with six significant digits in the default notation. 1234567
    // becomes 1.23457e+06, and 0.00001 switches to exponent form because it is below 1e-4, while
    // 0.0001234567 stays fixed. Ints keep every digit.
    const Case cases[] = {
        {"integral float", [](tsv_row& r) { r.cell(25.0f); }, "25\t\n"},
        {"short fraction", [](tsv_row& r) { r.cell(2.5f); }, "2.5\t\n"},
        {"one third", [](tsv_row& r) { r.cell(1.0f / 3.0f); }, "0.333333\t\n"},
        {"seven digits", [](tsv_row& r) { r.cell(1234567.0f); }, "1.23457e+06\t\n"},
        {"small", [](tsv_row& r) { r.cell(1.5e-06f); }, "1.5e-06\t\n"},
        {"below 1e-4", [](tsv_row& r) { r.cell(0.00001f); }, "1e-05\t\n"},
        {"above 1e-4", [](tsv_row& r) { r.cell(0.0001234567f); }, "0.000123457\t\n"},
        {"node sentinel", [](tsv_row& r) { r.cell(-999999.0f); }, "-999999\t\n"},
        {"unknown key sentinel", [](tsv_row& r) { r.cell(-503.0f); }, "-503\t\n"},
        // 33.3333359 as a float; the double 100/3 reads the same.
        {"double", [](tsv_row& r) { r.cell(100.0 / 3.0); }, "33.3333\t\n"},
        {"negative int", [](tsv_row& r) { r.cell(-7); }, "-7\t\n"},
        {"int keeps all digits", [](tsv_row& r) { r.cell(1234567); }, "1234567\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        tsv_row row(out);
        // Each cell is followed by a tab and end() adds the line break, so a single cell reads
        // value, tab, newline.
        c.put(row);
        row.end();
        EXPECT_EQ(out.str(), c.expected);
    }
}

TEST(ResultFormat, LineShapes) {
    std::ostringstream after, between, empty;
    // A default row puts a tab after every cell, the last one included. tab_between puts tabs only
    // between cells, and an empty tab_between row is a bare line break.
    tsv_row(after).cell("Node").cell(10).cell(0.5f).end();
    tsv_row(between, tsv_row::tab_between).cell("Node").cell(10).cell(0.5f).end();
    tsv_row(empty, tsv_row::tab_between).end();
    EXPECT_EQ(after.str(), "Node\t10\t0.5\t\n");
    EXPECT_EQ(between.str(), "Node\t10\t0.5\n");
    EXPECT_EQ(empty.str(), "\n");
}

TEST(ResultFormat, IgnoresANotationLeftOnTheStream) {
    std::ostringstream out;
    // Fixed notation with precision 2 would print 0.50 and 1234567.00. The row still writes 0.5
    // and 1.23457e+06, so its number format does not depend on what earlier code left on the
    // stream.
    out << std::fixed << std::setprecision(2);
    tsv_row(out).cell(0.5f).cell(1234567.0f).end();
    EXPECT_EQ(out.str(), "0.5\t1.23457e+06\t\n");
}

TEST(ResultFormat, PairsComeHigherIndexFirstInRowOrder) {
    struct Case {
        int n;
        std::vector<std::pair<int, int>> pairs;
    };
    // For n = 4 the pairs run i = 1..3 and, for each i, j = 0..i-1, giving six pairs, n(n-1)/2.
    // With 0 or 1 node the callback never runs.
    const Case cases[] = {
        {0, {}},
        {1, {}},
        {4, {{1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {3, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<std::pair<int, int>> seen;
        for_each_node_pair(c.n, [&](int i, int j) { seen.emplace_back(i, j); });
        EXPECT_EQ(seen, c.pairs);
    }
}

// ---- node importances -------------------------------------------------------

TEST(NodeImportanceFile, HeaderFollowsBlockOrderWithBetweennessSplit) {
    // With no nodes only the header line is written. BC has a single column, while the PC and IIC
    // betweenness blocks each add a dBC and a varBC column at the end.
    auto p = small_run({});
    select_all(*p);
    std::ostringstream out;
    write_node_importances(*p, out);
    EXPECT_EQ(out.str(),
              "Node\tdA\tvarA\tdNL\tvarNL\tdNC\tvarNC\tdH\tvarH\tBC\tdCCP\tvarCCP\tdLCP\tvarLCP\t"
              "dIIC\tdIICintra\tdIICflux\tdIICconnector\tvarIIC\tvarIICintra\tvarIICflux\t"
              "varIICconnector\tdF\tvarF\tdAWF\tvarAWF\tdPC\tdPCintra\tdPCflux\tdPCconnector\t"
              "varPC\tvarPCintra\tvarPCflux\tvarPCconnector\tdBC_PC\tvarBC_PC\tdBC_IIC\t"
              "varBC_IIC\t\n");
}

TEST(NodeImportanceFile, AttributeRowsForNodesThenCandidates) {
    // A = 1 + 3 + 4 = 8; the type -1 node counts in A but reports sentinels.
    auto p = small_run({10, 20, 30}, {1, -1, 1}, {7});
    p->selA = true;
    p->attributes = {1.0f, 3.0f, 4.0f};
    p->attributesAdd = {2.0f};
    // dA is the attribute over sizeTotalHabitat times 100, and varA is the attribute itself. Node
    // 10 gives 1/8*100 = 12.5, node 30 gives 4/8*100 = 50, and candidate 7, whose row follows
    // every node row, gives 2/8*100 = 25.
    p->sizeTotalHabitat = 8.0f;
    std::ostringstream out;
    write_node_importances(*p, out);
    EXPECT_EQ(out.str(),
              "Node\tdA\tvarA\t\n"
              "10\t12.5\t1\t\n"
              "20\t-999999\t-999999\t\n"
              "30\t50\t4\t\n"
              "7\t25\t2\t\n");
}

TEST(NodeImportanceFile, BetweennessColumnsOfNodesAndCandidates) {
    // Node 5: BC 3.5; BC(PC) 1 of PCnum 4 -> 25; BC(IIC) 2 of IICnum 4 -> 50.
    // Node 6 has type -1; candidate 9 has 0 in every betweenness column.
    auto p = small_run({5, 6}, {1, -1}, {9});
    p->selA = p->selBC = p->selBCPC = p->selBCIIC = true;
    p->attributes = {2.0f, 2.0f};
    p->attributesAdd = {1.0f};
    p->sizeTotalHabitat = 4.0f;
    // valuesBC has one value per existing node. Node 6's 7.0 never shows because its type -1 row
    // prints only sentinels. Candidate 9 has no entry here and prints 0 in each betweenness
    // column.
    p->landGlobal->valuesBC = {3.5f, 7.0f};
    p->landGlobal->valuesBCPC = {1.0f, 1.0f};
    p->landGlobal->valuesBCIIC = {2.0f, 2.0f};
    // dBC_PC = 1 / PCnum 4 * 100 = 25 with varBC_PC = 1, and dBC_IIC = 2 / 4 * 100 = 50 with
    // varBC_IIC = 2.
    p->landGlobal->valuePCnum = 4.0;
    p->landGlobal->valueIICnum = 4.0;
    std::ostringstream out;
    write_node_importances(*p, out);
    EXPECT_EQ(out.str(),
              "Node\tdA\tvarA\tBC\tdBC_PC\tvarBC_PC\tdBC_IIC\tvarBC_IIC\t\n"
              "5\t50\t2\t3.5\t25\t1\t50\t2\t\n"
              "6\t-999999\t-999999\t-999999\t-999999\t-999999\t-999999\t-999999\t\n"
              "9\t25\t1\t0\t0\t0\t0\t0\t\n");
}

TEST(NodeImportanceFile, AFileThatLostValuesIsNotWritten) {
    // Memory runs out at the first value, or at the fourth (a row and a half
    // in): the earlier file stays, or none appears.
    auto p = small_run({10, 20}, {1, 1}, {7});
    p->selA = true;
    p->attributes = {1.0f, 3.0f};
    p->sizeTotalHabitat = 4.0f;
    // passing is how many reservations under the label succeed before the injected failure. 0
    // fails at the first value, and 3 lets three values through, so the failure lands in the
    // second row.
    for (const int passing : {0, 3}) {
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(std::to_string(passing) + " values formed" +
                         (earlier ? ", earlier file" : ""));
            tempDir dir;
            const std::string name = dir.file("node_importances.txt");
            if (earlier) std::ofstream(name) << "earlier run\n";
            // The hook is process-wide, so it is cleared right after the writer returns, before
            // the next writer or iteration could meet it.
            pvr::fail_reservations_labelled("saveresults_nodeValues", passing);
            testing::internal::CaptureStdout();
            saveresults::ActionWriteTXTExecute(p.get(), name);
            const std::string printed = testing::internal::GetCapturedStdout();
            pvr::fail_reservations_labelled("");
            EXPECT_EQ(printed, "Error: Cannot write result file " + name +
                                   " (not enough memory): this run's values for it are lost; " +
                                   (earlier ? "the earlier file of that name is kept.\n"
                                            : "no file was left under that name.\n"));
            // invocation_failed() records that the run met an error. Each failing writer in this
            // file is expected to set it while still returning normally.
            EXPECT_TRUE(invocation_failed());
            if (earlier) {
                EXPECT_EQ(slurp(name), "earlier run\n");
            } else {
                EXPECT_FALSE(fs::exists(name));
            }
            // The directory is empty exactly when there was no earlier file, so no temporary file
            // survives the failure in either case.
            EXPECT_EQ(fs::is_empty(dir.path()), !earlier);
        }
    }
    std::ostringstream whole;
    // Without the hook the same program writes the whole file and returns true. Attributes 1 and 3
    // of 4 give 25 and 75, and candidate 7 keeps small_run's default attribute 1, giving 25.
    EXPECT_TRUE(write_node_importances(*p, whole));
    EXPECT_EQ(whole.str(), "Node\tdA\tvarA\t\n10\t25\t1\t\n20\t75\t3\t\n7\t25\t1\t\n");
}

// ---- link importances -------------------------------------------------------

TEST(LinkImportanceFiles, EachFileListsItsOwnPairs) {
    // Pair (20,10) given 0.5, (30,10) given 0, (30,20) missing. A listed
    // distance of 0 is a link (touching patches); a probability of 0 is none.
    // Only (30,20) has a new value for the change file: a new 0 is none under
    // either type.
    struct Case {
        bool distances;
        linkFile file;
        const char* expected;
    };
    const Case cases[] = {
        {true, linkFile::removal, "Node1\tNode2\t\n20\t10\t\n30\t10\t\n"},
        {false, linkFile::removal, "Node1\tNode2\t\n20\t10\t\n"},
        {true, linkFile::improvement, "Node1\tNode2\t\n20\t10\t\n30\t10\t\n30\t20\t\n"},
        {true, linkFile::change, "Node1\tNode2\t\n30\t20\t\n"},
        {false, linkFile::change, "Node1\tNode2\t\n30\t20\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.distances ? "distances: " : "probabilities: ") + c.expected);
        auto p = small_run({10, 20, 30});
        p->selA = p->selBC = true;  // neither has a link column
        // distType and probType are set opposite each other. The value that means no link is
        // FLT_MAX under distances and 0 under probabilities.
        p->distType = c.distances;
        p->probType = !c.distances;
        const float missing = c.distances ? FLT_MAX : 0.0f;
        // Pair (20,10) gets 0.5 and (30,20) gets the no-link value. (30,10) keeps small_run's 0,
        // which counts as touching patches under distances and as no link under probabilities.
        testing_support::set_pair(p->connections, 1, 0, 0.5f);
        testing_support::set_pair(p->connections, 2, 1, missing);
        // The change matrix starts with no link on every pair, so only the two pairs set below
        // carry a new value. (20,10) stays without one and is absent from both change files.
        p->connectionsDiff = testing_support::no_pairs(3, missing);
        testing_support::set_pair(p->connectionsDiff, 2, 0, 0.0f);
        testing_support::set_pair(p->connectionsDiff, 2, 1, 0.5f);
        std::ostringstream out;
        write_link_importances(*p, c.file, out);
        EXPECT_EQ(out.str(), c.expected);
    }
}

TEST(LinkImportanceFiles, ColumnsAskTheirFamilysOperationInIndexOrder) {
    // Every global value is 8 and each slot value 8 - m, so each column reads
    // 12.5 * m: m runs 1..9 over the removal columns, 10..18 and 19..27 over
    // the improvement and change columns.
    auto p = small_run({10, 20});
    select_all(*p);
    testing_support::set_pair(p->connections, 1, 0, 5.0f);
    testing_support::set_pair(p->connectionsDiff, 1, 0, 2.0f);
    landscape<double>& g = *p->landGlobal;
    g.valueNL = g.valueNC = 8;
    g.valueH = g.valueCCP = g.valueF = g.valueAWF = 8.0f;
    g.valueLCP = g.valueIIC = g.valuePC = 8.0;
    p->linkRemoval = p->linkChange = true;
    // create_link_records must return 0 before the removal and change slots can be looked up. The
    // improvement slot, landConSure[0], already exists from small_run.
    ASSERT_EQ(p->create_link_records(), 0);
    linkScenario* slots[] = {p->landDelCon.find(1, 0), &p->landConSure[0],
                             p->landConDiff.find(1, 0)};
    // f = 0, 1, 2 selects the removal, improvement and change slot. m = 9f offsets each family, so
    // column k of family f reads (8 - (8 - (m + k))) / 8 * 100 = 12.5 * (9f + k). For example, the
    // first change column reads 12.5 * 19 = 237.5.
    for (int f = 0; f < 3; ++f) {
        ASSERT_NE(slots[f], nullptr);
        linkScenario& s = *slots[f];
        const int m = 9 * f;
        s.valueNL = 8 - (m + 1);
        s.valueNC = 8 - (m + 2);
        s.valueH = 8.0f - (m + 3);
        s.valueCCP = 8.0f - (m + 4);
        s.valueLCP = 8.0 - (m + 5);
        s.valueIIC = 8.0 - (m + 6);
        s.valueF = 8.0f - (m + 7);
        s.valueAWF = 8.0f - (m + 8);
        s.valuePC = 8.0 - (m + 9);
    }
    const std::string header = "Node1\tNode2\tdNL\tdNC\tdH\tdCCP\tdLCP\tdIIC\tdF\tdAWF\tdPC\t\n";
    struct Case {
        linkFile file;
        const char* row;
    };
    const Case cases[] = {
        {linkFile::removal, "20\t10\t12.5\t25\t37.5\t50\t62.5\t75\t87.5\t100\t112.5\t\n"},
        {linkFile::improvement, "20\t10\t125\t137.5\t150\t162.5\t175\t187.5\t200\t212.5\t225\t\n"},
        {linkFile::change, "20\t10\t237.5\t250\t262.5\t275\t287.5\t300\t312.5\t325\t337.5\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        std::ostringstream out;
        write_link_importances(*p, c.file, out);
        EXPECT_EQ(out.str(), header + c.row);
    }
}

TEST(LinkImportanceFiles, PairsWithAnUnevaluatedNodeKeepTheirRowsWithSentinels) {
    // NL 4 globally; the improved link (20,10) gives 5 links: -25.
    auto p = small_run({10, 20, 30}, {1, 1, -1});
    p->selNL = true;
    p->landGlobal->valueNL = 4;
    // landConSure[0] is the improvement slot of the first pair in pair order, (20,10). dNL = (4 -
    // 5) / 4 * 100 = -25. Pairs with node 30, of type -1, keep their rows but print the sentinel.
    p->landConSure[0].valueNL = 5;
    std::ostringstream out;
    write_link_importances(*p, linkFile::improvement, out);
    EXPECT_EQ(out.str(),
              "Node1\tNode2\tdNL\t\n"
              "20\t10\t-25\t\n"
              "30\t10\t-999999\t\n"
              "30\t20\t-999999\t\n");
}

// ---- overall values ---------------------------------------------------------

void set_every_overall_value(pelvaroProgram& p) {
    select_all(p);
    landscape<double>& g = *p.landGlobal;
    g.valueNL = 7;
    g.valueNC = 2;
    g.valueH = 3.5f;
    g.valueCCP = 0.75f;
    g.valueLCPnum = 6.0;
    g.valueLCP = 0.375;
    // Percentage lines are each part over its num value times 100. IIC gives 2/8, 4/8 and 2/8,
    // which are 25, 50 and 25, and PC gives 1/4, 2/4 and 1/4, the same percentages.
    g.valueIICnum = 8.0;
    g.valueIICEC = 2.5;
    g.valueIIC = 0.5;
    g.iicIntraGlob = 2.0;  // 25 %
    g.iicDirectGlob = 4.0;
    g.iicStepGlob = 2.0;
    g.valueF = 1.5f;
    g.valueAWF = 12.0f;
    g.valuePCnum = 4.0;
    g.valuePCEC = 2.0;
    g.valuePC = 0.25;
    g.pcIntraGlob = 1.0;
    g.pcDirectGlob = 2.0;
    g.pcStepGlob = 1.0;
}

TEST(OverallIndicesFile, RatiosAppearOnlyWithALandscapeArea) {
    SKIP_IN_EARLIER_REVISION();
    auto p = small_run({});
    set_every_overall_value(*p);
    std::ostringstream without;
    write_overall_indices(*p, without);
    // Without a landscape area the LCP, IIC and PC ratio lines are left out, while the num, EC and
    // percentage lines stay. Each line is a name, a tab and a value, with no trailing tab.
    EXPECT_EQ(without.str(),
              "NL\t7\nNC\t2\nH\t3.5\nCCP\t0.75\nLCPnum\t6\nIICnum\t8\nEC(IIC)\t2.5\n"
              "IICintra(%)\t25\nIICdirect(%)\t50\nIICstep(%)\t25\nF\t1.5\nAWF\t12\nPCnum\t4\n"
              "EC(PC)\t2\nPCintra(%)\t25\nPCdirect(%)\t50\nPCstep(%)\t25\n");

    // With the area flag on, each ratio line follows its num and EC lines: LCP after LCPnum, IIC
    // after EC(IIC), PC after EC(PC).
    p->landscapeAreaFunction = true;
    std::ostringstream with;
    write_overall_indices(*p, with);
    EXPECT_EQ(with.str(),
              "NL\t7\nNC\t2\nH\t3.5\nCCP\t0.75\nLCPnum\t6\nLCP\t0.375\nIICnum\t8\nEC(IIC)\t2.5\n"
              "IIC\t0.5\nIICintra(%)\t25\nIICdirect(%)\t50\nIICstep(%)\t25\nF\t1.5\nAWF\t12\n"
              "PCnum\t4\nEC(PC)\t2\nPC\t0.25\nPCintra(%)\t25\nPCdirect(%)\t50\nPCstep(%)\t25\n");
}

TEST(OverallIndicesFile, CountsGoOutAsSingleFloats) {
    auto p = small_run({});
    p->selNL = true;
    // NL is an integer count, yet 1234567 comes out as 1.23457e+06. The count goes through the
    // six-digit float format rather than the integer one.
    p->landGlobal->valueNL = 1234567;
    std::ostringstream out;
    write_overall_indices(*p, out);
    EXPECT_EQ(out.str(), "NL\t1.23457e+06\n");
}

TEST(AllOverallIndicesFile, LeadersCarryPrefixAndThresholds) {
    SKIP_IN_EARLIER_REVISION();
    auto p = small_run({});
    p->selNL = p->selIIC = p->selPC = true;
    landscape<double>& g = *p->landGlobal;
    g.valueNL = 7;
    g.valueIICnum = 8.0;
    g.valueIICEC = 2.5;
    g.iicIntraGlob = g.iicDirectGlob = g.iicStepGlob = 2.0;
    g.valuePCnum = 4.0;
    g.valuePCEC = 2.0;
    g.pcIntraGlob = g.pcDirectGlob = g.pcStepGlob = 1.0;

    std::ostringstream with_distance;
    // The PC lines lead with the prefix, the second threshold (1000) and the probability (0.5).
    // The NL and IIC lines lead with the prefix, the first threshold (100) and 0. Each IIC
    // percentage is 2/8*100 = 25 and each PC percentage is 1/4*100 = 25.
    write_all_overall_indices(*p, with_distance, "run", 100.0f, 1000.0f, 0.5f);
    EXPECT_EQ(with_distance.str(),
              "run\t100\t0\tNL\t7\n"
              "run\t100\t0\tIICnum\t8\n"
              "run\t100\t0\tEC(IIC)\t2.5\n"
              "run\t100\t0\tIICintra(%)\t25\n"
              "run\t100\t0\tIICdirect(%)\t25\n"
              "run\t100\t0\tIICstep(%)\t25\n"
              "run\t1000\t0.5\tPCnum\t4\n"
              "run\t1000\t0.5\tEC(PC)\t2\n"
              "run\t1000\t0.5\tPCintra(%)\t25\n"
              "run\t1000\t0.5\tPCdirect(%)\t25\n"
              "run\t1000\t0.5\tPCstep(%)\t25\n");

    p->selIIC = p->selPC = false;
    std::ostringstream binary_only;
    // With IIC and PC both off, the NL line carries only the prefix and the first threshold, two
    // leader fields instead of three.
    write_all_overall_indices(*p, binary_only, "run", 0.25f, 0.0f, 0.0f);
    EXPECT_EQ(binary_only.str(), "run\t0.25\tNL\t7\n");
}

TEST(AllOverallIndicesFile, AppendsOnlyUnderAPrefix) {
    tempDir dir;
    auto p = small_run({});
    p->selNL = true;
    p->landGlobal->valueNL = 3;
    const std::string name = dir.file("results_all_overall_indices.txt");
    // An empty prefix writes nothing and does not even create the file. Each prefixed call then
    // appends one line after the earlier ones.
    saveresults::ActionSaveAllGlobResExecute(p.get(), name, "", 1.0f, 0.0f, 0.0f);
    EXPECT_FALSE(fs::exists(name));
    saveresults::ActionSaveAllGlobResExecute(p.get(), name, "a", 1.0f, 0.0f, 0.0f);
    saveresults::ActionSaveAllGlobResExecute(p.get(), name, "b", 2.0f, 0.0f, 0.0f);
    EXPECT_EQ(slurp(name), "a\t1\tNL\t3\nb\t2\tNL\t3\n");
}

// ---- accumulating summary files ---------------------------------------------

TEST(SummaryFiles, HeaderOnlyWhenTheFileIsNew) {
    tempDir dir;
    auto p = small_run({});
    p->selPC = true;
    p->landGlobal->valuePCEC = 2.5;
    const std::string name = dir.file("results_all_EC(PC).txt");
    // With the flag true the row carries the given thresholds and the empty prefix shows as NA.
    // With false, the PC row shows 0 for both thresholds. The header is written only on the first
    // call, which finds the file new.
    saveresults::ActionWriteTXT_EC_PC_Execute(p.get(), name, "", 1000.0f, 0.5f, true);
    saveresults::ActionWriteTXT_EC_PC_Execute(p.get(), name, "x", 1000.0f, 0.5f, false);
    EXPECT_EQ(slurp(name),
              "Prefix\tDistance\tProbability\tEC(PC)\t\n"
              "NA\t1000\t0.5\t2.5\t\n"
              "x\t0\t0\t2.5\t\n");

    // An existing file, even empty, gets no header.
    const std::string empty = dir.file("node_importances_sum_IIC.txt");
    std::ofstream(empty).close();
    // The IIC sum row writes its single threshold 0.25 even with the flag false. Its four sums are
    // 0 because there are no nodes.
    saveresults::ActionWriteTXT_IIC_Sum_Execute(p.get(), empty, "x", 0.25f, false);
    EXPECT_EQ(slurp(empty), "x\t0.25\t0\t0\t0\t0\t\n");
}

TEST(SummaryFiles, EachFileHasItsOwnKeysAndLayout) {
    // No nodes: every sum is 0. EC(IIC) 1.5, EC(PC) 2.5.
    auto p = small_run({});
    p->selIIC = p->selPC = true;
    p->landGlobal->valueIICEC = 1.5;
    p->landGlobal->valuePCEC = 2.5;
    pelvaroProgram* q = p.get();
    const std::string pc_lead = "Prefix\tDistance\tProbability\t";
    const std::string pc_row = "run\t1000\t0.5\t";
    const std::string iic_lead = "Prefix\tDistance\t";
    const std::string iic_row = "run\t100\t";
    using writer = std::function<void(const std::string&)>;
    // pc and iic bind every writer of a family to the same program, prefix and thresholds. The
    // table then differs only in the function and the expected text. Two adapters are needed
    // because the families take different argument lists.
    auto pc = [&](void (*w)(pelvaroProgram*, std::string, std::string, threshold, float, bool)) {
        return writer([=](const std::string& name) { w(q, name, "run", 1000.0f, 0.5f, true); });
    };
    auto iic = [&](void (*w)(pelvaroProgram*, std::string, std::string, threshold, bool)) {
        // IIC writers take one threshold. With the flag true the header names it Distance, as
        // iic_lead shows.
        return writer([=](const std::string& name) { w(q, name, "run", 100.0f, true); });
    };
    struct Case {
        const char* name;
        writer write;
        std::string expected;
    };
    const Case cases[] = {
        {"node PC", pc(&saveresults::ActionWriteTXT_PC_Sum_Execute),
         pc_lead + "Sum_dPC\tSum_dPCintra\tSum_dPCflux\tSum_dPCconnector\t\n" + pc_row +
             "0\t0\t0\t0\t\n"},
        {"node IIC", iic(&saveresults::ActionWriteTXT_IIC_Sum_Execute),
         iic_lead + "Sum_dIIC\tSum_dIICintra\tSum_dIICflux\tSum_dIICconnector\t\n" + iic_row +
             "0\t0\t0\t0\t\n"},
        {"removal PC", pc(&saveresults::ActionWriteTXT_ResCon_PC_Sum_Execute),
         pc_lead + "links_removal_sum_dPC\t\n" + pc_row + "0\t\n"},
        {"removal IIC", iic(&saveresults::ActionWriteTXT_ResCon_IIC_Sum_Execute),
         iic_lead + "links_removal_sum_dIIC\t\n" + iic_row + "0\t\n"},
        {"improvement PC", pc(&saveresults::ActionWriteTXT_ResConSure_PC_Sum_Execute),
         pc_lead + "link_improvement_sum_dPC\t\n" + pc_row + "0\t\n"},
        {"improvement IIC", iic(&saveresults::ActionWriteTXT_ResConSure_IIC_Sum_Execute),
         iic_lead + "link_improvement_sum_dIIC\t\n" + iic_row + "0\t\n"},
        {"change PC", pc(&saveresults::ActionWriteTXT_ResConDiff_PC_Sum_Execute),
         pc_lead + "link_change_sum_dPC\t\n" + pc_row + "0\t\n"},
        {"change IIC", iic(&saveresults::ActionWriteTXT_ResConDiff_IIC_Sum_Execute),
         iic_lead + "link_change_sum_dIIC\t\n" + iic_row + "0\t\n"},
        {"EC(PC)", pc(&saveresults::ActionWriteTXT_EC_PC_Execute),
         pc_lead + "EC(PC)\t\n" + pc_row + "2.5\t\n"},
        {"EC(IIC)", iic(&saveresults::ActionWriteTXT_EC_IIC_Execute),
         iic_lead + "EC(IIC)\t\n" + iic_row + "1.5\t\n"},
    };
    tempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = dir.file(c.name);
        c.write(name);
        EXPECT_EQ(slurp(name), c.expected);
    }
}

TEST(SummaryFiles, IICLayoutNamesTheThresholdByConnectionType) {
    tempDir dir;
    auto p = small_run({});
    p->selIIC = true;
    p->landGlobal->valueIICEC = 1.5;
    const std::string name = dir.file("results_all_EC(IIC).txt");
    // With the flag false the IIC threshold column is headed Probability instead of Distance, and
    // the empty prefix again shows as NA.
    saveresults::ActionWriteTXT_EC_IIC_Execute(p.get(), name, "", 0.25f, false);
    EXPECT_EQ(slurp(name), "Prefix\tProbability\tEC(IIC)\t\nNA\t0.25\t1.5\t\n");
}

// ---- graph files ------------------------------------------------------------

TEST(GraphResultFiles, ThreeNodesInPairOrder) {
    auto p = small_run({10, 20, 30}, {1, 1, -1});
    p->selPC = true;
    p->confAdj = 100.0f;
    landscape<double>& g = *p->landGlobal;
    // componentId counts from 0, but the components file numbers components from 1. Node 30's type
    // -1 does not remove it from this file.
    g.componentId = {0, 0, 1};
    // Distances against the threshold 100: 50 and 100 link, 150 does not.
    testing_support::set_pair(p->connections, 1, 0, 50.0f);
    testing_support::set_pair(p->connections, 2, 0, 150.0f);
    testing_support::set_pair(p->connections, 2, 1, 100.0f);
    // Maximum-product rows are asked as (i, j); [0][1] must never be read.
    g.nodes.resize(3);
    g.nodes[0].p_maxim_product = {1.0f, 9.0f, 9.0f};
    g.nodes[1].p_maxim_product = {0.25f, 1.0f, 9.0f};
    g.nodes[2].p_maxim_product = {0.0001234567f, 0.00001f, 1.0f};
    // Link use: no p list holds a pair, so (1, 0) reads as a pair without link.
    g.arestes_minPath.assign(3, {});
    // Empty edge lists on every node give (20,10) a use count of -1 and sums of 0. Each pair with
    // the type -1 node 30 gets sentinels in the used-links file only.
    g.arestes_suma_minPath.assign(3, {});
    g.arestes_suma_ponderada_minPath.assign(3, {});

    std::ostringstream components, links, pmax, used;
    write_components(*p, components);
    write_links(*p, links);
    write_max_product_probabilities(*p, pmax);
    write_used_links_pc(*p, used);
    EXPECT_EQ(components.str(), "Node\tComponent\n10\t1\n20\t1\n30\t2\n");
    // A pair is linked when its distance is at most confAdj: 50 and 100 give 1, 150 gives 0.
    EXPECT_EQ(links.str(), "20\t10\t1\n30\t10\t0\n30\t20\t1\n");
    // p* for a pair comes from the higher index's row: nodes[1][0] = 0.25, nodes[2][0] and
    // nodes[2][1] printed with six significant digits. Lines have no trailing tab, unlike
    // tsv_row's default.
    EXPECT_EQ(pmax.str(), "20\t10\t0.25\n30\t10\t0.000123457\n30\t20\t1e-05\n");
    EXPECT_EQ(used.str(),
              "node_i\tnode_j\ttimes_used\tsum_p*ij\tsum_p*ij_ai_aj\n"
              "20\t10\t-1\t0\t0\n"
              "30\t10\t-999999\t-999999\t-999999\n"
              "30\t20\t-999999\t-999999\t-999999\n");
}

TEST(GraphResultFiles, DirectProbabilitiesOfDistances) {
    // p0 = 0.5 at d0 = 1000: 1000 -> 0.5, 2000 -> 0.25, no link -> 0.
    auto p = small_run({1, 2, 3});
    p->confProbDist = 1000.0f;
    p->confProbProb = 0.5f;
    testing_support::set_pair(p->connections, 1, 0, 1000.0f);
    testing_support::set_pair(p->connections, 2, 0, 2000.0f);
    // FLT_MAX is the no-link distance and gives probability 0. The other expected values halve
    // with each 1000 units: 0.5 at 1000 and 0.25 at 2000.
    testing_support::set_pair(p->connections, 2, 1, FLT_MAX);
    std::ostringstream out;
    write_direct_probabilities(*p, out);
    EXPECT_EQ(out.str(), "2\t1\t0.5\n3\t1\t0.25\n3\t2\t0\n");
}

TEST(GraphResultFiles, OneNodeHasNoPairLines) {
    auto p = small_run({42});
    p->selPC = true;
    p->landGlobal->componentId = {0};
    std::ostringstream components, links, used;
    write_components(*p, components);
    write_links(*p, links);
    write_used_links_pc(*p, used);
    EXPECT_EQ(components.str(), "Node\tComponent\n42\t1\n");
    // One node has no pair, so the links file is empty and the used-links file is just its header,
    // while the components file still lists the node.
    EXPECT_EQ(links.str(), "");
    EXPECT_EQ(used.str(), "node_i\tnode_j\ttimes_used\tsum_p*ij\tsum_p*ij_ai_aj\n");
}

TEST(GraphResultFiles, ASecondRunReplacesTheFile) {
    tempDir dir;
    auto p = small_run({42});
    p->landGlobal->componentId = {0};
    const std::string name = dir.file("components.txt");
    saveresults::ActionSaveCompTXTExecute(p.get(), name);
    // Writing twice leaves one copy: a replaced file starts over, it does not grow.
    saveresults::ActionSaveCompTXTExecute(p.get(), name);
    EXPECT_EQ(slurp(name), "Node\tComponent\n42\t1\n");
}

// ---- files that cannot be written --------------------------------------------

// The writers of every kind, by the way their file reaches the disk.
struct writerCase {
    const char* name;
    // appends marks writers that add rows to an existing file instead of replacing it. Their
    // errors use the "Cannot append" wording and mention lines not added rather than earlier
    // files.
    bool appends;
    std::function<void(pelvaroProgram*, const std::string&)> write;
};

// One writer per way a file is produced. The failure cases loop over this table, choosing by the
// appends flag or, for the FIFO case, by name.
const writerCase kWriters[] = {
    {"overall", false,
     [](pelvaroProgram* q, const std::string& n) { saveresults::ActionSaveGlobResExecute(q, n); }},
    {"all overall", true,
     [](pelvaroProgram* q, const std::string& n) {
         saveresults::ActionSaveAllGlobResExecute(q, n, "x", 1.0f, 0.0f, 0.0f);
     }},
    {"summary", true,
     [](pelvaroProgram* q, const std::string& n) {
         saveresults::ActionWriteTXT_EC_PC_Execute(q, n, "", 1.0f, 0.5f, true);
     }},
    {"node importances", false,
     [](pelvaroProgram* q, const std::string& n) { saveresults::ActionWriteTXTExecute(q, n); }},
    {"link file", false,
     [](pelvaroProgram* q, const std::string& n) {
         saveresults::ActionSaveTXTResConSureExecute(q, n);
     }},
    {"graph file", false,
     [](pelvaroProgram* q, const std::string& n) { saveresults::ActionSaveCompTXTExecute(q, n); }},
};

// One node, A and PC selected: every writer above has something to write.
std::unique_ptr<pelvaroProgram> one_node_run() {
    auto p = small_run({42});
    p->selA = p->selPC = true;
    // componentId feeds the components file and valuePCEC the EC(PC) summary. With A and PC
    // selected, every writer in kWriters has at least one value to write.
    p->landGlobal->componentId = {0};
    p->landGlobal->valuePCEC = 2.5;
    return p;
}

// Names come back sorted so comparisons do not depend on directory order. A hidden temporary name
// starting with '.' sorts ahead of names starting with letters.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// stdout is flushed before the capture ends so C stdio output still in its buffer is captured too.
std::string printed_by(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(UnwritableResultFile, IsReportedWithItsCauseAndTheNextWriterRuns) {
    tempDir dir;
    auto p = one_node_run();
    // A directory that does not exist; a device, written into as it is and
    // never renamed over.
    const std::string missing = dir.file("missing") + "/out.txt";
    struct Target {
        std::string name;
        std::string replaced, appended;
    };
    const Target targets[] = {
        {missing,
         "Error: Cannot write result file " + missing +
             " (No such file or directory): no file was left under that name.\n",
         "Error: Cannot append to result file " + missing +
             " (No such file or directory): this run's lines were not added.\n"},
        {"/dev/full", "Error: Cannot write result file /dev/full (No space left on device).\n",
         "Error: Cannot append to result file /dev/full (it is a device, not a regular file): "
         "this run's lines were not added.\n"},
    };
    for (const Target& t : targets) {
        // /dev/full may not exist on the host; without it only the missing-directory target runs.
        if (t.name == "/dev/full" && !fs::exists(t.name)) continue;
        for (const writerCase& c : kWriters) {
            SCOPED_TRACE(std::string(c.name) + " into " + t.name);
            // A replaced writer into /dev/full reports the device's ENOSPC without a clause about
            // earlier files. An appending writer refuses the device before writing.
            EXPECT_EQ(printed_by([&] { c.write(p.get(), t.name); }),
                      c.appends ? t.appended : t.replaced);
            EXPECT_TRUE(invocation_failed());
        }
    }
    // The device is still a character file afterwards, so no writer renamed a regular file over
    // it.
    if (fs::exists("/dev/full")) {
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
    const std::string next = dir.file("components.txt");
    // After every failure above a plain writer still succeeds, so no failure left the writers
    // unable to work.
    saveresults::ActionSaveCompTXTExecute(p.get(), next);
    EXPECT_EQ(slurp(next), "Node\tComponent\n42\t1\n");
}

// A full disk, injected at the write: after `room` bytes the file system
// refuses with ENOSPC.
class fullDisk {
  public:
    // fail_result_writes lets result writes take room bytes in all and then fail with the given
    // errno. The destructor's call with 0 and 0 ends the injection, so the object's scope bounds
    // the full disk.
    explicit fullDisk(std::size_t room) { fail_result_writes(room, ENOSPC); }
    ~fullDisk() { fail_result_writes(0, 0); }
};

TEST(ReplacedResultFile, FailedWriteLeavesTheEarlierFileOrNothing) {
    auto p = one_node_run();
    // Nothing fits; part of the text fits (the short write is followed by the
    // failing one); with and without an earlier file of the same name.
    for (const std::size_t room : {std::size_t{0}, std::size_t{7}}) {
        for (const bool earlier : {false, true}) {
            for (const writerCase& c : kWriters) {
                // Appending writers have their own full-disk case further down; this loop covers
                // replaced files only.
                if (c.appends) continue;
                SCOPED_TRACE(std::string(c.name) + ", room " + std::to_string(room) +
                             (earlier ? ", earlier file" : ""));
                tempDir dir;
                const std::string name = dir.file("result.txt");
                if (earlier) std::ofstream(name) << "earlier run\n";
                std::string printed;
                {
                    // The inner scope ends the full disk as soon as the writer returns, so the
                    // injection never reaches slurp or the next iteration.
                    fullDisk full(room);
                    printed = printed_by([&] { c.write(p.get(), name); });
                }
                EXPECT_EQ(printed, "Error: Cannot write result file " + name +
                                       " (No space left on device): " +
                                       (earlier ? "the earlier file of that name is kept.\n"
                                                : "no file was left under that name.\n"));
                // The directory must hold result.txt with its earlier bytes or nothing at all, so
                // neither a partial result nor a temporary file remains.
                const std::vector<std::string> left =
                    earlier ? std::vector<std::string>{"result.txt"} : std::vector<std::string>{};
                EXPECT_EQ(entries(dir.path()), left);
                if (earlier) {
                    EXPECT_EQ(slurp(name), "earlier run\n");
                }
            }
        }
    }
}

// 300 nodes with three-digit identifiers: links.txt holds 44,850 lines of 10
// bytes, several 64 KiB chunks.
std::unique_ptr<pelvaroProgram> many_node_run() {
    std::vector<int> labels(300);
    // Labels 100 to 399 are all three digits, so every links.txt line has the form iii, tab, jjj,
    // tab, digit, newline. That is 10 bytes, and the 44,850 pairs give 448,500 bytes.
    for (int i = 0; i < 300; ++i) labels[i] = 100 + i;
    return small_run(labels);
}

TEST(ReplacedResultFile, FailureAfterSomeChunksReachedTheDisk) {
    auto p = many_node_run();
    tempDir dir;
    const std::string name = dir.file("links.txt");
    std::ofstream(name) << "earlier run\n";
    std::string printed;
    {
        // 100,000 bytes let the first 65,536-byte chunk through and fail inside the second. Part
        // of the new text reached the disk, yet the name must still show the earlier bytes.
        fullDisk full(100000);
        printed = printed_by([&] { saveresults::ActionSaveAdjacenciesExecute(p.get(), name); });
    }
    EXPECT_EQ(printed, "Error: Cannot write result file " + name +
                           " (No space left on device): the earlier file of that name is kept.\n");
    EXPECT_EQ(slurp(name), "earlier run\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"links.txt"});

    // With room, the same file is whole.
    saveresults::ActionSaveAdjacenciesExecute(p.get(), name);
    // With room again the whole file, 44,850 lines of 10 bytes, replaces the kept one.
    EXPECT_EQ(fs::file_size(name), 448500u);
}

TEST(ReplacedResultFile, KilledWriterLeavesNoPartialFileUnderTheName) {
    // The child is killed by SIGKILL right after the first chunk of the file
    // reached the kernel: the earlier file stays, or no file appears.
    auto p = many_node_run();
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "earlier file" : "no earlier file");
        tempDir dir;
        const std::string name = dir.file("links.txt");
        if (earlier) std::ofstream(name) << "earlier run\n";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // after_result_write runs its function after each write to the kernel. The child kills
            // itself after the first one, so neither a rename nor any cleanup of the temporary
            // file can happen.
            after_result_write([] { kill(getpid(), SIGKILL); });
            saveresults::ActionSaveAdjacenciesExecute(p.get(), name);
            // _exit keeps the child from running the parent's exit handlers. If the kill never
            // happens, the signal check below fails.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // What was killed: a hidden temporary file with the first chunk.
        const std::vector<std::string> left = entries(dir.path());
        // One entry is the temporary file; the earlier links.txt, when present, is the second.
        ASSERT_EQ(left.size(), earlier ? 2u : 1u);
        const std::string temporary = left[0];
        // The temporary name is hidden and starts with .velmora-tmp- followed by the writing
        // process's id, here the child's pid.
        EXPECT_EQ(temporary.rfind(".velmora-tmp-" + std::to_string(child) + "-", 0), 0u)
            << temporary;
        // Exactly one 64 KiB chunk reached the temporary file before the kill.
        EXPECT_EQ(fs::file_size(dir.path() / temporary), 65536u);
        if (earlier) {
            EXPECT_EQ(left[1], "links.txt");
            EXPECT_EQ(slurp(name), "earlier run\n");
        }
    }
}

TEST(ReplacedResultFile, ALinkToAFileStaysALink) {
    tempDir dir;
    auto p = one_node_run();
    fs::create_directory(dir.path() / "kept");
    const fs::path target = dir.path() / "kept" / "components.txt";
    std::ofstream(target) << "earlier run\n";
    const fs::path link = dir.path() / "components.txt";
    fs::create_symlink(target, link);
    saveresults::ActionSaveCompTXTExecute(p.get(), link.string());
    // The link is still a link and its target holds the new text. The target's directory holds no
    // other entry, so nothing temporary remains beside it.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(target), "Node\tComponent\n42\t1\n");
    EXPECT_EQ(entries(dir.path() / "kept"), std::vector<std::string>{"components.txt"});
}

TEST(ReplacedResultFile, AReadOnlyFileIsKept) {
    // Root bypasses the permission bits, so the refusal could not be observed.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write into any file";
    tempDir dir;
    auto p = one_node_run();
    const fs::path name = dir.path() / "components.txt";
    std::ofstream(name) << "earlier run\n";
    // With owner read only, the writer must report Permission denied and leave the earlier bytes
    // and the name untouched.
    fs::permissions(name, fs::perms::owner_read);
    testing::internal::CaptureStdout();
    saveresults::ActionSaveCompTXTExecute(p.get(), name.string());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Error: Cannot write result file " + name.string() +
                       " (Permission denied): the earlier file of that name is kept.\n");
    EXPECT_EQ(slurp(name), "earlier run\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"components.txt"});
}

TEST(ReplacedResultFile, ValuesThatCannotBeFormedLeaveTheFileOut) {
    // A writer that finds a value missing, or meets std::bad_alloc, after
    // some lines went out; into a file (kept or absent) or into a device.
    struct Case {
        const char* name;
        bool raises;
    };
    const Case cases[] = {{"value missing", false}, {"bad_alloc", true}};
    for (const Case& c : cases) {
        // fill writes 100,000 bytes, more than one 64 KiB chunk, so some of its text has gone out
        // before it fails. Returning false reports a value that could not be formed, and throwing
        // bad_alloc is the other route; both give the same message.
        const auto fill = [&](std::ostream& out) {
            out << std::string(100000, 'x') << "\n";
            if (c.raises) throw std::bad_alloc();
            return false;
        };
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (earlier ? ", earlier file" : ""));
            tempDir dir;
            const std::string name = dir.file("links.txt");
            if (earlier) std::ofstream(name) << "earlier run\n";
            EXPECT_EQ(printed_by([&] { write_result_file(name, fill); }),
                      "Error: Cannot write result file " + name +
                          " (not enough memory): this run's values for it are lost; " +
                          (earlier ? "the earlier file of that name is kept.\n"
                                   : "no file was left under that name.\n"));
            EXPECT_EQ(entries(dir.path()),
                      earlier ? std::vector<std::string>{"links.txt"} : std::vector<std::string>{});
            if (earlier) {
                EXPECT_EQ(slurp(name), "earlier run\n");
            }
        }
        SCOPED_TRACE(std::string(c.name) + ", device");
        // Bytes already written to a device cannot be taken back, so the message says /dev/null
        // holds only part of the values.
        EXPECT_EQ(printed_by([&] { write_result_file("/dev/null", fill); }),
                  "Error: Cannot write result file /dev/null (not enough memory): it holds only "
                  "part of this run's values.\n");
    }
}

// Where the file's own record cannot be had, the file is left out as where
// its values cannot be formed, and the next writer runs.
TEST(ReplacedResultFile, WithoutMemoryForItsRecordTheFileIsLeftOut) {
    auto p = one_node_run();
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "earlier file" : "no earlier file");
        tempDir dir;
        const std::string name = dir.file("components.txt");
        if (earlier) std::ofstream(name) << "earlier run\n";
        // replacedFile_state fails the reservation of the replaced file's own record. The file is
        // then left out with the same message as when its values cannot be formed.
        pvr::fail_reservations_labelled("replacedFile_state");
        const std::string printed =
            printed_by([&] { saveresults::ActionSaveCompTXTExecute(p.get(), name); });
        pvr::fail_reservations_labelled("");
        EXPECT_EQ(printed, "Error: Cannot write result file " + name +
                               " (not enough memory): this run's values for it are lost; " +
                               (earlier ? "the earlier file of that name is kept.\n"
                                        : "no file was left under that name.\n"));
        EXPECT_EQ(entries(dir.path()),
                  earlier ? std::vector<std::string>{"components.txt"} : std::vector<std::string>{});
        const std::string next = dir.file("next.txt");
        // With the hook cleared, the next writer writes its file whole.
        saveresults::ActionSaveCompTXTExecute(p.get(), next);
        EXPECT_EQ(slurp(next), "Node\tComponent\n42\t1\n");
    }
}

// Where 64 KiB cannot be had for the stream (the end of a run under a memory
// limit), the file goes out a few hundred bytes at a time: the same bytes.
TEST(ReplacedResultFile, WithoutRoomForItsBufferTheSameBytesGoOut) {
    auto p = many_node_run();
    tempDir dir;
    int writes = 0;
    // Counts each write to the kernel. It is reset to nullptr at the end so the counter does not
    // outlive this case.
    after_result_write([&] { ++writes; });
    const std::string whole = dir.file("whole.txt");
    saveresults::ActionSaveAdjacenciesExecute(p.get(), whole);
    const int whole_writes = writes;
    writes = 0;
    const std::string small = dir.file("small.txt");
    // Failing the 64 KiB buffer reservation makes the writer fall back to small writes with no
    // message, as the empty printed text shows.
    pvr::fail_reservations_labelled("replacedFile_buffer");
    const std::string printed =
        printed_by([&] { saveresults::ActionSaveAdjacenciesExecute(p.get(), small); });
    pvr::fail_reservations_labelled("");
    after_result_write(nullptr);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(slurp(small), slurp(whole));
    EXPECT_EQ(fs::file_size(small), 448500u);
    // 448,500 bytes: 7 writes of up to 64 KiB, or 876 of 512 bytes.
    EXPECT_EQ(whole_writes, 7);
    // 448,500 / 512 = 875.98, so 876 writes, the last one partial. Likewise 448,500 / 65,536 gives
    // 7 writes for the whole buffer.
    EXPECT_EQ(writes, 876);
}

TEST(ReplacedResultFile, ANameUpToTheFileNameLimitIsWritten) {
    // The temporary name's length does not follow the result name's: a
    // name of 255 bytes, the most a directory entry takes, is written too.
    auto p = one_node_run();
    for (const std::size_t length : {std::size_t{236}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        tempDir dir;
        // The base name is length bytes in all, ending in .txt. The name already exists, so the
        // writer must replace it.
        const std::string base = std::string(length - 4, 'c') + ".txt";
        const std::string name = (dir.path() / base).string();
        std::ofstream(name) << "earlier run\n";
        EXPECT_EQ(printed_by([&] { saveresults::ActionSaveCompTXTExecute(p.get(), name); }), "");
        EXPECT_EQ(slurp(name), "Node\tComponent\n42\t1\n");
        // Only the result name is left, so the temporary entry was renamed over it, even at 255
        // bytes.
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{base});
    }
}

// The p* file as the global solve streams it: the rows that came go out as
// they came, the others follow from the rows the run kept, in pair order.
// Until finish() the earlier file stays under the name; a full disk met
// while streaming is reported once, at the end, as for any result file.
TEST(MaxProductFile, StreamedRowsThenTheKeptOnesMakeTheWholeFile) {
    auto p = small_run({10, 20, 30, 40});
    p->selPC = true;
    // Kept rows hold 0.5, streamed ones 0.25: each line shows its source.
    p->landGlobal->nodes.resize(4);
    // Kept rows hold 0.5 and streamed rows 0.25, so each line shows where its value came from.
    for (tessella& t : p->landGlobal->nodes) t.p_maxim_product.assign(4, 0.5f);
    const std::vector<float> streamed(4, 0.25f);
    struct Case {
        const char* name;
        int rows;          // rows streamed
        std::size_t room;  // 0: room enough
    };
    const Case cases[] = {{"no row came", 0, 0},
                          {"row 0 alone, which has no line", 1, 0},
                          {"rows 0 to 2", 3, 0},
                          {"every row", 4, 0},
                          {"every row, the disk full after 7 bytes", 4, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tempDir dir;
        const std::string name = dir.file("pmax.txt");
        std::ofstream(name) << "earlier run\n";
        std::string printed;
        {
            std::unique_ptr<fullDisk> full;
            if (c.room > 0) full = std::make_unique<fullDisk>(c.room);
            // The file object is built before any row arrives. row() may be called for any leading
            // run of rows, and the earlier bytes still being under the name after the last row()
            // shows nothing is published before finish().
            maxProductFile<double> file(*p, name);
            for (int i = 0; i < c.rows; ++i) file.row(i, streamed.data());
            EXPECT_EQ(slurp(name), "earlier run\n");
            // finish() writes the rows that were not streamed from the kept ones and reports a
            // full disk once. Under the 7-byte room it prints the error, and the earlier file
            // stays.
            printed = printed_by([&] { file.finish(); });
        }
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"pmax.txt"});
        if (c.room > 0) {
            EXPECT_EQ(printed, "Error: Cannot write result file " + name +
                                   " (No space left on device): the earlier file of that name "
                                   "is kept.\n");
            EXPECT_EQ(slurp(name), "earlier run\n");
            continue;
        }
        EXPECT_EQ(printed, "");
        // Row i gives the pairs (i, j) with j < i, so row 0 has no line. v(i) is 0.25 for a
        // streamed row and 0.5 for a kept one; with 3 rows streamed, rows 1 and 2 read 0.25 and
        // row 3 reads 0.5.
        auto v = [&](int i) { return i < c.rows ? "0.25\n" : "0.5\n"; };
        EXPECT_EQ(slurp(name), std::string("20\t10\t") + v(1) + "30\t10\t" + v(2) + "30\t20\t" +
                                   v(2) + "40\t10\t" + v(3) + "40\t20\t" + v(3) + "40\t30\t" +
                                   v(3));
    }
}

TEST(UnwritableResultFile, AFifoOrOtherNonRegularFileIsRefusedWithoutWaiting) {
    // Nobody reads the FIFO: a replaced file refuses it at once, a summary
    // file refuses anything but a regular file. alarm() ends the test, should
    // either wait.
    auto p = one_node_run();
    tempDir dir;
    const std::string fifo = dir.file("fifo.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.file("folder.txt");
    fs::create_directory(folder);
    const std::string device = dir.file("device.txt");
    // A link to /dev/null stands in the directory under a .txt name. The appending writer must
    // judge the file the link reaches, which is a device.
    fs::create_symlink("/dev/null", device);
    struct Case {
        const char* writer;
        std::string name, line;
    };
    const std::string unadded = "): this run's lines were not added.\n";
    const Case cases[] = {
        {"overall", fifo,
         "Error: Cannot write result file " + fifo + " (a FIFO that no process reads).\n"},
        {"node importances", fifo,
         "Error: Cannot write result file " + fifo + " (a FIFO that no process reads).\n"},
        {"summary", fifo,
         "Error: Cannot append to result file " + fifo + " (it is a FIFO, not a regular file" +
             unadded},
        {"all overall", fifo,
         "Error: Cannot append to result file " + fifo + " (it is a FIFO, not a regular file" +
             unadded},
        {"summary", folder,
         "Error: Cannot append to result file " + folder +
             " (it is a directory, not a regular file" + unadded},
        {"summary", device,
         "Error: Cannot append to result file " + device + " (it is a device, not a regular file" +
             unadded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.writer) + " into " + c.name);
        const writerCase* w = nullptr;
        // Picks the kWriters entry by name. ASSERT_NE below stops the case if the name is not in
        // the table.
        for (const writerCase& k : kWriters)
            if (std::string(k.name) == c.writer) w = &k;
        ASSERT_NE(w, nullptr);
        // alarm(20) ends the process with SIGALRM should a writer block on the FIFO; alarm(0)
        // cancels it once the writer returns.
        alarm(20);
        EXPECT_EQ(printed_by([&] { w->write(p.get(), c.name); }), c.line);
        alarm(0);
    }
    // The FIFO, the folder and the link are left as they were, and no other entry appears.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(device));
    EXPECT_EQ(entries(dir.path()),
              (std::vector<std::string>{"device.txt", "fifo.txt", "folder.txt"}));
}

TEST(SummaryFiles, RowsThatCannotBeFormedAreNotAppended) {
    tempDir dir;
    const std::string name = dir.file("node_importances_sum_PC.txt");
    std::ofstream(name) << "earlier rows\n";
    EXPECT_EQ(printed_by([&] {
                  // The row text goes to the second stream. When bad_alloc escapes after "NA",
                  // nothing of it reaches the file, which keeps only its earlier rows.
                  append_result_file(name, [](std::ostream&, std::ostream& text) {
                      text << "NA\t";
                      throw std::bad_alloc();
                  });
              }),
              "Error: Cannot append to result file " + name +
                  " (not enough memory): this run's lines were not added.\n");
    EXPECT_EQ(slurp(name), "earlier rows\n");
}

// ---- appending to the summary files -------------------------------------------

TEST(SummaryFiles, ARowNeverJoinsAnUnfinishedLine) {
    auto p = one_node_run();
    const std::string row = "NA\t1\t0.5\t2.5\t\n";
    struct Case {
        const char* name;
        std::string before, after;
    };
    const Case cases[] = {
        // A row torn by an earlier failed write gets its line break.
        {"torn row", "Prefix\tDistance\tProbability\tEC(PC)\t\nNA\t1000",
         "Prefix\tDistance\tProbability\tEC(PC)\t\nNA\t1000\n" + row},
        {"whole rows", "Prefix\tDistance\tProbability\tEC(PC)\t\n",
         "Prefix\tDistance\tProbability\tEC(PC)\t\n" + row},
        // Existing, so no header; nothing to end.
        {"empty file", "", row},
        {"no file", "-", "Prefix\tDistance\tProbability\tEC(PC)\t\n" + row},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tempDir dir;
        const std::string name = dir.file("results_all_EC(PC).txt");
        // "-" marks no file at all, while an empty string still creates an empty file.
        if (c.before != "-") std::ofstream(name) << c.before;
        // An empty prefix with the flag true gives the row NA, 1, 0.5, then EC(PC) 2.5.
        saveresults::ActionWriteTXT_EC_PC_Execute(p.get(), name, "", 1.0f, 0.5f, true);
        EXPECT_EQ(slurp(name), c.after);
    }
}

TEST(SummaryFiles, FailedAppendTakesBackWhatItWrote) {
    auto p = one_node_run();
    const std::string header = "Prefix\tDistance\tProbability\tEC(PC)\t\n";
    const std::string row = "NA\t1\t0.5\t2.5\t\n";
    struct Case {
        const char* name;
        std::string before;  // "-": no file
        std::size_t room;
    };
    // Room 1 lets only the line break that ends the torn row through, and the row after it fails,
    // so the break is taken back too. Room 10 on a new file lets part of the header through before
    // the failure.
    const Case cases[] = {
        {"nothing fits", header + "NA\t1000\t0.5\t2.5\t\n", 0},
        {"part of the row fits", header + "NA\t1000\t0.5\t2.5\t\n", 5},
        {"only the missing line break fits", header + "NA\t1000", 1},
        // The file made for the row goes again: the next run must find it new
        // and write the header.
        {"new file", "-", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tempDir dir;
        const std::string name = dir.file("results_all_EC(PC).txt");
        if (c.before != "-") std::ofstream(name) << c.before;
        std::string printed;
        {
            fullDisk full(c.room);
            printed = printed_by([&] {
                saveresults::ActionWriteTXT_EC_PC_Execute(p.get(), name, "", 1.0f, 0.5f, true);
            });
        }
        EXPECT_EQ(printed, "Error: Cannot append to result file " + name +
                               " (No space left on device): this run's lines were not added.\n");
        // A file created for the failed row is removed, so the next run finds it new and writes
        // the header.
        if (c.before == "-") {
            EXPECT_FALSE(fs::exists(name));
        } else {
            EXPECT_EQ(slurp(name), c.before);
        }

        // Room again: the next row lands whole on a line of its own.
        saveresults::ActionWriteTXT_EC_PC_Execute(p.get(), name, "", 1.0f, 0.5f, true);
        // br adds the line break that ends a torn earlier row. The header and whole-row cases need
        // none.
        const std::string earlier = c.before == "-" ? header : c.before;
        const std::string br = earlier.back() == '\n' ? "" : "\n";
        EXPECT_EQ(slurp(name), earlier + br + row);
    }
}

TEST(SummaryFiles, AnAppendWaitsWhileTheDirectoryIsLocked) {
    // Another run holds the directory (between its existence test and its
    // write): this append must not start before it lets go.
    tempDir dir;
    auto p = one_node_run();
    const std::string name = dir.file("results_all_EC(PC).txt");
    // The lock is an flock on the directory itself, opened read-only; the parent takes it before
    // forking.
    const int held = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The inherited descriptor shares the parent's lock: not ours to hold.
        ::close(held);
        saveresults::ActionWriteTXT_EC_PC_Execute(p.get(), name, "", 1.0f, 0.5f, true);
        _exit(0);
    }
    // The child gets 300 ms to reach the lock. WNOHANG returning 0 means it is still running, and
    // no file exists yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);
    EXPECT_FALSE(fs::exists(name));
    ::close(held);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(slurp(name), "Prefix\tDistance\tProbability\tEC(PC)\t\nNA\t1\t0.5\t2.5\t\n");
}

TEST(SummaryFiles, ConcurrentAppendsWriteOneHeaderAndWholeRows) {
    // Eight processes append 40 rows each to one new file at once.
    tempDir dir;
    auto p = one_node_run();
    const std::string name = dir.file("results_all_EC(PC).txt");
    const int writers = 8, rows = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string prefix = "w" + std::to_string(w);
            for (int r = 0; r < rows; ++r)
                saveresults::ActionWriteTXT_EC_PC_Execute(p.get(), name, prefix, 1.0f, 0.5f, true);
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::istringstream text(slurp(name));
    std::string line;
    // The first line must be the header, written by exactly one of the eight writers even though
    // all started on a new file.
    std::getline(text, line);
    EXPECT_EQ(line, "Prefix\tDistance\tProbability\tEC(PC)\t");
    std::vector<int> per_writer(writers, 0);
    int lines = 0;
    while (std::getline(text, line)) {
        ++lines;
        // Prefixes w0 to w7 are one digit, so line[1] minus '0' is the writer number. A torn or
        // merged line fails the equality check.
        const int w = line.size() > 1 ? line[1] - '0' : -1;
        ASSERT_TRUE(w >= 0 && w < writers && line == "w" + std::to_string(w) + "\t1\t0.5\t2.5\t")
            << line;
        ++per_writer[w];
    }
    EXPECT_EQ(lines, writers * rows);
    // Each writer's 40 rows all arrived, 320 rows in all besides the header.
    EXPECT_EQ(per_writer, std::vector<int>(writers, rows));
}

// ---- the lock on a run's result names -----------------------------------------

TEST(ResultNamesLock, OneHolderPerPrefixAndNoFileLeft) {
    tempDir dir;
    const std::string here = dir.file("");
    struct Case {
        std::string prefix, lock;
    };
    // The lock file sits in the prefix's directory, named '.' plus the prefix's last part plus
    // _velmora.lock. The prefix out/ has an empty last part, which gives ._velmora.lock.
    const Case cases[] = {
        // Beside the names it guards: here/run_node_importances.txt ...,
        // here/out/run_..., here/out/_...
        {here + "run", here + ".run_velmora.lock"},
        {here + "out/run", here + "out/.run_velmora.lock"},
        {here + "out/", here + "out/._velmora.lock"},
    };
    fs::create_directory(dir.path() / "out");
    {
        // Locks are held until this scope ends. A second resultNamesLock on the same prefix, even
        // in this process, must be refused while the first is held.
        std::vector<std::unique_ptr<resultNamesLock>> held;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.prefix);
            held.push_back(std::make_unique<resultNamesLock>(c.prefix));
            EXPECT_FALSE(held.back()->refused());
            EXPECT_EQ(held.back()->name(), c.lock);
            EXPECT_TRUE(fs::exists(c.lock));
            // A second taker, here or in another process, is refused.
            EXPECT_TRUE(resultNamesLock(c.prefix).refused());
        }
    }
    // Releasing removes every lock file, so the directory holds only out. A new lock on the first
    // prefix is then granted.
    for (const Case& c : cases) EXPECT_FALSE(fs::exists(c.lock)) << c.lock;
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out"});
    EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
    EXPECT_FALSE(resultNamesLock(here + "run").refused());
}

}  // namespace
