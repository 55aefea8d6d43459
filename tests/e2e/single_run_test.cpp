// One run on the three-patch path: result files, screen and events text,
// the only-overall mode, progress on screen, prefixes and accumulation.

#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"
#include "tests/support/revision_skip.h"

namespace {

using e2e::mask;
using e2e::Scratch;

const std::vector<std::string> kPath3 = {
    "-nodeFile", "nodes.txt", "-conFile", "distances.txt", "-t",   "dist", "-confAdj",
    "1500",      "-confProb", "1000",     "0.5",           "-IIC", "-PC"};

// Copies the two path3 fixture files under the names kPath3 gives, so every test starting with
// this gets the same three-patch inputs.
void put_path3(const Scratch& s) {
    s.copy_fixture("path3", "nodes.txt");
    s.copy_fixture("path3", "distances.txt");
}

// The echoed command depends on the arguments, so each test passes the words it ran; the start
// time is compared as <TIME> after mask. Three nodes with attributes summing to 60, threshold 1500
// and distance 1000 at probability 0.5 all come from kPath3 and the fixture.
std::string header(const std::vector<std::string>& args) {
    return "Executing the following command: " + e2e::echoed_command(args) +
           "\nExecution started at: <TIME>\n\n"
           "Number of nodes to process: 3\n"
           "Sum of the attributes of existing nodes: 60\n"
           "Distance threshold (binary indices): 1500\n"
           "Distance and probability (probabilistic indices): 1000 0.5\n"
           "PC computed in the default mode: checking all paths (no connections discarded)\n"
           "Node file: nodes.txt\n"
           "Connection file: distances.txt\n"
           "\n";
}

// Node lines end in \r so each overwrites the last on a terminal; the percentage is truncated, so
// 1 of 3 shows 33% and 2 of 3 shows 66%.
const char kGlobalProgress[] =
    "Processed indices: IIC PC\n"
    "Indices processing started at: <TIME>\n"
    "Processing overall landscape indices\n"
    "Processing node number 0 of 3 (0%)\r"
    "Processing node number 1 of 3 (33%)\r"
    "Processing node number 2 of 3 (66%)\r"
    "\n";

// Counts up after each node rather than before: 1/3, 2/3 and 3/3 give 33, 66 and 100.
const char kNodeProgress[] =
    "Processing importance of node with ID 1\n33% completed\n"
    "Processing importance of node with ID 2\n66% completed\n"
    "Processing importance of node with ID 3\n100% completed\n";

// Seconds vary between runs, so the expected text holds # where mask leaves it.
const char kTiming[] = "Processing time for indices:\nIIC: # seconds\nPC: # seconds\n\n\n";
const char kEndLines[] =
    "Execution ended at: <TIME>\n\nTotal processing time:  # seconds\n"
    "Result files written to: <DIR>\n";

// Without -prefix the six result files keep their plain names and must match the path3 fixtures
// byte for byte.
TEST(SingleRun, WritesImportancesOverallAndSummaryFiles) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    put_path3(s);
    e2e::RunResult r = s.run(kPath3);
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* f :
         {"node_importances.txt", "overall_indices.txt", "results_all_EC(PC).txt",
          "results_all_EC(IIC).txt", "node_importances_sum_PC.txt", "node_importances_sum_IIC.txt"})
        s.expect_fixture_file("path3", f);
    // No prefix in force: the prefixed overall file stays untouched.
    EXPECT_FALSE(s.exists("results_all_overall_indices.txt"));
    // The exact sorted listing shows nothing else is written: the events file is there because
    // -screenout is absent.
    EXPECT_EQ(s.entries(),
              (std::vector<std::string>{
                  "distances.txt", "execution_events.txt", "node_importances.txt",
                  "node_importances_sum_IIC.txt", "node_importances_sum_PC.txt", "nodes.txt",
                  "overall_indices.txt", "results_all_EC(IIC).txt", "results_all_EC(PC).txt"}));
}

