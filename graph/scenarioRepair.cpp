// Per-source repairs of the scenario engine: the row of one source in one
// scenario, as the changed pairs it differs in from the global row.
#include <algorithm>

#include "graph/indexTerms.h"
#include "graph/scenarioEngine.h"
#include "graph/scenarioWorker.h"

using scenario_detail::keyHeap;
using scenario_detail::same_bits;

// ---- per-source repairs ---------------------------------------------------------

template <class real>
void scenarioEngine<real>::rerun_row(worker& w, const graphChange<real>& change, int s,
                                     rowPatches& out, double* column) {
    const int n = n_;
    reference_search(steps_, change, s, w.row.data(), nullptr, w.search);
    const double* E = &e_[static_cast<std::size_t>(s) * n];
    for (int t = 0; t < n; ++t) {
        if (t == change.removed) continue;
        const double e = pc_e(static_cast<double>(w.row[t]));
        if (!same_bits(e, E[t])) out.add(t, e);
    }
    if (column) *column = pc_e(static_cast<double>(w.row[n]));
}

// Row s without node k. With the guard, distances are least rounded path
// lengths, so a node can change only if every one of its best predecessors
// is k or changes too: then it lies in k's subtree of the search tree. Where
// no node of that subtree has a second best predecessor, the whole subtree
// changes; otherwise the nodes are tried in distance order. The changed nodes
// are then searched again among themselves, from the rest, whose distances
// stand.
template <class real>
void scenarioEngine<real>::pc_removal_row(worker& w, int k, int s, rowPatches& out) {
    const int n = n_;
    const real unreached = static_cast<real>(kUnreached);
    const std::size_t row = static_cast<std::size_t>(s) * n;
    const real* D = &dist_[row];
    const real dk = D[k];
    // Unreached, or beyond the bound, k relaxed nothing: no distance came through it.
    if (dk == unreached || !relaxes(dk)) return;
    graphChange<real> change;
    change.removed = k;
    if (!guarded_) {
        // A search tree in which k has no child settles in the same order
        // without k: k's offers were all bettered before they counted.
        if (w.child_begin[k + 1] > w.child_begin[k]) rerun_row(w, change, s, out, nullptr);
        return;
    }
    if (!tree_subtree(w, k, s)) lost_by_predecessors(w, k, s);
    if (w.list.empty()) return;
    repair_lost(w, k, s);
    real most = row_max_[s];
    for (const auto& [v, d] : w.changed)
        if (d != unreached && d > most) most = d;
    if (!guard_covers(steps_.shortest, static_cast<double>(most))) {
        rerun_row(w, change, s, out, nullptr);
        return;
    }
    std::sort(w.changed.begin(), w.changed.end());
    const double* E = &e_[row];
    for (const auto& [v, d] : w.changed) {
        const double e = pc_e(static_cast<double>(d));
        if (!same_bits(e, E[v])) out.add(v, e);
    }
}

// The children of every node in row s's search tree, for the removals of a
// batch: one pass over the row serves every lane.
template <class real>
void scenarioEngine<real>::tree_children(worker& w, int s) {
    const int n = n_;
    const int* P = &parent_[static_cast<std::size_t>(s) * n];
    int* begin = w.child_begin.data();
    for (int v = 0; v <= n; ++v) begin[v] = 0;
    for (int v = 0; v < n; ++v)
        if (P[v] >= 0) ++begin[P[v] + 1];
    for (int v = 0; v < n; ++v) begin[v + 1] += begin[v];
    int* at = w.queue.data();
    for (int v = 0; v < n; ++v) at[v] = begin[v];
    // Children in ascending order: any order would do, the subtree is a set.
    for (int v = 0; v < n; ++v)
        if (P[v] >= 0) w.child_list[at[P[v]]++] = v;
}

// Collects k's subtree in row s's search tree (children from tree_children)
// into w.list, marked lost; false
// when a node there has a second best predecessor (the list is then void).
template <class real>
bool scenarioEngine<real>::tree_subtree(worker& w, int k, int s) {
    const int ep = w.next_epoch();
    w.list.clear();
    int* stack = w.queue.data();
    int top = 0;
    stack[top++] = k;
    while (top > 0) {
        const int v = stack[--top];
        for (int c = w.child_begin[v]; c < w.child_begin[v + 1]; ++c) {
            const int x = w.child_list[c];
            if (several(s, x)) return false;
            w.affected[x] = ep;
            w.list.push_back(x);
            stack[top++] = x;
        }
    }
    return true;
}

