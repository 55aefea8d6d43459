// The computation of one run driven from small input files: progress lines,
// scenarios and their importance values worked out by hand, the run summary
// and the timing report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/memory_budget.h"
#include "analysis/pelvaroProgram.h"
#include "base/progressMeter.h"
#include "tests/analysis/input_files.h"
#include "tests/support/revision_skip.h"

namespace {

using testing_support::scratchDir;

// Drives pelvaroProgram end to end from small node and connection files written to a scratch
// directory, then checks its console text, the importance values it keeps, the run summary and the
// timing report. An analysis value describes one run, and compute turns it into the constructor's
// long flag list. compute then calls initial_check, load_data and generacio_indexos in that order,
// capturing std::cout around the last call. The captured text is cut apart by lines_of,
// progress_after_global and meter_heads, and the values are compared with landscapes worked out by
// hand in the comments. Some tests change shared settings (scenario_engine_default,
// scenario_batch_lanes, the attached progress meter, the pretended memory budget) and set them
// back after their runs.
enum class kind { distances, probabilities, links };

// Options of one run. Each field becomes a constructor argument or a field of pelvaroProgram set
// in compute. The defaults give a binary-link NL run with no node types, no link loops, no link
// filter and no landscape area.
struct analysis {
    kind type = kind::links;
    std::string indices = "NL";  // blank-separated: NL NC H CCP LCP IIC F AWF PC BC BCPC BCIIC
    float confAdj = 1.0f, d0 = 1000.0f, p0 = 0.5f, pcHeur = 0.0f;
    bool onlyOverall = false, nodeTypes = false;
    bool linkRemoval = false, linkImprovement = false, linkChange = false;
    // Only a value above zero filters links, as the summary cases show: both -1 and 0 print
    // "checking all links". Links whose value is above it are skipped, as in
    // GatesOfTheLinkFamilies where 300 > 200 reads 0.
    float maxValue = -1.0f;
    float landArea = 0.0f;
    bool engine = true;  // the scenario engine; off, the reference path alone
    // compute passes this in just before generacio_indexos and passes -1 back afterwards, so one
    // test's budget does not reach the next run.
    double budget = -1;  // memory the computation finds available, when >= 0
    bool streamRows = false;  // the global p* rows go to run::streamed, none kept
    // With rowsTaken 2, rows 0 and 1 are stored and the third call throws. With -1 the size never
    // equals it, so every row is kept.
    int rowsTaken = -1;       // when >= 0, the row after that many raises std::bad_alloc
};

// Matches whole blank-separated words, so "BC" is not found in "BCPC" and the order of the list
// does not matter. Repeated or extra blanks are skipped by operator>>.
bool has(const std::string& list, const char* index) {
    std::istringstream words(list);
    std::string w;
    while (words >> w)
        if (w == index) return true;
    return false;
}

// The program is kept behind a unique_ptr so tests can query its values after compute has returned
// and its scratch directory is gone.
struct run {
    std::unique_ptr<pelvaroProgram> p;
    std::string console;  // what generacio_indexos wrote to the console stream
    std::vector<std::pair<int, std::vector<float>>> streamed;  // source, p* row
};

// Runs one whole computation and returns the program with what it printed. The index flags are
// derived from the words in a.indices. Each file is written into the scratch directory and its
// path passed on. Every other flag is either taken from a or fixed in the call.
run compute(const std::string& nodes, const std::string& cons, const analysis& a) {
    scratchDir dir;
    const std::string i = a.indices;
    run r;
    r.p = std::make_unique<pelvaroProgram>(
        a.type == kind::distances, a.type == kind::probabilities, a.type == kind::links, true,
        has(i, "CCP"), has(i, "LCP"), has(i, "IIC"), has(i, "NC"), has(i, "NL"), has(i, "H"),
        has(i, "F"), has(i, "AWF"), has(i, "PC"), has(i, "BC"), has(i, "BCPC"), has(i, "BCIIC"),
        dir.write("nodes.txt", nodes), dir.write("cons.txt", cons), a.confAdj, a.d0, a.p0, a.pcHeur,
        false, a.onlyOverall, false, a.nodeTypes, a.linkRemoval, a.linkImprovement, a.maxValue,
        a.linkChange, a.landArea, false);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and
    // compute returns a value. A failure here is reported, and the run still goes on.
    EXPECT_EQ(r.p->initial_check(), 0);
    EXPECT_EQ(r.p->load_data(), 0);
    // Set after loading and before generacio_indexos, the only call that reads it here.
    r.p->useScenarioEngine = a.engine;
    if (a.streamRows) {
        r.p->keepMaxProductRows = false;
        // numNodes is read after load_data, so each streamed row copies exactly one value per
        // loaded node.
        const int n = r.p->numNodes;
        const int taken = a.rowsTaken;
        // Called with a source index and its p* row. The lambda keeps r by reference, so rows land
        // in the run being built. It also keeps n and taken by value.
        r.p->maxProductRows = [&r, n, taken](int s, const float* pmax) {
            // Checked before storing, so exactly taken rows are kept before the simulated
            // allocation failure.
            if (static_cast<int>(r.streamed.size()) == taken) throw std::bad_alloc();
            r.streamed.emplace_back(s, std::vector<float>(pmax, pmax + n));
        };
    }
    memory_budget::pretend_available_for_tests(a.budget);
    std::ostringstream capture;
    // rdbuf returns the previous buffer, and it is put back after the run. Everything
    // generacio_indexos writes to std::cout lands in capture instead of the terminal.
    std::streambuf* screen = std::cout.rdbuf(capture.rdbuf());
    r.p->generacio_indexos();
    r.p->maxProductRows = nullptr;  // it points into this frame's r
    std::cout.rdbuf(screen);
    memory_budget::pretend_available_for_tests(-1);
    r.console = capture.str();
    return r;
}

// Splits on newlines. A final "\n" gives no empty last element, while an empty line inside the
// text gives "".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The lines after the global evaluation ("Processing overall landscape
// indices", its empty line end).
std::vector<std::string> progress_after_global(const std::string& console) {
    // Collects every line after the "Processing overall landscape indices" header, leaving out the
    // empty line that closes it.
    std::vector<std::string> all = lines_of(console);
    std::vector<std::string> rest;
    bool seen = false;
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (seen) rest.push_back(all[k]);
        if (all[k] == "Processing overall landscape indices") {
            seen = true;
            // Advancing k inside the loop both checks that closing line and keeps it out of rest,
            // since the next iteration starts after it.
            ++k;  // the empty line end of the global step
            EXPECT_EQ(all[k], "");
        }
    }
    return rest;
}

