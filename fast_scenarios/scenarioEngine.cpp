// The scenario engine's life: the global solve, the guard, and which
// scenarios it serves. See fast_scenarios/scenarioEngine.h for why each step keeps
// the reference's bits.
#include "fast_scenarios/scenarioEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "base/indexTerms.h"
#include "base/reports.h"
#include "base/workers.h"
#include "fast_scenarios/scenarioWorker.h"
#include "indices/indexPC.h"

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
scenarioEngine<real>::scenarioEngine(landscape<real>& global, const scenarioSelection& sel,
                                     const connectionSettings& con, int threads)
    : g_(global), sel_(sel), con_(con), n_(global.n), threads_(workers::within_room(threads)) {
    if (!sel_.pc) return;
    steps_ = make_step_graph<real>(g_.nodes, n_, g_.pcHeurAll, g_.pcHeur);
    if (steps_.bounded || !steps_.heap_exact) return;
    // A least length of a scenario that the engine repairs is at most n steps
    // of the longest; twice that leaves room for a longer changed pair. The
    // margin covers four roundings of a sum there and, in double, two float
    // spacings, so that a left-out step's offer never rounds to the float of
    // the distance it would serve (scan_settles_row).
    cap_ = std::max(2.0 * (n_ + 1.0) * static_cast<double>(steps_.longest), 1.0);
    const double rounding = std::numeric_limits<real>::epsilon() / 2;
    const double margin = 4.0 * rounding * cap_ + 2.0 * float_spacing(cap_);
    kept_ = least_path_steps(steps_, margin, threads_);
    pruned_ = true;
    if constexpr (std::is_same_v<real, double>) {
        fragile_from_.assign(static_cast<std::size_t>(n_), std::numeric_limits<double>::infinity());
        for (int v = 0; v < n_; ++v) {
            double shortest = std::numeric_limits<double>::infinity();
            for (std::int64_t e = kept_.begin[v]; e < kept_.begin[v + 1]; ++e)
                shortest = std::min(shortest, static_cast<double>(kept_.length[e]));
            fragile_from_[v] = fragile_from(shortest);
        }
        fragile_begin_.assign(static_cast<std::size_t>(n_) + 1, 0);
        for (int v = 0; v < n_; ++v) {
            for (std::int64_t e = kept_.begin[v]; e < kept_.begin[v + 1]; ++e) {
                const int x = kept_.to[e];
                if (fragile_from_[x] <= cap_)
                    fragile_steps_.push_back({x, kept_.length[e], fragile_from_[x]});
            }
            fragile_begin_[v + 1] = static_cast<std::int64_t>(fragile_steps_.size());
        }
    }
}

template <class real>
scenarioEngine<real>::~scenarioEngine() = default;

template <class real>
typename scenarioEngine<real>::worker& scenarioEngine<real>::scratch(int w) {
    return *workers_[static_cast<std::size_t>(w)];  // sized by prepare_workers
}

template <class real>
familyTimes scenarioEngine<real>::times() const {
    familyTimes all = given_up_times_;
    for (const auto& w : workers_)
        if (w) all.add(w->times);
    return all;
}

// The scan settles a node within one float spacing of the least tentative
// distance (both round to the same float); it is then already exact when
// every step is longer than that spacing. Four spacings leave room for the
// double rounding of the sums. A float scan compares exact values: it always
// settles the least tentative distance, and a rounded sum d + w neither
// falls below d nor reverses an order, so every distance is the least
// rounded path length whatever the steps, zero-length ones included. A step
// can still vanish in a sum (d + w == d); lost_by_predecessors allows for
// that.
template <class real>
bool scenarioEngine<real>::guard_covers(real shortest, double distance) const {
    if constexpr (std::is_same_v<real, float>) {
        return true;
    } else {
        if (!(shortest > 0)) return false;
        const float f = static_cast<float>(distance);
        const double spacing =
            static_cast<double>(std::nextafter(f, std::numeric_limits<float>::infinity())) -
            static_cast<double>(f);
        return static_cast<double>(shortest) >= 4.0 * spacing;
    }
}

