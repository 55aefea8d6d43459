// Runs that cannot produce their results, and how the invocation reports it.

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"
#include "tests/support/revision_skip.h"

namespace {

using e2e::mask;
using e2e::Scratch;

// Drives runs that fail and checks three things each time: the exit status, the screen text
// (compared after mask, which hides times, second counts and directories), and which files the run
// creates, leaves untouched or still writes. Every test uses kPath3, the binary IIC run. Cases
// vary the inputs, or plant a directory, a device link, a FIFO or a dangling link where the
// program writes. The tests cover load errors, a failed settings check, unwritable result and
// events files, and a failed status that does not carry over into the next run.
const std::vector<std::string> kPath3 = {"-nodeFile", "nodes.txt", "-conFile", "distances.txt",
                                         "-confAdj",  "1500",      "-IIC"};

TEST(Failures, RunWithoutResultsEndsWithStatusOne) {
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        const char* name;
        std::string nodes, cons;
        bool events;  // a failed load still writes its header into the events file
        std::string screen_start;
    };
    // The first three cases leave no events file; the two value errors do. The too-many-lines case
    // follows the message's count: 2 nodes make 1 pair, at most 2 lines are accepted, and 3 are
    // given.
    const Case cases[] = {
        {"node file missing", "", "1 2 1000\n", false, ""},
        {"node file with three columns", "1 10 1\n2 20 1\n3 30 1\n", "1 2 1000\n", false,
         "Error: Node file must have 2 columns (unless there are nodes to add, which was not "
         "selected). Line 1 of the node file nodes.txt has 3 columns (\"1 10 1\"); columns are "
         "separated by blanks or tabs.\n"},
        {"too many connection lines", "1 10\n2 20\n", "1 2 5\n1 2 6\n1 2 7\n", false,
         "Error: Error in the format of the connection file. Too many lines. The connection file "
         "distances.txt has 3 lines (pairs of nodes), but the 2 nodes of the node file make only 1 "
         "pair (at most 2 lines are accepted). Is each pair listed in both directions? List each "
         "pair once.\n"},
        {"non-numerical attribute", "1 10\n2 x\n3 7\n", "1 2 1000\n", true,
         "Error: A non-numerical node attribute value has been found in line 2 of the node file "
         "nodes.txt (second column): \"x\".\nExecuting the following command: "},
        {"non-numerical connection value", "1 10\n2 20\n", "1 2 far\n", true,
         "Error: A non-numerical value has been found in line 1 of the connection file "
         "distances.txt (third column): \"far\".\nExecuting the following command: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        // With no node text, nodes.txt is never created, which gives the missing-file case.
        if (!c.nodes.empty()) s.write("nodes.txt", c.nodes);
        s.write("distances.txt", c.cons);
        e2e::RunResult r = s.run(kPath3);
        EXPECT_EQ(r.status, 1) << r.out;
        // Only the start of the screen text is pinned. For the two value errors it ends just
        // before the echoed command; an empty screen_start always matches.
        EXPECT_EQ(r.out.substr(0, c.screen_start.size()), c.screen_start);
        EXPECT_FALSE(s.exists("overall_indices.txt"));
        EXPECT_FALSE(s.exists("node_importances.txt"));
        EXPECT_EQ(s.exists("execution_events.txt"), c.events);
        // A failed run writes the plain number of seconds: one blank after the colon.
        EXPECT_TRUE(e2e::contains(
            mask(r.out), "Execution ended at: <TIME>\n\nTotal processing time: # seconds\n"))
            << r.out;
    }
}

TEST(Failures, FailedSettingsCheckTouchesNoFileAndDropsTheHeader) {
    SKIP_IN_EARLIER_REVISION();
    // The header stays in the capture; the end-time lines reach the screen
    // only when progress would have gone to the events file.
    struct Case {
        const char* name;
        std::vector<std::string> more;
        std::string screen;
    };
    const Case cases[] = {
        {"events file",
         {},
         "Error: Cannot open the node file nodes.txt (No such file or directory): check the "
         "name given to -nodeFile (a name without a directory is looked for in the directory "
         "velmora runs in).\n"
         "Execution ended at: <TIME>\n\nTotal processing time: # seconds\n"},
        {"-screenout",
         {"-screenout"},
         "Error: Cannot open the node file nodes.txt (No such file or directory): check the "
         "name given to -nodeFile (a name without a directory is looked for in the directory "
         "velmora runs in).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        // nodes.txt is never written, so opening it fails. The events and overall files planted
        // next are checked byte for byte after the run.
        s.write("distances.txt", "1 2 1000\n");
        s.write("execution_events.txt", "earlier run\n");
        s.write("overall_indices.txt", "NL\t1\n");
        std::vector<std::string> args = kPath3;
        args.insert(args.end(), c.more.begin(), c.more.end());
        e2e::RunResult r = s.run(args);
        EXPECT_EQ(r.status, 1);
        // Exact equality: in the events case, the error line and the end-time lines make up the
        // whole masked screen text; with -screenout, the error line alone does.
        EXPECT_EQ(mask(r.out), c.screen);
        s.expect_file("execution_events.txt", "earlier run\n");
        s.expect_file("overall_indices.txt", "NL\t1\n");
    }
}

// The attribute fault traced in full. The events file holds the header and the end lines, and the
// screen shows the error, the same header, a line pointing to the events file, and the end lines.
// The attribute sum reads 10, node 1's value alone, while the node count is 3.
TEST(Failures, LoadErrorShowsHeaderAndSummaryOnScreenAndInEventsFile) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    s.write("nodes.txt", "1 10\n2 x\n3 7\n");
    s.write("distances.txt", "1 2 1000\n");
    e2e::RunResult r = s.run(kPath3);
    // echoed_command renders kPath3 as the program echoes it, so the header follows any change to
    // kPath3.
    const std::string header = "Executing the following command: " + e2e::echoed_command(kPath3) +
                               "\nExecution started at: <TIME>\n\n"
                               "Number of nodes to process: 3\n"
                               "Sum of the attributes of existing nodes: 10\n"
                               "Distance threshold (binary indices): 1500\n"
                               "Node file: nodes.txt\n"
                               "Connection file: distances.txt\n\n";
    const std::string end = "Execution ended at: <TIME>\n\nTotal processing time: # seconds\n";
    EXPECT_EQ(mask(s.read("execution_events.txt")), header + end);
    // The fault alone: the connection reader does not run after it, so node
    // 2, never read, is not reported as unknown to the pair 1 2.
    EXPECT_EQ(mask(r.out),
              "Error: A non-numerical node attribute value has been found in line 2 of the node "
              "file nodes.txt (second column): \"x\".\n" +
                  header +
                  "Progress of the calculations is being written to file execution_events.txt\n" +
                  end);
}

// The result file's name is taken by a directory or by a symbolic link to /dev/full. The error
// line names the cause and the status becomes 1, yet the writers after it still produce their
// files.
TEST(Failures, UnwritableResultFileIsReportedAndTheRunGoesOn) {
    SKIP_IN_EARLIER_REVISION();
    // A name taken by a directory cannot be replaced; a link to a full device
    // is written into, takes no byte and stays a link to the device.
    struct Case {
        const char* name;
        bool full_device;
        const char* line;
    };
    const Case cases[] = {
        {"directory", false,
         "Error: Cannot write result file node_importances.txt (Is a directory).\n"},
        {"full device", true,
         "Error: Cannot write result file node_importances.txt (No space left on device).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Systems without /dev/full skip only that case.
        if (c.full_device && !e2e::fs::exists("/dev/full")) continue;
        Scratch s;
        s.copy_fixture("path3", "nodes.txt");
        s.copy_fixture("path3", "distances.txt");
        if (c.full_device)
            e2e::fs::create_symlink("/dev/full", s.dir() / "node_importances.txt");
        else
            s.mkdir("node_importances.txt");
        e2e::RunResult r = s.run(kPath3);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_TRUE(e2e::contains(r.out, c.line)) << r.out;
        // The writers after it still run.
        EXPECT_TRUE(s.exists("node_importances_sum_IIC.txt"));
        // The percentages split IICnum 2400 into 1400 intra, 800 direct and 200 step: 58.3333 +
        // 33.3333 + 8.33333 = 100.
        s.expect_file("overall_indices.txt",
                      "IICnum\t2400\nEC(IIC)\t48.9898\nIICintra(%)\t58.3333\nIICdirect(%)\t"
                      "33.3333\nIICstep(%)\t8.33333\n");
        if (c.full_device) {
            // The link was written through, not replaced by a regular file, and the device it
            // points to is unchanged.
            EXPECT_TRUE(e2e::fs::is_symlink(s.dir() / "node_importances.txt"));
            EXPECT_TRUE(e2e::fs::is_character_file("/dev/full"));
        }
        // The exact sorted directory listing: no other file is left behind, and
        // node_importances.txt is still the obstacle planted before the run.
        EXPECT_EQ(s.entries(), (std::vector<std::string>{
                                   "distances.txt", "execution_events.txt", "node_importances.txt",
                                   "node_importances_sum_IIC.txt", "nodes.txt",
                                   "overall_indices.txt", "results_all_EC(IIC).txt"}));
    }
}

TEST(Failures, EventsFileThatCannotBeCreatedLeavesProgressOnScreen) {
    // The line names the cause; a FIFO that nobody reads is refused at once
    // (the test would otherwise wait for the run's timeout).
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        const char* name;
        std::function<void(const Scratch&)> make;
        const char* cause;
    };
    // Each make function plants its obstacle under the events file's name before the run starts.
    const Case cases[] = {
        {"directory", [](const Scratch& s) { s.mkdir("execution_events.txt"); }, "Is a directory"},
        {"FIFO without a reader",
         [](const Scratch& s) { mkfifo((s.dir() / "execution_events.txt").c_str(), 0600); },
         "a FIFO that no process reads"},
        {"dangling symbolic link",
         [](const Scratch& s) {
             e2e::fs::create_symlink("nowhere/events.txt", s.dir() / "execution_events.txt");
         },
         "it is a symbolic link to nowhere/events.txt, whose directory does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        s.copy_fixture("path3", "nodes.txt");
        s.copy_fixture("path3", "distances.txt");
        c.make(s);
        e2e::RunResult r = s.run(kPath3);
        // Status 0: when the events file cannot be created, progress goes to the screen and the
        // run still succeeds.
        EXPECT_EQ(r.status, 0) << r.out;
        // The refusal line sits between the input summary and the list of processed indices, and
        // it names the case's cause.
        EXPECT_TRUE(e2e::contains(r.out,
                                  "Connection file: distances.txt\n\nThe events file "
                                  "execution_events.txt cannot be created (" +
                                      std::string(c.cause) +
                                      "): the progress of the calculations is shown on "
                                      "the screen\nProcessed indices: IIC\n"))
            << r.out;
        EXPECT_TRUE(
            e2e::contains(r.out, "Processing importance of node with ID 3\n100% completed\n"))
            << r.out;
        EXPECT_TRUE(e2e::contains(r.out, "Execution ended\n")) << r.out;
        EXPECT_TRUE(e2e::contains(mask(r.out), "Processing time for indices:\nIIC: # seconds\n"))
            << r.out;
        EXPECT_TRUE(s.exists("node_importances.txt"));
        // No claim that progress went to the file, and the end-time lines,
        // already on the screen, are not shown twice.
        EXPECT_FALSE(e2e::contains(r.out, "Progress of the calculations is being written"))
            << r.out;
        const std::string end = "Execution ended at: ";
        // A second search starting one past the first hit must find nothing, so the end-time line
        // appears exactly once.
        const size_t first = r.out.find(end);
        ASSERT_NE(first, std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(end, first + 1), std::string::npos) << r.out;
    }
}

// Unlike the other tests, this one has no revision skip. The first run has no nodes.txt and fails;
// once the fixture is copied in, the same command succeeds in the same directory.
TEST(Failures, GoodRunAfterAFailedOneStillSucceeds) {
    // The status belongs to one invocation: a later good run is not marked.
    Scratch s;
    s.write("distances.txt", "1 2 1000\n2 3 1000\n1 3 3000\n");
    EXPECT_EQ(s.run(kPath3).status, 1);
    s.copy_fixture("path3", "nodes.txt");
    EXPECT_EQ(s.run(kPath3).status, 0);
}

}  // namespace