// Path 1 - 2 - 3 as binary links, attributes 1.
const char* const path3Nodes = "1 1\n2 1\n3 1\n";
// Two links in a path. Each line holds two node IDs and the link's value, and each node line holds
// an ID and an attribute.
const char* const path3Links = "1 2 1\n2 3 1\n";

// With onlyOverall only the header, the start time, the global step and the end are printed, five
// lines in all.
TEST(DriverProgress, OnlyOverallWritesHeaderGlobalStepAndEnd) {
    SKIP_IN_EARLIER_REVISION();
    analysis a;
    a.indices = "IIC NL H NC";  // listed in the fixed order, not the given one
    a.onlyOverall = true;
    run r = compute(path3Nodes, path3Links, a);
    std::vector<std::string> lines = lines_of(r.console);
    // ASSERT here, so the indexing below never runs on a shorter vector.
    ASSERT_EQ(lines.size(), 5u) << r.console;
    EXPECT_EQ(lines[0], "Processed indices: NL NC H IIC");
    // The start time has the form "Www Mmm dd hh:mm:ss yyyy" of std::ctime, with a blank before
    // one-digit days.
    EXPECT_TRUE(std::regex_match(
        lines[1], std::regex("Indices processing started at: [A-Z][a-z]{2} [A-Z][a-z]{2} "
                             "[ 123][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}")))
        << lines[1];
    EXPECT_EQ(lines[2], "Processing overall landscape indices");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "Execution ended");
    EXPECT_EQ(r.console.back(), '\n');
    // landDel[0] would hold the landscape without node 1. Its node count of 0 shows that no
    // removal scenario was built.
    EXPECT_EQ(r.p->landDel[0].n, 0);  // no scenario built
}

// A third node column gives the type: nodes 1 and 3 are 1, node 2 is -1, and nodes 4 and 5 are 0,
// which makes them candidates that are added rather than removed.
TEST(DriverProgress, NodeOfTypeMinusOneAndCandidatesKeepTheirLines) {
    SKIP_IN_EARLIER_REVISION();
    analysis a;
    a.nodeTypes = true;
    run r = compute("1 1 1\n2 1 -1\n3 1 1\n4 1 0\n5 1 0\n", "1 2 1\n2 3 1\n4 1 1\n5 3 1\n", a);
    // Percentages are whole numbers, not rounded: 1/3 prints 33 and 2/3 prints 66. The candidate
    // loop counts its own 2 items.
    const std::vector<std::string> expected = {"Processing importance of node with ID 1",
                                               "33% completed",
                                               "Processing importance of node with ID 2",
                                               "66% completed",
                                               "Processing importance of node with ID 3",
                                               "100% completed",
                                               "Processing importances of added nodes with ID 4",
                                               "50% completed",
                                               "Processing importances of added nodes with ID 5",
                                               "100% completed",
                                               "Execution ended"};
    EXPECT_EQ(progress_after_global(r.console), expected);
    // The node of type -1 stays in the landscape but gets no scenario.
    EXPECT_EQ(r.p->landDel[1].n, 0);
    EXPECT_EQ(r.p->landDel[0].n, 2);
    EXPECT_EQ(r.p->landAdd[1].n, 4);
}

TEST(DriverProgress, LinkLoopsReportRowsWithPairPercentages) {
    SKIP_IN_EARLIER_REVISION();
    analysis a;
    a.linkRemoval = a.linkImprovement = a.linkChange = true;
    // Four columns: the pair, the current value and the value used by link change. Pair 1-3 has no
    // link now (0).
    run r = compute(path3Nodes, "1 2 1 1\n2 3 1 0\n1 3 0 1\n", a);
    std::vector<std::string> expected = {
        "Processing importance of node with ID 1", "33% completed",
        "Processing importance of node with ID 2", "66% completed",
        "Processing importance of node with ID 3", "100% completed"};
    const char* rows[] = {"Processing importances of Link Removal of node with ID ",
                          "Processing Link Improvement with probability=1 of node with ID ",
                          "Processing importances of Change with diff value of node with ID "};
    // Rows are by node ID and row i holds the pairs with the earlier nodes, 0, 1 and 2 of the 3
    // pairs. The percentage after each row is the number of pairs done so far: 0, 1 (33%) and 3
    // (100%).
    for (const char* row : rows) {
        for (int id = 1; id <= 3; ++id) {
            expected.push_back(row + std::to_string(id));
            expected.push_back(id == 1   ? "0% completed"
                               : id == 2 ? "33% completed"
                                         : "100% completed");
        }
    }
    expected.push_back("Execution ended");
    EXPECT_EQ(progress_after_global(r.console), expected);
}

// With a single node there are no pairs, and the row still reports 100% instead of dividing by a
// zero total.
TEST(DriverProgress, LinkLoopOfASingleNodeEndsAtOneHundred) {
    SKIP_IN_EARLIER_REVISION();
    analysis a;
    a.linkRemoval = true;
    run r = compute("1 1\n", "1 1 0\n", a);
    const std::vector<std::string> expected = {
        "Processing importance of node with ID 1", "100% completed",
        "Processing importances of Link Removal of node with ID 1", "100% completed",
        "Execution ended"};
    EXPECT_EQ(progress_after_global(r.console), expected);
}

// The float is widened to double and printed with 17 decimals, so the expected text pins the exact
// float value rather than a rounded one.
std::string tobrazel(float max, float sum) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Max dPC for Tobrazel: %.17f\nTotal Sum dPC for Tobrazel: %.17f\n\n",
                  static_cast<double>(max), static_cast<double>(sum));
    return text;
}

