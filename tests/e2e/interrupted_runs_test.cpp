// Runs ended by a signal: what they say, what they remove, and what a later
// run removes after a run that could not clean up (SIGKILL).

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/e2e_util.h"
#include "tests/support/revision_skip.h"

namespace {

namespace fs = e2e::fs;
using e2e::child;
using e2e::heldFifo;
using e2e::Scratch;

// 120 patches in a chain: links.txt, written after the max product
// probabilities are streamed into their temporary file, fills a pipe of a
// page many times over.
void write_chain(const Scratch& s) {
    std::ostringstream nodes, cons;
    for (int i = 1; i <= 120; ++i) {
        nodes << i << "\t" << i % 5 + 1 << "\n";
        if (i > 1) cons << i - 1 << "\t" << i << "\t500\n";
    }
    s.write("nodes.txt", nodes.str());
    s.write("distances.txt", cons.str());
}

const std::vector<std::string> kArgs = {
    "-nodeFile", "nodes.txt", "-conFile", "distances.txt", "-confAdj",  "1000",   "-IIC",
    "-confProb", "1000",      "0.5",      "-PC",           "-wprobmax", "-wlinks"};

bool temporary_file_in(const Scratch& s) {
    for (const std::string& name : s.entries())
        if (name.rfind(".velmora-tmp-", 0) == 0) return true;
    return false;
}

// Starts the run and holds it while it writes links.txt: the lock is taken
// and the max product probabilities sit in their temporary file.
child start_held(const Scratch& s, heldFifo& links) {
    const child run = e2e::spawn(s.dir(), kArgs, true);
    EXPECT_TRUE(e2e::wait_until([&] { return links.full(); }, 30));
    EXPECT_TRUE(s.exists(".velmora.lock"));
    EXPECT_TRUE(temporary_file_in(s));
    return run;
}

TEST(InterruptedRuns, SayWhichSignalRemoveTheirFilesAndEndWithIt) {
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        int sig;
        std::string line;
    };
    const std::string rest =
        ": the run stopped before its end, so the result files it had not yet written are "
        "missing or keep their earlier content.\n";
    const Case cases[] = {
        {SIGINT, "Execution interrupted by SIGINT (Ctrl-C)" + rest},
        {SIGTERM, "Execution interrupted by SIGTERM (a request to end, as kill sends)" + rest},
        {SIGHUP, "Execution interrupted by SIGHUP (its terminal closed)" + rest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        Scratch s;
        write_chain(s);
        s.write("maximum_product_probabilities.txt", "earlier run\n");
        heldFifo links(s.dir() / "links.txt", false);
        ASSERT_TRUE(links.ready());
        const child run = start_held(s, links);
        kill(run.pid, c.sig);
        const std::string out = e2e::read_rest(run);
        EXPECT_EQ(e2e::wait_for_signal(run), c.sig) << out;
        // Last on the screen, and last in the events file after its progress.
        ASSERT_GE(out.size(), c.line.size()) << out;
        EXPECT_EQ(out.substr(out.size() - c.line.size()), c.line) << out;
        const std::string events = s.read("execution_events.txt");
        EXPECT_TRUE(e2e::contains(events, "100% completed\n")) << events;
        EXPECT_EQ(events.substr(events.size() - c.line.size()), c.line) << events;
        // The temporary file and the lock are gone; the earlier file stays.
        s.expect_file("maximum_product_probabilities.txt", "earlier run\n");
        for (const std::string& name : s.entries()) EXPECT_NE(name[0], '.') << name;
        EXPECT_TRUE(fs::is_fifo(s.dir() / "links.txt"));
    }
}

TEST(InterruptedRuns, ALaterRunRemovesWhatAKilledRunLeftAndNothingElse) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    write_chain(s);
    std::string killed_temporary;
    pid_t dead = 0;
    {
        heldFifo links(s.dir() / "links.txt", false);
        ASSERT_TRUE(links.ready());
        const child run = start_held(s, links);
        kill(run.pid, SIGKILL);
        EXPECT_EQ(e2e::wait_for_signal(run), SIGKILL);
        dead = run.pid;
        for (const std::string& name : s.entries())
            if (name.rfind(".velmora-tmp-", 0) == 0) killed_temporary = name;
    }
    ASSERT_EQ(killed_temporary.rfind(".velmora-tmp-" + std::to_string(dead) + "-", 0), 0u);
    ASSERT_TRUE(s.exists(".velmora.lock"));
    fs::remove(s.dir() / "links.txt");

    // Names of ours whose process lives (this test) or that a process holds
    // (as a run on another machine sharing the disk would), and names that
    // only look like ours, stay; the unheld lock of another prefix goes.
    const std::string gone = std::to_string(dead);
    const std::vector<std::string> kept = {
        ".velmora-tmp-" + std::to_string(getpid()) + "-0",
        ".velmora-tmp-" + gone + "-77",
        ".q_velmora.lock",
        ".velmora-tmp-" + gone + "-0.txt",
        ".velmora-tmp-" + gone,
        "velmora-tmp-" + gone + "-0",
        ".qvelmora.lock",
    };
    for (const std::string& name : kept) s.write(name, "not the run's\n");
    s.write(".r_velmora.lock", "");
    std::vector<int> held;
    for (const std::string& name : {kept[1], kept[2]}) {
        const int fd = open((s.dir() / name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        held.push_back(fd);
    }

    const e2e::RunResult later = s.run({"-nodeFile", "nodes.txt", "-conFile", "distances.txt",
                                        "-confAdj", "1000", "-IIC", "-prefix", "later"});
    for (int fd : held) close(fd);
    EXPECT_EQ(later.status, 0) << later.out;
    EXPECT_FALSE(s.exists(killed_temporary));
    EXPECT_FALSE(s.exists(".velmora.lock"));
    EXPECT_FALSE(s.exists(".r_velmora.lock"));
    for (const std::string& name : kept) s.expect_file(name, "not the run's\n");
}

}  // namespace
