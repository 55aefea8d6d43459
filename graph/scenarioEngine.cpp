// The scenario engine: global solve, per-source repairs and the scenario
// values. See graph/scenarioEngine.h for why each step keeps the reference's
// bits.
#include "graph/scenarioEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <new>
#include <utility>

#include "graph/fragmentIIC.h"
#include "graph/fragmentPC.h"
#include "graph/fragmentScale.h"
#include "graph/indexCCP.h"
#include "graph/indexLCP.h"
#include "graph/indexPC.h"
#include "graph/indexTerms.h"
#include "graph/workers.h"

namespace {

// Processor time of the calling thread, in microseconds.
std::int64_t thread_ticks() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

class threadTimer {
  public:
    explicit threadTimer(std::int64_t& total) : total_(total), start_(thread_ticks()) {}
    ~threadTimer() { total_ += thread_ticks() - start_; }
    threadTimer(const threadTimer&) = delete;
    threadTimer& operator=(const threadTimer&) = delete;

  private:
    std::int64_t& total_;
    std::int64_t start_;
};

template <class T>
void prefetch_row(const T* row, int count) {
    const char* p = reinterpret_cast<const char*>(row);
    const char* end = p + static_cast<std::size_t>(count) * sizeof(T);
    for (; p < end; p += 64) __builtin_prefetch(p);
}

template <class real>
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A min-heap of (distance, node) on a reused vector; ties in any order, as
// the repairs take exact minima, where order cannot change a value.
template <class Key>
struct keyHeap {
    std::vector<std::pair<Key, int>> items;
    bool empty() const { return items.empty(); }
    void push(Key k, int v) {
        items.emplace_back(k, v);
        std::push_heap(items.begin(), items.end(), std::greater<>());
    }
    std::pair<Key, int> pop() {
        std::pop_heap(items.begin(), items.end(), std::greater<>());
        const auto top = items.back();
        items.pop_back();
        return top;
    }
};

}  // namespace

void familyTimes::add(const familyTimes& o) {
    nl += o.nl;
    nc += o.nc;
    h += o.h;
    ccp += o.ccp;
    lcp += o.lcp;
    iic += o.iic;
    hiic += o.hiic;
    f += o.f;
    awf += o.awf;
    pc += o.pc;
}

// Per-thread scratch, sized once for graphs of n + 1 nodes.
template <class real>
struct scenarioEngine<real>::worker {
    searchScratch<real> search;
    std::vector<real> row;
    std::vector<int> pred;
    std::vector<real> cur;
    std::vector<int> queued, affected, done;  // epoch stamps
    int epoch = 0;
    std::vector<int> list;
    // A repair's lost nodes by local index: steps among them, new distances.
    std::vector<int> local, adj_begin, adj_to;
    std::vector<real> adj_len, lcur;
    std::vector<std::pair<int, real>> changed;
    keyHeap<real> heap;
    keyHeap<int> hop_heap;
    std::vector<int> hops, queue;
    // Per lane: changed pairs, and an added node's column and row.
    lanePatches pc[kLanes], hop[kLanes];
    std::vector<double> pc_col[kLanes], pc_row[kLanes];
    std::vector<int> hop_col[kLanes], hop_row[kLanes];
    // Per lane: an added node's links.
    std::vector<float> add_p[kLanes];
    std::vector<real> add_length[kLanes];
    std::vector<int> add_steps[kLanes];
    std::vector<int> linked[kLanes];
    std::vector<char> linked_flag[kLanes];
    real add_shortest[kLanes];
    float add_size[kLanes];
    rowOverrides<1> ov1;
    rowOverrides<2> ov2;
    rowOverrides<3> ov3;
    template <int C>
    rowOverrides<C>& table() {
        if constexpr (C == 1) return ov1;
        else if constexpr (C == 2) return ov2;
        else return ov3;
    }
    std::vector<int> comp, stack, comp_s;
    std::vector<float> sizes_s;
    familyTimes times;

    explicit worker(int n)
        : search(n + 1),
          row(n + 1),
          pred(n + 1),
          cur(n + 1),
          queued(n + 1, 0),
          affected(n + 1, 0),
          done(n + 1, 0),
          local(n + 1, 0),
          hops(n + 1),
          queue(n + 1),
          ov1(n + 1),
          ov2(n + 1),
          ov3(n + 1),
          comp(n + 1),
          comp_s(n + 1),
          sizes_s(n + 1) {}
    int next_epoch() { return ++epoch; }
};

template <class real>
scenarioEngine<real>::scenarioEngine(landscape<real>& global, const scenarioSelection& sel,
                                     const connectionSettings& con, int threads)
    : g_(global), sel_(sel), con_(con), n_(global.n), threads_(threads < 1 ? 1 : threads) {
    if (sel_.pc) steps_ = make_step_graph<real>(g_.nodes, n_, g_.pcHeurAll, g_.pcHeur);
}