TEST(DriverProgress, TobrazelLinesFollowTheLinkRemovalLoop) {
    SKIP_IN_EARLIER_REVISION();
    analysis a;
    a.type = kind::probabilities;
    a.indices = "PC";
    a.linkRemoval = true;
    // Probabilities 0.5 and 0.25 multiply to 0.125 along the path 1-2-3. Each non-self term is
    // doubled because both ordered pairs count.
    run r = compute(path3Nodes, "1 2 0.5\n2 3 0.25\n", a);
    // PCnum: 3 (self) + 2*0.5 + 2*0.25 + 2*0.125 = 4.75. Without link 1-2:
    // 3 + 2*0.25 = 3.5; without link 2-3: 3 + 2*0.5 = 4.
    const float d10 = r.p->valueOfDeltaConPC(1, 0);
    const float d21 = r.p->valueOfDeltaConPC(2, 1);
    EXPECT_NEAR(d10, 1.25 * 100 / 4.75, 1e-4);
    EXPECT_NEAR(d21, 0.75 * 100 / 4.75, 1e-4);
    const std::string block =
        "100% completed\n" + tobrazel(d10, 0.0f + d10 + d21) + "Execution ended\n";
    EXPECT_NE(r.console.find(block), std::string::npos) << r.console;
}

// No link passes the filter. Even so, the two Tobrazel lines print, with zeros, just before
// "Execution ended".
TEST(DriverProgress, TobrazelLinesReadZeroWhenNoPairIsHandled) {
    SKIP_IN_EARLIER_REVISION();
    analysis a;
    a.type = kind::probabilities;
    a.indices = "PC";
    a.linkRemoval = true;
    a.maxValue = 0.9f;  // every link is weaker
    run r = compute(path3Nodes, "1 2 0.5\n2 3 0.5\n", a);
    EXPECT_NE(r.console.find("Max dPC for Tobrazel: 0.00000000000000000\n"
                             "Total Sum dPC for Tobrazel: 0.00000000000000000\n\n"
                             "Execution ended\n"),
              std::string::npos)
        << r.console;
}

TEST(DriverProgress, NoTobrazelLinesWithoutPC) {
    analysis a;
    a.linkRemoval = true;
    // A binary NL run, so PC is never selected and no Tobrazel text appears, even with link
    // removal on.
    run r = compute(path3Nodes, path3Links, a);
    EXPECT_EQ(r.console.find("Tobrazel"), std::string::npos);
}

// What the terminal's meter drew, one entry per draw, up to the elapsed time:
// "global indices: PC 1/3 (33%)".
std::vector<std::string> meter_heads(const std::string& bytes) {
    // Each draw begins with a carriage return, so splitting on '\r' gives one draw per element.
    // The empty piece before the first one is skipped.
    std::vector<std::string> heads;
    std::istringstream draws(bytes);
    std::string draw;
    while (std::getline(draws, draw, '\r')) {
        if (draw.empty()) continue;
        const std::string end = "\x1b[K";
        // Every draw must end with the erase-to-end-of-line sequence. The std::min keeps substr in
        // range when a draw is shorter than that sequence.
        EXPECT_EQ(draw.substr(draw.size() - std::min(draw.size(), end.size())), end) << draw;
        // Only the text before the first ", " is kept, which drops the elapsed time that follows
        // it.
        heads.push_back(draw.substr(0, draw.find(", ")));
    }
    return heads;
}

// The meter follows every stage of the computation in order, on the engine
// and one scenario at a time alike (the clock moves a second per reading, so
// every update draws), and changes nothing on the console stream.
TEST(DriverProgress, TerminalMeterFollowsEveryStage) {
    analysis a;
    a.type = kind::probabilities;
    a.indices = "PC BCPC";
    a.nodeTypes = true;
    a.linkRemoval = a.linkImprovement = a.linkChange = true;
    const char* nodes = "1 1 1\n2 1 1\n3 1 1\n4 1 0\n";
    // Fourth column: values for link change. Node 4 is a candidate linked only to node 1.
    const char* cons = "1 2 0.5 0.6\n2 3 0.25 0.3\n4 1 0.5 0.5\n";
    // The global stage reports BC(PC) before PC, three sources each. Each draw shows the count
    // before the item that follows finishes, so a global stage is seen at 0, 1 and 2 of 3. The
    // node removal stage reaches 3/3.
    std::vector<std::string> expected = {"global indices",
                                         "global indices: BC(PC) 0/3 (0%)",
                                         "global indices: BC(PC) 1/3 (33%)",
                                         "global indices: BC(PC) 2/3 (66%)",
                                         "global indices: PC 0/3 (0%)",
                                         "global indices: PC 1/3 (33%)",
                                         "global indices: PC 2/3 (66%)",
                                         "node removal 0/3 (0%)",
                                         "node removal 1/3 (33%)",
                                         "node removal 2/3 (66%)",
                                         "node removal 3/3 (100%)",
                                         "candidate nodes 0/1 (0%)",
                                         "candidate nodes 1/1 (100%)"};
    // A row's pairs count once the row is done: rows 0, 1, 2 end at 0, 1, 3.
    for (const char* family : {"link removal", "link improvement", "link change"})
        for (const char* count : {" 0/3 (0%)", " 0/3 (0%)", " 1/3 (33%)", " 3/3 (100%)"})
            expected.push_back(std::string(family) + count);

    const std::regex started("Indices processing started at: [^\n]*\n");
    // Saved so the process-wide default is restored after both settings have run.
    const bool engine_default = scenario_engine_default;
    for (const bool engine : {true, false}) {
        SCOPED_TRACE(engine ? "engine" : "one scenario at a time");
        scenario_engine_default = engine;
        std::int64_t now = 0;
        std::string bytes;
        // Every clock reading moves 1000 forward, so each update is far enough from the last one
        // to be drawn.
        progressMeter meter([&](const std::string& s) { bytes += s; }, [&] { return now += 1000; },
                            0);
        progress::attach(&meter);
        const run with = compute(nodes, cons, a);
        progress::attach(nullptr);
        // The same run without a meter. Its console, with the start times removed, must match the
        // run with the meter.
        const run without = compute(nodes, cons, a);
        // Restored before the expectations, so a failure cannot leave the next test with the wrong
        // default.
        scenario_engine_default = engine_default;

        EXPECT_EQ(meter_heads(bytes), expected) << bytes;
        EXPECT_EQ(std::regex_replace(with.console, started, ""),
                  std::regex_replace(without.console, started, ""));
    }
}

