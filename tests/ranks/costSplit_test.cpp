/*
 * Checks split_by_cost, which cuts a list of item costs into a given number of contiguous ranges
 * and returns parts + 1 bounds running from 0 to the item count. The first test fixes exact bounds
 * for ties, zero costs, no items, more parts than items, and work already on part 0. The second
 * test checks a skewed list and requires that no range costs more than the even share plus the
 * largest single item.
 */
#include "ranks/costSplit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(SplitByCost, CutsContiguousRangesOfAboutEqualCost) {
    struct Case {
        const char* name;
        std::vector<double> costs;
        int parts;
        std::vector<int> bounds;
        double first_extra = 0.0;  // part 0's work besides its items
    };
    // first_extra counts as cost already on part 0. With six items of cost 1 and an extra of 2,
    // the total is 8 and each share is 4, so part 0 takes two items and the bounds are 0, 2, 6. An
    // extra of 10 leaves part 0 no items, and a negative extra acts like none.
    const Case cases[] = {
        {"equal costs", {1, 1, 1, 1, 1, 1, 1, 1}, 4, {0, 2, 4, 6, 8}},
        // Prefixes 0 1 2 12 13 14 around the half, 7: 2 and 12 lie as near;
        // the later bound wins the tie.
        {"one heavy item", {1, 1, 10, 1, 1}, 2, {0, 3, 5}},
        {"heavy item first", {9, 1, 1, 1}, 2, {0, 1, 4}},
        // Items without a scenario cost nothing and go with their neighbours.
        {"items without work", {0, 2, 0, 0, 2, 0}, 2, {0, 2, 6}},
        {"more parts than items", {5}, 3, {0, 0, 1, 1}},
        {"nothing costs anything", {0, 0, 0, 0}, 2, {0, 2, 4}},
        {"no items", {}, 3, {0, 0, 0, 0}},
        {"one part", {3, 1, 4}, 1, {0, 3}},
        {"part 0 busy elsewhere", {1, 1, 1, 1, 1, 1}, 2, {0, 2, 6}, 2.0},
        {"part 0 busy for more than its share", {1, 1, 1, 1}, 2, {0, 0, 4}, 10.0},
        {"no other work below zero", {1, 1, 1, 1}, 2, {0, 2, 4}, -3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split_by_cost(c.costs, c.parts, c.first_extra), c.bounds);
    }
}

TEST(SplitByCost, NoRangeCostsMoreThanItsShareAndOneItem) {
    // Skewed costs, as a few central patches make them.
    std::vector<double> costs;
    // Items whose index is a multiple of 13 have their varying part scaled by 40, so a few costs
    // lie far above the rest.
    for (int i = 0; i < 997; ++i) costs.push_back(1.0 + (i * 7919 % 101) * (i % 13 == 0 ? 40.0 : 1.0));
    double total = 0.0, largest = 0.0;
    for (double c : costs) {
        total += c;
        largest = std::max(largest, c);
    }
    for (int parts : {2, 3, 4, 7, 16}) {
        SCOPED_TRACE(parts);
        const std::vector<int> b = split_by_cost(costs, parts);
        ASSERT_EQ(b.size(), static_cast<std::size_t>(parts) + 1);
        EXPECT_EQ(b.front(), 0);
        EXPECT_EQ(b.back(), static_cast<int>(costs.size()));
        for (int r = 0; r < parts; ++r) {
            // Bounds must never decrease, or the sum below would skip a range.
            ASSERT_LE(b[r], b[r + 1]);
            double range = 0.0;
            for (int i = b[r]; i < b[r + 1]; ++i) range += costs[i];
            // A contiguous cut cannot always land on the even share, so one item's worth above it,
            // the largest item, is allowed.
            EXPECT_LE(range, total / parts + largest) << "part " << r;
        }
    }
}

}  // namespace
