#include "app/run_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/dataArg.h"
#include "base/reports.h"
#include "tests/support/revision_skip.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs inside a fresh directory holding the three-patch path (distances
// 1000, 1000, 3000) and goes back to the previous working directory after.
class pathDirectory {
  public:
    pathDirectory() : previous_(fs::current_path()) {
        std::string pattern = (fs::temp_directory_path() / "velmora_driver_XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        std::ofstream(path_ / "nodes.txt") << "1 10\n2 20\n3 30\n";
        std::ofstream(path_ / "distances.txt") << "1 2 1000\n2 3 1000\n1 3 3000\n";
        fs::current_path(path_);
    }
    ~pathDirectory() {
        fs::current_path(previous_);
        fs::remove_all(path_);
    }
    bool exists(const char* name) const { return fs::exists(path_ / name); }
    std::string read(const char* name) const { return slurp(path_ / name); }

  private:
    fs::path previous_;
    fs::path path_;
};

dataArg run_of(bool iic, bool events) {
    dataArg d;
    d.command = "velmora ";
    d.nodeFile = "nodes.txt";
    d.conFile = "distances.txt";
    if (iic) {
        d.confAdj = 1500;
        d.selIIC = true;
        d.selCCP = true;
    } else {
        d.confProbDist = 1000;
        d.confProbProb = 0.5f;
        d.selPC = true;
    }
    d.writeEvents = events;
    return d;
}

// A reservation that fails inside the computation ends the run through the
// catch-all: the word shows twice on the screen (once straight on the
// standard output, once through the console stream, which must be the screen
// again by then), after the guard's report, or after the step of the run
// where no guard names the array (never twice); the text a guard raises is
// not shown, and there are no end-time lines and no result file; progress
// written before the failure stays where it went.
TEST(RunDriver, FailedReservationInTheComputationEndsTheRunWithError23) {
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        const char* name;
        const char* hook;
        bool iic;
        std::string report;  // printed by the guard before the word
    };
    const Case cases[] = {
        {"labelled report", "landscape_nodes_1", true,
         "Not enough memory in landscape_nodes_1.\n Please restart the software and \n try with "
         "a lower number of nodes."},
        // CCP's sums: the link-count and p* rows are left to the engine.
        {"raised text", "indexCCP_sum", true, ""},
        // The catch-all names the step of the run.
        {"a reservation no guard names", "run_unguarded", false,
         "Not enough memory in the writing of the result files.\n Please restart the software "
         "and \n try with a lower number of nodes."},
    };
    for (const Case& c : cases) {
        for (const bool events : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (events ? ", events file" : ", on screen"));
            pathDirectory dir;
            pvr::fail_reservations_labelled(c.hook);
            testing::internal::CaptureStdout();
            execution(run_of(c.iic, events));
            std::fflush(stdout);
            const std::string screen = testing::internal::GetCapturedStdout();
            pvr::fail_reservations_labelled("");

            const std::string tail = c.report + "error23\nerror23\n";
            ASSERT_GE(screen.size(), tail.size()) << screen;
            EXPECT_EQ(screen.substr(screen.size() - tail.size()), tail) << screen;
            EXPECT_EQ(screen.rfind("Executing the following command: velmora \n", 0), 0u) << screen;
            for (const char* absent : {"Execution ended at", "Not enough memory.\n"})
                EXPECT_EQ(screen.find(absent), std::string::npos) << screen;
            for (const char* file : {"overall_indices.txt", "node_importances.txt",
                                     "results_all_EC(PC).txt", "results_all_EC(IIC).txt"})
                EXPECT_FALSE(dir.exists(file)) << file;
            EXPECT_EQ(dir.exists("execution_events.txt"), events);
            if (events) {
                const std::string file = dir.read("execution_events.txt");
                EXPECT_EQ(file.rfind("Executing the following command: velmora \n", 0), 0u);
                for (const char* absent : {"error23", "Execution ended at"})
                    EXPECT_EQ(file.find(absent), std::string::npos) << file;
            }
        }
    }
    // The console stream is the screen again: a later write reaches stdout.
    testing::internal::CaptureStdout();
    std::cout << "after" << std::flush;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "after");
}

// Standard error on a pseudo-terminal while it lives; take() reads what the
// terminal received so far.
class stderrOnTerminal {
  public:
    stderrOnTerminal() {
        EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        fcntl(master_, F_SETFL, O_NONBLOCK);
        saved_ = dup(STDERR_FILENO);
        dup2(slave_, STDERR_FILENO);
    }
    ~stderrOnTerminal() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(slave_);
        close(master_);
    }
    std::string take() {
        std::string text;
        char buf[4096];
        for (ssize_t got; (got = read(master_, buf, sizeof buf)) > 0;) text.append(buf, got);
        return text;
    }

  private:
    int master_ = -1, slave_ = -1, saved_ = -1;
};

// The progress line is erased on every path out of a run: at the end of a
// successful run, and when a failed reservation ends it in "error23", whether
// a report was printed first or not.
TEST(RunDriver, ProgressLineOnATerminalIsErasedOnEveryPathOut) {
    struct Case {
        const char* name;
        const char* hook;
        bool iic;
    };
    const Case cases[] = {{"success", "", false},
                          {"error23 after a report", "landscape_nodes_1", false},
                          {"error23 after a raised text", "indexCCP_sum", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pathDirectory dir;
        stderrOnTerminal terminal;
        pvr::fail_reservations_labelled(c.hook);
        testing::internal::CaptureStdout();  // no terminal: the meter is on in both revisions
        execution(run_of(c.iic, true));
        const std::string screen = testing::internal::GetCapturedStdout();
        pvr::fail_reservations_labelled("");
        const std::string text = terminal.take();

        EXPECT_EQ(text.rfind("\rglobal indices, ", 0), 0u) << text;
        const std::string erase = "\r\x1b[K";
        ASSERT_GE(text.size(), erase.size());
        EXPECT_EQ(text.substr(text.size() - erase.size()), erase) << text;
        EXPECT_EQ(screen.find("error23") != std::string::npos, *c.hook != '\0') << screen;
    }
}

}  // namespace