// Batches of scenarios finish on several threads in any order; the meter,
// fed where their lines print in index order, counts up item by item.
TEST(DriverProgress, TerminalMeterCountsInOrderWhileBatchesRunOnThreads) {
    analysis a;
    a.type = kind::probabilities;
    a.indices = "PC";
    a.linkRemoval = true;
    // A path of 96 nodes has 96 node removal scenarios and 95 links among 4560 pairs.
    const int n = 96;  // a path: twelve batches of node removals, twelve of links
    std::string nodes, cons;
    for (int i = 1; i <= n; ++i) {
        nodes += std::to_string(i) + " 1\n";
        if (i > 1) cons += std::to_string(i - 1) + " " + std::to_string(i) + " 0.5\n";
    }
    std::vector<std::string> expected;
    // Node removal draws 0, 1, ..., 96 in order. Link removal then draws 0 at its start, and after
    // row i it draws i*(i+1)/2, the pairs of rows 0 to i. Row 95 ends at 95*96/2 = 4560.
    for (int i = 0; i <= n; ++i) expected.push_back(std::to_string(i));
    expected.push_back("0");
    for (int i = 0; i < n; ++i) expected.push_back(std::to_string(i * (i + 1) / 2));

    std::int64_t now = 0;
    std::string bytes;
    progressMeter meter([&](const std::string& s) { bytes += s; }, [&] { return now += 1000; }, 0);
    // Turns on threaded batches for this run only; the setting goes back to 0 after the meter is
    // detached.
    scenario_batch_lanes = kLanes;
    progress::attach(&meter);
    compute(nodes, cons, a);
    progress::attach(nullptr);
    scenario_batch_lanes = 0;

    std::vector<std::string> counts;
    for (const std::string& head : meter_heads(bytes)) {
        // rfind with start 0 tests for the prefix. Both prefixes are 13 characters long, so the
        // count runs from 13 up to the '/'.
        if (head.rfind("node removal ", 0) == 0 || head.rfind("link removal ", 0) == 0)
            counts.push_back(head.substr(13, head.find('/') - 13));
    }
    EXPECT_EQ(counts, expected) << bytes;
}

TEST(DriverGlobal, LandscapeAttributeReachesTheLandscapeAsAWholeNumber) {
    // landArea goes in and al is the whole number expected back.
    struct areaCase {
        float landArea, al;
    };
    // 64 bits: areas in square metres pass 2^31 whole. Beyond 2^63 (refused
    // on the command line) the conversion saturates instead of being undefined.
    const areaCase cases[] = {{500.75f, 500.0f},  {2147483647.0f, 2147483648.0f},
                              {3e9f, 3e9f},       {1e10f, 1e10f},
                              {9.2e18f, 9.2e18f}, {1e30f, 9223372036854775808.0f}};
    for (const areaCase& c : cases) {
        SCOPED_TRACE(c.landArea);
        analysis a;
        a.indices = "IIC";
        a.onlyOverall = true;
        a.landArea = c.landArea;
        run r = compute(path3Nodes, path3Links, a);
        // A landscape area above zero turns on the area mode.
        EXPECT_TRUE(r.p->utilLandscapeAreaFunction());
        EXPECT_EQ(r.p->landGlobal->valueOfSizeLanscapeArea(), c.al);
        // IIC is the numerator over AL squared. The square is taken in float before widening, as
        // in the expected value.
        EXPECT_DOUBLE_EQ(r.p->landGlobal->valueIIC,
                         r.p->landGlobal->valueIICnum / static_cast<double>(c.al * c.al));
    }
}

TEST(DriverGlobal, LandscapeAttributeBelowOneGivesZeroRatiosAndZeroLosses) {
    SKIP_IN_EARLIER_REVISION();
    // AL 0.5 holds the attributes (they sum to 0, one being negative) but
    // reaches the landscape as 0: the ratios are 0 and nothing measured
    // against them divides by zero.
    analysis a;
    a.type = kind::probabilities;
    a.confAdj = 0.5f;
    a.indices = "LCP IIC PC";
    a.linkRemoval = true;
    a.linkImprovement = true;
    a.landArea = 0.5f;
    // Attributes 0.25, 0.25 and -0.5 sum to 0, so AL 0.5 is not below them.
    run r = compute("1 0.25\n2 0.25\n3 -0.5\n", "1 2 0.5\n2 3 0.5\n", a);
    const pelvaroProgram& p = *r.p;
    ASSERT_TRUE(p.utilLandscapeAreaFunction());
    EXPECT_EQ(p.valueOfIIC(), 0.0f);
    EXPECT_EQ(p.valueOfPC(), 0.0f);
    EXPECT_EQ(p.valueOfLCP(), 0.0f);
    EXPECT_GT(p.valueOfIICnum(), 0.0f);  // numerators are unaffected
    EXPECT_GT(p.valueOfPCnum(), 0.0f);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        for (const char* key : {"lcp", "iic", "iicintra", "iicflux", "iicconnector", "pc",
                                "pcintra", "pcflux", "pcconnector"}) {
            SCOPED_TRACE(key);
            // Every delta and var tied to the landscape ratios is 0 for every node, with no inf or
            // NaN.
            EXPECT_EQ(p.valueOfDelta(1, key, i), 0.0f);
            EXPECT_EQ(p.valueOfVar(1, std::string(key) + "var", i), 0.0f);
        }
        // The attribute share does not depend on AL: it is the node's attribute as a percentage of
        // the total habitat.
        EXPECT_EQ(p.valueOfDelta(1, "a", i), 100.0f * p.attributes[i] / p.sizeTotalHabitat);
    }
    // Pairs (1, 0) and (2, 1) are the two links of the path.
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(p.valueOfDeltaConIIC(j + 1, j), 0.0f);
        EXPECT_EQ(p.valueOfDeltaConLCP(j + 1, j), 0.0f);
        EXPECT_EQ(p.valueOfDeltaConPC(j + 1, j), 0.0f);
    }
    // Pair (2, 0), nodes 1 and 3, has no link and is only tried by the improvement family.
    EXPECT_EQ(p.valueOfDeltaConSurePC(2, 0), 0.0f);
    EXPECT_EQ(p.valueOfSumdIIC(), 0.0f);
    EXPECT_EQ(p.valueOfSumdPCconnector(), 0.0f);
    EXPECT_EQ(p.valueOfConSumdPC(), 0.0);
    EXPECT_NE(r.console.find("Max dPC for Tobrazel: 0.00000000000000000\n"
                             "Total Sum dPC for Tobrazel: 0.00000000000000000\n"),
              std::string::npos)
        << r.console;
}

