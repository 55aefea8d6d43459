#include "searches/algDIJKSTRA.h"

#include <cmath>
#include <type_traits>

#include "base/marks.h"
#include "base/reports.h"
#include "searches/nodePriority.h"

namespace {

template <class real>
void start_search(int s, int n, std::vector<real>& dist, std::vector<int>* pred) {
    for (int i = 0; i < n; ++i) dist[i] = static_cast<real>(kUnreached);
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

// Decides searchSteps::heap_exact from the lengths seen. A path has at most
// n - 1 steps, so n times the longest step bounds every distance; 2^29 leaves
// room for rounding under the 2^30 that minValueHeap needs.
template <class real>
class lengthCheck {
  public:
    void see(real length) {
        if (!(length >= 0))
            fits_ = false;  // negative or NaN
        else if (length > longest_)
            longest_ = length;
    }
    bool heap_exact(int n) const {
        return fits_ && static_cast<double>(longest_) * n < 536870912.0;
    }

  private:
    bool fits_ = true;
    real longest_ = 0;
};

// Settles in minValue's order through the heap, relaxing only real steps. A
// node never pushed is unreached: the scan would settle it after every
// reached node, and from there dist + a length >= 0 never improves anything,
// so stopping when the heap runs dry changes no dist or pred.
template <class real>
void heap_search(int s, int n, const searchSteps<real>& steps, std::vector<real>& dist,
                 std::vector<int>* pred, const char* label, bool bounded, double bound) {
    std::vector<char> visited = pvr::labelled_array<char>(n, label);  // bytes: read per step
    minValueHeap<real> heap(n, label);
    start_search(s, n, dist, pred);
    heap.push_or_raise(s, dist[s]);
    for (int u; (u = heap.pop()) >= 0;) {
        visited[u] = true;
        if (bounded && !(bound >= dist[u])) continue;  // beyond the bound: relaxes nothing
        const real du = dist[u];
        for (const auto& step : steps.from[u]) {
            const int v = step.to;
            const real x = step.length + du;  // the same sum as relax()
            // Most steps do not improve: test that before the flag.
            if (dist[v] > x && !visited[v]) {
                dist[v] = x;
                if (pred) (*pred)[v] = u;
                heap.push_or_raise(v, x);
            }
        }
    }
}

// The node-priority search settling through the heap (steps.heap_exact
// only); dist holds the start values. Stops at the first unreached node:
// from there on the scan changes no count (all 0) and no reached node's
// dist or pred.
template <class real, class Visited, class Paths>
void node_priority_heap(int s, const searchSteps<real>& steps, std::vector<real>& dist,
                        Visited& visited, minValueHeap<real>& heap, Paths& paths) {
    heap.push_or_raise(s, dist[s]);
    for (int u; (u = heap.pop()) >= 0;) {
        visited[u] = true;
        paths.settle(u);
        for (const auto& step : steps.from[u]) {
            const int v = step.to;
            const real x = step.length + dist[u];
            if (x > dist[v] || visited[v]) continue;  // most steps are longer: tested first
            if (x < dist[v]) {
                dist[v] = dist[u] + step.length;
                paths.shorter(u, v);
                heap.push_or_raise(v, dist[v]);
            } else if (x == dist[v]) {
                paths.equal(u, v);
            }
        }
    }
}

// The node-priority search settling by the linear scan; dist holds the start
// values.
template <class real, class Paths>
void node_priority_scan(const std::vector<std::vector<real>>& w, int n, std::vector<real>& dist,
                        std::vector<bool>& visited, Paths& paths) {
    while (!conjuntBuit(visited, n)) {
        const int u = minValue(dist, visited, n);
        if (u < 0) break;
        visited[u] = true;
        paths.settle(u);
        // An unreached u is examined too: it can never be shorter, and an
        // exact tie adds nothing since its counts are 0.
        for (int v = 0; v < n; ++v) {
            if (visited[v] || w[u][v] == static_cast<real>(kUnreached)) continue;
            const real x = w[u][v] + dist[u];
            if (x < dist[v]) {
                dist[v] = dist[u] + w[u][v];
                paths.shorter(u, v);
            } else if (x == dist[v]) {
                paths.equal(u, v);
            }
        }
    }
}

}  // namespace

template <class real>
searchSteps<real> steps_of_matrix(const std::vector<std::vector<real>>& w, int n,
                                  const char* label) {
    searchSteps<real> steps;
    steps.from = pvr::labelled_array<std::vector<typename searchSteps<real>::step>>(n, label);
    lengthCheck<real> check;
    for (int u = 0; u < n; ++u) {
        const real* row = w[u].data();
        std::size_t count = 0;
        for (int v = 0; v < n; ++v) count += v != u && row[v] != static_cast<real>(kUnreached);
        pvr::labelled_reserve(steps.from[u], count, label);
        for (int v = 0; v < n; ++v) {
            if (v == u || row[v] == static_cast<real>(kUnreached)) continue;
            steps.from[u].push_back({v, row[v]});
            check.see(row[v]);
        }
    }
    steps.heap_exact = check.heap_exact(n);
    return steps;
}

template <class real>
searchSteps<real> steps_of_lists(const std::vector<std::vector<real>>& w,
                                 const std::vector<std::vector<int>>& lists, int n,
                                 const char* label) {
    searchSteps<real> steps;
    steps.from = pvr::labelled_array<std::vector<typename searchSteps<real>::step>>(n, label);
    lengthCheck<real> check;
    for (int u = 0; u < n; ++u) {
        std::size_t count = 0;
        for (int v : lists[u]) count += w[u][v] != static_cast<real>(kUnreached);
        pvr::labelled_reserve(steps.from[u], count, label);
        // A listed pair at 2147483647.0 never improves a distance: dropped.
        for (int v : lists[u]) {
            if (w[u][v] == static_cast<real>(kUnreached)) continue;
            steps.from[u].push_back({v, w[u][v]});
            check.see(w[u][v]);
        }
    }
    steps.heap_exact = check.heap_exact(n);
    return steps;
}

template <class real>
algDIJKSTRA<real>::algDIJKSTRA(int n) : n(n) {}

template <class real>
void algDIJKSTRA<real>::distances_minpath_search_DIJKSTRA_LIST(
    int s, int n, const std::vector<std::vector<real>>& w,
    const std::vector<std::vector<int>>& lists, std::vector<real>& dist, std::vector<int>* pred,
    const searchSteps<real>& steps) const {
    if (!steps.heap_exact)
        return distances_minpath_search_DIJKSTRA_LIST(s, n, w, lists, dist, pred);
    heap_search(s, n, steps, dist, pred, "algDijstra_nodeT_1", false, 0.0);
}

template <class real>
void algDIJKSTRA<real>::distances_minpath_search_DIJKSTRA_ARRAY(
    int s, const std::vector<std::vector<real>>& w, int n, std::vector<real>& dist,
    std::vector<int>* pred, const searchSteps<real>& steps) const {
    if (!steps.heap_exact) return distances_minpath_search_DIJKSTRA_ARRAY(s, w, n, dist, pred);
    heap_search(s, n, steps, dist, pred, "algDijstra_nodeT_1", false, 0.0);
}

template <class real>
void algDIJKSTRA<real>::distances_minpath_search_DIJKSTRA_LIST_MINPROB(
    int s, int n, const std::vector<std::vector<real>>& w,
    const std::vector<std::vector<int>>& lists, std::vector<real>& dist, float minProb,
    std::vector<int>* pred, const searchSteps<real>& steps) const {
    if (!steps.heap_exact)
        return distances_minpath_search_DIJKSTRA_LIST_MINPROB(s, n, w, lists, dist, minProb, pred);
    const double bound = -std::log(static_cast<double>(minProb));
    heap_search(s, n, steps, dist, pred, "algDijstra_nodeT_4", true, bound);
}

template <class real>
void algDIJKSTRA<real>::distances_minpath_search_DIJKSTRA_ARRAY_amb_node_prior(
    int s, int t, const std::vector<std::vector<real>>& w, int n, std::vector<real>& dist,
    std::vector<int>& pred, std::vector<path_count>& through, std::vector<path_count>& total,
    const searchSteps<real>& steps) const {
    if (!steps.heap_exact)
        return distances_minpath_search_DIJKSTRA_ARRAY_amb_node_prior(s, t, w, n, dist, pred,
                                                                      through, total);
    std::vector<char> visited = pvr::labelled_array<char>(n, "algDijstra_nodeT_3");
    minValueHeap<real> heap(n, "algDijstra_nodeT_3");
    start_node_priority(s, t, n, static_cast<real>(kUnreached), dist, pred, through, total);
    pathsThroughT<path_count> paths{t, pred, through, total};
    node_priority_heap(s, steps, dist, visited, heap, paths);
}

template <class real>
void algDIJKSTRA<real>::distances_minpath_search_DIJKSTRA_LIST(
    int s, int n, const std::vector<std::vector<real>>& w,
    const std::vector<std::vector<int>>& lists, std::vector<real>& dist,
    std::vector<int>* pred) const {
    std::vector<bool> visited = pvr::labelled_array<bool>(n, "algDijstra_nodeT_1");
    start_search(s, n, dist, pred);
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
    std::vector<int>& pred, std::vector<path_count>& through,
    std::vector<path_count>& total) const {
    std::vector<bool> visited = pvr::labelled_array<bool>(n, "algDijstra_nodeT_3");
    start_node_priority(s, t, n, static_cast<real>(kUnreached), dist, pred, through, total);
    pathsThroughT<path_count> paths{t, pred, through, total};
    node_priority_scan(w, n, dist, visited, paths);
}

template <class real>
bool algDIJKSTRA<real>::distances_minpath_search_dag(int s, const std::vector<std::vector<real>>& w,
                                                     int n, std::vector<real>& dist, pathDag& dag,
                                                     const searchSteps<real>& steps,
                                                     minValueHeap<real>& heap) const {
    static_assert(std::is_same_v<path_count, pathDag::path_count>,
                  "the dag repeats the search's additions in its count type");
    for (int i = 0; i < n; ++i) dist[i] = static_cast<real>(kUnreached);
    dist[s] = 0;
    dag.start(s);
    // The selection of the per-t search with these steps.
    if (steps.heap_exact)
        node_priority_heap(s, steps, dist, dag.visited(), heap, dag);
    else
        node_priority_scan(w, n, dist, dag.visited(), dag);
    // steps.from[u] holds the scan's steps too: every v != u off the mark,
    // with the same lengths.
    return dag.link([&](int u, auto&& link) {
        const real du = dist[u];
        for (const auto& step : steps.from[u])
            if (step.length + du == dist[step.to]) link(step.to);
    });
}

template <class real>
void algDIJKSTRA<real>::distances_minpath_search_DIJKSTRA_LIST_MINPROB(
    int s, int n, const std::vector<std::vector<real>>& w,
    const std::vector<std::vector<int>>& lists, std::vector<real>& dist, float minProb,
    std::vector<int>* pred) const {
    std::vector<bool> visited = pvr::labelled_array<bool>(n, "algDijstra_nodeT_4");
    start_search(s, n, dist, pred);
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

template class algDIJKSTRA<float>;
template class algDIJKSTRA<double>;
template searchSteps<float> steps_of_matrix(const std::vector<std::vector<float>>&, int,
                                            const char*);
template searchSteps<double> steps_of_matrix(const std::vector<std::vector<double>>&, int,
                                             const char*);
template searchSteps<float> steps_of_lists(const std::vector<std::vector<float>>&,
                                           const std::vector<std::vector<int>>&, int, const char*);
template searchSteps<double> steps_of_lists(const std::vector<std::vector<double>>&,
                                            const std::vector<std::vector<int>>&, int, const char*);
