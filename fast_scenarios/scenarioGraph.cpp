#include "fast_scenarios/scenarioGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/workers.h"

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
    // An unstored pair (p = +0) is never linked.
    for (int i = 0; i < n; ++i) {
        nodes[i].each_stored_p(i, [&](int j, float p) {
            if (linked(p)) {
                ++count[i];
                ++count[j];
            }
        });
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
        nodes[i].each_stored_p(i, [&](int j, float p) {
            if (!linked(p)) return;
            const real w = step_length<real>(p);
            g.to[at[i]] = j;
            g.length[at[i]++] = w;
            g.to[at[j]] = i;
            g.length[at[j]++] = w;
            if (!(w >= 0))
                fits = false;  // negative or NaN
            else if (w > g.longest)
                g.longest = w;
        });
    }
    g.shortest = static_cast<real>(kUnreached);
    for (real w : g.length)
        if (w < g.shortest) g.shortest = w;
    g.heap_exact = fits && static_cast<double>(g.longest) * n < 536870912.0;
    return g;
}

double float_spacing(double x) {
    float f = static_cast<float>(x);
    if (static_cast<double>(f) < x) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return static_cast<double>(std::nextafter(f, std::numeric_limits<float>::infinity())) -
           static_cast<double>(f);
}

template <class real>
stepGraph<real> least_path_steps(const stepGraph<real>& g, double margin, int threads) {
    const int n = g.n;
    const std::size_t steps = g.to.size();
    // Each row's steps by length, so that a scan for a detour stops at the
    // first step too long to start one.
    std::vector<std::int64_t> by_length(steps);
    for (int u = 0; u < n; ++u) {
        std::int64_t* first = by_length.data() + g.begin[u];
        std::int64_t* last = by_length.data() + g.begin[u + 1];
        for (std::int64_t e = g.begin[u]; e < g.begin[u + 1]; ++e) first[e - g.begin[u]] = e;
        std::sort(first, last, [&](std::int64_t a, std::int64_t b) {
            return g.length[a] < g.length[b] || (g.length[a] == g.length[b] && a < b);
        });
    }
    // Pair (u, v), u < v, is decided from v's row: keep[e] for e = v -> u.
    std::vector<char> keep(steps, 1);
    const double none = std::numeric_limits<double>::infinity();
    std::vector<std::vector<double>> from(static_cast<std::size_t>(threads));
    workers::parallel_for(n, threads, [&](int wi, int v) {
        std::vector<double>& from_v = from[static_cast<std::size_t>(wi)];  // length v -> x
        if (from_v.empty()) from_v.assign(static_cast<std::size_t>(n), none);
        for (std::int64_t e = g.begin[v]; e < g.begin[v + 1]; ++e)
            from_v[g.to[e]] = static_cast<double>(g.length[e]);
        for (std::int64_t e = g.begin[v]; e < g.begin[v + 1]; ++e) {
            const int u = g.to[e];
            if (u > v) break;  // ascending targets: the rest are decided from their own rows
            const double length = static_cast<double>(g.length[e]);
            int detours = 0;
            for (std::int64_t k = g.begin[u]; k < g.begin[u + 1] && detours < 2; ++k) {
                const std::int64_t uw = by_length[k];
                const double a = static_cast<double>(g.length[uw]);
                if (!(a + margin <= length)) break;
                const int w = g.to[uw];
                if (w == v) continue;
                if (a + from_v[w] + margin <= length) ++detours;
            }
            if (detours == 2) keep[e] = 0;
        }
        for (std::int64_t e = g.begin[v]; e < g.begin[v + 1]; ++e) from_v[g.to[e]] = none;
    });
    // The mirror of each decided pair, found in the other row by target.
    auto mirror = [&](int v, int u) {
        const int* first = g.to.data() + g.begin[u];
        const int* last = g.to.data() + g.begin[u + 1];
        return g.begin[u] + (std::lower_bound(first, last, v) - first);
    };
    for (int v = 0; v < n; ++v)
        for (std::int64_t e = g.begin[v]; e < g.begin[v + 1] && g.to[e] < v; ++e)
            if (!keep[e]) keep[static_cast<std::size_t>(mirror(v, g.to[e]))] = 0;
    stepGraph<real> kept;
    kept.n = n;
    kept.threshold = g.threshold;
    kept.bounded = g.bounded;
    kept.bound = g.bound;
    kept.heap_exact = g.heap_exact;
    kept.shortest = g.shortest;  // a shortest step at a node is never left out
    kept.longest = g.longest;
    kept.begin.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int u = 0; u < n; ++u) {
        kept.begin[u] = static_cast<std::int64_t>(kept.to.size());
        for (std::int64_t e = g.begin[u]; e < g.begin[u + 1]; ++e)
            if (keep[e]) {
                kept.to.push_back(g.to[e]);
                kept.length.push_back(g.length[e]);
            }
    }
    kept.begin[n] = static_cast<std::int64_t>(kept.to.size());
    kept.to.shrink_to_fit();
    kept.length.shrink_to_fit();
    return kept;
}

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
template stepGraph<float> least_path_steps<float>(const stepGraph<float>&, double, int);
template stepGraph<double> least_path_steps<double>(const stepGraph<double>&, double, int);
template void reference_search<float>(const stepGraph<float>&, const graphChange<float>&, int,
                                      float*, int*, searchScratch<float>&);
template void reference_search<double>(const stepGraph<double>&, const graphChange<double>&, int,
                                       double*, int*, searchScratch<double>&);
