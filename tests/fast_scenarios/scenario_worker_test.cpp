// The engine's scratch tools. The repairs hand their changed nodes to the
// sums in node order through nodeSorter; the engine tests' landscapes stay
// within its first group of 4096 nodes, so the groups past it are tried here.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "fast_scenarios/scenarioWorker.h"

namespace {

TEST(NodeSorter, PutsDistinctNodesInOrderAcrossWordsAndGroups) {
    const int nodes = 3 * 4096 + 5;
    std::vector<int> spread;
    for (int v = 3; v < nodes; v += 37) spread.push_back(v);
    const std::vector<std::vector<int>> cases = {
        {},
        {5},
        {64, 63, 0},
        {nodes - 1, 4096, 4095, 8191, 8192, 1, 4097, 12287, 12288},
        spread,
        {2, 1},  // after the others: a mark left behind would come out here
    };
    scenario_detail::nodeSorter sorter(nodes);
    std::mt19937 rng(7);
    for (const std::vector<int>& c : cases) {
        std::vector<int> v = c;
        std::shuffle(v.begin(), v.end(), rng);
        sorter.sort(v.data(), static_cast<int>(v.size()));
        std::vector<int> expected = c;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(v, expected);
    }
}

}  // namespace
