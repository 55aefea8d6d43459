/*
 * Checks workers::parallel_for and workers::count: every item index is handed to the callback
 * exactly once, with a worker number below the requested thread count, and when several items
 * throw, the exception of the lowest index comes out.
 */
#include "graph/workers.h"

#include <gtest/gtest.h>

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
                                  // The worker number must lie in [0, threads), even with 64
                                  // threads for 1000 items.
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
            // Reached only if parallel_for returned without rethrowing.
            FAIL() << "nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "300");
        }
    }
}

TEST(Workers, CountIsAtLeastOne) { EXPECT_GE(workers::count(), 1); }

}  // namespace
