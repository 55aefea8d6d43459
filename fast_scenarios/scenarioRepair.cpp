// Per-source repairs of the scenario engine: the row of one source in one
// scenario (a node removed or added, one pair's length or link set), as the
// changed pairs it differs in from the global row.
#include <algorithm>

#include "base/indexTerms.h"
#include "fast_scenarios/scenarioEngine.h"
#include "fast_scenarios/scenarioWorker.h"

using scenario_detail::keyHeap;
using scenario_detail::same_bits;

namespace {

// The length of step u -> x once the change is made; kUnreached for no step.
// A set pair that had no step before is not among the global steps: callers
// that lower distances offer it themselves.
template <class real>
real changed_length(const graphChange<real>& c, int u, int x, real length) {
    if (x == c.removed) return static_cast<real>(kUnreached);
    if ((u == c.link_i && x == c.link_j) || (u == c.link_j && x == c.link_i)) return c.link_length;
    return length;
}

}  // namespace

template <class real>
void scenarioEngine<real>::rerun_row(worker& w, const graphChange<real>& change, int s,
                                     rowPatches& out, double* column) {
    const int n = n_;
    reference_search(steps_, change, s, w.row.data(), nullptr, w.search);
    const double* E = e_row(s);
    for (int t = 0; t < n; ++t) {
        if (t == change.removed) continue;
        const double e = pc_e(static_cast<double>(w.row[t]));
        if (!same_bits(e, E[t])) out.add(t, e);
    }
    if (column) *column = pc_e(static_cast<double>(w.row[n]));
}

// The test hook's comparison (scenario_check_rows): the global row with the
// repair's patches against the reference search of the scenario.
template <class real>
void scenarioEngine<real>::check_row(worker& w, const graphChange<real>& change, int s,
                                     const rowPatches& row, const double* column) {
    const int n = n_;
    std::vector<double> e(e_row(s), e_row(s) + n);
    for (std::size_t i = 0; i < row.t.size(); ++i) e[row.t[i]] = row.raw[i];
    std::vector<real> reference(static_cast<std::size_t>(n) + 1);
    reference_search(steps_, change, s, reference.data(), nullptr, w.search);
    bool same = !column || same_bits(*column, pc_e(static_cast<double>(reference[n])));
    for (int t = 0; t < n && same; ++t)
        same = t == change.removed || same_bits(e[t], pc_e(static_cast<double>(reference[t])));
    if (!same) ++scenario_rows_differing;
}

// Records the changed nodes' new distances (w.list, values in w.cur; an
// added node at `added`) as patches of row s, unless the reference scan of
// the scenario may settle otherwise (scan_agrees), where the row is searched
// again with the reference search.
template <class real>
void scenarioEngine<real>::patch_changed(worker& w, const graphChange<real>& change, int s,
                                         real shortest, real added, rowPatches& out,
                                         double* column) {
    const real unreached = static_cast<real>(kUnreached);
    real most = row_max_[s];
    for (int v : w.list)
        if (w.cur[v] != unreached && w.cur[v] > most) most = w.cur[v];
    if (added != unreached && added > most) most = added;
    if (!scan_agrees(w, change, s, shortest, most, added)) {
        rerun_row(w, change, s, out, column);
        return;
    }
    std::sort(w.list.begin(), w.list.end());
    const double* E = e_row(s);
    for (int v : w.list) {
        const double e = pc_e(static_cast<double>(w.cur[v]));
        if (!same_bits(e, E[v])) out.add(v, e);
    }
}

// Row s without node k. In an exact row, distances are least rounded path
// lengths, so a node can change only if every one of its best predecessors
// is k or changes too: then it lies in k's subtree of the search tree. Where
// no node of that subtree has a strictly nearer best predecessor besides its
// parent, the whole subtree changes; otherwise the nodes are tried in
// distance order. The changed nodes are then searched again among
// themselves, from the rest, whose distances stand.
template <class real>
void scenarioEngine<real>::pc_removal_row(worker& w, int k, int s, rowPatches& out) {
    const real* D = dist_row(s);
    const real dk = D[k];
    // Unreached, or beyond the bound, k relaxed nothing: no distance came through it.
    if (dk == static_cast<real>(kUnreached) || !relaxes(dk)) return;
    graphChange<real> change;
    change.removed = k;
    if (!exact_[s]) {
        // A search tree in which k has no child settles in the same order
        // without k: k's offers were all bettered before they counted.
        if (w.child_begin[k + 1] > w.child_begin[k]) rerun_row(w, change, s, out, nullptr);
        return;
    }
    if (!tree_subtree(w, s, k, -1)) lost_by_predecessors(w, s, change);
    if (w.list.empty()) return;
    repair_lost(w, s, change);
    patch_changed(w, change, s, steps_.shortest, static_cast<real>(kUnreached), out, nullptr);
}

