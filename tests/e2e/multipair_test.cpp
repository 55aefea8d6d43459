// The multi-pair mode: node and connection files of the working directory
// paired by the end of their names, one run per pair with that end as prefix.

#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"
#include "tests/support/revision_skip.h"

namespace {

using e2e::Scratch;

// "nodes" and "dist" are name beginnings, not file names. With -* each file of the working
// directory whose name begins with one of them is taken, and the rest of its name becomes the
// pair's prefix. So nodes_a.txt and dist_a.txt run with prefix _a.txt.
const std::vector<std::string> kArgs = {"-nodeFile", "nodes", "-conFile", "dist",
                                        "-confAdj",  "1500",  "-IIC",     "-*"};

// The screen must open with the pair count and the first command, and must show pair a before pair
// b even though b was written first. The summary files must hold one row per pair in that same
// order.
TEST(MultiPair, RunsEveryMatchingPairInNameOrder) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    // Written in reverse order: the runs follow the sorted names.
    s.copy_fixture("path3", "nodes.txt", "nodes_b.txt");
    s.copy_fixture("path3", "distances.txt", "dist_b.txt");
    s.copy_fixture("path3", "nodes.txt", "nodes_a.txt");
    // dist_a.txt links only nodes 1 and 2, so the two pairs give different numbers and a row in
    // the wrong place would show.
    s.write("dist_a.txt", "1 2 1000\n");
    e2e::RunResult r = s.run(kArgs);
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string start = "\nNumber of file pairs: 2\nExecuting the following command: ";
    EXPECT_EQ(r.out.substr(0, start.size()), start);
    // find gives the offset of each pair's block, and a < b then checks the order of the runs.
    const size_t a = r.out.find("Node file: nodes_a.txt\nConnection file: dist_a.txt\n");
    const size_t b = r.out.find("Node file: nodes_b.txt\nConnection file: dist_b.txt\n");
    EXPECT_NE(a, std::string::npos) << r.out;
    EXPECT_NE(b, std::string::npos) << r.out;
    EXPECT_LT(a, b);
    // Each pair's result and events files carry its name ending as prefix.
    EXPECT_TRUE(s.exists("_a.txt_node_importances.txt"));
    EXPECT_TRUE(s.exists("_b.txt_node_importances.txt"));
    EXPECT_TRUE(s.exists("_a.txt_execution_events.txt"));
    // pair a: only 1-2 linked, IICnum = 1400 + 2 * 200 / 2 = 1600; pair b: 2400.
    s.expect_file("results_all_EC(IIC).txt",
                  "Prefix\tDistance\tEC(IIC)\t\n_a.txt\t1500\t40\t\n_b.txt\t1500\t48.9898\t\n");
    // Each row of results_all_overall_indices.txt starts with the prefix and the distance. In pair
    // a, 87.5% is 1400 of 1600 and 12.5% is 200. In pair b, 58.3333%, 33.3333% and 8.33333% are
    // 1400, 800 and 200 of 2400. The EC(IIC) values 40 and 48.9898 are the square roots of 1600
    // and 2400.
    const std::string la = "_a.txt\t1500\t", lb = "_b.txt\t1500\t";
    s.expect_file("results_all_overall_indices.txt",
                  la + "IICnum\t1600\n" + la + "EC(IIC)\t40\n" + la + "IICintra(%)\t87.5\n" + la +
                      "IICdirect(%)\t12.5\n" + la + "IICstep(%)\t0\n" + lb + "IICnum\t2400\n" + lb +
                      "EC(IIC)\t48.9898\n" + lb + "IICintra(%)\t58.3333\n" + lb +
                      "IICdirect(%)\t33.3333\n" + lb + "IICstep(%)\t8.33333\n");
}