// ---- node importances of small landscapes, by hand --------------------------

TEST(DriverNodeImportances, PathOfThreeNodes) {
    analysis a;
    a.indices = "NL NC H IIC";
    // All node removal scenarios on the binary path 1-2-3.
    run r = compute(path3Nodes, path3Links, a);
    const pelvaroProgram& p = *r.p;
    // IICnum = 3 + 4/2 + 2/3 = 17/3; H = 2.5; NL 2; NC 1.
    // Without an end node: a path of two, IIC 3, H 1, NL 1, NC 1.
    // Without the middle node: two isolated nodes, IIC 2, H 0, NL 0, NC 2.
    struct expect {
        int node;
        float dNL, dNC, dH, dIIC;
    };
    // The middle node splits the path: NC goes from 1 to 2, giving -100. dIIC is 100*(17/3 -
    // 2)/(17/3) = 1100/17.
    const expect cases[] = {{0, 50, 0, 60, 800.0f / 17},
                            {1, 100, -100, 100, 1100.0f / 17},
                            {2, 50, 0, 60, 800.0f / 17}};
    for (const expect& c : cases) {
        SCOPED_TRACE(c.node);
        EXPECT_FLOAT_EQ(p.valueOfDelta(1, "nl", c.node), c.dNL);
        EXPECT_FLOAT_EQ(p.valueOfDelta(1, "nc", c.node), c.dNC);
        EXPECT_FLOAT_EQ(p.valueOfDelta(1, "h", c.node), c.dH);
        EXPECT_FLOAT_EQ(p.valueOfDelta(1, "iic", c.node), c.dIIC);
        // The intra, flux and connector fractions split dIIC, so their sum must match it within
        // rounding.
        const float parts = p.valueOfDelta(1, "iicintra", c.node) +
                            p.valueOfDelta(1, "iicflux", c.node) +
                            p.valueOfDelta(1, "iicconnector", c.node);
        EXPECT_NEAR(parts, c.dIIC, 1e-4);
    }
    // Only the middle node connects others: 2 * (1/3) of IICnum 17/3.
    EXPECT_NEAR(p.valueOfDelta(1, "iicconnector", 1), 100.0 * (2.0 / 3) / (17.0 / 3), 1e-4);
    EXPECT_FLOAT_EQ(p.valueOfDelta(1, "iicconnector", 0), 0.0f);
    // var is the plain difference, global minus scenario: NC 1 - 2 = -1 and IICnum 17/3 - 2 =
    // 11/3.
    EXPECT_FLOAT_EQ(p.valueOfVar(1, "ncvar", 1), -1.0f);
    EXPECT_NEAR(p.valueOfVar(1, "iicvar", 1), 17.0 / 3 - 2, 1e-5);
}

TEST(DriverNodeImportances, IsolatedNodeLowersNCAndOnlyHasIntra) {
    analysis a;
    a.indices = "NC IIC";
    // Only nodes 1 and 2 are linked, and node 3 stands alone.
    run r = compute(path3Nodes, "1 2 1\n", a);
    // IICnum = 3 + 2/2 = 4; without node 3 it is 3.
    EXPECT_FLOAT_EQ(r.p->valueOfDelta(1, "nc", 2), 50.0f);
    EXPECT_FLOAT_EQ(r.p->valueOfDelta(1, "iic", 2), 25.0f);
    // Node 3's only term is its own 1 of IICnum 4, so all of its 25% is intra: no flux through
    // links and no connector role.
    EXPECT_FLOAT_EQ(r.p->valueOfDelta(1, "iicintra", 2), 25.0f);
    EXPECT_FLOAT_EQ(r.p->valueOfDelta(1, "iicflux", 2), 0.0f);
    EXPECT_FLOAT_EQ(r.p->valueOfDelta(1, "iicconnector", 2), 0.0f);
}

TEST(DriverNodeImportances, CandidateJoiningTwoComponents) {
    analysis a;
    a.indices = "NL NC IIC";
    a.nodeTypes = true;
    // Node 3 is the only candidate and the only node with links, one to each existing node.
    run r = compute("1 1 1\n2 1 1\n3 1 0\n", "3 1 1\n3 2 1\n", a);
    const pelvaroProgram& p = *r.p;
    // Global: two isolated nodes, IICnum 2, NC 2, NL 0. With the candidate: a
    // path of three, IICnum 17/3, NC 1, NL 2.
    EXPECT_NEAR(p.valueOfDelta(2, "iic", 0), (17.0 / 3 - 2) * 100 / 2, 1e-4);
    EXPECT_FLOAT_EQ(p.valueOfDelta(2, "nc", 0), -50.0f);
    EXPECT_FLOAT_EQ(p.valueOfDelta(2, "nl", 0), 0.0f);  // NL_g = 0: no percentage
    // var for candidates is also with minus global: NL 2 - 0 and NC 1 - 2.
    EXPECT_FLOAT_EQ(p.valueOfVar(2, "nlvar", 0), 2.0f);
    EXPECT_FLOAT_EQ(p.valueOfVar(2, "ncvar", 0), -1.0f);
    const float parts = p.valueOfDelta(2, "iicintra", 0) + p.valueOfDelta(2, "iicflux", 0) +
                        p.valueOfDelta(2, "iicconnector", 0);
    EXPECT_NEAR(parts, p.valueOfDelta(2, "iic", 0), 1e-3);
    // BC(IIC) is not among the selected indices and reads 0 here.
    EXPECT_FLOAT_EQ(p.valueOfDelta(2, "bciic", 0), 0.0f);
}