template <class real>
scenarioEngine<real>::~scenarioEngine() = default;

template <class real>
typename scenarioEngine<real>::worker& scenarioEngine<real>::scratch(int w) {
    return *workers_[static_cast<std::size_t>(w)];  // sized by prepare_workers
}

template <class real>
familyTimes scenarioEngine<real>::times() const {
    familyTimes all;
    for (const auto& w : workers_)
        if (w) all.add(w->times);
    return all;
}

// The scan settles a node within one float spacing of the least tentative
// distance (both round to the same float); it is then already exact when
// every step is longer than that spacing. Four spacings leave room for the
// double rounding of the sums. A float search compares exact values: any
// positive step will do.
template <class real>
bool scenarioEngine<real>::guard_covers(real shortest, double distance) const {
    if (!(shortest > 0)) return false;
    if constexpr (std::is_same_v<real, float>) {
        return true;
    } else {
        const float f = static_cast<float>(distance);
        const double spacing =
            static_cast<double>(std::nextafter(f, std::numeric_limits<float>::infinity())) -
            static_cast<double>(f);
        return static_cast<double>(shortest) >= 4.0 * spacing;
    }
}

// ---- the global solve ---------------------------------------------------------

template <class real>
void scenarioEngine<real>::solve_rows(bool progress, bool keep, bool write_global) {
    const int n = n_;
    const std::size_t nn = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    const std::size_t words = (static_cast<std::size_t>(n) + 63) / 64;
    std::vector<real> dist(keep ? nn : 0);
    std::vector<double> e(keep ? nn : 0);
    std::vector<int> parent(keep ? nn : 0);
    std::vector<std::uint64_t> several(keep ? words * n : 0, 0);
    std::vector<real> row_max(static_cast<std::size_t>(n), 0);

    // Sources go in blocks: a block's rows are searched on every thread, then
    // summed in source order. Without `keep` only one block of rows lives.
    const int block = std::max(1, std::min(n, 64 * threads_));
    std::vector<real> block_dist(keep ? 0 : static_cast<std::size_t>(block) * n);
    std::vector<double> block_e(keep ? 0 : static_cast<std::size_t>(block) * n);
    double numerator = 0.0;
    for (int first = 0; first < n; first += block) {
        const int count = std::min(block, n - first);
        if (progress)
            for (int s = first; s < first + count; ++s) print_pc_progress(s, n);
        workers::parallel_for(count, threads_, [&](int wi, int i) {
            worker& w = scratch(wi);
            const int s = first + i;
            const std::size_t row = static_cast<std::size_t>(keep ? s : i) * n;
            real* d = keep ? &dist[row] : &block_dist[row];
            double* er = keep ? &e[row] : &block_e[row];
            reference_search(steps_, graphChange<real>{}, s, d, keep ? &parent[row] : nullptr,
                             w.search);
            real most = 0;
            for (int t = 0; t < n; ++t) {
                er[t] = pc_e(static_cast<double>(d[t]));
                if (d[t] != static_cast<real>(kUnreached) && d[t] > most) most = d[t];
            }
            row_max[s] = most;
            if (keep) mark_several(d, &several[static_cast<std::size_t>(s) * words]);
        });
        // The numerator in the reference's order: sources, then targets.
        for (int i = 0; i < count && write_global; ++i) {
            const int s = first + i;
            const double* er = keep ? &e[static_cast<std::size_t>(s) * n]
                                    : &block_e[static_cast<std::size_t>(i) * n];
            const float as = g_.nodes[s].size;
            float* pmax = g_.nodes[s].p_maxim_product.data();
            for (int t = 0; t < n; ++t) {
                numerator += pc_numerator_term(er[t], as, g_.nodes[t].size);
                pmax[t] = static_cast<float>(er[t]);
            }
        }
    }
    pc_numerator_ = numerator;
    real most = 0;
    for (real m : row_max) most = std::max(most, m);
    guarded_ = guard_covers(steps_.shortest, static_cast<double>(most));
    if (keep) {
        dist_ = std::move(dist);
        e_ = std::move(e);
        parent_ = std::move(parent);
        several_ = std::move(several);
        row_max_ = std::move(row_max);
        pc_rows_ = true;
    }
}

// Marks the nodes that have more than one best predecessor: a step from a
// relaxing node that gives exactly the node's distance.
template <class real>
void scenarioEngine<real>::mark_several(const real* d, std::uint64_t* bits) const {
    const real unreached = static_cast<real>(kUnreached);
    for (int v = 0; v < n_; ++v) {
        const real dv = d[v];
        if (dv == unreached) continue;
        int best = 0;
        for (std::int64_t e = steps_.begin[v]; e < steps_.begin[v + 1] && best < 2; ++e) {
            const real du = d[steps_.to[e]];
            if (du != unreached && relaxes(du) && steps_.length[e] + du == dv) ++best;
        }
        if (best > 1) bits[v >> 6] |= std::uint64_t{1} << (v & 63);
    }
}