// A user prefix comes before the name ending: with -prefix u, nodes_x.txt gives
// u_x.txt_node_importances.txt.
TEST(MultiPair, UserPrefixLeadsTheNameEnd) {
    Scratch s;
    s.copy_fixture("path3", "nodes.txt", "nodes_x.txt");
    s.copy_fixture("path3", "distances.txt", "dist_x.txt");
    std::vector<std::string> args = kArgs;
    args.insert(args.end(), {"-prefix", "u"});
    e2e::RunResult r = s.run(args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(s.exists("u_x.txt_node_importances.txt"));
}

// Pairs are formed in name order. When the counts differ, nothing runs. When the counts agree but
// one pair ends differently, the pairs before it still run and the odd pair is skipped, yet the
// status is still 1.
TEST(MultiPair, MismatchedNamesAreReported) {
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        const char* name;
        std::vector<std::string> nodes, cons;
        std::string expected_start;  // what the screen begins with
        // Whether the results of the _a.txt pair must exist after the run.
        bool first_pair_runs;
    };
    const Case cases[] = {
        {"different counts",
         {"nodes_a.txt", "nodes_b.txt", "nodes_c.txt"},
         {"dist_a.txt", "dist_b.txt"},
         "\nError -* parameter: 3 node files begin with 'nodes' (nodes_a.txt, nodes_b.txt, "
         "nodes_c.txt), but 2 connection files begin with 'dist' (dist_a.txt, dist_b.txt): each "
         "node file needs a connection file whose name ends alike. Nothing was run.\n",
         false},
        {"second pair not similar",
         {"nodes_a.txt", "nodes_b.txt"},
         {"dist_a.txt", "dist_c.txt"},
         "\nNumber of file pairs: 2\nExecuting the following command: ",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        for (const auto& n : c.nodes) s.copy_fixture("path3", "nodes.txt", n);
        for (const auto& n : c.cons) s.copy_fixture("path3", "distances.txt", n);
        e2e::RunResult r = s.run(kArgs);
        // The screen opening is checked before the status, so a failure shows which report came.
        EXPECT_EQ(r.out.substr(0, c.expected_start.size()), c.expected_start);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(s.exists("_a.txt_node_importances.txt"), c.first_pair_runs);
        if (c.first_pair_runs) {
            // nodes_b.txt and dist_c.txt pair up by name order, and neither ending may yield
            // results.
            EXPECT_TRUE(e2e::contains(
                r.out,
                "\nError -* parameter: files not similar: the node file nodes_b.txt and the "
                "connection file dist_c.txt, paired in name order, end differently (_b.txt and "
                "_c.txt); this pair is skipped. Name each pair's files with the same ending.\n"))
                << r.out;
            EXPECT_FALSE(s.exists("_b.txt_node_importances.txt"));
            EXPECT_FALSE(s.exists("_c.txt_node_importances.txt"));
        }
    }
}

// Some names begin with a pattern but must be left out of the pairing: result, summary and events
// files of this mode, directories, and the hidden temporaries and locks of a killed run.
TEST(MultiPair, TakesNeitherDirectoriesNorItsOwnFiles) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> files, folders;  // besides the pair n_a.txt, d_a.txt
    };
    const std::vector<std::string> patterns = {"-nodeFile", "n",    "-conFile", "d",
                                               "-confAdj",  "1500", "-IIC",     "-*"};
    const Case cases[] = {
        {"result, summary and events names, bare or prefixed",
         patterns,
         {"node_importances.txt", "node_importances_sum_IIC.txt", "n_b.txt_node_importances.txt",
          "direct_probabilities.txt", "d_b.txt_links.txt", "n_x_execution_events.txt"},
         {}},
        {"directories", patterns, {}, {"n_dir", "d_dir"}},
        {"'-*' alone: no pattern, nothing but files, and no leftovers of a killed run",
         {"-confAdj", "1500", "-NL", "-*"},
         {".node_importances.txt.velmora-tmp-4242", ".velmora-tmp-4242-0", ".velmora.lock",
          ".run__velmora.lock"},
         {"sub"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        s.copy_fixture("path3", "nodes.txt", "n_a.txt");
        s.copy_fixture("path3", "distances.txt", "d_a.txt");
        // Each extra file holds a plausible connection line, so only its name or kind keeps it
        // out.
        for (const auto& f : c.files) s.write(f, "1 2 3\n");
        for (const auto& f : c.folders) s.mkdir(f);
        e2e::RunResult r = s.run(c.args);
        // Without patterns each file pairs with itself, and the node file
        // read as a connection file fails its check.
        const bool patterned = c.args.size() > 4;
        // The pattern lists have eight entries and the bare '-*' list has four, so size > 4
        // separates them. Without patterns, n_a.txt and d_a.txt count as two pairs, and the status
        // is 1.
        EXPECT_EQ(r.status, patterned ? 0 : 1) << r.out;
        const std::string start =
            std::string("\nNumber of file pairs: ") + (patterned ? "1" : "2") + "\n";
        EXPECT_EQ(r.out.substr(0, start.size()), start) << r.out;
        // Neither the error23 code nor a -* pairing error may appear. In the bare case, status 1
        // must come from the connection check alone.
        EXPECT_FALSE(e2e::contains(r.out, "error23")) << r.out;
        EXPECT_FALSE(e2e::contains(r.out, "Error -* parameter")) << r.out;
    }
}

// The test runs twice in one directory. The second run must still find one pair, even though the
// first left node_importances_sum_IIC.txt, whose name begins with "node".
TEST(MultiPair, SecondRunInTheSameDirectoryTakesTheSamePairs) {
    // The first run writes node_importances_sum_IIC.txt, whose name begins
    // with the node pattern.
    Scratch s;
    s.copy_fixture("path3", "nodes.txt", "node_a.txt");
    s.copy_fixture("path3", "distances.txt", "dist_a.txt");
    const std::vector<std::string> args = {"-nodeFile", "node", "-conFile", "dist",
                                           "-confAdj",  "1500", "-IIC",     "-*"};
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        e2e::RunResult r = s.run(args);
        EXPECT_EQ(r.status, 0) << r.out;
        const std::string start = "\nNumber of file pairs: 1\n";
        EXPECT_EQ(r.out.substr(0, start.size()), start) << r.out;
    }
    EXPECT_TRUE(s.exists("node_importances_sum_IIC.txt"));
}