// Why a fragile node is where the scan can go wrong, and the check that
// rules it out. Let the scan (double distances, float keys) settle node c
// first of all at a distance t above its least rounded length L(c). Take a
// least path to c and its first node m not yet settled: every node before m
// was settled at its least length and offered it on, so m's tentative t(m)
// is at most m's length along the path, at most L(c) (rounding is monotone
// and no step is negative). The scan took c before m, so float(t) <=
// float(t(m)), and with t(m) <= L(c) < t all three round to one float. The
// step into c on that path then spans less than that float's interval, two
// spacings at L(c) at most, plus the rounding of the sum: c is fragile. And
// t is the offer of a settled neighbour (its least length plus the step)
// that rounds to float(L(c)) but differs from L(c), a bad offer; c's
// predecessor on the least path, a best predecessor, was not yet settled,
// or it would have offered L(c). Two kinds of best predecessor w rule this
// out:
//  - w a float below c (float(L(w)) < float(L(c))): had w not been settled
//    when the scan took c, a node of w's least path, w or an earlier one,
//    would have had a tentative at most L(w) and so a smaller key than c's.
//    So w was settled first and offered L(c).
//  - w at c's own float, with a best predecessor of its own a float below:
//    by the same argument that one is settled before the scan takes any node
//    at this float, and w's tentative is L(w) from then on. If w's key at
//    L(w) comes before c's key at the least of c's bad offers (the scan's
//    tie rule, searches/minValue.h: rounded up or exact before rounded down,
//    then by index), the scan takes w before c.
// So where every fragile node with a bad offer has such a best predecessor,
// no node is settled above its least length: the reference gives the least
// rounded lengths. (Touching patches at one distance, or a detour beside a
// direct step, patches nearly in line, offer a patch lengths one rounding
// apart; one of the two rules nearly always holds.)
// Offers over left-out steps exceed the node's distance by more than the
// margin (least_path_steps), two float spacings, and never round to its
// float: checking kept_'s steps is enough while distances stay below cap_.

// From which distance a node whose shortest step is `shortest_step` counts
// as fragile: at distances below the power of two returned, four float
// spacings stay below a quarter of the step.
template <class real>
double scenarioEngine<real>::fragile_from(double shortest_step) {
    if (!(shortest_step < std::numeric_limits<double>::infinity()))
        return std::numeric_limits<double>::infinity();
    const double scaled = std::ldexp(shortest_step, 20);
    if (!(scaled >= std::ldexp(1.0, -100))) return 0.0;  // zero-length, or nearly
    int e = 0;
    std::frexp(scaled, &e);  // scaled in [2^(e-1), 2^e)
    return std::ldexp(1.0, e - 1);
}

namespace {

// Whether the scan, keyed as searches/minValue.h keys it, takes node a at
// distance da before node b at db, both at one float.
template <class real>
bool takes_first(int a, real da, int b, real db) {
    const bool down_a = static_cast<double>(da) > static_cast<double>(static_cast<float>(da));
    const bool down_b = static_cast<double>(db) > static_cast<double>(static_cast<float>(db));
    if (down_a != down_b) return down_b;
    return down_a ? a < b : a > b;
}

}  // namespace