// The nodes of row s all of whose best predecessors are k or lost, tried in
// distance order (a best predecessor is strictly nearer: every step is
// longer than 0 under the guard), into w.list, marked lost.
template <class real>
void scenarioEngine<real>::lost_by_predecessors(worker& w, int k, int s) {
    const real unreached = static_cast<real>(kUnreached);
    const real* D = &dist_[static_cast<std::size_t>(s) * n_];
    const int* to = steps_.to.data();
    const real* len = steps_.length.data();
    const std::int64_t* begin = steps_.begin.data();
    const int ep = w.next_epoch();
    w.list.clear();
    keyHeap<real>& heap = w.heap;
    heap.items.clear();
    const real dk = D[k];
    for (std::int64_t e = begin[k]; e < begin[k + 1]; ++e) {
        const int v = to[e];
        if (len[e] + dk == D[v] && w.queued[v] != ep) {
            w.queued[v] = ep;
            heap.push(D[v], v);
        }
    }
    auto lost = [&](int u) { return u == k || w.affected[u] == ep; };
    while (!heap.empty()) {
        const int v = heap.pop().second;
        const real dv = D[v];
        bool kept = false;
        for (std::int64_t e = begin[v]; e < begin[v + 1] && !kept; ++e) {
            const int u = to[e];
            if (lost(u)) continue;
            const real du = D[u];
            kept = du != unreached && relaxes(du) && len[e] + du == dv;
        }
        if (kept) continue;
        w.affected[v] = ep;
        w.list.push_back(v);
        if (!relaxes(dv)) continue;
        for (std::int64_t e = begin[v]; e < begin[v + 1]; ++e) {
            const int x = to[e];
            if (w.queued[x] != ep && len[e] + dv == D[x]) {
                w.queued[x] = ep;
                heap.push(D[x], x);
            }
        }
    }
}

// New distances of the lost nodes (w.list, marked in the current epoch) of
// row s without k: the least offer of the nodes that stand, then the least
// rounded lengths among the lost themselves. One pass over each lost node's
// steps gathers both its offer and its steps to other lost nodes.
template <class real>
void scenarioEngine<real>::repair_lost(worker& w, int k, int s) {
    const real unreached = static_cast<real>(kUnreached);
    const real* D = &dist_[static_cast<std::size_t>(s) * n_];
    const int ep = w.epoch;
    const int count = static_cast<int>(w.list.size());
    for (int i = 0; i < count; ++i) w.local[w.list[i]] = i;
    w.lcur.resize(static_cast<std::size_t>(count));
    w.adj_begin.resize(static_cast<std::size_t>(count) + 1);
    w.adj_to.clear();
    w.adj_len.clear();
    keyHeap<real>& heap = w.heap;
    heap.items.clear();
    for (int i = 0; i < count; ++i) {
        const int v = w.list[i];
        w.adj_begin[i] = static_cast<int>(w.adj_to.size());
        real best = unreached;
        for (std::int64_t e = steps_.begin[v]; e < steps_.begin[v + 1]; ++e) {
            const int u = steps_.to[e];
            if (u == k) continue;
            if (w.affected[u] == ep) {
                w.adj_to.push_back(w.local[u]);
                w.adj_len.push_back(steps_.length[e]);
                continue;
            }
            const real du = D[u];
            if (du == unreached || !relaxes(du)) continue;
            const real x = steps_.length[e] + du;
            if (x < best) best = x;
        }
        w.lcur[i] = best;
        if (best != unreached) heap.push(best, i);
    }
    w.adj_begin[count] = static_cast<int>(w.adj_to.size());
    const int ep_done = w.next_epoch();  // marks settled local indices in w.done
    while (!heap.empty()) {
        const auto [dv, i] = heap.pop();
        if (w.done[i] == ep_done || dv != w.lcur[i]) continue;  // settled, or a stale entry
        w.done[i] = ep_done;
        if (!relaxes(dv)) continue;
        for (int a = w.adj_begin[i]; a < w.adj_begin[i + 1]; ++a) {
            const int j = w.adj_to[a];
            if (w.done[j] == ep_done) continue;
            const real c = w.adj_len[a] + dv;
            if (c < w.lcur[j]) {
                w.lcur[j] = c;
                heap.push(c, j);
            }
        }
    }
    w.changed.clear();
    for (int i = 0; i < count; ++i) w.changed.emplace_back(w.list[i], w.lcur[i]);
}

// Row s with lane b's candidate added: its distance is the least offer of its
// neighbours; from there distances only fall, and only along nodes that fall.
template <class real>
void scenarioEngine<real>::pc_addition_row(worker& w, int b, int s, rowPatches& out,
                                           double& column) {
    const int n = n_;
    const real unreached = static_cast<real>(kUnreached);
    const real* D = &dist_[static_cast<std::size_t>(s) * n];
    const std::vector<real>& add = w.add_length[b];
    real dc = unreached;
    for (int u : w.add_steps[b]) {
        const real du = D[u];
        if (du == unreached || !relaxes(du)) continue;
        const real x = add[u] + du;
        if (x < dc) dc = x;
    }
    column = pc_e(static_cast<double>(dc));
    // Never reached, or relaxing nothing, the candidate changes no other distance.
    if (dc == unreached || !relaxes(dc)) return;
    graphChange<real> change;
    change.added = &add;
    change.added_steps = &w.add_steps[b];
    const real shortest = std::min(steps_.shortest, w.add_shortest[b]);
    const real most = std::max(row_max_[s], dc);  // the other distances only fall
    if (!guarded_ || !guard_covers(shortest, static_cast<double>(most))) {
        rerun_row(w, change, s, out, &column);
        return;
    }
    const int* to = steps_.to.data();
    const real* len = steps_.length.data();
    const std::int64_t* begin = steps_.begin.data();
    const int ep = w.next_epoch();
    keyHeap<real>& heap = w.heap;
    heap.items.clear();
    w.list.clear();
    auto lower = [&](int y, real c) {
        const real cy = w.affected[y] == ep ? w.cur[y] : D[y];
        if (!(c < cy)) return;
        if (w.affected[y] != ep) {
            w.affected[y] = ep;
            w.list.push_back(y);
        }
        w.cur[y] = c;
        heap.push(c, y);
    };
    for (int x : w.add_steps[b]) lower(x, add[x] + dc);
    while (!heap.empty()) {
        const auto [dv, v] = heap.pop();
        if (w.done[v] == ep || dv != w.cur[v]) continue;
        w.done[v] = ep;
        if (!relaxes(dv)) continue;
        for (std::int64_t e = begin[v]; e < begin[v + 1]; ++e) lower(to[e], len[e] + dv);
    }
    std::sort(w.list.begin(), w.list.end());
    const double* E = &e_[static_cast<std::size_t>(s) * n];
    for (int v : w.list) {
        const double e = pc_e(static_cast<double>(w.cur[v]));
        if (!same_bits(e, E[v])) out.add(v, e);
    }
}