TEST(DriverNodeImportances, PCFractionsAddUpToDPC) {
    analysis a;
    a.type = kind::distances;
    a.indices = "PC";
    // With d0 1000 and p0 0.5, 1000 gives 0.5 and 3000 gives 0.125. The best path 1-2-3 gives 0.25
    // and beats the direct 0.125. PCnum = 100 + 400 + 900 + 2*200*0.5 + 2*600*0.5 + 2*300*0.25 =
    // 2350.
    run r = compute("1 10\n2 20\n3 30\n", "1 2 1000\n2 3 1000\n1 3 3000\n", a);
    // The shares of node 2 (the middle one): PCnum 2350; removal leaves
    // 100 + 900 + 2*300*0.125 = 1075.
    EXPECT_NEAR(r.p->valueOfDelta(1, "pc", 1), 1275.0 * 100 / 2350, 1e-3);
    // The three fractions of every node must add up to its dPC within 1e-3.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const float parts = r.p->valueOfDelta(1, "pcintra", i) + r.p->valueOfDelta(1, "pcflux", i) +
                            r.p->valueOfDelta(1, "pcconnector", i);
        EXPECT_NEAR(parts, r.p->valueOfDelta(1, "pc", i), 1e-3);
    }
}

// ---- the scenario engine short of memory -------------------------------------

TEST(DriverEngineMemory, OneLineSaysWhenTheRowsDoNotFitAndTheValuesStayTheSame) {
    // The chain of PCFractionsAddUpToDPC. The engine's block of rows, all 3
    // sources here, in double: 9 distances (8 bytes), 9 p* (8), 9 tree links
    // and 9 tree children with their starts (4 each), 9 bits and 9 link
    // counts (4), 289 bytes; the budget is what the computation finds
    // available.
    struct Case {
        const char* name;
        double budget;
        bool onlyOverall;
        const char* note;  // nullptr: none
    };
    // The third case has the same small budget but no scenarios, so no rows are needed and no note
    // is printed.
    const Case cases[] = {
        {"the rows fit", 1e12, false, nullptr},
        {"the rows do not fit", 100, false,
         "Note: the fast scenario computation needs about 289 bytes and 100 bytes are "
         "available: the scenarios are computed the slower way, with the same results."},
        {"no scenarios: no rows needed", 100, true, nullptr},
    };
    const char* nodes = "1 10\n2 20\n3 30\n";
    const char* cons = "1 2 1000\n2 3 1000\n1 3 3000\n";
    // Start times differ between the two runs and are removed before comparing.
    const std::regex started("started at: [^\n]*");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        analysis a;
        a.type = kind::distances;
        a.indices = "PC IIC";
        a.onlyOverall = c.onlyOverall;
        // The reference is the same run with the engine off. The engine run must print the same
        // lines and hold the same values, apart from the note.
        a.engine = false;
        const run reference = compute(nodes, cons, a);
        a.engine = true;
        a.budget = c.budget;
        const run fast = compute(nodes, cons, a);
        std::vector<std::string> lines = lines_of(std::regex_replace(fast.console, started, ""));
        const auto note = c.note ? std::find(lines.begin(), lines.end(), c.note) : lines.end();
        if (c.note) {
            ASSERT_NE(note, lines.end()) << fast.console;
            // Where the global PC is about to start, before its progress.
            ASSERT_NE(note, lines.begin());
            EXPECT_EQ(*(note - 1), "Processing overall landscape indices");
            // With the note removed, the engine run's lines must equal the reference's line for
            // line.
            lines.erase(note);
        }
        EXPECT_EQ(lines, lines_of(std::regex_replace(reference.console, started, "")));
        for (int i = 0; i < 3 && !c.onlyOverall; ++i) {
            SCOPED_TRACE(i);
            // EXPECT_EQ, not NEAR: falling back must give bit-identical values.
            EXPECT_EQ(fast.p->valueOfDelta(1, "pc", i), reference.p->valueOfDelta(1, "pc", i));
            EXPECT_EQ(fast.p->valueOfDelta(1, "pcconnector", i),
                      reference.p->valueOfDelta(1, "pcconnector", i));
        }
    }
}

// The global p* rows handed out as the engine finds them, for a file that
// streams them: every source once, in order, each row the reference's bits;
// the global landscape keeps them only where the slower way needs them: its
// scenarios, or the rows the engine did not hand out before it gave up.
TEST(DriverEngineMemory, TheGlobalRowsStreamInSourceOrderAndStayOnlyWhereNeeded) {
    struct Case {
        const char* name;
        double budget;
        bool onlyOverall;
        int rowsTaken;
        bool kept;
    };
    // kept says whether the global landscape must still hold its p* rows after the run.
    const Case cases[] = {
        {"scenarios by the engine", -1, false, -1, false},
        {"no scenarios", -1, true, -1, false},
        {"the engine's rows do not fit: the slower scenarios", 100, false, -1, true},
        {"memory runs out at row 2 of the global solve", -1, true, 2, true},
    };
    const char* nodes = "1 10\n2 20\n3 30\n4 5\n";
    const char* cons = "1 2 1000\n2 3 1000\n1 3 3000\n3 4 500\n";
    // One analysis is shared by the reference and every case. Each case resets all the fields it
    // changes.
    analysis a;
    a.type = kind::distances;
    a.indices = "PC";
    a.engine = false;
    const run reference = compute(nodes, cons, a);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.engine = true;
        a.streamRows = true;
        a.budget = c.budget;
        a.onlyOverall = c.onlyOverall;
        a.rowsTaken = c.rowsTaken;
        const run fast = compute(nodes, cons, a);
        // Four nodes give four rows, one per source. When the third row throws, two have been
        // handed out.
        ASSERT_EQ(fast.streamed.size(), c.rowsTaken < 0 ? 4u : 2u);
        for (std::size_t s = 0; s < fast.streamed.size(); ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(fast.streamed[s].first, static_cast<int>(s));
            const std::vector<float>& want = reference.p->landGlobal->nodes[s].p_maxim_product;
            // memcmp compares the 4 floats of the row bit for bit with the reference's row.
            EXPECT_EQ(std::memcmp(fast.streamed[s].second.data(), want.data(), 4 * sizeof(float)),
                      0);
        }
        EXPECT_EQ(fast.p->landGlobal->has_pmax_rows(), c.kept);
        if (c.kept) {
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(fast.p->landGlobal->nodes[s].p_maxim_product,
                          reference.p->landGlobal->nodes[s].p_maxim_product);
        }
        // The global PC matches the reference in every case, including the run whose streaming ran
        // out of memory.
        EXPECT_EQ(fast.p->valueOfPC(), reference.p->valueOfPC());
    }
}