// Whether the scan settles v at its distance whatever bad offers it gets
// (rounding like its distance without being it), on kept_ with the change;
// value(u) is u's distance. See the proof above for the two rules.
template <class real>
template <class Value>
bool scenarioEngine<real>::offers_settle(int v, const graphChange<real>& change,
                                         Value value) const {
    const real unreached = static_cast<real>(kUnreached);
    const real dv = value(v);
    const float key = static_cast<float>(dv);
    real least_bad = unreached;
    bool below = false;  // a best predecessor a float below
    for_each_step(kept_, change, v, [&](int u, real length) {
        const real du = value(u);
        if (du == unreached) return;
        const real offer = length + du;
        if (offer == dv)
            below = below || static_cast<float>(du) < key;
        else if (static_cast<float>(offer) == key && offer < least_bad)
            least_bad = offer;
    });
    if (least_bad == unreached || below) return true;
    // A best predecessor at v's float that holds its distance from below and
    // comes first.
    auto held_from_below = [&](int w) {
        const real dw = value(w);
        const float w_key = static_cast<float>(dw);
        bool held = false;
        for_each_step(kept_, change, w, [&](int p, real length) {
            const real dp = value(p);
            held = held || (dp != unreached && length + dp == dw && static_cast<float>(dp) < w_key);
        });
        return held;
    };
    bool first = false;
    for_each_step(kept_, change, v, [&](int u, real length) {
        const real du = value(u);
        if (first || du == unreached || length + du != dv) return;
        first = takes_first<real>(u, du, v, least_bad) && held_from_below(u);
    });
    return first;
}

template <class real>
bool scenarioEngine<real>::scan_settles_row(const real* d) const {
    const real unreached = static_cast<real>(kUnreached);
    auto value = [d](int u) { return d[u]; };
    for (int v = 0; v < n_; ++v) {
        const real dv = d[v];
        if (dv == unreached || !(static_cast<double>(dv) >= fragile_from_[v])) continue;
        if (!offers_settle(v, graphChange<real>{}, value)) return false;
    }
    return true;
}

template <class real>
bool scenarioEngine<real>::scan_settles_scenario(worker& w, const graphChange<real>& change, int s,
                                                 real added) {
    const real unreached = static_cast<real>(kUnreached);
    const int n = n_;
    const real* D = dist_row(s);
    const std::int64_t mark = w.next_epoch();
    for (int v : w.list) w.queued[v] = mark;
    auto value = [&](int u) { return u == n ? added : w.queued[u] == mark ? w.cur[u] : D[u]; };
    // The change's own steps can make a node fragile.
    const double added_from = change.adds_node()
                                  ? fragile_from(static_cast<double>(change.added_shortest))
                                  : std::numeric_limits<double>::infinity();
    const double link_from = change.sets_link() && change.link_length != unreached
                                 ? fragile_from(static_cast<double>(change.link_length))
                                 : std::numeric_limits<double>::infinity();
    auto fragile = [&](int v, real dv) {
        if (dv == unreached) return false;
        double from = v == n ? added_from : fragile_from_[v];
        if (v == change.link_i || v == change.link_j) from = std::min(from, link_from);
        if (change.adds_node() && v < n && (*change.added)[v] != unreached)
            from = std::min(from, fragile_from(static_cast<double>((*change.added)[v])));
        return static_cast<double>(dv) >= from;
    };
    auto settles = [&](int v) { return offers_settle(v, change, value); };
    const int k = change.removed;
    for (int v : w.list) {
        const real dv = w.cur[v];
        if (fragile(v, dv) && !settles(v)) return false;
        if (dv == unreached) continue;
        // What v now offers the nodes that kept their distance. The set
        // pair's ends and an added node's neighbours look at all their offers
        // below.
        for (std::int64_t e = fragile_begin_[v]; e < fragile_begin_[v + 1]; ++e) {
            const fragileStep& f = fragile_steps_[static_cast<std::size_t>(e)];
            const int x = f.to;
            const real dx = D[x];
            const real offer = f.length + dv;
            // A bad offer is rare: test it first, the rest only then.
            if (offer == dx || static_cast<float>(offer) != static_cast<float>(dx)) continue;
            if (x == k || w.queued[x] == mark) continue;
            if (v == change.link_i || v == change.link_j) {
                if (x == change.link_i || x == change.link_j) continue;
            }
            if (dx != unreached && static_cast<double>(dx) >= f.from && !settles(x)) return false;
        }
    }
    if (change.sets_link())
        for (int end : {change.link_i, change.link_j})
            if (w.queued[end] != mark && fragile(end, D[end]) && !settles(end)) return false;
    if (change.adds_node()) {
        if (fragile(n, added) && !settles(n)) return false;
        // A neighbour that kept its distance: where it was fragile already,
        // only the added node's offer is new; where the added step alone
        // makes it fragile, none of its offers was looked at.
        for (int x : *change.added_steps) {
            const real dx = D[x];
            if (w.queued[x] == mark || dx == unreached) continue;
            if (static_cast<double>(dx) >= fragile_from_[x]) {
                const real offer = (*change.added)[x] + added;
                if (added != unreached && offer != dx &&
                    static_cast<float>(offer) == static_cast<float>(dx) && !settles(x))
                    return false;
            } else if (static_cast<double>(dx) >= added_from && fragile(x, dx) && !settles(x)) {
                return false;
            }
        }
    }
    return true;
}