// Link counts of row s without node k: a node's count rises only when every
// neighbour one level nearer is k or rose too; those are counted again from
// the rest.
template <class real>
void scenarioEngine<real>::hop_removal_row(worker& w, int k, int s, rowPatches& out) {
    const int* H = g_.nodes[s].nl.data();
    const int hk = H[k];
    if (hk == kUnreachedHops) return;
    const int ep = w.next_epoch();
    int* queue = w.queue.data();
    int head = 0, tail = 0;
    for (int v : g_.nodes[k].neighbours)
        if (H[v] == hk + 1 && w.queued[v] != ep) {
            w.queued[v] = ep;
            queue[tail++] = v;
        }
    if (tail == 0) return;
    w.list.clear();
    auto lost = [&](int u) { return u == k || w.affected[u] == ep; };
    // First in, first out: levels come in increasing order, so a node's
    // nearer neighbours are decided before it.
    while (head < tail) {
        const int v = queue[head++];
        bool kept = false;
        for (int u : g_.nodes[v].neighbours)
            if (!lost(u) && H[u] == H[v] - 1) {
                kept = true;
                break;
            }
        if (kept) continue;
        w.affected[v] = ep;
        w.list.push_back(v);
        for (int x : g_.nodes[v].neighbours)
            if (H[x] == H[v] + 1 && w.queued[x] != ep) {
                w.queued[x] = ep;
                queue[tail++] = x;
            }
    }
    if (w.list.empty()) return;
    keyHeap<int>& heap = w.hop_heap;
    heap.items.clear();
    int* cur = w.hops.data();
    for (int v : w.list) {
        int best = kUnreachedHops;
        for (int u : g_.nodes[v].neighbours)
            if (!lost(u) && H[u] != kUnreachedHops && H[u] + 1 < best) best = H[u] + 1;
        cur[v] = best;
        if (best != kUnreachedHops) heap.push(best, v);
    }
    while (!heap.empty()) {
        const auto [d, v] = heap.pop();
        if (w.done[v] == ep || d != cur[v]) continue;
        w.done[v] = ep;
        for (int x : g_.nodes[v].neighbours)
            if (w.affected[x] == ep && w.done[x] != ep && d + 1 < cur[x]) {
                cur[x] = d + 1;
                heap.push(d + 1, x);
            }
    }
    std::sort(w.list.begin(), w.list.end());
    for (int v : w.list) out.add(v, static_cast<double>(cur[v]));
}

// Link counts of row s with lane b's candidate added.
template <class real>
void scenarioEngine<real>::hop_addition_row(worker& w, int b, int s, rowPatches& out,
                                            int& column) {
    const int* H = g_.nodes[s].nl.data();
    int hc = kUnreachedHops;
    for (int u : w.linked[b])
        if (H[u] != kUnreachedHops && H[u] + 1 < hc) hc = H[u] + 1;
    column = hc;
    if (hc == kUnreachedHops) return;
    const int ep = w.next_epoch();
    int* queue = w.queue.data();
    int* cur = w.hops.data();
    int head = 0, tail = 0;
    w.list.clear();
    auto lower = [&](int y, int c) {
        const int cy = w.affected[y] == ep ? cur[y] : H[y];
        if (c >= cy) return;
        if (w.affected[y] != ep) {
            w.affected[y] = ep;
            w.list.push_back(y);
        }
        cur[y] = c;
        queue[tail++] = y;
    };
    for (int x : w.linked[b]) lower(x, hc + 1);
    // One level at a time: a node is lowered once, to its final count.
    while (head < tail) {
        const int v = queue[head++];
        for (int y : g_.nodes[v].neighbours) lower(y, cur[v] + 1);
    }
    std::sort(w.list.begin(), w.list.end());
    for (int v : w.list) out.add(v, static_cast<double>(cur[v]));
}


template class scenarioEngine<float>;
template class scenarioEngine<double>;