TEST(SingleRun, ScreenShowsHeaderAndEventsFileHoldsProgress) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    put_path3(s);
    e2e::RunResult r = s.run(kPath3);
    // By default the screen gets only the header, a pointer to the events file and the end lines;
    // all progress goes to the file.
    EXPECT_EQ(mask(r.out), header(kPath3) +
                               "Progress of the calculations is being written to file "
                               "execution_events.txt\n" +
                               kEndLines);
    // The events file holds everything the screen would have shown, in order: overall progress,
    // per-node progress, then timing and end lines.
    EXPECT_EQ(mask(s.read("execution_events.txt")), header(kPath3) + kGlobalProgress +
                                                        kNodeProgress + "Execution ended\n" +
                                                        kTiming + kEndLines);
}

TEST(SingleRun, ScreenoutKeepsProgressOnScreenAndWritesNoEventsFile) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    put_path3(s);
    // args_with appends -screenout, and header must be built from these args because the echoed
    // command now includes it.
    auto args = e2e::args_with(kPath3, {"-screenout"});
    e2e::RunResult r = s.run(args);
    EXPECT_EQ(r.status, 0);
    // With -screenout the screen gets exactly the text the events file got in the default mode.
    EXPECT_EQ(mask(r.out), header(args) + kGlobalProgress + kNodeProgress + "Execution ended\n" +
                               kTiming + kEndLines);
    EXPECT_FALSE(s.exists("execution_events.txt"));
    s.expect_fixture_file("path3", "node_importances.txt");
}

// The end of the run names the directory of the result files, as getcwd
// gives it: symbolic links resolved.
// A prefix that holds a directory sends the per-run files there, and the
// line says so.
TEST(SingleRun, EndLinesNameTheDirectoryOfTheResultFiles) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    put_path3(s);
    s.mkdir("out");
    // canonical resolves symbolic links, so the expected path matches what getcwd reports even if
    // the scratch directory sits under a link.
    const std::string here = e2e::fs::canonical(s.dir()).string();
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // The third case goes through out/.. and back, and the line still names the resolved here/out.
    // The fourth writes no node importances and no events file, so no per-run directory is named.
    const Case cases[] = {
        {kPath3, "Result files written to: " + here + "\n"},
        {e2e::args_with(kPath3, {"-screenout"}), "Result files written to: " + here + "\n"},
        {e2e::args_with(kPath3, {"-prefix", "out/../out/run"}),
         "Result files written to: " + here + ", the per-run files to " + here + "/out\n"},
        {e2e::args_with(kPath3, {"-prefix", here + "/out/run", "onlyoverall", "-screenout"}),
         "Result files written to: " + here + "\n"},  // every file it writes is here
    };
    for (const Case& c : cases) {
        // The last argument tells the cases apart in a failure message.
        SCOPED_TRACE(c.args.back());
        const e2e::RunResult r = s.run(c.args);
        // Guards the substr below, which would throw if the output were shorter than the expected
        // line.
        ASSERT_GE(r.out.size(), c.line.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - c.line.size()), c.line);
    }
}