// Row s with pair (i, j) set to a length no shorter than before, or unlinked.
// Only a node whose tree parent was the other end
// can lose its distance, and then its subtree, as for a removed node.
template <class real>
void scenarioEngine<real>::pc_longer_row(worker& w, const graphChange<real>& change, int s,
                                         rowPatches& out) {
    const real unreached = static_cast<real>(kUnreached);
    const real* D = dist_row(s);
    const int* P = parent_row(s);
    const int i = change.link_i, j = change.link_j;
    // The end whose tree parent is the other end, if any.
    const int root = P[j] == i ? j : P[i] == j ? i : -1;
    if (root < 0) {
        // Not a tree step: every distance keeps its tree path. The pair's
        // longer offers may still round like a fragile end's distance.
        if (pruned_ && exact_[s] && !link_offers_settle(change, s))
            rerun_row(w, change, s, out, nullptr);
        return;
    }
    if (!exact_[s]) {
        rerun_row(w, change, s, out, nullptr);
        return;
    }
    // Still a best step at its new length: nothing moves.
    const int from = root == j ? i : j;
    if (change.link_length != unreached && change.link_length + D[from] == D[root]) return;
    if (!tree_subtree(w, s, -1, root)) lost_by_predecessors(w, s, change);
    if (w.list.empty()) return;
    repair_lost(w, s, change);
    patch_changed(w, change, s, steps_.shortest, static_cast<real>(kUnreached), out, nullptr);
}