// ---- link importances through the link loops -------------------------------

TEST(DriverLinkImportances, RemovalOfPathLinks) {
    analysis a;
    a.indices = "NL NC IIC";
    a.linkRemoval = true;
    // Link removal on the binary path 1-2-3.
    run r = compute(path3Nodes, path3Links, a);
    const pelvaroProgram& p = *r.p;
    // Without link 1-2: node 1 alone and the pair 2-3: IICnum 4, NC 2, NL 1.
    EXPECT_FLOAT_EQ(p.valueOfDeltaConNL(1, 0), 50.0f);
    EXPECT_FLOAT_EQ(p.valueOfDeltaConNC(1, 0), -100.0f);
    EXPECT_FLOAT_EQ(p.valueOfDeltaConIIC(1, 0), 500.0f / 17);
    EXPECT_FLOAT_EQ(p.valueOfDeltaConIIC(2, 1), 500.0f / 17);
    EXPECT_FLOAT_EQ(p.valueOfDeltaConIIC(2, 0), 0.0f);  // no link
    // The sum over links is taken in double from the two float deltas.
    EXPECT_DOUBLE_EQ(p.valueOfConSumdIIC(), 2.0 * static_cast<double>(500.0f / 17));
}

TEST(DriverLinkImportances, ImprovementAndChangeOfAPath) {
    analysis a;
    a.type = kind::probabilities;
    a.indices = "PC";
    a.linkImprovement = a.linkChange = true;
    // Third column: current probability. Fourth: the value for link change. Pair 1-2 would change
    // to 0, pair 2-3 keeps 0.5, and the unlinked pair 1-3 would become 1.
    run r = compute(path3Nodes, "1 2 0.5 0\n2 3 0.5 0.5\n1 3 0 1\n", a);
    const pelvaroProgram& p = *r.p;
    // PCnum = 3 + 4*0.5 + 2*0.25 = 5.5; a link made certain gives 7 either
    // way: 3 + 2*1 + 2*0.5 + 2*0.5.
    const float up = static_cast<float>((5.5 - 7) * 100 / 5.5);
    EXPECT_FLOAT_EQ(p.valueOfDeltaConSurePC(1, 0), up);
    EXPECT_FLOAT_EQ(p.valueOfDeltaConSurePC(2, 0), up);    // linked or not
    EXPECT_FLOAT_EQ(p.valueOfDeltaConDiffPC(1, 0), 0.0f);  // new value 0: no scenario
    EXPECT_FLOAT_EQ(p.valueOfDeltaConDiffPC(2, 1), 0.0f);  // unchanged value
    // Pair 1-3 changing to 1 is the same landscape as making it certain, so it equals up.
    EXPECT_FLOAT_EQ(p.valueOfDeltaConDiffPC(2, 0), up);
}

TEST(DriverLinkImportances, GatesOfTheLinkFamilies) {
    SKIP_IN_EARLIER_REVISION();
    analysis a;
    a.type = kind::distances;
    a.indices = "NL";
    a.confAdj = 1000.0f;
    a.nodeTypes = true;
    a.linkRemoval = a.linkImprovement = true;
    a.maxValue = 200.0f;
    // With confAdj 1000 as the distance threshold, all three links count, so NL_g is 3. Node 4 has
    // type -1.
    run r = compute("1 1 1\n2 1 1\n3 1 1\n4 1 -1\n", "1 2 100\n2 3 300\n3 4 50\n", a);
    const pelvaroProgram& p = *r.p;
    EXPECT_FLOAT_EQ(p.valueOfDeltaConNL(1, 0), 100.0f / 3);  // passes the filter; NL_g 3
    EXPECT_FLOAT_EQ(p.valueOfDeltaConNL(2, 1), 0.0f);        // 300 > 200
    EXPECT_FLOAT_EQ(p.valueOfDeltaConNL(2, 0), 0.0f);        // no link
    // Link 3-4 touches node 4, of type -1, and reads -999999 in both the removal and the
    // improvement family.
    EXPECT_FLOAT_EQ(p.valueOfDeltaConNL(3, 2), -999999.0f);
    EXPECT_FLOAT_EQ(p.valueOfDeltaConSureNL(3, 2), -999999.0f);
    EXPECT_FLOAT_EQ(p.valueOfDeltaConSureNL(2, 1), 0.0f);  // filtered, linked or not
    EXPECT_FLOAT_EQ(p.valueOfDeltaConSureNL(1, 0), 0.0f);  // certain link already there
}

TEST(DriverLinkImportances, BinaryLinksWithAThresholdEvaluateNoPair) {
    analysis a;
    a.indices = "NL";
    a.linkRemoval = a.linkImprovement = true;
    a.maxValue = 0.5f;
    // Every link value is 1, above the 0.5 filter, so no pair is evaluated in either family and
    // every cell reads 0.
    run r = compute(path3Nodes, path3Links, a);
    for (int i = 1; i < 3; ++i)
        for (int j = 0; j < i; ++j) {
            EXPECT_FLOAT_EQ(r.p->valueOfDeltaConNL(i, j), 0.0f);
            EXPECT_FLOAT_EQ(r.p->valueOfDeltaConSureNL(i, j), 0.0f);
        }
}

// ---- run summary and timing report ------------------------------------------

std::unique_ptr<pelvaroProgram> bare_program() {
    // A program built without loading any file. The first flag is the distances link type and
    // every index is off. The two file names are the ones the summary prints. Tests set its fields
    // directly.
    return std::make_unique<pelvaroProgram>(
        true, false, false, false, false, false, false, false, false, false, false, false, false,
        false, false, false, "nodes.txt", "distances.txt", 0.0f, 0.0f, 0.0f, 0.0f, false, false,
        false, false, false, false, -1.0f, false, 0.0f, false);
}

