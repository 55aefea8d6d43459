#pragma once

#include <type_traits>
#include <vector>

#include "searches/minValue.h"
#include "searches/pathDag.h"

// The steps a search may take from each node, built once per step-length
// matrix (and list array) and shared by every search over it: the pairs with
// a real length (not 2147483647.0) in the order the search relaxes them, each
// length copied beside its target.
// heap_exact: every length is >= 0 and no path can reach 2^30, so the heap
// settles nodes in the linear scan's order; otherwise a search given these
// steps runs the linear scan (a negative length, from p > 1, would let a
// settled distance fall again).
template <class real>
struct searchSteps {
    struct step {
        int to;
        real length;
    };
    std::vector<std::vector<step>> from;
    bool heap_exact = false;
};

// From u to every v != u in index order. Reservations under `label`.
template <class real>
searchSteps<real> steps_of_matrix(const std::vector<std::vector<real>>& w, int n,
                                  const char* label);
// From u to the entries of lists[u], in list order.
template <class real>
searchSteps<real> steps_of_lists(const std::vector<std::vector<real>>& w,
                                 const std::vector<std::vector<int>>& lists, int n,
                                 const char* label);

// Single-source best paths over a dense n-by-n matrix of step lengths
// (w[u][v] = -ln p, 0 on the diagonal, 2147483647.0 for no link). Each search
// settles one node per step in minValue's order, so ties and predecessors
// follow its float-rounded selection rule.
// Without a searchSteps argument a search runs the linear scan, O(n^2) per
// call: the reference. With one (built from the same w and lists) it settles
// through minValueHeap, walks only the real steps and stops at the first
// unreached node; every result is bit for bit the reference's, except the
// pred of unreached nodes in the node-priority search (see there).
// dist receives the best length, 2147483647.0 when unreached; pred (optional,
// nullptr = not recorded) the node stepped from, -1 for s and unreached nodes.
// A later path of exactly equal length never replaces the recorded one.
// Every array must hold at least n entries; w must be n by n.
// Visited-flag reservation failures print the 1001 report and rethrow.
template <class real>
class algDIJKSTRA {
    static_assert(std::is_floating_point_v<real>, "algDIJKSTRA works over a real type");

  public:
    // Path counts of the node-priority search: double, so that many equal
    // paths do not overflow.
    using path_count = double;

    explicit algDIJKSTRA(int n);

    // Relaxes only the entries of lists[u], in list order.
    void distances_minpath_search_DIJKSTRA_LIST(int s, int n,
                                                const std::vector<std::vector<real>>& w,
                                                const std::vector<std::vector<int>>& lists,
                                                std::vector<real>& dist,
                                                std::vector<int>* pred = nullptr) const;
    void distances_minpath_search_DIJKSTRA_LIST(int s, int n,
                                                const std::vector<std::vector<real>>& w,
                                                const std::vector<std::vector<int>>& lists,
                                                std::vector<real>& dist, std::vector<int>* pred,
                                                const searchSteps<real>& steps) const;

    // Relaxes every v = 0..n-1 in index order.
    void distances_minpath_search_DIJKSTRA_ARRAY(int s, const std::vector<std::vector<real>>& w,
                                                 int n, std::vector<real>& dist,
                                                 std::vector<int>* pred = nullptr) const;
    void distances_minpath_search_DIJKSTRA_ARRAY(int s, const std::vector<std::vector<real>>& w,
                                                 int n, std::vector<real>& dist,
                                                 std::vector<int>* pred,
                                                 const searchSteps<real>& steps) const;

    // Counts the best paths from s (total) and those through t (through),
    // t != s; only exact ties add to the counts; pairs with w == 2147483647.0
    // are no step. With steps, the pred of an unreached node stays -1 (the
    // scan may point it at another unreached node over a 0-length step);
    // its counts are 0 either way.
    void distances_minpath_search_DIJKSTRA_ARRAY_amb_node_prior(
        int s, int t, const std::vector<std::vector<real>>& w, int n, std::vector<real>& dist,
        std::vector<int>& pred, std::vector<path_count>& through,
        std::vector<path_count>& total) const;
    void distances_minpath_search_DIJKSTRA_ARRAY_amb_node_prior(
        int s, int t, const std::vector<std::vector<real>>& w, int n, std::vector<real>& dist,
        std::vector<int>& pred, std::vector<path_count>& through, std::vector<path_count>& total,
        const searchSteps<real>& steps) const;

    // The node-priority search from s with these steps (the same selection)
    // for every t at once: dist as above, and dag gets what the per-t
    // searches would count (see pathDag). Reserves nothing: the heap (n
    // entries) is the caller's, empty. false when the dag needs more room
    // for its links (then dag.reserve_links and search again). dist must
    // hold n entries and dag be reserved for n nodes.
    bool distances_minpath_search_dag(int s, const std::vector<std::vector<real>>& w, int n,
                                      std::vector<real>& dist, pathDag& dag,
                                      const searchSteps<real>& steps,
                                      minValueHeap<real>& heap) const;

    // As LIST, but a settled u relaxes only while dist[u] <= -ln(minProb)
    // (log in double of the float minProb).
    void distances_minpath_search_DIJKSTRA_LIST_MINPROB(int s, int n,
                                                        const std::vector<std::vector<real>>& w,
                                                        const std::vector<std::vector<int>>& lists,
                                                        std::vector<real>& dist, float minProb,
                                                        std::vector<int>* pred = nullptr) const;
    void distances_minpath_search_DIJKSTRA_LIST_MINPROB(int s, int n,
                                                        const std::vector<std::vector<real>>& w,
                                                        const std::vector<std::vector<int>>& lists,
                                                        std::vector<real>& dist, float minProb,
                                                        std::vector<int>* pred,
                                                        const searchSteps<real>& steps) const;

  private:
    int n;
};
