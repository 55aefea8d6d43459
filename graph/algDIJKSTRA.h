#pragma once

#include <type_traits>
#include <vector>

#include "graph/minValue.h"

// Single-source best paths over a dense n-by-n matrix of step lengths
// (w[u][v] = -ln p, 0 on the diagonal, 2147483647.0 for no link). Each search
// settles one node per step with minValue, so ties and predecessors follow its
// float-rounded selection rule; O(n^2) per call by design.
// dist receives the best length, 2147483647.0 when unreached; pred (optional,
// nullptr = not recorded) the node stepped from, -1 for s and unreached nodes.
// A later path of exactly equal length never replaces the recorded one.
// Every array must hold at least n entries; w must be n by n.
// Visited-flag reservation failures print the 1001 report and rethrow.
template <class real>
class algDIJKSTRA {
    static_assert(std::is_floating_point_v<real>, "algDIJKSTRA works over a real type");

  public:
    explicit algDIJKSTRA(int n);

    // Relaxes only the entries of lists[u], in list order.
    void distances_minpath_search_DIJKSTRA_LIST(int s, int n,
                                                const std::vector<std::vector<real>>& w,
                                                const std::vector<std::vector<int>>& lists,
                                                std::vector<real>& dist,
                                                std::vector<int>* pred = nullptr) const;

    // Relaxes every v = 0..n-1 in index order.
    void distances_minpath_search_DIJKSTRA_ARRAY(int s, const std::vector<std::vector<real>>& w,
                                                 int n, std::vector<real>& dist,
                                                 std::vector<int>* pred = nullptr) const;

    // Counts the best paths from s (total) and those through t (through),
    // t != s; only exact ties add to the counts; pairs with w == 2147483647.0
    // are no step. Counts are double so that many equal paths do not overflow.
    void distances_minpath_search_DIJKSTRA_ARRAY_amb_node_prior(
        int s, int t, const std::vector<std::vector<real>>& w, int n, std::vector<real>& dist,
        std::vector<int>& pred, std::vector<double>& through, std::vector<double>& total) const;

    // As LIST, but a settled u relaxes only while dist[u] <= -ln(minProb)
    // (log in double of the float minProb).
    void distances_minpath_search_DIJKSTRA_LIST_MINPROB(int s, int n,
                                                        const std::vector<std::vector<real>>& w,
                                                        const std::vector<std::vector<int>>& lists,
                                                        std::vector<real>& dist, float minProb,
                                                        std::vector<int>* pred = nullptr) const;

  private:
    int n;
};
