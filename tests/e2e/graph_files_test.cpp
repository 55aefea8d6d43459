// The five graph files of the global landscape.

#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"
#include "tests/support/revision_skip.h"

namespace {

using e2e::Scratch;

// Runs one distance-based command with -NC, -PC, the four -w options and -linkcentralityPC, and
// compares the five graph files it writes with the graph_files fixture. The runs cover two
// components, a prefix with a repeated run, and a one-node landscape.
const std::vector<std::string> kArgs = {
    "-nodeFile", "nodes.txt", "-conFile",  "distances.txt", "-t",        "dist",
    "-confAdj",  "1500",      "-confProb", "1000",          "0.5",       "-NC",
    "-PC",       "-wcomp",    "-wlinks",   "-wprobdir",     "-wprobmax", "-linkcentralityPC"};

// The loops below check every file in this list against the fixture, by its own name or with a
// prefix.
const char* const kGraphFiles[] = {"components.txt", "links.txt", "direct_probabilities.txt",
                                   "maximum_product_probabilities.txt", "usedlinksPC.txt"};

TEST(GraphFiles, WritesAllFiveForTwoComponents) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    s.copy_fixture("graph_files", "nodes.txt");
    s.copy_fixture("graph_files", "distances.txt");
    e2e::RunResult r = s.run(kArgs);
    EXPECT_EQ(r.status, 0) << r.out;
    // In the overall values checked next, EC(PC) 6.2849 is the square root of 39.5, and PCintra
    // 75.9494% is 30/39.5, the 1+4+9+16 part.
    for (const char* f : kGraphFiles) s.expect_fixture_file("graph_files", f);
    s.expect_file("overall_indices.txt",
                  // PCnum = 1+4+9+16 + 2 (2*0.5 + 3*0.25 + 6*0.5) = 39.5
                  "NC\t2\nPCnum\t39.5\nEC(PC)\t6.2849\nPCintra(%)\t75.9494\nPCdirect(%)\t"
                  "22.1519\nPCstep(%)\t1.89873\n");
}

// Two identical runs: the second must overwrite the g_ files, whose contents still match the
// fixture.
TEST(GraphFiles, PrefixNamesThemAndASecondRunReplacesThem) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    s.copy_fixture("graph_files", "nodes.txt");
    s.copy_fixture("graph_files", "distances.txt");
    std::vector<std::string> args = kArgs;
    args.insert(args.end(), {"-prefix", "g"});
    EXPECT_EQ(s.run(args).status, 0);
    EXPECT_EQ(s.run(args).status, 0);
    for (const char* f : kGraphFiles)
        s.expect_fixture_file("graph_files", f, std::string("g_") + f);
}

// With one node, components.txt lists it as component 1, the three pair files are empty, and
// usedlinksPC.txt holds only its header.
TEST(GraphFiles, OneNodeGivesHeadersAndEmptyPairFiles) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    s.write("nodes.txt", "7 2\n");
    // A pair of unknown nodes is ignored without a word; an empty file would
    // fail the column check.
    s.write("distances.txt", "8 9 100\n");
    e2e::RunResult r = s.run(kArgs);
    EXPECT_EQ(r.status, 0) << r.out;
    s.expect_file("components.txt", "Node\tComponent\n7\t1\n");
    s.expect_file("links.txt", "");
    s.expect_file("direct_probabilities.txt", "");
    s.expect_file("maximum_product_probabilities.txt", "");
    s.expect_file("usedlinksPC.txt", "node_i\tnode_j\ttimes_used\tsum_p*ij\tsum_p*ij_ai_aj\n");
}

}  // namespace