template <class real>
bool scenarioEngine<real>::scan_agrees(worker& w, const graphChange<real>& change, int s,
                                       real shortest, real most, real added) {
    if (pruned_ && !(static_cast<double>(most) <= cap_)) return false;
    if (guard_covers(shortest, static_cast<double>(most))) return true;
    if (!pruned_) return false;
    return scan_settles_scenario(w, change, s, added);
}

template <class real>
bool scenarioEngine<real>::link_offers_settle(const graphChange<real>& change, int s) const {
    if (guard_covers(std::min(steps_.shortest, change.link_length),
                     static_cast<double>(row_max_[s])))
        return true;
    if (!pruned_) return false;
    const real unreached = static_cast<real>(kUnreached);
    const real* D = dist_row(s);
    const real length = change.link_length;
    if (length == unreached) return true;  // an offer less
    const double from = fragile_from(static_cast<double>(length));
    auto value = [D](int u) { return D[u]; };
    auto settles = [&](int a, int b) {  // a's offer to b
        if (D[a] == unreached || D[b] == unreached) return true;
        if (!(static_cast<double>(D[b]) >= std::min(from, fragile_from_[b]))) return true;
        const real offer = length + D[a];
        if (offer == D[b] || static_cast<float>(offer) != static_cast<float>(D[b])) return true;
        return offers_settle(b, change, value);
    };
    return settles(change.link_i, change.link_j) && settles(change.link_j, change.link_i);
}

template <class real>
void scenarioEngine<real>::least_search(worker& w, int s, real* dist, int* parent) {
    const real unreached = static_cast<real>(kUnreached);
    const stepGraph<real>& g = kept_;
    for (int i = 0; i < n_; ++i) dist[i] = unreached;
    if (parent)
        for (int i = 0; i < n_; ++i) parent[i] = -1;
    const std::int64_t ep = w.next_epoch();  // settled nodes, in w.done
    scenario_detail::keyHeap<real>& heap = w.heap;
    dist[s] = 0;
    heap.push(dist[s], s);
    while (!heap.empty()) {
        const int u = heap.pop().second;
        w.done[u] = ep;
        const real du = dist[u];
        for (std::int64_t e = g.begin[u]; e < g.begin[u + 1]; ++e) {
            const int v = g.to[e];
            const real x = g.length[e] + du;
            if (x < dist[v] && w.done[v] != ep) {
                dist[v] = x;
                if (parent) parent[v] = u;
                heap.push(x, v);
            }
        }
    }
}

// ---- the global solve ---------------------------------------------------------

template <class real>
void scenarioEngine<real>::search_row(worker& w, int s, real* d, double* er, int* pred) {
    const int n = n_;
    auto largest = [&] {
        real most = 0;
        for (int t = 0; t < n; ++t)
            if (d[t] != static_cast<real>(kUnreached) && d[t] > most) most = d[t];
        return most;
    };
    bool exact = true;
    if (pruned_) {
        least_search(w, s, d, pred);
        row_max_[s] = largest();
        if constexpr (std::is_same_v<real, double>)
            exact = guard_covers(steps_.shortest, static_cast<double>(row_max_[s])) ||
                    scan_settles_row(d);
    }
    if (!pruned_ || !exact) {
        reference_search(steps_, graphChange<real>{}, s, d, pred, w.search);
        row_max_[s] = largest();
        if (pruned_)
            exact = false;  // not the least lengths, or not checked to be
        else
            exact = guard_covers(steps_.shortest, static_cast<double>(row_max_[s]));
    }
    exact_[s] = exact;
    for (int t = 0; t < n; ++t) er[t] = pc_e(static_cast<double>(d[t]));
}

