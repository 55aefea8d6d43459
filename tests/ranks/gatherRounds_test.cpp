#include "ranks/gatherRounds.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

// A round's total and the last rank's displacement into it stay within an
// int: two ranks of 1 GiB each once made a round of 2 GiB.
TEST(GatherShare, KeepsEveryRoundWithinAnInt) {
    struct Case {
        int ranks;
        std::int64_t round_bytes;
        std::int64_t share;
    };
    const std::int64_t gib = std::int64_t{1} << 30;
    const Case cases[] = {
        {1, gib, gib},
        {2, gib, gib / 2},
        {3, gib, gib / 3},
        {4096, gib, gib / 4096},
        // The test hook's small rounds; more ranks than bytes still send one each.
        {4, 1000, 250},
        {3, 2, 1},
        // Beyond an int, a round is cut to one.
        {2, std::int64_t{1} << 40, INT_MAX / 2},
        {1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ranks) + " ranks, rounds of " +
                     std::to_string(c.round_bytes));
        const std::int64_t share = gather_share(c.ranks, c.round_bytes);
        EXPECT_EQ(share, c.share);
        EXPECT_LE(share * c.ranks, std::max<std::int64_t>(INT_MAX, c.ranks));
    }
}

}  // namespace