// The nodes of row s's search tree below the change into w.list, marked lost
// in a new epoch: k's descendants, or root with its descendants. False when
// one of them has a strictly nearer best predecessor besides its parent (the
// list is then void).
template <class real>
bool scenarioEngine<real>::tree_subtree(worker& w, int s, int k, int root) {
    const std::int64_t ep = w.next_epoch();
    w.list.clear();
    int* stack = w.queue.data();
    int top = 0;
    if (root >= 0) {
        if (several(s, root)) return false;
        w.affected[root] = ep;
        w.list.push_back(root);
        stack[top++] = root;
    } else {
        stack[top++] = k;
    }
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

// The children of every node in row s's search tree, for the scenarios of a
// batch: one pass over the row serves every lane.
template <class real>
void scenarioEngine<real>::tree_children(worker& w, int s) {
    const int n = n_;
    const int* P = parent_row(s);
    int* begin = w.child_begin.data();
    for (int v = 0; v <= n; ++v) begin[v] = 0;
    for (int v = 0; v < n; ++v)
        if (P[v] >= 0) ++begin[P[v] + 1];
    for (int v = 0; v < n; ++v) begin[v + 1] += begin[v];
    int* at = w.queue.data();
    for (int v = 0; v < n; ++v) at[v] = begin[v];
    for (int v = 0; v < n; ++v)
        if (P[v] >= 0) w.child_list[at[P[v]]++] = v;
}

// The nodes of row s that the change leaves without a strictly nearer best
// predecessor, tried in distance order, into w.list, marked lost in a new
// epoch. The first tried are the removed node's best successors, or the ends
// of the set pair that it served.
// Strictly nearer: every nearer node is decided before the node itself, so a
// kept node's chain of keepers reaches the source. A float sum can swallow a
// short step (d + w rounds back to d); two nodes at one distance are then
// each other's best predecessor and, were that enough, would keep each other
// after both lost their way in. A node with only such a predecessor is taken
// as lost; the repair gives it back its distance if it still has it.
template <class real>
void scenarioEngine<real>::lost_by_predecessors(worker& w, int s, const graphChange<real>& change) {
    const real unreached = static_cast<real>(kUnreached);
    const real* D = dist_row(s);
    const stepGraph<real>& g = walk();
    const int* to = g.to.data();
    const real* len = g.length.data();
    const std::int64_t* begin = g.begin.data();
    const std::int64_t ep = w.next_epoch();
    w.list.clear();
    keyHeap<real>& heap = w.heap;
    const int k = change.removed;
    // A swallowed step makes k a best successor of its own successors: it
    // must never come back as a lost node with a distance of its own.
    auto try_node = [&](int v) {
        if (v == k || w.queued[v] == ep) return;
        w.queued[v] = ep;
        heap.push(D[v], v);
    };
    if (k >= 0) {
        for (std::int64_t e = begin[k]; e < begin[k + 1]; ++e)
            if (len[e] + D[k] == D[to[e]]) try_node(to[e]);
    } else {
        try_node(change.link_i);
        try_node(change.link_j);
    }
    auto lost = [&](int u) { return u == k || w.affected[u] == ep; };
    while (!heap.empty()) {
        const int v = heap.pop().second;
        const real dv = D[v];
        bool kept = v == s;
        for (std::int64_t e = begin[v]; e < begin[v + 1] && !kept; ++e) {
            const int u = to[e];
            if (lost(u)) continue;
            const real du = D[u];
            const real l = changed_length(change, v, u, len[e]);
            kept = du != unreached && l != unreached && relaxes(du) && du < dv && l + du == dv;
        }
        if (kept) continue;
        w.affected[v] = ep;
        w.list.push_back(v);
        if (!relaxes(dv)) continue;
        for (std::int64_t e = begin[v]; e < begin[v + 1]; ++e)
            if (len[e] + dv == D[to[e]]) try_node(to[e]);
    }
}

// New distances of the lost nodes (w.list, marked in the current epoch) of
// row s under the change: the least offer of the nodes that stand, then the
// least rounded lengths among the lost themselves. One pass over each lost
// node's steps gathers both its offer and its steps to other lost nodes.
template <class real>
void scenarioEngine<real>::repair_lost(worker& w, int s, const graphChange<real>& change) {
    const real unreached = static_cast<real>(kUnreached);
    const real* D = dist_row(s);
    const std::int64_t ep = w.epoch;
    const int count = static_cast<int>(w.list.size());
    for (int i = 0; i < count; ++i) w.local[w.list[i]] = i;
    w.lcur.resize(static_cast<std::size_t>(count));
    w.adj_begin.resize(static_cast<std::size_t>(count) + 1);
    w.adj_to.clear();
    w.adj_len.clear();
    keyHeap<real>& heap = w.heap;
    // Locals, so the hot loop keeps them in registers across the appends.
    const stepGraph<real>& g = walk();
    const std::int64_t* begin = g.begin.data();
    const int* to = g.to.data();
    const real* len = g.length.data();
    const std::int64_t* affected = w.affected.data();
    const int* local = w.local.data();
    const bool bounded = steps_.bounded;
    const double bound = steps_.bound;
    const bool plain = change.link_i < 0;  // a removed node only
    for (int i = 0; i < count; ++i) {
        const int v = w.list[i];
        w.adj_begin[i] = static_cast<int>(w.adj_to.size());
        real best = unreached;
        for (std::int64_t e = begin[v]; e < begin[v + 1]; ++e) {
            const int u = to[e];
            const real l = plain ? (u == change.removed ? unreached : len[e])
                                 : changed_length(change, v, u, len[e]);
            if (l == unreached) continue;
            if (affected[u] == ep) {
                w.adj_to.push_back(local[u]);
                w.adj_len.push_back(l);
                continue;
            }
            const real du = D[u];
            if (du == unreached || (bounded && !(bound >= du))) continue;
            const real x = l + du;
            if (x < best) best = x;
        }
        w.lcur[i] = best;
        if (best != unreached) heap.push(best, i);
    }
    w.adj_begin[count] = static_cast<int>(w.adj_to.size());
    const std::int64_t ep_done = w.next_epoch();  // marks settled local indices in w.done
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
    for (int i = 0; i < count; ++i) w.cur[w.list[i]] = w.lcur[i];
}

// Lowers distances of row s from the offers in w.changed (node, new
// distance), each below the node's old one, along the global steps, into
// w.list and w.cur: the least rounded lengths, where only nodes that fall can pass a
// fall on. The change's own steps need no offer beyond the first: a node that
// falls through them cannot make either end fall again.
template <class real>
void scenarioEngine<real>::lower_from(worker& w, int s) {
    const real* D = dist_row(s);
    const stepGraph<real>& g = walk();
    const int* to = g.to.data();
    const real* len = g.length.data();
    const std::int64_t* begin = g.begin.data();
    const std::int64_t ep = w.next_epoch();
    keyHeap<real>& heap = w.heap;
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
    for (const auto& [v, d] : w.changed) lower(v, d);
    while (!heap.empty()) {
        const auto [dv, v] = heap.pop();
        if (w.done[v] == ep || dv != w.cur[v]) continue;
        w.done[v] = ep;
        if (!relaxes(dv)) continue;
        for (std::int64_t e = begin[v]; e < begin[v + 1]; ++e) lower(to[e], len[e] + dv);
    }
}

// Row s with lane b's candidate added: its distance is the least offer of its
// neighbours; from there distances only fall, and only along nodes that fall.
template <class real>
void scenarioEngine<real>::pc_addition_row(worker& w, int b, int s, rowPatches& out,
                                           double& column) {
    const real unreached = static_cast<real>(kUnreached);
    const real* D = dist_row(s);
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
    change.added_shortest = w.add_shortest[b];
    const real shortest = std::min(steps_.shortest, w.add_shortest[b]);
    const real most = std::max(row_max_[s], dc);  // the other distances only fall
    if (!exact_[s] || (!pruned_ && !guard_covers(shortest, static_cast<double>(most)))) {
        rerun_row(w, change, s, out, &column);
        return;
    }
    w.changed.clear();
    for (int x : w.add_steps[b]) {
        const real c = add[x] + dc;
        if (c < D[x]) w.changed.emplace_back(x, c);
    }
    lower_from(w, s);
    patch_changed(w, change, s, shortest, dc, out, &column);
}

// Row s with pair (i, j) set to a shorter length, or newly linked. An end
// falls when the other end's offer beats its distance; from there distances
// only fall. Below the guard's length, the scan could settle the falling end
// before the other end makes its offer, but only when both distances round to
// the same float; such a row is searched again.
template <class real>
void scenarioEngine<real>::pc_shorter_row(worker& w, const graphChange<real>& change, int s,
                                          rowPatches& out) {
    const real unreached = static_cast<real>(kUnreached);
    const real* D = dist_row(s);
    const int i = change.link_i, j = change.link_j;
    const real length = change.link_length;
    auto offer = [&](int from) {
        const real d = D[from];
        return d == unreached || !relaxes(d) ? unreached : length + d;
    };
    const real to_j = offer(i), to_i = offer(j);
    if (!exact_[s]) {
        // An offer that beats no final distance may still beat a tentative one
        // and, with steps below the guard, move the scan's order.
        if (to_j != unreached || to_i != unreached) rerun_row(w, change, s, out, nullptr);
        return;
    }
    const bool j_falls = to_j < D[j], i_falls = to_i < D[i];
    if (!j_falls && !i_falls) {
        // No offer beats a final distance: no step is taken, unless an offer
        // rounds like a fragile end's distance.
        if (pruned_ && !link_offers_settle(change, s)) rerun_row(w, change, s, out, nullptr);
        return;
    }
    const real shortest = std::min(steps_.shortest, length);
    if (!pruned_ && !guard_covers(shortest, static_cast<double>(row_max_[s])) &&
        static_cast<float>(D[i]) == static_cast<float>(D[j])) {
        rerun_row(w, change, s, out, nullptr);
        return;
    }
    w.changed.clear();
    if (j_falls) w.changed.emplace_back(j, to_j);
    if (i_falls) w.changed.emplace_back(i, to_i);
    lower_from(w, s);
    // Without kept_ (a minimum probability) the check above stands for the
    // pair; the guard of the other steps still holds: no distance grew.
    patch_changed(w, change, s, pruned_ ? shortest : steps_.shortest, static_cast<real>(kUnreached),
                  out, nullptr);
}

// Link counts of row s with the change: a node's count rises only when every
// neighbour one level nearer is lost (the removed node, a node that rose, or
// the other end of an unlinked pair); those are counted again from the rest.
template <class real>
void scenarioEngine<real>::hop_lost_row(worker& w, const hopChange& change, int s,
                                        rowPatches& out) {
    const int* H = hop_row(s);
    const int k = change.removed;
    const int a = change.link_i, b = change.link_j;
    auto unlinked = [&](int u, int v) { return (u == a && v == b) || (u == b && v == a); };
    const std::int64_t ep = w.next_epoch();
    int* queue = w.queue.data();
    int head = 0, tail = 0;
    auto try_node = [&](int v) {
        if (w.queued[v] == ep) return;
        w.queued[v] = ep;
        queue[tail++] = v;
    };
    if (k >= 0) {
        if (H[k] == kUnreachedHops) return;
        for (int v : g_.nodes[k].neighbours)
            if (H[v] == H[k] + 1) try_node(v);
    } else {
        if (H[a] != kUnreachedHops && H[b] == H[a] + 1) try_node(b);
        if (H[b] != kUnreachedHops && H[a] == H[b] + 1) try_node(a);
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
            if (!lost(u) && H[u] == H[v] - 1 && !unlinked(u, v)) {
                kept = true;
                break;
            }
        if (kept) continue;
        w.affected[v] = ep;
        w.list.push_back(v);
        for (int x : g_.nodes[v].neighbours)
            if (H[x] == H[v] + 1) try_node(x);
    }
    if (w.list.empty()) return;
    keyHeap<int>& heap = w.hop_heap;
    int* cur = w.hops.data();
    for (int v : w.list) {
        int best = kUnreachedHops;
        for (int u : g_.nodes[v].neighbours)
            if (!lost(u) && !unlinked(u, v) && H[u] != kUnreachedHops && H[u] + 1 < best)
                best = H[u] + 1;
        cur[v] = best;
        if (best != kUnreachedHops) heap.push(best, v);
    }
    while (!heap.empty()) {
        const auto [d, v] = heap.pop();
        if (w.done[v] == ep || d != cur[v]) continue;
        w.done[v] = ep;
        for (int x : g_.nodes[v].neighbours)
            if (w.affected[x] == ep && w.done[x] != ep && !unlinked(v, x) && d + 1 < cur[x]) {
                cur[x] = d + 1;
                heap.push(d + 1, x);
            }
    }
    std::sort(w.list.begin(), w.list.end());
    for (int v : w.list) out.add(v, static_cast<double>(cur[v]));
}

// Link counts of row s lowered from the counts in w.list / w.hops (nodes
// already marked in the current epoch and queued), one level at a time, along
// the neighbour lists.
template <class real>
void scenarioEngine<real>::hop_lower_from(worker& w, int s, std::int64_t ep, int tail,
                                          rowPatches& out) {
    const int* H = hop_row(s);
    int* queue = w.queue.data();
    int* cur = w.hops.data();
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
    // One level at a time: a node is lowered once, to its final count.
    for (int head = 0; head < tail;) {
        const int v = queue[head++];
        for (int y : g_.nodes[v].neighbours) lower(y, cur[v] + 1);
    }
    std::sort(w.list.begin(), w.list.end());
    for (int v : w.list) out.add(v, static_cast<double>(cur[v]));
}

// Link counts of row s with lane b's candidate added.
template <class real>
void scenarioEngine<real>::hop_addition_row(worker& w, int b, int s, rowPatches& out,
                                            int& column) {
    const int* H = hop_row(s);
    int hc = kUnreachedHops;
    for (int u : w.linked[b])
        if (H[u] != kUnreachedHops && H[u] + 1 < hc) hc = H[u] + 1;
    column = hc;
    if (hc == kUnreachedHops) return;
    const std::int64_t ep = w.next_epoch();
    w.list.clear();
    int tail = 0;
    for (int x : w.linked[b])
        if (hc + 1 < H[x]) {
            w.affected[x] = ep;
            w.list.push_back(x);
            w.hops[x] = hc + 1;
            w.queue[tail++] = x;
        }
    hop_lower_from(w, s, ep, tail, out);
}

// Link counts of row s with pair (a, b) newly linked.
template <class real>
void scenarioEngine<real>::hop_link_row(worker& w, int a, int b, int s, rowPatches& out) {
    const int* H = hop_row(s);
    int from = -1, to = -1;
    if (H[a] != kUnreachedHops && H[a] + 1 < H[b]) from = a, to = b;
    if (H[b] != kUnreachedHops && H[b] + 1 < H[a]) from = b, to = a;
    if (from < 0) return;
    const std::int64_t ep = w.next_epoch();
    w.list.clear();
    w.affected[to] = ep;
    w.list.push_back(to);
    w.hops[to] = H[from] + 1;
    w.queue[0] = to;
    // The new link serves only its two ends, both settled by now.
    hop_lower_from(w, s, ep, 1, out);
}

template class scenarioEngine<float>;
template class scenarioEngine<double>;