template <class real>
void scenarioEngine<real>::solve_rows(bool progress, const pmaxRowSink& rows) {
    const int n = n_;
    const char* hook = "scenario_rows";
    row_max_ = pvr::unreported_array<real>(static_cast<std::size_t>(n), hook);
    exact_ = pvr::unreported_array<char>(static_cast<std::size_t>(n), hook);
    // Sources go in blocks: a block's rows are searched on every thread, then
    // summed in source order. Only one block of rows lives, in the arrays
    // the scenarios use after.
    const int block = block_sources();
    reserve_rows(false);
    real* block_dist = dist_.data();
    double* block_e = e_.data();
    double numerator = 0.0;
    // The p* rows go to the landscape where it keeps them, and to rows; the
    // step part of its fractions and every node's flux sum are taken here,
    // row by row in the reference's order, so that nothing needs them after.
    const bool rows_kept = n > 0 && !g_.nodes[0].p_maxim_product.empty();
    std::vector<float> pmax_row(rows_kept ? 0 : static_cast<std::size_t>(n));
    pc_flux_ = pvr::unreported_array<double>(static_cast<std::size_t>(n), hook, 0.0);
    pc_self_ = pvr::unreported_array<float>(static_cast<std::size_t>(n), hook, 0.0f);
    g_.pcStepGlob = 0.0;
    for (int first = 0; first < n; first += block) {
        const int count = std::min(block, n - first);
        if (progress)
            for (int s = first; s < first + count; ++s) print_pc_progress(s, n);
        workers::parallel_for(count, threads_, [&](int wi, int i) {
            const std::size_t row = static_cast<std::size_t>(i) * n;
            search_row(scratch(wi), first + i, &block_dist[row], &block_e[row], nullptr);
        });
        // The numerator in the reference's order: sources, then targets.
        for (int i = 0; i < count; ++i) {
            const int s = first + i;
            const double* er = &block_e[static_cast<std::size_t>(i) * n];
            const float as = g_.nodes[s].size;
            float* pmax = rows_kept ? g_.nodes[s].p_maxim_product.data() : pmax_row.data();
            for (int t = 0; t < n; ++t) {
                numerator += pc_numerator_term(er[t], as, g_.nodes[t].size);
                pmax[t] = static_cast<float>(er[t]);
            }
            g_.add_pc_step_row(s, pmax);
            if (rows) rows(s, pmax);
            // Node k's flux takes (i, k) from the rows before k, row k whole,
            // then (i, k) from the rows after: row order serves every k.
            for (int t = 0; t < n; ++t) {
                if (t == s) continue;
                const double x = pc_fraction_term(as, sizes_[t], pmax[t]);
                pc_flux_[s] += x;
                pc_flux_[t] += x;
            }
            pc_self_[s] = pmax[s];
        }
    }
    pc_numerator_ = numerator;
}

// About 64 MiB of rows: some 280 sources at 10,000 nodes, 55 at 50,000.
// Enough that each block's searches keep every thread busy and each batch
// goes over it in a long run; a smaller block costs one more barrier, never
// a value, and the memory stays flat whatever the number of nodes.
template <class real>
int scenarioEngine<real>::block_sources(int n, bool pc, bool hops) {
    if (n <= 0) return 1;
    if (scenario_block_sources > 0) return std::min(scenario_block_sources, n);
    const double per_source = static_cast<double>(n) * pair_bytes(pc, hops);
    if (per_source <= 0) return n;
    const double fit = 64.0 * 1024 * 1024 / per_source;
    return static_cast<int>(std::clamp(fit, 1.0, static_cast<double>(n)));
}