TEST(RunSummary, CountsCandidatesThresholdsAndFiles) {
    auto p = bare_program();
    p->numNodes = 10;
    p->numNodesAdd = 2;
    p->sizeTotalHabitat = 1000000.0f;
    p->binaryIndices = p->probabilisticIndices = p->selPC = true;
    p->confAdj = 10000.0f;
    p->confProbDist = 1000.0f;
    p->confProbProb = 0.5f;
    p->pcHeur = 0.01f;
    // 12 is the 10 existing nodes plus the 2 candidates. Each selected mode adds its own threshold
    // line.
    EXPECT_EQ(p->information_execution(),
              "Number of nodes to process: 12\n"
              "10 of these nodes already exist in the landscape, and the remaining 2 are "
              "candidates to be added in the landscape\n"
              "Sum of the attributes of existing nodes: 1e+06\n"
              "Distance threshold (binary indices): 10000\n"
              "Distance and probability (probabilistic indices): 1000 0.5\n"
              "Minimum direct and product probability considered for PC: 0.01\n"
              "Node file: nodes.txt\n"
              "Connection file: distances.txt\n");
}

TEST(RunSummary, AreaModeAndLinkOptions) {
    struct summaryCase {
        const char* name;
        bool removal, improvement, change;
        float maxValue;
        const char* linkLine;
    };
    // linkLine is what the link options add. The double blanks after "removal" and "improvement"
    // are part of the expected text.
    const summaryCase cases[] = {
        {"no option", false, false, false, -1.0f, ""},
        {"removal with threshold", true, false, false, 0.5f,
         "link removal  with heuristic value threshold: 0.5\n"},
        {"zero is not above zero", true, false, false, 0.0f, "link removal  checking all links\n"},
        {"removal and improvement", true, true, false, -1.0f,
         "link removal  link improvement  checking all links\n"},
        {"all three", true, true, true, -1.0f,
         "link removal  link improvement link change checking all links\n"},
    };
    for (const summaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = bare_program();
        p->numNodes = 3;
        p->landscapeAreaFunction = true;
        p->sizeLandscapeArea = 500.75f;
        p->sizeTotalHabitat = 60.0f;
        p->probabilisticIndices = p->selPC = p->pcHeurAll = true;
        p->confProbDist = 1000.0f;
        p->confProbProb = 0.5f;
        p->linkRemoval = c.removal;
        p->linkImprovement = c.improvement;
        p->linkChange = c.change;
        p->maxValue = c.maxValue;
        EXPECT_EQ(p->information_execution(),
                  std::string("Number of nodes to process: 3\n"
                              "Maximum landscape attribute (AL): 500.75\n"
                              "Sum of the attributes of existing nodes: 60\n"
                              "Distance and probability (probabilistic indices): 1000 0.5\n"
                              "PC computed in the default mode: checking all paths (no "
                              "connections discarded)\n") +
                      c.linkLine + "Node file: nodes.txt\nConnection file: distances.txt\n");
    }
}

TEST(TimingReport, SplitsSecondsWithStrictLimits) {
    struct timeCase {
        std::int64_t ticks;
        const char* text;
    };
    // Ticks are microseconds, whole seconds are truncated (999999 gives 0), and a unit carries
    // into the next one only above its limit. 60 s stays seconds, 3600 s is 60 minutes 0 seconds,
    // 86400 s is 24 hours 0 seconds, and 90061 s is 1 day, 1 hour, 1 minute and 1 second.
    const timeCase cases[] = {
        {999999, "PC:  0 seconds\n"},
        {60000000, "PC:  60 seconds\n"},
        {3600000000, "PC:  60 minutes 0 seconds\n"},
        {3725400000, "PC:  1 hours 2 minutes 5 seconds\n"},
        {86400000000, "PC:  24 hours 0 seconds\n"},
        {90061000000, "PC:  1 days 1 hours 1 minutes 1 seconds\n"},
    };
    for (const timeCase& c : cases) {
        SCOPED_TRACE(c.ticks);
        auto p = bare_program();
        p->selPC = true;
        p->timePC = c.ticks;
        EXPECT_EQ(p->show_time_proces(), std::string("Processing time for indices:\n") + c.text);
    }
}

// With both H and IIC selected, each shows half of the shared total. That total is converted to
// whole seconds first: 7.999999 s gives 7, then 3.
TEST(TimingReport, SharedHAndIICTotalIsHalvedAfterConversion) {
    auto p = bare_program();
    p->selH = p->selIIC = p->selNL = p->selBC = p->selBCPC = p->selBCIIC = p->selA = true;
    p->timeHIIC = 7999999;             // 7 s, halved to 3
    p->timeH = p->timeIIC = 50000000;  // not used with both selected
    p->timeBCIIC = 2000000;
    p->timeBCPC = 3000000;
    // timeNL and timeBC are not set here and read 0 seconds.
    EXPECT_EQ(p->show_time_proces(),
              "Processing time for indices:\n"
              "NL:  0 seconds\n"
              "H:  3 seconds\n"
              "IIC:  3 seconds\n"
              "BC:  0 seconds\n"
              "BC_IIC:  2 seconds\n"
              "BC_PC:  3 seconds\n");
    p->selH = false;
    p->selNL = p->selBC = p->selBCPC = p->selBCIIC = false;
    // With H off, IIC reads its own timer: 50000000 ticks, 50 seconds.
    EXPECT_EQ(p->show_time_proces(), "Processing time for indices:\nIIC:  50 seconds\n");
}

TEST(TimingReport, TotalsOfARunHaveTheReportForm) {
    analysis a;
    a.indices = "NL H IIC";
    run r = compute(path3Nodes, path3Links, a);
    EXPECT_TRUE(
        std::regex_match(r.p->show_time_proces(), std::regex("Processing time for indices:\n"
                                                             "NL:  [0-9]+ seconds\n"
                                                             "H:  [0-9]+ seconds\n"
                                                             "IIC:  [0-9]+ seconds\n")));
    // H and IIC ran together here, so their own timers stay 0.
    EXPECT_EQ(r.p->timeH, 0);
    EXPECT_EQ(r.p->timeIIC, 0);
}

}  // namespace
