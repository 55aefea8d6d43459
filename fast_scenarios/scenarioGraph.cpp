#include "fast_scenarios/scenarioGraph.h"

#include <algorithm>

template <class real>
stepGraph<real> make_step_graph(const std::vector<tessella>& nodes, int n, bool all,
                                float minProb) {
    stepGraph<real> g;
    g.n = n;
    // A pair at or below the threshold is no link; p <= 0 has no length at all.
    g.threshold = all ? 0.0f : minProb;
    g.bounded = !all && minProb != 0.0f;  // a NaN minimum counts as one, as in the reference
    g.bound = g.bounded ? -std::log(static_cast<double>(minProb)) : 0.0;
    std::vector<std::int64_t> count(static_cast<std::size_t>(n) + 1, 0);
    auto linked = [&](float p) { return p > g.threshold && p > 0.0f; };
    for (int i = 0; i < n; ++i) {
        const float* p = nodes[i].p.data();
        for (int j = 0; j < i; ++j)
            if (linked(p[j])) {
                ++count[i];
                ++count[j];
            }
    }
    g.begin.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) g.begin[i + 1] = g.begin[i] + count[i];
    g.to.resize(static_cast<std::size_t>(g.begin[n]));
    g.length.resize(static_cast<std::size_t>(g.begin[n]));
    std::vector<std::int64_t> at(g.begin.begin(), g.begin.end() - 1);
    // Rows filled in ascending target order: row i gets j < i while scanning
    // row i, and its j > i from the later rows.
    bool fits = true;
    for (int i = 0; i < n; ++i) {
        const float* p = nodes[i].p.data();
        for (int j = 0; j < i; ++j) {
            if (!linked(p[j])) continue;
            const real w = step_length<real>(p[j]);
            g.to[at[i]] = j;
            g.length[at[i]++] = w;
            g.to[at[j]] = i;
            g.length[at[j]++] = w;
            if (!(w >= 0))
                fits = false;  // negative or NaN
            else if (w > g.longest)
                g.longest = w;
        }
    }
    g.shortest = static_cast<real>(kUnreached);
    for (real w : g.length)
        if (w < g.shortest) g.shortest = w;
    g.heap_exact = fits && static_cast<double>(g.longest) * n < 536870912.0;
    return g;
}

namespace {

// Calls visit(v, length) for every step out of u on the changed graph.
template <class real, class Visit>
void for_each_step(const stepGraph<real>& g, const graphChange<real>& change, int u, Visit visit) {
    const int n = g.n;
    if (u == n) {  // the added node
        for (int v : *change.added_steps) visit(v, (*change.added)[v]);
        return;
    }
    int other = -1;  // the far end of the set link, when u is one of its ends
    if (change.link_i == u) other = change.link_j;
    if (change.link_j == u) other = change.link_i;
    for (std::int64_t e = g.begin[u]; e < g.begin[u + 1]; ++e) {
        const int v = g.to[e];
        if (v == change.removed || v == other) continue;
        visit(v, g.length[e]);
    }
    if (other >= 0 && change.link_length != static_cast<real>(kUnreached))
        visit(other, change.link_length);
    if (change.added && (*change.added)[u] != static_cast<real>(kUnreached))
        visit(n, (*change.added)[u]);
}

}  // namespace

template <class real>
void reference_search(const stepGraph<real>& g, const graphChange<real>& change, int s, real* dist,
                      int* pred, searchScratch<real>& scratch) {
    const int nodes = change.nodes(g.n);
    char* visited = scratch.visited.data();
    for (int i = 0; i < nodes; ++i) {
        dist[i] = static_cast<real>(kUnreached);
        visited[i] = 0;
    }
    if (pred)
        for (int i = 0; i < nodes; ++i) pred[i] = -1;
    if (change.removed >= 0) visited[change.removed] = 1;  // never entered
    dist[s] = 0;
    // The heap's rank uses its own node count; with n + 1 slots for an added
    // node the relative order of the others is unchanged.
    minValueHeap<real>& heap = scratch.heap;
    heap.push_or_raise(s, dist[s]);
    for (int u; (u = heap.pop()) >= 0;) {
        visited[u] = 1;
        if (g.bounded && !(g.bound >= dist[u])) continue;  // beyond the bound: relaxes nothing
        const real du = dist[u];
        for_each_step(g, change, u, [&](int v, real length) {
            const real x = length + du;  // the reference's sum, operands in its order
            if (dist[v] > x && !visited[v]) {
                dist[v] = x;
                if (pred) pred[v] = u;
                heap.push_or_raise(v, x);
            }
        });
    }
}

void hop_search(const std::vector<tessella>& nodes, int n, const hopChange& change, int s,
                int* hops, int* queue) {
    const int count = change.nodes(n);
    for (int i = 0; i < count; ++i) hops[i] = kUnreachedHops;
    hops[s] = 0;
    int head = 0, tail = 0;
    queue[tail++] = s;
    auto reach = [&](int u, int v) {
        if (v == change.removed || hops[v] != kUnreachedHops) return;
        hops[v] = hops[u] + 1;
        queue[tail++] = v;
    };
    while (head < tail) {
        const int u = queue[head++];
        if (u == n) {
            for (int v : *change.linked) reach(u, v);
            continue;
        }
        int other = -1;
        if (change.link_i == u) other = change.link_j;
        if (change.link_j == u) other = change.link_i;
        for (int v : nodes[u].neighbours)
            if (v != other) reach(u, v);
        if (other >= 0 && change.link_present) reach(u, other);
        if (change.linked_flag && (*change.linked_flag)[u]) reach(u, n);
    }
}

template stepGraph<float> make_step_graph<float>(const std::vector<tessella>&, int, bool, float);
template stepGraph<double> make_step_graph<double>(const std::vector<tessella>&, int, bool, float);
template void reference_search<float>(const stepGraph<float>&, const graphChange<float>&, int,
                                      float*, int*, searchScratch<float>&);
template void reference_search<double>(const stepGraph<double>&, const graphChange<double>&, int,
                                       double*, int*, searchScratch<double>&);