// Pasted into a shell, the echoed command runs again with the same words:
// its own echo comes out the same.
TEST(SingleRun, EchoedCommandRunsAgainInAShell) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    // A space, an apostrophe and a semicolon each need shell quoting when the command is echoed.
    s.copy_fixture("path3", "nodes.txt", "patch list.txt");
    s.copy_fixture("path3", "distances.txt", "it's;dist.txt");
    std::vector<std::string> args = kPath3;
    args[1] = "patch list.txt";
    args[3] = "it's;dist.txt";
    // A star would be expanded by the shell if the echo left it unquoted.
    args.insert(args.end(), {"-prefix", "a*b"});
    e2e::RunResult first = s.run(args);
    ASSERT_EQ(first.status, 0) << first.out;
    const std::string lead = "Executing the following command: ";
    // Words with special characters are single-quoted, an apostrophe becomes '\'' and every word
    // is followed by a space, including the last.
    const std::string echoed =
        e2e::binary() +
        " -nodeFile 'patch list.txt' -conFile 'it'\\''s;dist.txt' -t dist -confAdj 1500 "
        "-confProb 1000 0.5 -IIC -PC -prefix 'a*b' ";
    // Takes the first line plus its newline, so nothing may follow the echoed command on that
    // line.
    ASSERT_EQ(first.out.substr(0, lead.size() + echoed.size() + 1), lead + echoed + "\n");
    // The prefix reaches the file name with its star intact.
    s.expect_fixture_file("path3", "node_importances.txt", "a*b_node_importances.txt");

    // timeout bounds a hung run; stderr is dropped so only stdout is compared with the first run.
    const std::string again =
        "cd " + e2e::sh_quote(s.dir().string()) + " && timeout 120 " + echoed + " 2>/dev/null";
    FILE* p = popen(again.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    // fread returns 0 at end of stream, which ends the loop.
    for (std::size_t got; (got = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, got);
    // pclose gives the shell's status, so 0 means the second run also succeeded.
    EXPECT_EQ(pclose(p), 0) << out;
    EXPECT_EQ(mask(out), mask(first.out));
}

// onlyoverall still writes the overall and EC summary files but no node importance files, and the
// events file lacks the per-node block.
TEST(SingleRun, OnlyOverallSkipsEveryScenario) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    put_path3(s);
    auto args = e2e::args_with(kPath3, {"onlyoverall"});
    e2e::RunResult r = s.run(args);
    EXPECT_EQ(r.status, 0) << r.out;
    s.expect_fixture_file("path3", "overall_indices.txt");
    s.expect_fixture_file("path3", "results_all_EC(PC).txt");
    s.expect_fixture_file("path3", "results_all_EC(IIC).txt");
    EXPECT_FALSE(s.exists("node_importances.txt"));
    EXPECT_FALSE(s.exists("node_importances_sum_PC.txt"));
    EXPECT_FALSE(s.exists("node_importances_sum_IIC.txt"));
    EXPECT_EQ(mask(s.read("execution_events.txt")),
              header(args) + kGlobalProgress + "Execution ended\n" + kTiming + kEndLines);
}

TEST(SingleRun, LandAreaAddsTheRatioLines) {
    SKIP_IN_EARLIER_REVISION();
    // AL = 100 >= 60: IIC = 2400 / 10000 and PC = 2350 / 10000 follow their EC lines.
    Scratch s;
    put_path3(s);
    e2e::RunResult r = s.run(e2e::args_with(kPath3, {"-landArea", "100"}));
    EXPECT_EQ(r.status, 0) << r.out;
    // EC(IIC) = sqrt(2400) = 48.9898; intra 1400/2400 = 58.3333%, direct 800/2400 = 33.3333%, step
    // 200/2400 = 8.33333%. For PC, 1400 + 875 + 75 = 2350, giving 59.5745, 37.234 and 3.19149,
    // with EC(PC) = sqrt(2350).
    s.expect_file("overall_indices.txt",
                  "IICnum\t2400\nEC(IIC)\t48.9898\nIIC\t0.24\nIICintra(%)\t58.3333\n"
                  "IICdirect(%)\t33.3333\nIICstep(%)\t8.33333\n"
                  "PCnum\t2350\nEC(PC)\t48.4768\nPC\t0.235\nPCintra(%)\t59.5745\n"
                  "PCdirect(%)\t37.234\nPCstep(%)\t3.19149\n");
}

TEST(SingleRun, SecondRunAppendsOneRowUnderTheSameHeader) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    put_path3(s);
    // Both runs use the same words, so the second adds identical rows.
    EXPECT_EQ(s.run(kPath3).status, 0);
    EXPECT_EQ(s.run(kPath3).status, 0);
    // NA fills the prefix column when no prefix is given; PC rows carry both distance and
    // probability.
    s.expect_file("results_all_EC(PC).txt",
                  "Prefix\tDistance\tProbability\tEC(PC)\t\n"
                  "NA\t1000\t0.5\t48.4768\t\nNA\t1000\t0.5\t48.4768\t\n");
    // IIC sums use the binary threshold 1500; Sum_dIIC 150 is 58.3333 + 83.3333 + 8.33333.
    s.expect_file("node_importances_sum_IIC.txt",
                  "Prefix\tDistance\tSum_dIIC\tSum_dIICintra\tSum_dIICflux\tSum_dIICconnector\t\n"
                  "NA\t1500\t150\t58.3333\t83.3333\t8.33333\t\n"
                  "NA\t1500\t150\t58.3333\t83.3333\t8.33333\t\n");
    // Rewritten, not appended.
    s.expect_fixture_file("path3", "overall_indices.txt");
    s.expect_fixture_file("path3", "node_importances.txt");
}

