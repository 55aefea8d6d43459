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
    const double* E = e_row(s);
    int changed = 0;
    for (int v : w.list) {
        const double e = pc_e(static_cast<double>(w.cur[v]));
        if (same_bits(e, E[v])) continue;
        w.cur_e[v] = e;
        w.list[changed++] = v;
    }
    w.list.resize(static_cast<std::size_t>(changed));
    w.list_sorter.sort(w.list.data(), static_cast<int>(w.list.size()));
    for (int v : w.list) out.add(v, w.cur_e[v]);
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
        const int* children = child_begin_row(s);
        if (children[k + 1] > children[k]) rerun_row(w, change, s, out, nullptr);
        return;
    }
    if (!repair_below(w, s, change, k, -1)) return;
    patch_changed(w, change, s, steps_.shortest, static_cast<real>(kUnreached), out, nullptr);
}

// The lost nodes of row s below the change (k's descendants, or root with
// its descendants) into w.list, their new distances into w.cur; false when
// none is lost.
template <class real>
bool scenarioEngine<real>::repair_below(worker& w, int s, const graphChange<real>& change, int k,
                                        int root) {
    if (!tree_subtree(w, s, k, root)) lost_by_predecessors(w, s, change);
    if (w.list.empty()) return false;
    repair_lost(w, s, change);
    return true;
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
    if (!repair_below(w, s, change, -1, root)) return;
    patch_changed(w, change, s, steps_.shortest, static_cast<real>(kUnreached), out, nullptr);
}

// The nodes of row s's search tree below the change into w.list: k's
// descendants, or root with its descendants. False when one of them has a
// strictly nearer best predecessor besides its parent (the list is then
// void).
template <class real>
bool scenarioEngine<real>::tree_subtree(worker& w, int s, int k, int root) {
    w.list.clear();
    int* stack = w.queue.data();
    int top = 0;
    if (root >= 0) {
        if (several(s, root)) return false;
        w.list.push_back(root);
        stack[top++] = root;
    } else {
        stack[top++] = k;
    }
    const int* begin = child_begin_row(s);
    const int* children = child_list_row(s);
    const std::size_t words = (static_cast<std::size_t>(n_) + 63) / 64;
    const std::uint64_t* bits = &several_[static_cast<std::size_t>(s - block_first_) * words];
    while (top > 0) {
        const int v = stack[--top];
        for (int c = begin[v]; c < begin[v + 1]; ++c) {
            const int x = children[c];
            if ((bits[x >> 6] >> (x & 63)) & 1u) return false;
            w.list.push_back(x);
            stack[top++] = x;
        }
    }
    return true;
}