template <class real>
void scenarioEngine<real>::prepare_workers() {
    workers_.resize(static_cast<std::size_t>(threads_));
    for (auto& w : workers_)
        if (!w) w = std::make_unique<worker>(n_);
    sizes_.resize(static_cast<std::size_t>(n_));
    for (int i = 0; i < n_; ++i) sizes_[i] = g_.nodes[i].size;
}

template <class real>
bool scenarioEngine<real>::global_pc(bool progress, bool keep_rows) {
    if (!sel_.pc || !steps_.heap_exact) return false;
    try {
        prepare_workers();
        solve_rows(progress, keep_rows, true);
    } catch (const std::bad_alloc&) {
        // Too little memory for the engine: the reference, which needs less, runs instead.
        release();
        return false;
    }
    g_.valuePCnum = static_cast<real>(pc_numerator_);
    g_.valuePC = static_cast<real>(over_area(pc_numerator_, g_.sizeLandscapeArea));
    return true;
}

template <class real>
bool scenarioEngine<real>::solve_pc_rows() {
    if (!sel_.pc || !steps_.heap_exact) return false;
    try {
        prepare_workers();
        solve_rows(false, true, false);
    } catch (const std::bad_alloc&) {
        release();
        return false;
    }
    return true;
}

template <class real>
void scenarioEngine<real>::release() {
    std::vector<real>().swap(dist_);
    std::vector<double>().swap(e_);
    std::vector<int>().swap(parent_);
    std::vector<std::uint64_t>().swap(several_);
    pc_rows_ = false;
}

template <class real>
void scenarioEngine<real>::global_hops(bool with_iic, bool with_h) {
    const int n = n_;
    prepare_workers();
    workers::parallel_for(n, threads_, [&](int wi, int s) {
        hop_search(g_.nodes, n, hopChange{}, s, g_.nodes[s].nl.data(), scratch(wi).queue.data());
    });
    if (with_iic) {
        g_.valueIIC = 0;  // running sum, sources then targets
        for (int s = 0; s < n; ++s) {
            const int* nl = g_.nodes[s].nl.data();
            for (int t = 0; t < n; ++t)
                if (nl[t] != kUnreachedHops) g_.valueIIC += iic_term(sizes_[s], sizes_[t], nl[t]);
        }
        finish_iic(g_);
    }
    if (with_h) {
        float h = 0.0f;
        for (int s = 0; s < n; ++s) {
            const int* nl = g_.nodes[s].nl.data();
            for (int t = 0; t < n; ++t)
                if (t != s && nl[t] != kUnreachedHops) h = h_add(h, nl[t]);
        }
        g_.valueH = h / 2.0f;
    }
}

template <class real>
bool scenarioEngine<real>::serves_removals() const {
    return !sel_.pc || pc_rows_;
}

template <class real>
bool scenarioEngine<real>::serves_candidate(const candidateNode& c) const {
    if (!sel_.pc) return true;
    if (!pc_rows_) return false;
    // The reference searches the scenario's landscape through its heap only
    // under these conditions; otherwise leave the scenario to it.
    real longest = steps_.longest;
    const float k = distance_constant(con_.p0, con_.d0);
    for (int e = 0; e < n_; ++e) {
        const float p = candidate_probability(c, e, k);
        if (!(p > steps_.threshold && p > 0.0f)) continue;
        const real w = step_length<real>(p);
        if (!(w >= 0)) return false;
        if (w > longest) longest = w;
    }
    return static_cast<double>(longest) * (n_ + 1) < 536870912.0;
}

// The direct probability of candidate c to node e, as its scenario copy sets it.
template <class real>
float scenarioEngine<real>::candidate_probability(const candidateNode& c, int e, float k) const {
    const float v = (*c.connections)[e];
    if (con_.distanceType) return probability_from_distance(v, k);
    if (con_.probabilityType) return v;
    return 0.0f;
}

// ---- per-source repairs ---------------------------------------------------------

