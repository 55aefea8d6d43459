/*
 * generate fills betweenness with raw per-node values from an algBRANDS search over the edge
 * lists. value then divides each of them by the (n-1)(n-2) ordered pairs of other nodes, so
 * generate must run first.
 */
#include "indices/indexBC.h"

#include <cstddef>

#include "base/reports.h"
#include "searches/algBRANDS.h"

indexBC::indexBC(int n)
    : n(n),
      betweenness(pvr::labelled_array<float>(static_cast<std::size_t>(n), "indexBC_betweenness")) {}

void indexBC::generate(const std::vector<const std::vector<int>*>& edgesList) {
    algBRANDS search(n);
    search.betweenness_centrality_search(edgesList, betweenness);
}

void indexBC::value(std::vector<float>& out) const {
    if (n < 3) {
        for (int i = 0; i < n; ++i) out[i] = 0.0f;
        return;
    }
    // 64-bit product: (n-1)(n-2) leaves the int range above 46342 nodes.
    const float pairs = static_cast<float>(static_cast<long long>(n - 1) * (n - 2));
    // For example, with n = 4 there are 6 pairs, so a raw value of 3 gives 0.5.
    for (int i = 0; i < n; ++i) out[i] = betweenness[i] / pairs;
}
