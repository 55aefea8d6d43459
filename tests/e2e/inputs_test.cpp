// Inputs that must not mislead: pipes read once, percentages over empty
// bases, runs too large for the memory, outputs that feed back into inputs.

#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"
#include "tests/support/revision_skip.h"

namespace {

using e2e::Scratch;

const std::vector<std::string> kPath3PC = {"-nodeFile", "nodes.txt", "-conFile", "distances.txt",
                                           "-confAdj",  "1500",      "-IIC",     "-confProb",
                                           "1000",      "0.5",       "-PC"};

TEST(Inputs, PipeAndFifoGiveTheResultsOfTheFiles) {
    SKIP_IN_EARLIER_REVISION();
    Scratch files;
    files.copy_fixture("path3", "nodes.txt");
    files.copy_fixture("path3", "distances.txt");
    ASSERT_EQ(files.run(kPath3PC).status, 0);

    // The node file through standard input, the connection file through a
    // FIFO whose writer gives its text once.
    Scratch pipes;
    pipes.copy_fixture("path3", "nodes.txt", "nodes.in");
    pipes.copy_fixture("path3", "distances.txt", "distances.in");
    ASSERT_EQ(mkfifo((pipes.dir() / "cons.fifo").c_str(), 0600), 0);
    std::vector<std::string> args = kPath3PC;
    args[1] = "/dev/stdin";
    args[3] = "cons.fifo";
    e2e::RunResult r = pipes.run(args, "{ cat distances.in > cons.fifo & } ; cat nodes.in | ", "");
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* name : {"overall_indices.txt", "node_importances.txt"}) {
        pipes.expect_file(name, files.read(name));
    }
}

TEST(Inputs, EveryRunOfASweepSeesThePipedText) {
    SKIP_IN_EARLIER_REVISION();
    const std::vector<std::string> sweep = {
        "-nodeFile", "nodes.txt", "-conFile", "distances.txt", "-confMultipleValues",
        "1000",      "2000",      "1000",     "-IIC"};
    Scratch files;
    files.copy_fixture("path3", "nodes.txt");
    files.copy_fixture("path3", "distances.txt");
    ASSERT_EQ(files.run(sweep).status, 0);

    Scratch piped;
    piped.copy_fixture("path3", "nodes.txt", "nodes.in");
    piped.copy_fixture("path3", "distances.txt");
    std::vector<std::string> args = sweep;
    args[1] = "/dev/stdin";
    e2e::RunResult r = piped.run(args, "cat nodes.in | ", "");
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* name : {"_b_1000__node_importances.txt", "_b_2000__node_importances.txt"}) {
        piped.expect_file(name, files.read(name));
    }
}

TEST(Inputs, MultiPairModeReadingItsOwnGrowingOutputEnds) {
    SKIP_IN_EARLIER_REVISION();
    // Empty patterns match every regular file, the screen file included,
    // while the run writes into it. A file size limit turns a regression into
    // a quick failure instead of a full disk.
    Scratch s;
    e2e::RunResult r = s.run({"-nodeFile", "", "-conFile", "", "-*", "-confAdj", "1000", "-NL"},
                             "ulimit -f 20000; ", " > screen.txt");
    EXPECT_EQ(r.status, 1);
    const std::string screen = s.read("screen.txt");
    EXPECT_TRUE(e2e::contains(screen, "\nNumber of file pairs: 1\n")) << screen;
    EXPECT_LT(screen.size(), 100000u);
}

TEST(Inputs, ZeroBasesGiveZeroAndGainsOverThemInfinity) {
    SKIP_IN_EARLIER_REVISION();
    // Every existing node has attribute 0, so IIC, AWF and PC and all their
    // parts are 0; candidate 4 (attribute 5) brings IIC and PC from nothing.
    Scratch s;
    s.write("nodes.txt", "1 0 1\n2 0 1\n3 0 1\n4 5 0\n");
    s.write("distances.txt", "1 2 100\n2 3 100\n4 1 100\n");
    e2e::RunResult r =
        s.run({"-nodeFile", "nodes.txt", "-conFile", "distances.txt", "-nodetypes", "-confAdj",
               "1000", "-confProb", "1000", "0.5", "-IIC", "-AWF", "-PC", "-removal"});
    EXPECT_EQ(r.status, 0);
    s.expect_file("overall_indices.txt",
                  "IICnum\t0\nEC(IIC)\t0\nIICintra(%)\t0\nIICdirect(%)\t0\nIICstep(%)\t0\n"
                  "AWF\t0\nPCnum\t0\nEC(PC)\t0\nPCintra(%)\t0\nPCdirect(%)\t0\nPCstep(%)\t0\n");
    const std::string zeros = "0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t\n";
    s.expect_file(
        "node_importances.txt",
        "Node\tdA\tvarA\tdIIC\tdIICintra\tdIICflux\tdIICconnector\tvarIIC\tvarIICintra\t"
        "varIICflux\tvarIICconnector\tdAWF\tvarAWF\tdPC\tdPCintra\tdPCflux\t"
        "dPCconnector\tvarPC\tvarPCintra\tvarPCflux\tvarPCconnector\t\n"
        "1\t" +
            zeros + "2\t" + zeros + "3\t" + zeros +
            "4\tinf\t5\tinf\tinf\t0\t0\t25\t25\t0\t0\t0\t0\tinf\tinf\t0\t0\t25\t25\t0\t0\t\n");
    s.expect_file("link_importances_removal.txt",
                  "Node1\tNode2\tdIIC\tdAWF\tdPC\t\n2\t1\t0\t0\t0\t\n3\t2\t0\t0\t0\t\n");
    s.expect_file("node_importances_sum_PC.txt",
                  "Prefix\tDistance\tProbability\tSum_dPC\tSum_dPCintra\tSum_dPCflux\t"
                  "Sum_dPCconnector\t\nNA\t1000\t0.5\t0\t0\t0\t0\t\n");
}

TEST(Inputs, RunTooLargeForTheMemoryIsRefusedBeforeReserving) {
    SKIP_IN_EARLIER_REVISION();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#endif
    // 60,000 patches with PC and BC(PC): BC(PC) searches an n x n matrix of
    // 28.8 GB; the limit keeps the test safe on a machine that could hold it.
    Scratch s;
    std::string nodes;
    for (int id = 1; id <= 60000; ++id) nodes += std::to_string(id) + " 1\n";
    s.write("nodes.txt", nodes);
    s.write("distances.txt", "1 2 100\n");
    e2e::RunResult r = s.run({"-nodeFile", "nodes.txt", "-conFile", "distances.txt", "-confProb",
                              "1000", "0.5", "-PC", "-BCPC", "-screenout"},
                             "ulimit -v 4000000; ", "");
    EXPECT_EQ(r.status, 1);
    const std::string opening = "Error: Not enough memory for 60000 nodes: this run needs about ";
    ASSERT_EQ(r.out.substr(0, opening.size()), opening) << r.out;
    const std::size_t line_end = r.out.find('\n');
    const std::string line = r.out.substr(0, line_end);
    EXPECT_TRUE(e2e::contains(line, " GB and ")) << line;
    EXPECT_EQ(line.substr(line.size() - 15), " are available.") << line;
    EXPECT_FALSE(s.exists("overall_indices.txt"));
}

}  // namespace
