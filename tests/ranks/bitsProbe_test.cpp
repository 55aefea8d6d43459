/*
 * Checks that exp_log_checksum returns the same nonzero value on every call, and that
 * probe_mismatch_line, given one checksum and one host per rank, returns an empty line when every
 * rank matches rank 0 and otherwise one error line naming each differing rank with its host, in
 * rank order.
 */
#include "ranks/bitsProbe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(ExpLogChecksum, IsTheSameOnEveryCall) {
    const std::uint64_t first = exp_log_checksum();
    EXPECT_EQ(exp_log_checksum(), first);
    EXPECT_NE(first, 0u);
}

TEST(ProbeMismatchLine, NamesEveryRankAndHostThatDiffersFromRankZero) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> sums;
        std::vector<std::string> hosts;
        std::string line;
    };
    // Each case pairs checksums with hosts by rank; an expected empty line means the run goes on.
    const Case cases[] = {
        {"one rank", {7}, {"a"}, ""},
        {"all agree", {7, 7, 7}, {"a", "b", "c"}, ""},
        {"one differs",
         {7, 7, 8},
         {"a", "a", "c"},
         "Error: the exp and log values of rank 2 (c) differ in their bits from rank 0 (a): the "
         "results would depend on where each scenario ran, so this run stops. Run on machines "
         "with the same system libraries."},
        // Ranks that agree among themselves but not with rank 0 are named too.
        {"several differ",
         {7, 9, 7, 9},
         {"a", "b", "a", "d"},
         "Error: the exp and log values of rank 1 (b), rank 3 (d) differ in their bits from rank "
         "0 (a): the results would depend on where each scenario ran, so this run stops. Run on "
         "machines with the same system libraries."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ranks 1 and 3 agree with each other but not with rank 0, and both are still named, so
        // only rank 0's checksum is the reference.
        EXPECT_EQ(probe_mismatch_line(c.sums, c.hosts), c.line);
    }
}

}  // namespace