// The children of every node in row s's search tree, kept with the block's
// rows: one pass over the row serves every scenario.
template <class real>
void scenarioEngine<real>::tree_children(worker& w, int s) {
    const int n = n_;
    const int* P = parent_row(s);
    int* begin = &child_begin_[static_cast<std::size_t>(s - block_first_) * (n + 1)];
    int* list = &child_list_[row_at(s)];
    for (int v = 0; v <= n; ++v) begin[v] = 0;
    for (int v = 0; v < n; ++v)
        if (P[v] >= 0) ++begin[P[v] + 1];
    for (int v = 0; v < n; ++v) begin[v + 1] += begin[v];
    int* at = w.queue.data();
    for (int v = 0; v < n; ++v) at[v] = begin[v];
    for (int v = 0; v < n; ++v)
        if (P[v] >= 0) list[at[P[v]]++] = v;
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

// New distances of the lost nodes (w.list) of row s under the change: the
// least offer of the nodes that stand, then the least rounded lengths among
// the lost themselves. One pass over each lost node's steps gathers both its
// offer and its steps to other lost nodes.
template <class real>
void scenarioEngine<real>::repair_lost(worker& w, int s, const graphChange<real>& change) {
    const real unreached = static_cast<real>(kUnreached);
    const real* D = dist_row(s);
    const int count = static_cast<int>(w.list.size());
    const int* list = w.list.data();
    const stepGraph<real>& g = walk();
    const std::int64_t* begin = g.begin.data();
    const int* to = g.to.data();
    const real* len = g.length.data();
    // Room for every step of the lost nodes; the arrays only grow.
    std::size_t steps = 0;
    for (int i = 0; i < count; ++i)
        steps += static_cast<std::size_t>(begin[list[i] + 1] - begin[list[i]]);
    if (w.adj_to.size() < steps) {
        w.adj_to.resize(steps);
        w.adj_len.resize(steps);
    }
    if (w.lcur.size() < static_cast<std::size_t>(count))
        w.lcur.resize(static_cast<std::size_t>(count));
    if (w.adj_begin.size() < static_cast<std::size_t>(count) + 1)
        w.adj_begin.resize(static_cast<std::size_t>(count) + 1);
    int* adj_begin = w.adj_begin.data();
    int* adj_to = w.adj_to.data();
    real* adj_len = w.adj_len.data();
    real* lcur = w.lcur.data();
    keyHeap<real>& heap = w.heap;
    const bool bounded = steps_.bounded;
    const double bound = steps_.bound;
    const bool plain = change.link_i < 0;  // a removed node only
    const int removed = change.removed;
    // local[u]: u's index in the list, -1 for a node that stands (restored
    // on the way out): one load tells both.
    int* local = w.local.data();
    for (int i = 0; i < count; ++i) local[list[i]] = i;
    int adj = 0;
    for (int i = 0; i < count; ++i) {
        const int v = list[i];
        adj_begin[i] = adj;
        real best = unreached;
        // Written without branches on whether u is lost: that is as good as
        // random. An unreached u offers l + kUnreached, never below best.
        for (std::int64_t e = begin[v]; e < begin[v + 1]; ++e) {
            const int u = to[e];
            const real l =
                plain ? (u == removed ? unreached : len[e]) : changed_length(change, v, u, len[e]);
            if (l == unreached) continue;
            const int j = local[u];
            const bool lost = j >= 0;
            adj_to[adj] = j;
            adj_len[adj] = l;
            adj += lost ? 1 : 0;
            const real du = D[u];
            const real x = bounded && !(bound >= du) ? unreached : l + du;
            best = !lost && x < best ? x : best;
        }
        lcur[i] = best;
        if (best != unreached) heap.push(best, i);
    }
    adj_begin[count] = adj;
    for (int i = 0; i < count; ++i) local[list[i]] = -1;
    // Lengths are never negative, so an offer never beats a settled node's
    // distance, and a node leaves the heap once, at its final distance.
    while (!heap.empty()) {
        const auto [dv, i] = heap.pop();
        if (!relaxes(dv)) continue;
        for (int a = adj_begin[i]; a < adj_begin[i + 1]; ++a) {
            const int j = adj_to[a];
            const real c = adj_len[a] + dv;
            if (c < lcur[j]) {
                lcur[j] = c;
                heap.push(c, j);
            }
        }
    }
    for (int i = 0; i < count; ++i) w.cur[list[i]] = lcur[i];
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
    const std::int64_t* begin = link_begin_.data();
    const int* links = links_.data();
    const int k = change.removed;
    const int a = change.link_i, b = change.link_j;
    auto unlinked = [&](int u, int v) { return (u == a && v == b) || (u == b && v == a); };
    const std::int64_t ep = w.next_epoch();
    int* queue = w.queue.data();
    std::int64_t* queued = w.queued.data();
    std::int64_t* affected = w.affected.data();
    int head = 0, tail = 0;
    auto try_node = [&](int v) {
        if (queued[v] == ep) return;
        queued[v] = ep;
        queue[tail++] = v;
    };
    if (k >= 0) {
        if (H[k] == kUnreachedHops) return;
        for (std::int64_t e = begin[k]; e < begin[k + 1]; ++e)
            if (H[links[e]] == H[k] + 1) try_node(links[e]);
    } else {
        if (H[a] != kUnreachedHops && H[b] == H[a] + 1) try_node(b);
        if (H[b] != kUnreachedHops && H[a] == H[b] + 1) try_node(a);
    }
    if (tail == 0) return;
    w.list.clear();
    auto lost = [&](int u) { return u == k || affected[u] == ep; };
    // First in, first out: levels come in increasing order, so a node's
    // nearer neighbours are decided before it.
    while (head < tail) {
        const int v = queue[head++];
        const int hv = H[v];
        bool kept = false;
        for (std::int64_t e = begin[v]; e < begin[v + 1]; ++e) {
            const int u = links[e];
            if (H[u] == hv - 1 && !lost(u) && !unlinked(u, v)) {
                kept = true;
                break;
            }
        }
        if (kept) continue;
        affected[v] = ep;
        w.list.push_back(v);
        for (std::int64_t e = begin[v]; e < begin[v + 1]; ++e)
            if (H[links[e]] == hv + 1) try_node(links[e]);
    }
    if (w.list.empty()) return;
    // Counts are whole numbers and every link adds one: the lost nodes are
    // settled level by level (a bucket per count), each at its least count.
    int* cur = w.hops.data();
    int* level_head = w.level_head.data();
    int* entry_node = w.entry_node.data();
    int* entry_next = w.entry_next.data();
    int entries = 0;
    int low = kUnreachedHops, high = -1;
    auto file = [&](int v, int c) {
        entry_node[entries] = v;
        entry_next[entries] = level_head[c];
        level_head[c] = entries++;
        low = std::min(low, c);
        high = std::max(high, c);
    };
    for (int v : w.list) {
        int best = kUnreachedHops;
        for (std::int64_t e = begin[v]; e < begin[v + 1]; ++e) {
            const int u = links[e];
            if (!lost(u) && !unlinked(u, v) && H[u] != kUnreachedHops && H[u] + 1 < best)
                best = H[u] + 1;
        }
        cur[v] = best;
        if (best != kUnreachedHops) file(v, best);
    }
    // A node is filed at most twice: at its first count, and once lowered
    // (a lowering by d + 1 comes in level order, so never again).
    for (int d = low; d <= high; ++d) {
        for (int at = level_head[d]; at >= 0; at = entry_next[at]) {
            const int v = entry_node[at];
            if (cur[v] != d) continue;  // lowered since
            for (std::int64_t e = begin[v]; e < begin[v + 1]; ++e) {
                const int x = links[e];
                if (affected[x] == ep && d + 1 < cur[x] && !unlinked(v, x)) {
                    cur[x] = d + 1;
                    file(x, d + 1);
                }
            }
        }
        level_head[d] = -1;
    }
    w.list_sorter.sort(w.list.data(), static_cast<int>(w.list.size()));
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
    const std::int64_t* begin = link_begin_.data();
    const int* links = links_.data();
    for (int head = 0; head < tail;) {
        const int v = queue[head++];
        for (std::int64_t e = begin[v]; e < begin[v + 1]; ++e) lower(links[e], cur[v] + 1);
    }
    w.list_sorter.sort(w.list.data(), static_cast<int>(w.list.size()));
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
