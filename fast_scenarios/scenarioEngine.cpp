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
// rounded path length whatever the positive steps. A step can still vanish
// in a sum (d + w == d); lost_by_predecessors allows for that. Zero-length
// steps are left to the reference search, as in double.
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
    const char* hook = "scenario_rows";
    std::vector<real> dist = pvr::unreported_array<real>(keep ? nn : 0, hook);
    std::vector<double> e = pvr::unreported_array<double>(keep ? nn : 0, hook);
    std::vector<int> parent = pvr::unreported_array<int>(keep ? nn : 0, hook);
    std::vector<std::uint64_t> several =
        pvr::unreported_array<std::uint64_t>(keep ? words * n : 0, hook);
    std::vector<real> row_max = pvr::unreported_array<real>(static_cast<std::size_t>(n), hook);

    // Sources go in blocks: a block's rows are searched on every thread, then
    // summed in source order. Without `keep` only one block of rows lives.
    const int block = std::max(1, std::min(n, 64 * threads_));
    std::vector<real> block_dist =
        pvr::unreported_array<real>(keep ? 0 : static_cast<std::size_t>(block) * n, hook);
    std::vector<double> block_e =
        pvr::unreported_array<double>(keep ? 0 : static_cast<std::size_t>(block) * n, hook);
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
        if (!w) w = std::make_unique<worker>(n_);  // raises std::bad_alloc, unreported
    sizes_.resize(static_cast<std::size_t>(n_));
    for (int i = 0; i < n_; ++i) sizes_[i] = g_.nodes[i].size;
}

// solve_rows where the engine serves PC; false when it does not, or when its
// arrays do not fit: the reference, which needs less memory, runs instead.
// The arrays are reserved before the first progress line, so that a failure
// leaves none printed twice.
template <class real>
bool scenarioEngine<real>::try_solve(bool progress, bool keep, bool write_global) {
    if (out_of_memory_ || !sel_.pc || !steps_.heap_exact) return false;
    try {
        prepare_workers();
        solve_rows(progress, keep, write_global);
    } catch (const std::bad_alloc&) {
        give_up();
        return false;
    }
    return true;
}

template <class real>
bool scenarioEngine<real>::global_pc(bool progress, bool keep_rows) {
    if (!try_solve(progress, keep_rows, true)) return false;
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
    out_of_memory_ = true;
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
bool scenarioEngine<real>::global_hops(bool with_iic, bool with_h) {
    const int n = n_;
    if (!reserve_scratch()) return false;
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