template <class real>
void scenarioEngine<real>::rerun_row(worker& w, const graphChange<real>& change, int s,
                                     lanePatches& out, double* column) {
    const int n = n_;
    reference_search(steps_, change, s, w.row.data(), nullptr, w.search);
    const double* E = &e_[static_cast<std::size_t>(s) * n];
    for (int t = 0; t < n; ++t) {
        if (t == change.removed) continue;
        const double e = pc_e(static_cast<double>(w.row[t]));
        if (!same_bits<real>(e, E[t])) out.add(t, e);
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
void scenarioEngine<real>::pc_removal_row(worker& w, int k, int s, lanePatches& out) {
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
        const int* P = &parent_[row];
        for (std::int64_t e = steps_.begin[k]; e < steps_.begin[k + 1]; ++e)
            if (P[steps_.to[e]] == k) {
                rerun_row(w, change, s, out, nullptr);
                return;
            }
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
        if (!same_bits<real>(e, E[v])) out.add(v, e);
    }
}

// Collects k's subtree in row s's search tree into w.list, marked lost; false
// when a node there has a second best predecessor (the list is then void).
template <class real>
bool scenarioEngine<real>::tree_subtree(worker& w, int k, int s) {
    const std::size_t row = static_cast<std::size_t>(s) * n_;
    const int* P = &parent_[row];
    const int ep = w.next_epoch();
    w.list.clear();
    int* stack = w.queue.data();
    int top = 0;
    stack[top++] = k;
    while (top > 0) {
        const int v = stack[--top];
        // A child is a neighbour that was last bettered from v.
        for (std::int64_t e = steps_.begin[v]; e < steps_.begin[v + 1]; ++e) {
            const int x = steps_.to[e];
            if (P[x] != v) continue;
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
void scenarioEngine<real>::pc_addition_row(worker& w, int b, int s, lanePatches& out,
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
        if (!same_bits<real>(e, E[v])) out.add(v, e);
    }
}

// Link counts of row s without node k: a node's count rises only when every
// neighbour one level nearer is k or rose too; those are counted again from
// the rest.
template <class real>
void scenarioEngine<real>::hop_removal_row(worker& w, int k, int s, lanePatches& out) {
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
void scenarioEngine<real>::hop_addition_row(worker& w, int b, int s, lanePatches& out,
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

// ---- scenario values ------------------------------------------------------------

// Components of the scenario's graph, numbered by their lowest node as the
// depth-first labelling numbers them; then NC, CCP and LCP of the scenario.
// removed: the removed node or -1; lane: the lane whose candidate is node n, or -1.
template <class real>
void scenarioEngine<real>::component_indices(worker& w, landscape<real>& L, int removed, int lane) {
    if (!sel_.nc && !sel_.ccp && !sel_.lcp) return;
    const int n = n_;
    const int nodes = lane >= 0 ? n + 1 : n;
    int count = 0;
    {
        threadTimer t(sel_.nc ? w.times.nc : sel_.ccp ? w.times.ccp : w.times.lcp);
        int* comp = w.comp.data();
        for (int i = 0; i < nodes; ++i) comp[i] = -1;
        std::vector<int>& stack = w.stack;
        auto reach = [&](int v) {
            if (v == removed || comp[v] != -1) return;
            comp[v] = count;
            stack.push_back(v);
        };
        for (int start = 0; start < nodes; ++start) {
            if (start == removed || comp[start] != -1) continue;
            stack.clear();
            reach(start);
            while (!stack.empty()) {
                const int u = stack.back();
                stack.pop_back();
                if (u == n) {
                    for (int v : w.linked[lane]) reach(v);
                    continue;
                }
                for (int v : g_.nodes[u].neighbours) reach(v);
                if (lane >= 0 && w.linked_flag[lane][u]) reach(n);
            }
            ++count;
        }
        // The scenario's own node order: the removed node dropped, a candidate last.
        int j = 0;
        for (int i = 0; i < nodes; ++i) {
            if (i == removed) continue;
            w.comp_s[j] = comp[i];
            w.sizes_s[j++] = i < n ? sizes_[i] : w.add_size[lane];
        }
    }
    L.numComponents = count;
    L.valueNC = count;
    const int scenario_nodes = L.n;
    if (sel_.ccp) {
        threadTimer t(w.times.ccp);
        indexCCP ccp(scenario_nodes);
        ccp.generate(count, w.comp_s, w.sizes_s, L.sizeTotalHabitat);
        L.valueCCP = ccp.value();
    }
    if (sel_.lcp) {
        threadTimer t(w.times.lcp);
        indexLCP lcp(scenario_nodes);
        lcp.generate(count, w.comp_s, w.sizes_s, L.sizeLandscapeArea);
        L.valueLCP = lcp.value();
        L.valueLCPnum = lcp.valueIndexNumerator();
    }
}

// The removal fraction sums over the pairs with exactly one end at k, in the
// order of the full double loop (i, then j), without visiting the others.
template <class real>
double scenarioEngine<real>::pc_flux_removal(int k) const {
    const int n = n_;
    auto term = [&](int i, int j) {
        return pc_fraction_term(sizes_[i], sizes_[j], g_.nodes[i].p_maxim_product[j]);
    };
    double sum = 0.0;
    for (int i = 0; i < k; ++i) sum += term(i, k);
    for (int j = 0; j < n; ++j)
        if (j != k) sum += term(k, j);
    for (int i = k + 1; i < n; ++i) sum += term(i, k);
    return sum;
}

template <class real>
double scenarioEngine<real>::iic_flux_removal(int k) const {
    const int n = n_;
    double sum = 0.0;
    auto add = [&](int i, int j) {
        const int nl = g_.nodes[i].nl[j];
        if (nl != kUnreachedHops) sum += iic_term(sizes_[i], sizes_[j], nl);
    };
    for (int i = 0; i < k; ++i) add(i, k);
    for (int j = 0; j < n; ++j)
        if (j != k) add(k, j);
    for (int i = k + 1; i < n; ++i) add(i, k);
    return sum;
}

template <class real>
void scenarioEngine<real>::prepare_scenarios() {
    prepare_workers();
    if (!sel_.f && !sel_.awf) return;
    // F and AWF of a candidate scenario continue the global sums (before
    // their doubling) with the candidate's row.
    float f = 0.0f, awf = 0.0f;
    for (int i = 0; i < n_; ++i) {
        const float* p = g_.nodes[i].p.data();
        for (int j = 0; j < i; ++j) {
            f = f + p[j];
            awf = (sizes_[i] * sizes_[j]) * p[j] + awf;
        }
    }
    f_prefix_ = f;
    awf_prefix_ = awf;
}

namespace {

// Chain layout of the link-count sweep: IIC's total and its connector sum
// (the pairs without the changed node), then H.
template <bool IIC, bool H>
struct hopChains {
    static constexpr int count = (IIC ? 2 : 0) + (H ? 1 : 0);
    static constexpr int num = 0, conn = 1, h = IIC ? 2 : 0;
};

}  // namespace

template <class real>
template <bool IIC, bool H>
void scenarioEngine<real>::hop_sweep(worker& w, int count, const int* skip, bool candidates,
                                     landscape<real>* const* out) {
    using chains = hopChains<IIC, H>;
    constexpr int C = chains::count;
    constexpr unsigned to_float =
        (IIC && std::is_same_v<real, float> ? 1u << chains::num : 0u) | (H ? 1u << chains::h : 0u);
    const int n = n_;
    const lanePatches* patches[kLanes] = {};
    for (int b = 0; b < count; ++b) patches[b] = &w.hop[b];
    bool patched[C];
    if constexpr (IIC) {
        patched[chains::num] = true;
        patched[chains::conn] = candidates;  // a removal's connector sum is the global one
    }
    if constexpr (H) patched[chains::h] = true;
    double acc[C][kLanes] = {};
    const int* row = nullptr;
    float as = 0.0f;
    auto terms = [&](int s, int t, int nl, float at, double* x) {
        const bool reach = nl != kUnreachedHops;
        if constexpr (IIC) x[chains::num] = x[chains::conn] = reach ? iic_term(as, at, nl) : 0.0;
        if constexpr (H) x[chains::h] = reach && t != s ? 1.0 / static_cast<double>(nl) : 0.0;
    };
    sweep_rows<C, to_float>(
        n, [n](int) { return n; }, count, skip, patches, patched, w.template table<C>(), acc,
        [&](int s) {
            row = g_.nodes[s].nl.data();
            as = sizes_[s];
        },
        [&](int s, int t, double* x) { terms(s, t, row[t], sizes_[t], x); },
        [&](int s, int t, double raw, int, double* y) {
            terms(s, t, static_cast<int>(raw), sizes_[t], y);
        },
        [&](int s, double (&a)[C][kLanes]) {
            if (!candidates) return;
            for (int b = 0; b < count; ++b) {
                double x[C];
                terms(s, n, w.hop_col[b][s], w.add_size[b], x);
                for (int c = 0; c < C; ++c)
                    if (!IIC || c != chains::conn)
                        a[c][b] = ((to_float >> c) & 1u) ? chain_add<true>(a[c][b], x[c])
                                                          : chain_add<false>(a[c][b], x[c]);
            }
        });
    for (int b = 0; b < count; ++b) {
        landscape<real>& L = *out[b];
        if (candidates) {
            // The candidate's own row closes the sums.
            const float ac = w.add_size[b];
            as = ac;
            for (int t = 0; t <= n; ++t) {
                double x[C];
                terms(n, t, w.hop_row[b][t], t < n ? sizes_[t] : ac, x);
                for (int c = 0; c < C; ++c)
                    if (!IIC || c != chains::conn)
                        acc[c][b] = ((to_float >> c) & 1u) ? chain_add<true>(acc[c][b], x[c])
                                                            : chain_add<false>(acc[c][b], x[c]);
            }
        }
        if constexpr (H) L.valueH = static_cast<float>(acc[chains::h][b]) / 2.0f;
        if constexpr (IIC) {
            L.valueIIC = static_cast<real>(acc[chains::num][b]);
            finish_iic(L);
            L.valueIICEC = static_cast<real>(std::sqrt(static_cast<double>(L.valueIICnum)));
            if (!candidates) {
                const int k = skip[b];
                fragmentIIC<real> fr(&g_, &L, k);
                L.assigna_iicintra(fr.intra());
                L.assigna_iicflux(over_al_squared(iic_flux_removal(k), g_));
                L.assigna_iicconnector(over_al_squared(acc[chains::conn][b], g_) -
                                       static_cast<double>(L.value_index_IIC()));
            } else {
                const float ac = w.add_size[b];
                const std::vector<int>& col = w.hop_col[b];
                const std::vector<int>& crow = w.hop_row[b];
                L.assigna_iicintra(iic_term(ac, ac, crow[n]));
                double flux = 0.0;
                for (int i = 0; i < n; ++i)
                    if (col[i] != kUnreachedHops) flux += iic_term(sizes_[i], ac, col[i]);
                for (int j = 0; j < n; ++j)
                    if (crow[j] != kUnreachedHops) flux += iic_term(ac, sizes_[j], crow[j]);
                L.assigna_iicflux(flux);
                L.assigna_iicconnector(acc[chains::conn][b] -
                                       static_cast<double>(g_.value_index_IICnum()));
            }
        }
    }
}

template <class real>
void scenarioEngine<real>::pc_sweep(worker& w, int count, const int* skip, bool candidates,
                                    landscape<real>* const* out) {
    const int n = n_;
    const lanePatches* patches[kLanes] = {};
    for (int b = 0; b < count; ++b) patches[b] = &w.pc[b];
    // Chain 0: the scenario's numerator. Chain 1: the connector sum over the
    // pairs without the changed node: a removal's on the global p* (the
    // global landscape's own, whatever search filled it), a candidate's on
    // the scenario's.
    const bool patched[2] = {true, candidates};
    double acc[2][kLanes] = {};
    const double* erow = nullptr;
    const float* pmax = nullptr;
    float as = 0.0f;
    sweep_rows<2, 0u>(
        n, [n](int) { return n; }, count, skip, patches, patched, w.ov2, acc,
        [&](int s) {
            erow = &e_[static_cast<std::size_t>(s) * n];
            pmax = g_.nodes[s].p_maxim_product.data();
            as = sizes_[s];
        },
        [&](int, int t, double* x) {
            const float at = sizes_[t];
            x[0] = pc_numerator_term(erow[t], as, at);
            x[1] = pc_fraction_term(as, at, candidates ? static_cast<float>(erow[t]) : pmax[t]);
        },
        [&](int, int t, double raw, int, double* y) {
            const float at = sizes_[t];
            y[0] = pc_numerator_term(raw, as, at);
            y[1] = pc_fraction_term(as, at, static_cast<float>(raw));
        },
        [&](int s, double (&a)[2][kLanes]) {
            if (!candidates) return;
            for (int b = 0; b < count; ++b)
                a[0][b] += pc_numerator_term(w.pc_col[b][s], sizes_[s], w.add_size[b]);
        });
    for (int b = 0; b < count; ++b) {
        landscape<real>& L = *out[b];
        double num = acc[0][b];
        if (candidates) {
            const float ac = w.add_size[b];
            const std::vector<double>& crow = w.pc_row[b];
            for (int t = 0; t <= n; ++t) num += pc_numerator_term(crow[t], ac, t < n ? sizes_[t] : ac);
        }
        L.valuePCnum = static_cast<real>(num);
        L.valuePC = static_cast<real>(over_area(num, L.sizeLandscapeArea));
        L.valuePCEC = static_cast<real>(std::sqrt(static_cast<double>(L.valuePCnum)));
        if (!candidates) {
            const int k = skip[b];
            fragmentPC<real> fr(&g_, &L, k);
            L.assigna_pcintra(fr.intra());
            L.assigna_pcflux(over_al_squared(pc_flux_removal(k), g_));
            L.assigna_pcconnector(over_al_squared(acc[1][b], g_) -
                                  static_cast<double>(L.value_index_PC()));
        } else {
            const float ac = w.add_size[b];
            const std::vector<double>& col = w.pc_col[b];
            const std::vector<double>& crow = w.pc_row[b];
            // p*_nn a a, multiplied left to right in float.
            L.assigna_pcintra(static_cast<double>(static_cast<float>(crow[n]) * ac * ac));
            double flux = 0.0;
            for (int i = 0; i < n; ++i)
                flux += pc_fraction_term(sizes_[i], ac, static_cast<float>(col[i]));
            for (int j = 0; j < n; ++j)
                flux += pc_fraction_term(ac, sizes_[j], static_cast<float>(crow[j]));
            L.assigna_pcflux(flux);
            L.assigna_pcconnector(acc[1][b] - static_cast<double>(g_.value_index_PCnum()));
        }
    }
}

// F and AWF of removal scenarios: float sums over the pairs j < i.
template <class real>
void scenarioEngine<real>::fa_removal_sweep(worker& w, int count, const int* skip,
                                            landscape<real>* const* out) {
    const lanePatches* patches[kLanes] = {};
    const bool patched[2] = {false, false};
    double acc[2][kLanes] = {};
    const float* prow = nullptr;
    float as = 0.0f;
    sweep_rows<2, 3u>(
        n_, [](int s) { return s; }, count, skip, patches, patched, w.ov2, acc,
        [&](int s) {
            prow = g_.nodes[s].p.data();
            as = sizes_[s];
        },
        [&](int, int t, double* x) {
            x[0] = static_cast<double>(prow[t]);
            x[1] = static_cast<double>((as * sizes_[t]) * prow[t]);
        },
        [](int, int, double, int, double*) {}, [](int, double (&)[2][kLanes]) {});
    for (int b = 0; b < count; ++b) {
        const float f = static_cast<float>(acc[0][b]);
        const float awf = static_cast<float>(acc[1][b]);
        out[b]->valueF = f + f;
        out[b]->valueAWF = awf + awf;
    }
}

template <class real>
void scenarioEngine<real>::removals(const int* ks, int count, landscape<real>* const* out,
                                    int wi) {
    worker& w = scratch(wi);
    const int n = n_;
    int skip[kLanes];
    for (int b = 0; b < kLanes; ++b) skip[b] = b < count ? ks[b] : -1;
    for (int b = 0; b < count; ++b) {
        landscape<real>& L = *out[b];
        const int k = ks[b];
        L.n = n - 1;
        L.pcHeur = g_.pcHeur;
        L.pcHeurAll = g_.pcHeurAll;
        float at = 0.0f;  // float, node order, as the copy sums it
        for (int i = 0; i < n; ++i)
            if (i != k) at = at + sizes_[i];
        L.sizeTotalHabitat = at;
        L.sizeLandscapeArea = g_.sizeLandscapeArea;
        if (sel_.binary) L.numLinks = g_.numLinks - static_cast<int>(g_.nodes[k].neighbours.size());
        if (sel_.nl) {
            threadTimer t(w.times.nl);
            L.valueNL = L.numLinks;
        }
        component_indices(w, L, k, -1);
    }
    // Source by source, every lane in turn: a source's rows are read from
    // memory once for the whole batch.
    if (sel_.pc) {
        threadTimer t(w.times.pc);
        for (int b = 0; b < count; ++b) w.pc[b].start(n);
        for (int s = 0; s < n; ++s) {
            // The repairs read these rows at random: stream them in first.
            prefetch_row(&dist_[static_cast<std::size_t>(s) * n], n);
            prefetch_row(&parent_[static_cast<std::size_t>(s) * n], n);
            for (int b = 0; b < count; ++b) {
                if (s != ks[b]) pc_removal_row(w, ks[b], s, w.pc[b]);
                w.pc[b].close_row(s);
            }
        }
        pc_sweep(w, count, skip, false, out);
    }
    if (sel_.iic || sel_.h) {
        threadTimer t(sel_.iic && sel_.h ? w.times.hiic : sel_.iic ? w.times.iic : w.times.h);
        for (int b = 0; b < count; ++b) w.hop[b].start(n);
        for (int s = 0; s < n; ++s) {
            for (int b = 0; b < count; ++b) {
                if (s != ks[b]) hop_removal_row(w, ks[b], s, w.hop[b]);
                w.hop[b].close_row(s);
            }
        }
        if (sel_.iic && sel_.h)
            hop_sweep<true, true>(w, count, skip, false, out);
        else if (sel_.iic)
            hop_sweep<true, false>(w, count, skip, false, out);
        else
            hop_sweep<false, true>(w, count, skip, false, out);
    }
    if (sel_.f || sel_.awf) {
        threadTimer t(sel_.f ? w.times.f : w.times.awf);
        fa_removal_sweep(w, count, skip, out);
    }
}

template <class real>
void scenarioEngine<real>::additions(const candidateNode* cs, int count,
                                     landscape<real>* const* out, int wi) {
    worker& w = scratch(wi);
    const int n = n_;
    const int skip[kLanes] = {-1, -1, -1, -1, -1, -1, -1, -1};
    const float kd = distance_constant(con_.p0, con_.d0);
    for (int b = 0; b < count; ++b) {
        const candidateNode& c = cs[b];
        landscape<real>& L = *out[b];
        w.add_size[b] = c.attribute;
        // The candidate's links and probabilities, as its scenario copy makes them.
        w.linked[b].clear();
        w.linked_flag[b].assign(static_cast<std::size_t>(n), 0);
        w.add_p[b].assign(static_cast<std::size_t>(n), 0.0f);
        w.add_length[b].assign(static_cast<std::size_t>(n), static_cast<real>(kUnreached));
        w.add_steps[b].clear();
        w.add_shortest[b] = static_cast<real>(kUnreached);
        for (int e = 0; e < n; ++e) {
            const float v = (*c.connections)[e];
            if (sel_.binary &&
                links_at(v, con_.distanceType, con_.probabilityType, con_.linkType, con_.threshold)) {
                w.linked[b].push_back(e);
                w.linked_flag[b][e] = 1;
            }
            if (!sel_.probabilistic) continue;
            const float p = candidate_probability(c, e, kd);
            w.add_p[b][e] = p;
            if (sel_.pc && p > steps_.threshold && p > 0.0f) {
                const real length = step_length<real>(p);
                w.add_length[b][e] = length;
                w.add_steps[b].push_back(e);
                w.add_shortest[b] = std::min(w.add_shortest[b], length);
            }
        }
        L.n = n + 1;
        L.pcHeur = g_.pcHeur;
        L.pcHeurAll = g_.pcHeurAll;
        float at = 0.0f;
        for (int i = 0; i < n; ++i) at = at + sizes_[i];
        at = at + c.attribute;
        L.sizeTotalHabitat = at;
        L.sizeLandscapeArea = g_.sizeLandscapeArea;
        if (L.sizeTotalHabitat > L.sizeLandscapeArea) L.sizeLandscapeArea = L.sizeTotalHabitat;
        if (sel_.binary) L.numLinks = g_.numLinks + static_cast<int>(w.linked[b].size());
        if (sel_.nl) {
            threadTimer t(w.times.nl);
            L.valueNL = L.numLinks;
        }
        component_indices(w, L, -1, b);
    }
    if (sel_.pc) {
        threadTimer t(w.times.pc);
        for (int b = 0; b < count; ++b) {
            w.pc[b].start(n);
            w.pc_col[b].assign(static_cast<std::size_t>(n), 0.0);
        }
        for (int s = 0; s < n; ++s) {
            for (int b = 0; b < count; ++b) {
                pc_addition_row(w, b, s, w.pc[b], w.pc_col[b][s]);
                w.pc[b].close_row(s);
            }
        }
        for (int b = 0; b < count; ++b) {
            graphChange<real> change;
            change.added = &w.add_length[b];
            change.added_steps = &w.add_steps[b];
            reference_search(steps_, change, n, w.row.data(), nullptr, w.search);
            w.pc_row[b].resize(static_cast<std::size_t>(n) + 1);
            for (int t = 0; t <= n; ++t) w.pc_row[b][t] = pc_e(static_cast<double>(w.row[t]));
        }
        pc_sweep(w, count, skip, true, out);
    }
    if (sel_.iic || sel_.h) {
        threadTimer t(sel_.iic && sel_.h ? w.times.hiic : sel_.iic ? w.times.iic : w.times.h);
        for (int b = 0; b < count; ++b) {
            w.hop[b].start(n);
            w.hop_col[b].assign(static_cast<std::size_t>(n), kUnreachedHops);
        }
        for (int s = 0; s < n; ++s) {
            for (int b = 0; b < count; ++b) {
                hop_addition_row(w, b, s, w.hop[b], w.hop_col[b][s]);
                w.hop[b].close_row(s);
            }
        }
        for (int b = 0; b < count; ++b) {
            hopChange change;
            change.linked = &w.linked[b];
            change.linked_flag = &w.linked_flag[b];
            w.hop_row[b].resize(static_cast<std::size_t>(n) + 1);
            hop_search(g_.nodes, n, change, n, w.hop_row[b].data(), w.queue.data());
        }
        if (sel_.iic && sel_.h)
            hop_sweep<true, true>(w, count, skip, true, out);
        else if (sel_.iic)
            hop_sweep<true, false>(w, count, skip, true, out);
        else
            hop_sweep<false, true>(w, count, skip, true, out);
    }
    if (sel_.f || sel_.awf) {
        threadTimer t(sel_.f ? w.times.f : w.times.awf);
        for (int b = 0; b < count; ++b) {
            const float ac = w.add_size[b];
            float f = static_cast<float>(f_prefix_);
            float awf = static_cast<float>(awf_prefix_);
            for (int j = 0; j < n; ++j) {
                f = f + w.add_p[b][j];
                awf = (ac * sizes_[j]) * w.add_p[b][j] + awf;
            }
            out[b]->valueF = f + f;
            out[b]->valueAWF = awf + awf;
        }
    }
}

template class scenarioEngine<float>;
template class scenarioEngine<double>;