// Under an address-space limit the block also leaves three quarters of the
// room to the rest: a smaller block costs barriers, never a value. Fixed for
// the engine's life, so that every estimate and every family agree.
template <class real>
int scenarioEngine<real>::block_sources(int n, bool pc, bool hops, double room) {
    const int block = block_sources(n, pc, hops);
    const double per_source = static_cast<double>(n) * pair_bytes(pc, hops);
    if (room < 0 || per_source <= 0 || scenario_block_sources > 0) return block;
    return static_cast<int>(std::clamp(room / 4 / per_source, 1.0, static_cast<double>(block)));
}

template <class real>
int scenarioEngine<real>::block_sources() const {
    if (block_ > 0) return block_;
    block_ = block_sources(n_, sel_.pc, hops(), workers::address_space_room());
    return block_;
}

// Rows for a block of sources: distances and p*, with `tree` the search
// trees and link counts too. Reserved once, kept to the end: each family
// searches its rows again into them.
template <class real>
void scenarioEngine<real>::reserve_rows(bool tree) {
    const std::size_t block = static_cast<std::size_t>(block_sources());
    const std::size_t cells = block * n_;
    const std::size_t words = (static_cast<std::size_t>(n_) + 63) / 64;
    const char* hook = "scenario_rows";
    if (sel_.pc && dist_.size() < cells) {
        dist_ = pvr::unreported_array<real>(cells, hook);
        e_ = pvr::unreported_array<double>(cells, hook);
    }
    if (sel_.pc && tree && parent_.size() < cells) {
        parent_ = pvr::unreported_array<int>(cells, hook);
        child_begin_ = pvr::unreported_array<int>(cells + block, hook);
        child_list_ = pvr::unreported_array<int>(cells, hook);
        several_ = pvr::unreported_array<std::uint64_t>(words * block, hook);
    }
    if (hops() && tree && hops_.size() < cells) hops_ = pvr::unreported_array<int>(cells, hook);
}

template <class real>
void scenarioEngine<real>::release_block() {
    std::vector<real>().swap(dist_);
    std::vector<double>().swap(e_);
    std::vector<int>().swap(parent_);
    std::vector<int>().swap(child_begin_);
    std::vector<int>().swap(child_list_);
    std::vector<std::uint64_t>().swap(several_);
    std::vector<int>().swap(hops_);
    block_count_ = 0;
}

template <class real>
void scenarioEngine<real>::load_block(int first, int count) {
    const int n = n_;
    const std::size_t words = (static_cast<std::size_t>(n) + 63) / 64;
    const bool pc = sel_.pc && pc_rows_;
    reserve_rows(true);
    if (pc) std::fill_n(several_.begin(), words * count, 0);
    block_first_ = first;
    block_count_ = count;
    workers::parallel_for(count, threads_, [&](int wi, int i) {
        worker& w = scratch(wi);
        const int s = first + i;
        const std::size_t row = static_cast<std::size_t>(i) * n;
        if (pc) {
            search_row(w, s, &dist_[row], &e_[row], &parent_[row]);
            mark_several(&dist_[row], &parent_[row],
                         &several_[static_cast<std::size_t>(i) * words]);
            tree_children(w, s);
        }
        if (hops()) hop_search(g_.nodes, n, hopChange{}, s, &hops_[row], w.queue.data());
    });
}

// Marks the nodes that have a best predecessor strictly nearer than
// themselves besides their tree parent: a step from a relaxing node that
// gives exactly the node's distance. Only such a node can keep its distance
// when its parent loses its own; one at the distance of its predecessor
// (a zero-length step, or one a float sum swallows) cannot be kept by it, as
// lost_by_predecessors decides.
template <class real>
void scenarioEngine<real>::mark_several(const real* d, const int* parent,
                                        std::uint64_t* bits) const {
    const real unreached = static_cast<real>(kUnreached);
    const stepGraph<real>& g = walk();
    for (int v = 0; v < n_; ++v) {
        const real dv = d[v];
        if (dv == unreached) continue;
        for (std::int64_t e = g.begin[v]; e < g.begin[v + 1]; ++e) {
            const int u = g.to[e];
            const real du = d[u];
            if (u != parent[v] && du < dv && relaxes(du) && g.length[e] + du == dv) {
                bits[v >> 6] |= std::uint64_t{1} << (v & 63);
                break;
            }
        }
    }
}