// An existing file, even an empty one, counts as already started, so only the data row is written.
TEST(SingleRun, ExistingEmptySummaryFileGetsNoHeader) {
    Scratch s;
    put_path3(s);
    s.write("results_all_EC(IIC).txt", "");
    EXPECT_EQ(s.run(kPath3).status, 0);
    s.expect_file("results_all_EC(IIC).txt", "NA\t1500\t48.9898\t\n");
}

TEST(Prefix, NamesPerRunFilesAndLeadsTheAccumulatingLines) {
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        const char* name;
        std::vector<std::string> prefix_words;  // inserted before or after the thresholds
        bool before_thresholds;
        std::string prefix;  // as it reaches the file names
    };
    // b+ becomes b_ followed by the binary threshold and p+ becomes p_ followed by distance and
    // probability, so x_b+__p+_ gives x_b_1500__p_1000_0.5_. A prefix read before -confAdj sees
    // the threshold still at 0.
    const Case cases[] = {
        {"plain word", {"-prefix", "run"}, false, "run"},
        {"both markers filled with the thresholds",
         {"-prefix", "x_b+__p+_"},
         false,
         "x_b_1500__p_1000_0.5_"},
        {"marker before the threshold reads 0", {"-prefix", "a_b+_"}, true, "a_b_0_"},
        {"only the first marker is replaced", {"-prefix", "m_b+__b+_"}, false, "m_b_1500__b+_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        put_path3(s);
        std::vector<std::string> args;
        // Only the place of the prefix words changes between cases; the index words stay the same.
        if (c.before_thresholds) args = c.prefix_words;
        args.insert(args.end(), kPath3.begin(), kPath3.end());
        if (!c.before_thresholds)
            args.insert(args.end(), c.prefix_words.begin(), c.prefix_words.end());
        e2e::RunResult r = s.run(args);
        EXPECT_EQ(r.status, 0) << r.out;
        const std::string p = c.prefix;
        // Per-run file names join the prefix and the plain name with an underscore.
        s.expect_fixture_file("path3", "node_importances.txt", p + "_node_importances.txt");
        EXPECT_TRUE(s.exists(p + "_execution_events.txt"));
        EXPECT_FALSE(s.exists("node_importances.txt"));
        EXPECT_FALSE(s.exists("execution_events.txt"));
        EXPECT_TRUE(e2e::contains(r.out, "Progress of the calculations is being written to file " +
                                             p + "_execution_events.txt\n"));
        // overall_indices.txt keeps its plain name and content; only the accumulating file carries
        // the prefix.
        s.expect_fixture_file("path3", "overall_indices.txt");
        // Binary lines carry the extra 0 column because a distance for the
        // probabilistic indices is set.
        const std::string b = p + "\t1500\t0\t", q = p + "\t1000\t0.5\t";
        s.expect_file("results_all_overall_indices.txt",
                      b + "IICnum\t2400\n" + b + "EC(IIC)\t48.9898\n" + b +
                          "IICintra(%)\t58.3333\n" + b + "IICdirect(%)\t33.3333\n" + b +
                          "IICstep(%)\t8.33333\n" + q + "PCnum\t2350\n" + q + "EC(PC)\t48.4768\n" +
                          q + "PCintra(%)\t59.5745\n" + q + "PCdirect(%)\t37.234\n" + q +
                          "PCstep(%)\t3.19149\n");
        // The prefix takes the place of NA in the summary row.
        s.expect_file("results_all_EC(PC).txt",
                      "Prefix\tDistance\tProbability\tEC(PC)\t\n" + p + "\t1000\t0.5\t48.4768\t\n");
    }
}

}  // namespace
