#include "base/workers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(Workers, EveryItemRunsOnceWhateverTheThreadCount) {
    for (int threads : {1, 2, 7, 64}) {
        SCOPED_TRACE(threads);
        std::vector<int> runs(1000, 0);
        workers::parallel_for(static_cast<int>(runs.size()), threads,
                              [&](int worker, int i) {
                                  ASSERT_GE(worker, 0);
                                  ASSERT_LT(worker, threads);
                                  ++runs[i];
                              });
        for (int r : runs) ASSERT_EQ(r, 1);
    }
}

TEST(Workers, RethrowsTheFailureOfTheLowestItem) {
    // Items 300 and 700 fail; whichever thread meets which first, 300's is the one seen.
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        try {
            workers::parallel_for(1000, threads, [](int, int i) {
                if (i == 300 || i == 700) throw std::runtime_error(std::to_string(i));
            });
            FAIL() << "nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "300");
        }
    }
}

TEST(Workers, CountIsAtLeastOne) { EXPECT_GE(workers::count(), 1); }

// Bytes of address space mapped now.
double mapped_bytes() {
    double pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * static_cast<double>(sysconf(_SC_PAGESIZE));
}

TEST(Workers, LeaveNoStackMappedAfterTheJoin) {
    // A stack kept after its thread ends holds address space that the rest of
    // the run may need under a limit. The items reserve nothing themselves.
    const double before = mapped_bytes();
    std::atomic<int> items{0};
    for (int round = 0; round < 3; ++round)
        workers::parallel_for(64, 4, [&](int, int) { items.fetch_add(1); });
    EXPECT_EQ(items.load(), 3 * 64);
    EXPECT_LT(mapped_bytes() - before, static_cast<double>(workers::stack_bytes()));
}

TEST(Workers, StartOnlyTheThreadsWhoseStacksFitUnderAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
#endif
    // In a child process whose limit leaves room for `stacks` thread stacks:
    // the stacks may take half of the room, and every item still runs once
    // on the threads that fit.
    struct Case {
        const char* name;
        double stacks;
        int threads;  // expected of within_room(8)
    };
    const Case cases[] = {{"room for one stack: no thread but the caller", 1.5, 1},
                          {"room for five stacks: two more threads", 5.5, 3},
                          {"room for forty stacks: all eight", 40.5, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const double stack = static_cast<double>(workers::stack_bytes());
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max =
                static_cast<rlim_t>(mapped_bytes() + c.stacks * stack);
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
            std::vector<int> runs(500, 0);
            std::atomic<int> most_workers{0};
            try {
                workers::parallel_for(500, 8, [&](int worker, int i) {
                    ++runs[i];
                    int seen = most_workers.load();
                    while (worker + 1 > seen &&
                           !most_workers.compare_exchange_weak(seen, worker + 1)) {
                    }
                });
            } catch (...) {
                _exit(12);
            }
            for (int r : runs)
                if (r != 1) _exit(13);
            if (most_workers.load() > c.threads) _exit(14);
            _exit(workers::within_room(8) == c.threads ? 0 : 11);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "10: setrlimit failed, 11: wrong thread count, 12: a thread failed to start, "
               "13: an item ran other than once, 14: a worker beyond the count ran";
    }
}

}  // namespace
