/*
 * Runs one BFS per source over the edge lists and adds the reciprocal hop count of every reachable
 * pair through h_add. Each unordered pair is met from both ends, hence the final halving.
 */
#include "indices/indexH.h"

#include <vector>

#include "base/indexTerms.h"
#include "base/marks.h"
#include "base/reports.h"

indexH::indexH(int n) : value_(0.0f), n_(n) {}

void indexH::generate(const edgesListArray& edgesList) {
    std::vector<int> distancies = pvr::labelled_array<int>(n_, "indexH_distancies");
    value_ = 0.0f;
    algBFS bfs(n_);
    for (int i = 0; i < n_; ++i) {
        bfs.distances_search(i, edgesList, distancies);
        for (int j = 0; j < n_; ++j) {
            const int c = distancies[j];
            // Self pairs and unreached nodes are skipped; for example, two linked nodes add 1 each
            // way, so H = 1.
            if (j == i || c == kUnreachedHops) continue;
            // float sum, each term added in double: the written digits depend on it.
            value_ = h_add(value_, c);
        }
    }
    value_ = value_ / 2.0f;
}