// With no matching file, the screen holds only the zero count. The run leaves the directory empty:
// no events file, lock or temporary file stays.
TEST(MultiPair, NoMatchingFileRunsNothing) {
    Scratch s;
    e2e::RunResult r = s.run(kArgs);
    EXPECT_EQ(r.out, "\nNumber of file pairs: 0\n");
    EXPECT_TRUE(s.entries().empty());
}

TEST(MultiPair, PairsThatWouldBreakTheirResultNamesRunNothing) {
    // The ending of a pair's names goes into the prefix: a tab or a line
    // break there would add a column or split the summary rows, and a long
    // one would make names the file system refuses after the computation.
    // Both are found before the first pair runs, whatever its place.
    SKIP_IN_EARLIER_REVISION();
    // The shared end of the three control-character reports.
    const std::string tail =
        " the rows of the tab-separated summary files that it leads. Rename "
        "the two files; no file pair was run.\n";
    // 1 + 233 + 4 = 238 bytes. Adding "_node_importances.txt" (21 bytes) gives 259, and the
    // -prefix p case gives 260, both over the 255-byte limit that the reports quote.
    const std::string long_end = "_" + std::string(233, 'e') + ".txt";  // 238 bytes
    struct Case {
        const char* name;
        std::string ending;
        std::vector<std::string> more;
        std::string line;
    };
    // The reports write tab, line break and carriage return as the escapes \t, \n and \r, so each
    // report stays on one line.
    const Case cases[] = {
        {"tab",
         "_a\tb.txt",
         {},
         "Error: The file pair nodes_a\\tb.txt and dist_a\\tb.txt cannot run: their ending "
         "_a\\tb.txt goes into the prefix of the result files and holds a tab, which would add a "
         "column to" +
             tail},
        {"line break",
         "_a\nb.txt",
         {},
         "Error: The file pair nodes_a\\nb.txt and dist_a\\nb.txt cannot run: their ending "
         "_a\\nb.txt goes into the prefix of the result files and holds a line break, which "
         "would split" +
             tail},
        {"carriage return",
         "_a\rb.txt",
         {},
         "Error: The file pair nodes_a\\rb.txt and dist_a\\rb.txt cannot run: their ending "
         "_a\\rb.txt goes into the prefix of the result files and holds a carriage return, "
         "which would split" +
             tail},
        {"long ending",
         long_end,
         {},
         "Error: The file name " + long_end +
             "_node_importances.txt is too long: it holds 259 "
             "bytes, over the limit of 255 bytes for a file name, so this invocation stops before "
             "computing anything. Give the file pairs shorter names.\n"},
        {"long ending after a prefix",
         long_end,
         {"-prefix", "p"},
         "Error: The file name p" + long_end +
             "_node_importances.txt is too long: it holds 260 "
             "bytes, over the limit of 255 bytes for a file name, so this invocation stops before "
             "computing anything. Give a shorter -prefix or the file pairs shorter names.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        // A good pair sorts first.
        s.copy_fixture("path3", "nodes.txt", "nodes_0.txt");
        s.copy_fixture("path3", "distances.txt", "dist_0.txt");
        s.copy_fixture("path3", "nodes.txt", "nodes" + c.ending);
        s.copy_fixture("path3", "distances.txt", "dist" + c.ending);
        // The entries before the run. Afterwards the directory must be unchanged, so neither the
        // good pair nor the bad one may write anything.
        const std::vector<std::string> before = s.entries();
        std::vector<std::string> args = kArgs;
        args.insert(args.end(), c.more.begin(), c.more.end());
        const e2e::RunResult r = s.run(args);
        EXPECT_EQ(r.status, 1);
        // The whole screen must be the count of two pairs plus one report line. The check happens
        // before the first pair runs, and _0 sorts ahead of every bad ending, since '0' comes
        // before 'a' and 'e'.
        EXPECT_EQ(r.out, "\nNumber of file pairs: 2\n" + c.line);
        EXPECT_EQ(s.entries(), before);
    }
}

}  // namespace