template <class real>
void scenarioEngine<real>::prepare_workers() {
    workers_.resize(static_cast<std::size_t>(threads_));
    for (auto& w : workers_)
        if (!w) w = std::make_unique<worker>(n_);  // raises std::bad_alloc, unreported
    sizes_.resize(static_cast<std::size_t>(n_));
    for (int i = 0; i < n_; ++i) sizes_[i] = g_.nodes[i].size;
    if (link_begin_.size() != static_cast<std::size_t>(n_) + 1) {
        link_begin_.assign(static_cast<std::size_t>(n_) + 1, 0);
        for (int v = 0; v < n_; ++v)
            link_begin_[v + 1] =
                link_begin_[v] + static_cast<std::int64_t>(g_.nodes[v].neighbours.size());
        links_.resize(static_cast<std::size_t>(link_begin_[n_]));
        for (int v = 0; v < n_; ++v)
            std::copy(g_.nodes[v].neighbours.begin(), g_.nodes[v].neighbours.end(),
                      links_.begin() + link_begin_[v]);
    }
}

// solve_rows where the engine serves PC; false when it does not, or when its
// arrays do not fit: the reference, which needs less memory, runs instead.
// The arrays are reserved before the first progress line, so that a failure
// leaves none printed twice.
template <class real>
bool scenarioEngine<real>::try_solve(bool progress, bool keep, bool write_global,
                                     const pmaxRowSink& rows) {
    if (out_of_memory_ || !sel_.pc || !steps_.heap_exact) return false;
    try {
        prepare_workers();
        if (write_global) solve_rows(progress, rows);
        // The scenarios search the rows again, a block at a time; the
        // per-source checks they continue are sized here.
        if (keep) {
            row_max_.resize(static_cast<std::size_t>(n_));
            exact_.resize(static_cast<std::size_t>(n_));
            pc_rows_ = true;
        } else {
            release_block();
        }
    } catch (const std::bad_alloc&) {
        give_up();
        return false;
    }
    return true;
}

template <class real>
bool scenarioEngine<real>::global_pc(bool progress, bool keep_rows, const pmaxRowSink& rows) {
    if (!try_solve(progress, keep_rows, true, rows)) return false;
    g_.valuePCnum = static_cast<real>(pc_numerator_);
    g_.valuePC = static_cast<real>(over_area(pc_numerator_, g_.sizeLandscapeArea));
    return true;
}

template <class real>
bool scenarioEngine<real>::solve_pc_rows() {
    return try_solve(false, true, false);
}

template <class real>
void scenarioEngine<real>::give_up() {
    given_up_times_ = times();
    std::vector<std::unique_ptr<worker>>().swap(workers_);
    release();
    steps_ = stepGraph<real>{};
    kept_ = stepGraph<real>{};
    std::vector<std::int64_t>().swap(fragile_begin_);
    std::vector<fragileStep>().swap(fragile_steps_);
    std::vector<std::int64_t>().swap(link_begin_);
    std::vector<int>().swap(links_);
    pruned_ = false;
    out_of_memory_ = true;
}

template <class real>
void scenarioEngine<real>::release() {
    release_block();
    std::vector<char>().swap(exact_);
    pc_rows_ = false;
}

template <class real>
bool scenarioEngine<real>::reserve_scratch() {
    if (out_of_memory_) return false;
    try {
        prepare_workers();
    } catch (const std::bad_alloc&) {
        give_up();
        return false;
    }
    return true;
}

