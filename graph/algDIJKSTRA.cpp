/*
 * Runs Dijkstra's search from s over a dense matrix of lengths w, settling each round the
 * unvisited node of least distance by a linear scan, so a search costs O(n^2). The variants differ
 * in which neighbours they relax: those in lists[u], or every node, with a missing link stored as
 * 2147483647.0. One variant also counts shortest paths from s and those through t, as the
 * hop-count search does; another expands no node past a probability bound. pred, when given,
 * records the last step of each node's shortest path.
 */
#include "graph/algDIJKSTRA.h"

#include <cmath>

#include "graph/pvr_utilitats.h"

namespace {

constexpr double infinit = 2147483647.0;

// Sets every distance to the missing-link value and clears pred when one is passed; dist and pred
// need n entries.
template <class real>
void start_search(int s, int n, std::vector<real>& dist, std::vector<int>* pred) {
    for (int i = 0; i < n; ++i) dist[i] = static_cast<real>(infinit);
    dist[s] = 0;
    if (pred)
        for (int i = 0; i < n; ++i) (*pred)[i] = -1;
}

// Strict comparison: an equal-length path found later keeps the old predecessor.
template <class real>
void relax(int u, int v, const std::vector<std::vector<real>>& w, std::vector<real>& dist,
           std::vector<int>* pred) {
    const real x = w[u][v] + dist[u];
    if (dist[v] > x) {
        dist[v] = x;
        if (pred) (*pred)[v] = u;
    }
}

}  // namespace

template <class real>
algDIJKSTRA<real>::algDIJKSTRA(int n) : n(n) {}

template <class real>
void algDIJKSTRA<real>::distances_minpath_search_DIJKSTRA_LIST(
    int s, int n, const std::vector<std::vector<real>>& w,
    const std::vector<std::vector<int>>& lists, std::vector<real>& dist,
    std::vector<int>* pred) const {
    std::vector<bool> visited = pvr::labelled_array<bool>(n, "algDijstra_nodeT_1");
    start_search(s, n, dist, pred);
    // Loops until every node is settled; with nonnegative lengths an unreached node settled at
    // 2147483647.0 cannot lower any neighbour.
    while (!conjuntBuit(visited, n)) {
        const int u = minValue(dist, visited, n);
        if (u < 0) break;  // only a NaN or oversized length gets here
        visited[u] = true;
        for (int v : lists[u])
            if (!visited[v]) relax(u, v, w, dist, pred);
    }
}

template <class real>
void algDIJKSTRA<real>::distances_minpath_search_DIJKSTRA_ARRAY(
    int s, const std::vector<std::vector<real>>& w, int n, std::vector<real>& dist,
    std::vector<int>* pred) const {
    std::vector<bool> visited = pvr::labelled_array<bool>(n, "algDijstra_nodeT_1");
    start_search(s, n, dist, pred);
    while (!conjuntBuit(visited, n)) {
        const int u = minValue(dist, visited, n);
        if (u < 0) break;
        visited[u] = true;
        // A missing link (2147483647.0) never improves: dist[u] + it is never
        // below 2147483647.0.
        for (int v = 0; v < n; ++v)
            if (!visited[v]) relax(u, v, w, dist, pred);
    }
}

template <class real>
void algDIJKSTRA<real>::distances_minpath_search_DIJKSTRA_ARRAY_amb_node_prior(
    int s, int t, const std::vector<std::vector<real>>& w, int n, std::vector<real>& dist,
    std::vector<int>& pred, std::vector<double>& through, std::vector<double>& total) const {
    std::vector<bool> visited = pvr::labelled_array<bool>(n, "algDijstra_nodeT_3");
    for (int i = 0; i < n; ++i) {
        dist[i] = static_cast<real>(infinit);
        pred[i] = -1;
        total[i] = 0;
        through[i] = 0;
    }
    pred[s] = -1;
    total[s] = 1;
    through[t] = 0;
    dist[s] = 0;

    while (!conjuntBuit(visited, n)) {
        const int u = minValue(dist, visited, n);
        if (u < 0) break;
        visited[u] = true;
        // An unreached u is examined too: it can never be shorter, and an
        // exact tie adds nothing since its counts are 0.
        for (int v = 0; v < n; ++v) {
            if (visited[v] || w[u][v] == static_cast<real>(infinit)) continue;
            const real x = w[u][v] + dist[u];
            // A strictly shorter path resets total[v] to u's count, and through[v] to all of it
            // when v is t, else to u's paths through t.
            if (x < dist[v]) {
                dist[v] = dist[u] + w[u][v];
                total[v] = total[u];
                through[v] = (v == t) ? total[u] : through[u];
                pred[v] = u;
            } else if (x == dist[v]) {
                total[v] += total[u];
                if (v == t) {
                    pred[t] = u;
                    through[t] += total[u];
                } else {
                    // Keep u as predecessor only if its chain meets t.
                    const int old_pred = pred[v];
                    pred[v] = u;
                    bool meets_t = false;
                    for (int y = pred[v]; y != -1 && !meets_t; y = pred[y])
                        if (y == t) meets_t = true;
                    if (meets_t)
                        through[v] += through[u];
                    else
                        pred[v] = old_pred;
                }
            }
        }
    }
}

template <class real>
void algDIJKSTRA<real>::distances_minpath_search_DIJKSTRA_LIST_MINPROB(
    int s, int n, const std::vector<std::vector<real>>& w,
    const std::vector<std::vector<int>>& lists, std::vector<real>& dist, float minProb,
    std::vector<int>* pred) const {
    std::vector<bool> visited = pvr::labelled_array<bool>(n, "algDijstra_nodeT_4");
    start_search(s, n, dist, pred);
    // Turns minProb into a distance: minProb 0.01 gives a bound of about 4.605, and a node settled
    // beyond it relaxes nothing; the negated test below also skips a NaN distance.
    const double bound = -std::log(static_cast<double>(minProb));
    while (!conjuntBuit(visited, n)) {
        const int u = minValue(dist, visited, n);
        if (u < 0) break;
        visited[u] = true;
        if (!(bound >= dist[u])) continue;  // beyond the bound: relaxes nothing
        for (int v : lists[u])
            if (!visited[v]) relax(u, v, w, dist, pred);
    }
}

// Builds the class for float and double lengths only; other length types have no definitions to
// link against.
template class algDIJKSTRA<float>;
template class algDIJKSTRA<double>;
