// Candidate patches and the three link options on the three-patch path.

#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"
#include "tests/support/revision_skip.h"

namespace {

using e2e::Scratch;

const std::vector<std::string> kArgs = {
    "-nodeFile", "nodes.txt",  "-conFile",  "distances.txt", "-t",     "dist",
    "-confAdj",  "1500",       "-confProb", "1000",          "0.5",    "-NL",
    "-PC",       "-nodetypes", "-removal",  "-improvement",  "-change"};

TEST(CandidatesAndLinks, WritesNodeAndLinkImportancesWithTheirSums) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    s.copy_fixture("candidates", "nodes.txt");
    s.copy_fixture("candidates", "distances.txt");
    e2e::RunResult r = s.run(kArgs);
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* f :
         {"node_importances.txt", "link_importances_removal.txt",
          "link_importances_improvement.txt", "link_importances_change.txt",
          "link_importances_removal_sum_PC.txt", "link_importances_improvement_sum_PC.txt",
          "link_importances_change_sum_PC.txt"})
        s.expect_fixture_file("candidates", f);
    // The candidate does not enter the node sums.
    s.expect_fixture_file("path3", "node_importances_sum_PC.txt");
    EXPECT_TRUE(
        e2e::contains(r.out,
                      "Number of nodes to process: 4\n3 of these nodes already exist in the "
                      "landscape, and the remaining 1 are candidates to be added in the "
                      "landscape\n"))
        << r.out;
    EXPECT_TRUE(
        e2e::contains(r.out, "link removal  link improvement link change checking all links\n"))
        << r.out;
}

TEST(CandidatesAndLinks, MaxValueLimitsRemovalAndImprovementToShortPairs) {
    SKIP_IN_EARLIER_REVISION();
    // maxValue 2000 lets 2-1 and 3-2 (1000) pass and keeps 3-1 (3000) out:
    // its removal row stays with 0, its improvement row too.
    Scratch s;
    s.copy_fixture("candidates", "nodes.txt");
    s.copy_fixture("candidates", "distances.txt");
    std::vector<std::string> args = kArgs;
    args.insert(args.end(), {"-removal", "maxValue", "2000"});
    e2e::RunResult r = s.run(args);
    EXPECT_EQ(r.status, 0) << r.out;
    s.expect_file(
        "link_importances_removal.txt",
        "Node1\tNode2\tdNL\tdPC\t\n2\t1\t50\t10.6383\t\n3\t1\t0\t0\t\n3\t2\t50\t25.5319\t\n");
    s.expect_file(
        "link_importances_improvement.txt",
        "Node1\tNode2\tdNL\tdPC\t\n2\t1\t0\t-14.8936\t\n3\t1\t0\t0\t\n3\t2\t0\t-31.9149\t\n");
    EXPECT_TRUE(e2e::contains(r.out, " with heuristic value threshold: 2000\n")) << r.out;
}

TEST(CandidatesAndLinks, NodeOfTypeMinusOneKeepsItsRowWithSentinels) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    s.write("nodes.txt", "1 10 1\n2 20 -1\n3 30 1\n");
    s.write("distances.txt", "1 2 1000 1000\n2 3 1000 3000\n1 3 3000 1000\n");
    e2e::RunResult r = s.run(kArgs);
    EXPECT_EQ(r.status, 0) << r.out;
    std::string row = "\n2\t";
    for (int k = 0; k < 12; ++k) row += "-999999\t";  // every column, dA included
    const std::string lines = s.read("node_importances.txt");
    EXPECT_TRUE(e2e::contains(lines, row + "\n")) << lines;
    // Only 3-1 has two nodes of type 1.
    s.expect_file("link_importances_removal.txt",
                  "Node1\tNode2\tdNL\tdPC\t\n2\t1\t-999999\t-999999\t\n3\t1\t0\t0\t\n3\t2\t-"
                  "999999\t-999999\t\n");
}

}  // namespace

TEST(CandidatesAndLinks, TouchingPatchesAreLinksForRemovalUnderDistancesOnly) {
    // path3 with 1-2 at distance 0 (touching, p = 1): p23 = 0.5, p13 = 0.125,
    // p*13 = 0.5 through 2. PCnum = 1400 + 2 (200 + 300 + 150) = 2700; NL = 2.
    // Without 1-2: p*12 = 0.0625, PCnum 2100, dPC 22.2222, dNL 50. Without
    // 2-3: p*23 = 0.125, PCnum 2025, dPC 25. Without 1-3 (3000, no binary
    // link): nothing changes. A probability or a 0/1 value of 0 is no link,
    // nor is a new value of 0 for -change: 2-1 gets no row there.
    struct Case {
        const char* name;
        std::string connections;
        std::vector<std::string> options;
        const char* file;
        std::string rows;
    };
    const Case cases[] = {
        {"distances",
         "1 2 0\n2 3 1000\n1 3 3000\n",
         {"-t", "dist", "-confAdj", "1500", "-confProb", "1000", "0.5", "-NL", "-PC", "-removal"},
         "link_importances_removal.txt",
         "Node1\tNode2\tdNL\tdPC\t\n2\t1\t50\t22.2222\t\n3\t1\t0\t0\t\n3\t2\t50\t25\t\n"},
        // p*12 = 0.0625, PCnum 2100, NL 1 (2-3). Without 1-3: 1 alone, PCnum
        // 2000, dPC 4.7619. Without 2-3: PCnum 1475, dPC 29.7619, dNL 100.
        {"probabilities",
         "1 2 0\n2 3 0.5\n1 3 0.125\n",
         {"-t", "prob", "-confAdj", "0.3", "-NL", "-PC", "-removal"},
         "link_importances_removal.txt",
         "Node1\tNode2\tdNL\tdPC\t\n3\t1\t0\t4.7619\t\n3\t2\t100\t29.7619\t\n"},
        {"binary links",
         "1 2 0\n2 3 1\n1 3 1\n",
         {"-t", "adj", "-NL", "-removal"},
         "link_importances_removal.txt",
         "Node1\tNode2\tdNL\t\n3\t1\t50\t\n3\t2\t50\t\n"},
        // Only 1-3 has a new value: 500 links it (dNL -50), p13 = 0.707107
        // raises p*13 and p*23 to it: PCnum 3072.79, dPC -13.8071.
        {"new values of 0",
         "1 2 0 0\n2 3 1000 0\n1 3 3000 500\n",
         {"-t", "dist", "-confAdj", "1500", "-confProb", "1000", "0.5", "-NL", "-PC", "-change"},
         "link_importances_change.txt",
         "Node1\tNode2\tdNL\tdPC\t\n3\t1\t-50\t-13.8071\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        s.copy_fixture("path3", "nodes.txt");
        s.write("cons.txt", c.connections);
        std::vector<std::string> args = {"-nodeFile", "nodes.txt", "-conFile", "cons.txt"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        e2e::RunResult r = s.run(args);
        EXPECT_EQ(r.status, 0) << r.out;
        s.expect_file(c.file, c.rows);
    }
}