template <class real>
bool scenarioEngine<real>::global_hops(bool with_iic, bool with_h, bool fractions) {
    const int n = n_;
    if (!reserve_scratch()) return false;
    const bool rows_kept = g_.has_nl_rows();
    const int block = rows_kept ? n : block_sources();
    std::vector<int> block_rows;
    try {
        if (!rows_kept) block_rows.resize(static_cast<std::size_t>(block) * n);
        if (with_iic) {
            iic_flux_.assign(static_cast<std::size_t>(n), 0.0);
            iic_self_.assign(static_cast<std::size_t>(n), 0);
        }
    } catch (const std::bad_alloc&) {
        std::vector<double>().swap(iic_flux_);
        std::vector<int>().swap(iic_self_);
        give_up();
        return false;
    }
    auto row_of = [&](int first, int i) {
        return rows_kept ? g_.nodes[first + i].nl.data()
                         : &block_rows[static_cast<std::size_t>(i) * n];
    };
    // Each total is its own running sum over sources, then targets, as the
    // reference's passes add them; the rows of a block are searched on every
    // thread and summed in source order.
    if (with_iic) g_.valueIIC = 0;
    float h = 0.0f;
    double direct = 0.0, step = 0.0;
    for (int first = 0; first < n; first += block) {
        const int count = std::min(block, n - first);
        workers::parallel_for(count, threads_, [&](int wi, int i) {
            hop_search(g_.nodes, n, hopChange{}, first + i, row_of(first, i),
                       scratch(wi).queue.data());
        });
        for (int i = 0; i < count; ++i) {
            const int s = first + i;
            const int* nl = row_of(first, i);
            const float as = sizes_[s];
            if (with_iic) {
                // One pass serves every total: each still takes t in order.
                // Node k's flux takes (i, k) from the rows before k, row k
                // whole, then (i, k) from the rows after: row order serves
                // every k.
                for (int t = 0; t < n; ++t) {
                    if (nl[t] == kUnreachedHops) continue;
                    const double x = iic_term(as, sizes_[t], nl[t]);
                    g_.valueIIC += x;
                    if (t == s) continue;
                    iic_flux_[s] += x;
                    iic_flux_[t] += x;
                    if (!fractions) continue;
                    if (nl[t] == 1)
                        direct += static_cast<double>(as * sizes_[t]);
                    else if (nl[t] > 1)
                        step += static_cast<double>((as * sizes_[t]) /
                                                    static_cast<float>(nl[t] + 1));
                }
                iic_self_[s] = nl[s];
            }
            if (with_h)
                for (int t = 0; t < n; ++t)
                    if (t != s && nl[t] != kUnreachedHops) h = h_add(h, nl[t]);
        }
    }
    if (with_iic) {
        finish_iic(g_);
        if (fractions) {
            g_.iicDirectGlob = direct / 2.0;  // one division on the whole sum
            g_.iicStepGlob = step;
        }
    }
    if (with_h) g_.valueH = h / 2.0f;
    return true;
}

template <class real>
bool scenarioEngine<real>::serves_removals() const {
    return !out_of_memory_ && (!sel_.pc || pc_rows_);
}

template <class real>
bool scenarioEngine<real>::serves_candidate(const candidateNode& c) const {
    if (out_of_memory_) return false;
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

template <class real>
bool scenarioEngine<real>::serves_link(const linkEdit& e) const {
    if (out_of_memory_) return false;
    if (!sel_.pc) return true;
    if (!pc_rows_) return false;
    // As for a candidate: the reference's search settles this scenario
    // through its heap only so.
    if (!(e.p > steps_.threshold && e.p > 0.0f)) return true;
    const real w = step_length<real>(e.p);
    return w >= 0 && static_cast<double>(std::max(steps_.longest, w)) * n_ < 536870912.0;
}

// The direct probability of candidate c to node e, as its scenario copy sets it.
template <class real>
float scenarioEngine<real>::candidate_probability(const candidateNode& c, int e, float k) const {
    const float v = (*c.connections)[e];
    if (con_.distanceType) return probability_from_distance(v, k);
    if (con_.probabilityType) return v;
    return 0.0f;
}

template class scenarioEngine<float>;
template class scenarioEngine<double>;
