// Scenario values of the engine: node removals, candidates and link
// scenarios, each batch source by source (a source's rows are read once for
// every lane), repaired, summed in the reference's order
// (fast_scenarios/scenarioSweep.h), then finished into the scenario's values exactly as
// the reference's evaluation leaves them.
#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

#include "base/indexTerms.h"
#include "base/reports.h"
#include "base/workers.h"
#include "fast_scenarios/scenarioEngine.h"
#include "fast_scenarios/scenarioWorker.h"
#include "indices/fragments.h"
#include "indices/indexCCP.h"
#include "indices/indexLCP.h"

using scenario_detail::prefetch_row;
using scenario_detail::threadTimer;

// Components of the scenario's graph, numbered by their lowest node as the
// depth-first labelling numbers them; then NC, CCP and LCP of the scenario.
// The change: a removed node, a set link, or (lane >= 0) lane's candidate as
// node n.
template <class real>
void scenarioEngine<real>::component_indices(worker& w, landscape<real>& L,
                                             const hopChange& change, int lane) {
    if (!sel_.nc && !sel_.ccp && !sel_.lcp) return;
    const int n = n_;
    const int nodes = lane >= 0 ? n + 1 : n;
    const int removed = change.removed;
    const int a = change.link_i, b = change.link_j;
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
                const int other = u == a ? b : u == b ? a : -1;
                for (int v : g_.nodes[u].neighbours)
                    if (v != other) reach(v);
                if (other >= 0 && change.link_present) reach(other);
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
    if (!pc_flux_.empty()) return pc_flux_[k];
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
double scenarioEngine<real>::removal_pc_intra(int k) const {
    if (global_elsewhere_) return 0.0;
    if (pc_self_.empty()) return fragmentPC<real>(&g_, nullptr, k).intra();
    return over_al_squared(pc_self_term(pc_self_[k], sizes_[k]), g_);
}

template <class real>
double scenarioEngine<real>::removal_pc_flux(int k) const {
    return global_elsewhere_ ? 0.0 : over_al_squared(pc_flux_removal(k), g_);
}

template <class real>
double scenarioEngine<real>::removal_iic_intra(int k) const {
    if (global_elsewhere_) return 0.0;
    if (iic_self_.empty()) return fragmentIIC<real>(&g_, nullptr, k).intra();
    return over_al_squared(iic_self_term(iic_self_[k], sizes_[k]), g_);
}

template <class real>
double scenarioEngine<real>::removal_iic_flux(int k) const {
    return global_elsewhere_ ? 0.0 : over_al_squared(iic_flux_removal(k), g_);
}

template <class real>
double scenarioEngine<real>::iic_flux_removal(int k) const {
    if (!iic_flux_.empty()) return iic_flux_[k];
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
bool scenarioEngine<real>::prepare_scenarios() {
    if (!reserve_scratch()) return false;
    if (!sel_.f && !sel_.awf) return true;
    // F and AWF of a candidate scenario continue the global sums (before
    // their doubling) with the candidate's row.
    float f = 0.0f, awf = 0.0f;
    // Unstored pairs add +0 to both, unless a product overflows (inf * 0 is
    // NaN): then every pair is visited.
    const bool sparse = size_products_finite(g_.nodes, n_);
    for (int i = 0; i < n_; ++i) {
        auto add = [&](int j, float p) {
            f = f + p;
            awf = (sizes_[i] * sizes_[j]) * p + awf;
        };
        if (sparse)
            g_.nodes[i].each_stored_p(i, add);
        else
            g_.nodes[i].each_p(i, add);
    }
    f_prefix_ = f;
    awf_prefix_ = awf;
    return true;
}

namespace {

// Chain layout of the link-count sums: IIC's total, its connector sum (the
// pairs without the changed node; node scenarios only), then H.
template <bool IIC, bool CONN, bool H>
struct hopChains {
    static constexpr int count = (IIC ? (CONN ? 2 : 1) : 0) + (H ? 1 : 0);
    static constexpr int num = 0, conn = 1, h = IIC ? (CONN ? 2 : 1) : 0;
};

template <int C>
void start_groups(std::vector<laneGroup<C>>& groups, int count, const int* skip) {
    groups.resize(static_cast<std::size_t>((count + kLanes - 1) / kLanes));
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const int first = static_cast<int>(g) * kLanes;
        groups[g].start(std::min(kLanes, count - first));
        for (int b = 0; b < groups[g].count; ++b) groups[g].skip[b] = skip ? skip[first + b] : -1;
    }
}

}  // namespace

// The row loop of a batch over one block's sources: for each source s,
// begin_row(s) and the row's shared terms base(t, x) for columns
// [0, cols_of(s)); then for each pass of lane groups (sweep_pass_groups),
// repair(lane, s, patches) fills each lane's changed pairs of row s, the
// groups' totals take the row, and after_row(s, group, first lane) adds what
// the lanes add of their own.
template <class real>
template <int C, unsigned ToFloat, class Cols, class BeginRow, class Repair, class Base,
          class Patch, class AfterRow>
void scenarioEngine<real>::sum_rows(worker& w, std::vector<laneGroup<C>>& groups, step st,
                                    const bool* patched, Cols cols_of, BeginRow begin_row,
                                    Repair repair, Base base, Patch patch, AfterRow after_row) {
    rowOverrides& ov = w.overrides;
    const int per_pass = sweep_pass_groups();
    const int count = static_cast<int>(groups.size());
    for (int s = st.first; s < st.last; ++s) {
        begin_row(s);
        const int cols = cols_of(s);
        ov.form_terms<C>(cols, base);
        for (int gi = 0; gi < count; gi += per_pass) {
            const int pass = std::min(per_pass, count - gi);
            laneGroup<C>* pass_groups[kPassLanes / kLanes] = {};
            for (int k = 0; k < pass; ++k) pass_groups[k] = &groups[gi + k];
            rowPatches* lanes[kPassLanes] = {};
            for (int k = 0; k < pass; ++k) {
                const int first = (gi + k) * kLanes;
                for (int b = 0; b < pass_groups[k]->count; ++b) {
                    rowPatches& p = w.patches[k * kLanes + b];
                    p.clear();
                    lanes[k * kLanes + b] = &p;
                    repair(first + b, s, p);
                }
            }
            sweep_row<C, ToFloat>(pass_groups, pass, s, cols, lanes, patched, ov, patch);
            for (int k = 0; k < pass; ++k) after_row(s, *pass_groups[k], (gi + k) * kLanes);
        }
    }
}

// PC of a scenario from its numerator, as the PC computation finishes it.
template <class real>
void scenarioEngine<real>::finish_pc(landscape<real>& L, double numerator) const {
    L.valuePCnum = static_cast<real>(numerator);
    L.valuePC = static_cast<real>(over_area(numerator, L.sizeLandscapeArea));
    L.valuePCEC = static_cast<real>(std::sqrt(static_cast<double>(L.valuePCnum)));
}

// ---- the three families ----------------------------------------------------------

// The scenario's own fields, as the removal copy sets them, and the indices
// that need no search.
template <class real>
void scenarioEngine<real>::removal_basics(worker& w, int k, landscape<real>& L) {
    const int n = n_;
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
    hopChange change;
    change.removed = k;
    component_indices(w, L, change, -1);
}

// The candidate's links and probabilities into lane l, as its scenario copy
// makes them (candidate_lane); its scenario's own fields and the indices that
// need no search (candidate_basics).
template <class real>
void scenarioEngine<real>::candidate_lane(worker& w, int l, const candidateNode& c) {
    const int n = n_;
    const float kd = distance_constant(con_.p0, con_.d0);
    w.add_size[l] = c.attribute;
    w.linked[l].clear();
    w.linked_flag[l].assign(static_cast<std::size_t>(n), 0);
    w.add_p[l].assign(static_cast<std::size_t>(n), 0.0f);
    w.add_length[l].assign(static_cast<std::size_t>(n), static_cast<real>(kUnreached));
    w.add_steps[l].clear();
    w.add_shortest[l] = static_cast<real>(kUnreached);
    for (int e = 0; e < n; ++e) {
        const float v = (*c.connections)[e];
        if (sel_.binary &&
            links_at(v, con_.distanceType, con_.probabilityType, con_.linkType, con_.threshold)) {
            w.linked[l].push_back(e);
            w.linked_flag[l][e] = 1;
        }
        if (!sel_.probabilistic) continue;
        const float p = candidate_probability(c, e, kd);
        w.add_p[l][e] = p;
        if (sel_.pc && p > steps_.threshold && p > 0.0f) {
            const real length = step_length<real>(p);
            w.add_length[l][e] = length;
            w.add_steps[l].push_back(e);
            w.add_shortest[l] = std::min(w.add_shortest[l], length);
        }
    }
}

template <class real>
void scenarioEngine<real>::candidate_basics(worker& w, int l, const candidateNode& c,
                                            landscape<real>& L) {
    const int n = n_;
    L.n = n + 1;
    L.pcHeur = g_.pcHeur;
    L.pcHeurAll = g_.pcHeurAll;
    float at = 0.0f;
    for (int i = 0; i < n; ++i) at = at + sizes_[i];
    at = at + c.attribute;
    L.sizeTotalHabitat = at;
    L.sizeLandscapeArea = g_.sizeLandscapeArea;
    if (L.sizeTotalHabitat > L.sizeLandscapeArea) L.sizeLandscapeArea = L.sizeTotalHabitat;
    if (sel_.binary) L.numLinks = g_.numLinks + static_cast<int>(w.linked[l].size());
    if (sel_.nl) {
        threadTimer t(w.times.nl);
        L.valueNL = L.numLinks;
    }
    hopChange change;
    change.linked = &w.linked[l];
    change.linked_flag = &w.linked_flag[l];
    component_indices(w, L, change, l);
}

// A link scenario's own fields, as its copy sets them, and the indices that
// need no search; the components are the global ones unless the binary link
// itself comes or goes.
template <class real>
void scenarioEngine<real>::link_basics(worker& w, const linkEdit& e, landscape<real>& L) {
    L.n = n_;
    L.pcHeur = g_.pcHeur;
    L.pcHeurAll = g_.pcHeurAll;
    L.sizeTotalHabitat = g_.sizeTotalHabitat;
    L.sizeLandscapeArea = g_.sizeLandscapeArea;
    if (!sel_.binary) return;
    const int step = e.binary_change();
    L.numLinks = g_.numLinks + step;
    if (sel_.nl) {
        threadTimer t(w.times.nl);
        L.valueNL = L.numLinks;
    }
    if (step == 0) {
        // The same graph: the same component values, computed as the global's were.
        if (sel_.nc || sel_.ccp || sel_.lcp) {
            L.numComponents = g_.numComponents;
            L.valueNC = g_.numComponents;
        }
        if (sel_.ccp) L.valueCCP = g_.valueCCP;
        if (sel_.lcp) {
            L.valueLCP = g_.valueLCP;
            L.valueLCPnum = g_.valueLCPnum;
        }
        return;
    }
    hopChange change;
    change.link_i = e.i;
    change.link_j = e.j;
    change.link_present = step > 0;
    component_indices(w, L, change, -1);
}

template <class real>
template <scenarioFamily F>
void scenarioEngine<real>::batch_step(worker& w, const batch& b, step st) {
    if (st.what == step::begin) {
        if (pvr::reservation_must_fail("scenario_batch")) throw std::bad_alloc();  // test hook
        if constexpr (F == scenarioFamily::candidate)
            for (int l = 0; l < b.count; ++l) candidate_lane(w, l, b.cs[l]);
    }
    // The values are written at the end only, so that they need to live no
    // longer than that.
    if (st.what == step::finish) {
        for (int l = 0; l < b.count; ++l) {
            if constexpr (F == scenarioFamily::removal) removal_basics(w, b.ks[l], *b.out[l]);
            if constexpr (F == scenarioFamily::candidate)
                candidate_basics(w, l, b.cs[l], *b.out[l]);
            if constexpr (F == scenarioFamily::link) link_basics(w, b.edits[l], *b.out[l]);
        }
    }
    evaluate<F>(w, b.ks, b.edits, b.count, b.out, st);
}

template <class real>
double scenarioEngine<real>::family_bytes(int scenarios, int batches) const {
    // The rows not reserved yet (the global solve reserves distances and p*).
    const double cells = static_cast<double>(block_sources()) * n_;
    double rows = 0;
    if (sel_.pc && dist_.empty()) rows += cells * (sizeof(real) + sizeof(double));
    if (sel_.pc && parent_.empty()) rows += cells * (3 * sizeof(int) + 1.0 / 8);
    if (hops() && hops_.empty()) rows += cells * sizeof(int);
    return rows + lanes_bytes(threads_, scenarios, batches);
}

template <class real>
double scenarioEngine<real>::lanes_bytes(int threads, double scenarios, double batches) {
    // Per scenario: its lane of up to three groups of sums, a link's
    // change; per batch its lanes and inputs.
    const double per_scenario =
        3.0 * sizeof(laneGroup<3>) / kLanes + sizeof(graphChange<real>) + sizeof(int);
    // The values of the batches finishing at once, one per thread.
    const double values = std::min(static_cast<double>(threads), batches) *
                          std::min(scenarios, static_cast<double>(kMaxBatch)) *
                          sizeof(landscape<real>);
    return scenarios * per_scenario + batches * (sizeof(batchLanes) + sizeof(batch)) + values;
}

template <class real>
double scenarioEngine<real>::run_bytes(int n, double steps, const scenarioSelection& sel,
                                       int threads, double room, double scenarios) {
    const bool hops = sel.iic || sel.h;
    // The search graphs of PC: each in the graph and in the steps a least
    // path can take, with the fragile steps.
    const double graphs = sel.pc
                              ? steps * (2.0 * (sizeof(int) + sizeof(real)) + sizeof(fragileStep)) +
                                    (n + 1.0) * 4 * sizeof(std::int64_t)
                              : 0.0;
    const double rows =
        static_cast<double>(block_sources(n, sel.pc, hops, room)) * n * pair_bytes(sel.pc, hops);
    const double scratch = bytes_needed(n, threads, sel.pc, hops) - row_bytes(n, sel.pc, hops);
    // Batches hold kLanes scenarios or more.
    const double batches = std::ceil(scenarios / kLanes);
    return graphs + rows + scratch +
           (scenarios > 0 ? lanes_bytes(threads, scenarios, batches) : 0.0);
}

template <class real>
void scenarioEngine<real>::evaluate_batches(scenarioFamily family, std::vector<batch>& batches,
                                            const std::function<void(int)>& before_finish,
                                            const std::function<void(int)>& finished) {
    const int count = static_cast<int>(batches.size());
    std::vector<batchLanes> lanes(static_cast<std::size_t>(count));
    auto run = [&](step st) {
        workers::parallel_for(count, threads_, [&](int wi, int b) {
            worker& w = scratch(wi);
            if (st.what == step::finish) before_finish(b);
            w.swap_lanes(lanes[b]);
            switch (family) {
                case scenarioFamily::removal:
                    batch_step<scenarioFamily::removal>(w, batches[b], st);
                    break;
                case scenarioFamily::candidate:
                    batch_step<scenarioFamily::candidate>(w, batches[b], st);
                    break;
                case scenarioFamily::link:
                    batch_step<scenarioFamily::link>(w, batches[b], st);
                    break;
            }
            w.swap_lanes(lanes[b]);
            if (st.what == step::finish) {
                lanes[b] = batchLanes{};
                finished(b);
            }
        });
    };
    run(step{step::begin, 0, 0});
    const int block = block_sources();
    for (int first = 0; first < n_; first += block) {
        const int rows = std::min(block, n_ - first);
        if (sel_.pc || hops()) load_block(first, rows);
        run(step{step::rows, first, first + rows});
    }
    run(step{step::finish, 0, 0});
}

// The searched indices of a batch, family by family as the reference times them.
template <class real>
template <scenarioFamily F>
void scenarioEngine<real>::evaluate(worker& w, const int* ks, const linkEdit* edits, int count,
                                    landscape<real>* const* out, step st) {
    if (sel_.pc) {
        threadTimer t(w.times.pc);
        pc_sums<F>(w, ks, edits, count, out, st);
    }
    if (sel_.iic || sel_.h) {
        threadTimer t(sel_.iic && sel_.h ? w.times.hiic : sel_.iic ? w.times.iic : w.times.h);
        if (sel_.iic && sel_.h)
            hop_sums<true, true, F>(w, ks, edits, count, out, st);
        else if (sel_.iic)
            hop_sums<true, false, F>(w, ks, edits, count, out, st);
        else
            hop_sums<false, true, F>(w, ks, edits, count, out, st);
    }
    if (sel_.f || sel_.awf) {
        threadTimer t(sel_.f ? w.times.f : w.times.awf);
        fa_sums<F>(w, ks, edits, count, out, st);
    }
}

// ---- PC ---------------------------------------------------------------------------

template <class real>
template <scenarioFamily F>
void scenarioEngine<real>::pc_sums(worker& w, const int* ks, const linkEdit* edits, int count,
                                   landscape<real>* const* out, step st) {
    constexpr bool removal = F == scenarioFamily::removal;
    constexpr bool candidate = F == scenarioFamily::candidate;
    // Chain 0: the scenario's numerator. Chain 1, node scenarios only: the
    // connector sum over the pairs without the changed node, a removal's on
    // the global landscape's own p*, a candidate's on the scenario's.
    constexpr int C = candidate || removal ? 2 : 1;
    const int n = n_;
    std::vector<laneGroup<C>>& groups = w.template groups<C>(kPcSums);
    // Link scenarios: each lane's pair at its new length, longer or shorter.
    std::vector<graphChange<real>>& change = w.link_changes;
    std::vector<int>& longer = w.link_longer;
    if (st.what == step::begin) {
        start_groups(groups, count, removal ? ks : nullptr);
        if constexpr (F == scenarioFamily::link) {
            change.assign(static_cast<std::size_t>(count), graphChange<real>{});
            longer.assign(static_cast<std::size_t>(count), 0);
            for (int l = 0; l < count; ++l) {
                const real before = pair_length(edits[l].i, edits[l].j);
                const float p = edits[l].p;
                const real after = p > steps_.threshold && p > 0.0f ? step_length<real>(p)
                                                                    : static_cast<real>(kUnreached);
                change[l].link_i = edits[l].i;
                change[l].link_j = edits[l].j;
                change[l].link_length = after;
                longer[l] = after == before ? 0 : after > before ? 1 : -1;
            }
        }
        if constexpr (candidate) {
            for (int l = 0; l < count; ++l) {
                w.pc_col[l].assign(static_cast<std::size_t>(n), 0.0);
                graphChange<real> own;
                own.added = &w.add_length[l];
                own.added_steps = &w.add_steps[l];
                reference_search(steps_, own, n, w.row.data(), nullptr, w.search);
                w.pc_row[l].resize(static_cast<std::size_t>(n) + 1);
                for (int t = 0; t <= n; ++t) w.pc_row[l][t] = pc_e(static_cast<double>(w.row[t]));
            }
        }
        return;
    }
    if (st.what == step::finish) {
        pc_finish<F>(w, ks, count, out);
        return;
    }
    bool any_longer = removal;
    if constexpr (F == scenarioFamily::link)
        for (int l = 0; l < count; ++l) any_longer = any_longer || longer[l] > 0;
    const bool patched[2] = {true, candidate};
    const double* erow = nullptr;
    float as = 0.0f;
    sum_rows<C, 0u>(
        w, groups, st, patched, [n](int) { return n; },
        [&](int s) {
            // The repairs read the distances at random: stream them in first.
            prefetch_row(dist_row(s), n);
            erow = e_row(s);
            as = sizes_[s];
        },
        [&](int l, int s, rowPatches& p) {
            if constexpr (removal) {
                if (s == ks[l]) return;
                pc_removal_row(w, ks[l], s, p);
                if (scenario_check_rows) {
                    graphChange<real> own;
                    own.removed = ks[l];
                    check_row(w, own, s, p, nullptr);
                }
            } else if constexpr (candidate) {
                pc_addition_row(w, l, s, p, w.pc_col[l][s]);
                if (scenario_check_rows) {
                    graphChange<real> own;
                    own.added = &w.add_length[l];
                    own.added_steps = &w.add_steps[l];
                    check_row(w, own, s, p, &w.pc_col[l][s]);
                }
            } else {
                if (longer[l] > 0) pc_longer_row(w, change[l], s, p);
                if (longer[l] < 0) pc_shorter_row(w, change[l], s, p);
                if (scenario_check_rows) check_row(w, change[l], s, p, nullptr);
            }
        },
        [&](int t, double* x) {
            x[0] = pc_numerator_term(erow[t], as, sizes_[t]);
            if constexpr (C == 2)
                x[1] = pc_fraction_term(as, sizes_[t], static_cast<float>(erow[t]));
        },
        [&](int t, double raw, int, double* y) {
            y[0] = pc_numerator_term(raw, as, sizes_[t]);
            if constexpr (C == 2) y[1] = pc_fraction_term(as, sizes_[t], static_cast<float>(raw));
        },
        [&](int s, laneGroup<C>& g, int first) {
            if constexpr (candidate)
                for (int b = 0; b < g.count; ++b)
                    g.acc[0][b] +=
                        pc_numerator_term(w.pc_col[first + b][s], as, w.add_size[first + b]);
        });
}

// The values of a PC batch once every row is summed.
template <class real>
template <scenarioFamily F>
void scenarioEngine<real>::pc_finish(worker& w, const int* ks, int count,
                                     landscape<real>* const* out) {
    constexpr bool removal = F == scenarioFamily::removal;
    constexpr bool candidate = F == scenarioFamily::candidate;
    constexpr int C = candidate || removal ? 2 : 1;
    const int n = n_;
    std::vector<laneGroup<C>>& groups = w.template groups<C>(kPcSums);
    for (int l = 0; l < count; ++l) {
        const laneGroup<C>& g = groups[l / kLanes];
        const int b = l % kLanes;
        landscape<real>& L = *out[l];
        double num = g.acc[0][b];
        if constexpr (candidate) {
            // The candidate's own row closes the numerator.
            const float ac = w.add_size[l];
            const std::vector<double>& crow = w.pc_row[l];
            for (int t = 0; t <= n; ++t)
                num += pc_numerator_term(crow[t], ac, t < n ? sizes_[t] : ac);
        }
        finish_pc(L, num);
        if constexpr (removal) {
            const int k = ks[l];
            L.assigna_pcintra(removal_pc_intra(k));
            L.assigna_pcflux(removal_pc_flux(k));
            L.assigna_pcconnector(over_al_squared(g.acc[1][b], g_) -
                                  static_cast<double>(L.value_index_PC()));
        }
        if constexpr (candidate) {
            const float ac = w.add_size[l];
            const std::vector<double>& col = w.pc_col[l];
            const std::vector<double>& crow = w.pc_row[l];
            // p*_nn a a, multiplied left to right in float.
            L.assigna_pcintra(static_cast<double>(static_cast<float>(crow[n]) * ac * ac));
            double flux = 0.0;
            for (int i = 0; i < n; ++i)
                flux += pc_fraction_term(sizes_[i], ac, static_cast<float>(col[i]));
            for (int j = 0; j < n; ++j)
                flux += pc_fraction_term(ac, sizes_[j], static_cast<float>(crow[j]));
            L.assigna_pcflux(flux);
            L.assigna_pcconnector(g.acc[1][b] - static_cast<double>(g_.value_index_PCnum()));
        }
    }
}

// The global search length of pair (i, j), kUnreached when it is no step.
template <class real>
real scenarioEngine<real>::pair_length(int i, int j) const {
    for (std::int64_t e = steps_.begin[i]; e < steps_.begin[i + 1]; ++e)
        if (steps_.to[e] == j) return steps_.length[e];
    return static_cast<real>(kUnreached);
}

// ---- IIC and H --------------------------------------------------------------------

template <class real>
template <bool IIC, bool H, scenarioFamily F>
void scenarioEngine<real>::hop_sums(worker& w, const int* ks, const linkEdit* edits, int count,
                                    landscape<real>* const* out, step st) {
    constexpr bool removal = F == scenarioFamily::removal;
    constexpr bool candidate = F == scenarioFamily::candidate;
    using chains = hopChains<IIC, F != scenarioFamily::link, H>;
    constexpr int C = chains::count;
    constexpr bool conn = IIC && F != scenarioFamily::link;
    constexpr unsigned to_float =
        (IIC && std::is_same_v<real, float> ? 1u << chains::num : 0u) | (H ? 1u << chains::h : 0u);
    const int n = n_;
    std::vector<laneGroup<C>>& groups = w.template groups<C>(kHopSums);
    bool patched[C];
    if constexpr (IIC) patched[chains::num] = true;
    if constexpr (conn) patched[chains::conn] = candidate;  // a removal's is the global sum
    if constexpr (H) patched[chains::h] = true;
    // The terms of pair (s, t) at count nl; unreachable pairs add 0.
    auto terms = [](int s, int t, int nl, float as, float at, double* x) {
        const bool reach = nl != kUnreachedHops;
        if constexpr (IIC) x[chains::num] = reach ? iic_term(as, at, nl) : 0.0;
        if constexpr (conn) x[chains::conn] = x[chains::num];
        if constexpr (H) x[chains::h] = reach && t != s ? 1.0 / static_cast<double>(nl) : 0.0;
    };
    // A candidate's own column and row leave the connector sum alone.
    auto add_own = [&](laneGroup<C>& g, int b, const double* x) {
        for (int c = 0; c < C; ++c)
            if (!conn || c != chains::conn) g.acc[c][b] = chain_add<to_float>(c, g.acc[c][b], x[c]);
    };
    if (st.what == step::begin) {
        start_groups(groups, count, removal ? ks : nullptr);
        if constexpr (candidate) {
            for (int l = 0; l < count; ++l) {
                w.hop_col[l].assign(static_cast<std::size_t>(n), kUnreachedHops);
                hopChange own;
                own.linked = &w.linked[l];
                own.linked_flag = &w.linked_flag[l];
                w.hop_row[l].resize(static_cast<std::size_t>(n) + 1);
                hop_search(g_.nodes, n, own, n, w.hop_row[l].data(), w.queue.data());
            }
        }
        return;
    }
    if (st.what == step::rows) {
        const int* row = nullptr;
        float as = 0.0f;
        int source = 0;
        sum_rows<C, to_float>(
            w, groups, st, patched, [n](int) { return n; },
            [&](int s) {
                row = hop_row(s);
                as = sizes_[s];
                source = s;
            },
            [&](int l, int s, rowPatches& p) {
                if constexpr (removal) {
                    hopChange change;
                    change.removed = ks[l];
                    if (s != ks[l]) hop_lost_row(w, change, s, p);
                } else if constexpr (candidate) {
                    hop_addition_row(w, l, s, p, w.hop_col[l][s]);
                } else {
                    const int binary = edits[l].binary_change();
                    if (binary > 0) hop_link_row(w, edits[l].i, edits[l].j, s, p);
                    if (binary < 0) {
                        hopChange change;
                        change.link_i = edits[l].i;
                        change.link_j = edits[l].j;
                        hop_lost_row(w, change, s, p);
                    }
                }
            },
            [&](int t, double* x) { terms(source, t, row[t], as, sizes_[t], x); },
            [&](int t, double raw, int, double* y) {
                terms(source, t, static_cast<int>(raw), as, sizes_[t], y);
            },
            [&](int s, laneGroup<C>& g, int first) {
                if constexpr (candidate)
                    for (int b = 0; b < g.count; ++b) {
                        double x[C];
                        terms(s, n, w.hop_col[first + b][s], as, w.add_size[first + b], x);
                        add_own(g, b, x);
                    }
            });
        return;
    }
    for (int l = 0; l < count; ++l) {
        laneGroup<C>& g = groups[l / kLanes];
        const int b = l % kLanes;
        landscape<real>& L = *out[l];
        if constexpr (candidate) {
            const float ac = w.add_size[l];
            for (int t = 0; t <= n; ++t) {
                double x[C];
                terms(n, t, w.hop_row[l][t], ac, t < n ? sizes_[t] : ac, x);
                add_own(g, b, x);
            }
        }
        // As the IIC pass leaves them: the running sums, IIC finished from its own.
        if constexpr (H) L.valueH = static_cast<float>(g.acc[chains::h][b]) / 2.0f;
        if constexpr (IIC) {
            L.valueIIC = static_cast<real>(g.acc[chains::num][b]);
            finish_iic(L);
            L.valueIICEC = static_cast<real>(std::sqrt(static_cast<double>(L.valueIICnum)));
        }
        if constexpr (IIC && removal) {
            const int k = ks[l];
            L.assigna_iicintra(removal_iic_intra(k));
            L.assigna_iicflux(removal_iic_flux(k));
            L.assigna_iicconnector(over_al_squared(g.acc[chains::conn][b], g_) -
                                   static_cast<double>(L.value_index_IIC()));
        }
        if constexpr (IIC && candidate) {
            const float ac = w.add_size[l];
            const std::vector<int>& col = w.hop_col[l];
            const std::vector<int>& crow = w.hop_row[l];
            L.assigna_iicintra(iic_term(ac, ac, crow[n]));
            double flux = 0.0;
            for (int i = 0; i < n; ++i)
                if (col[i] != kUnreachedHops) flux += iic_term(sizes_[i], ac, col[i]);
            for (int j = 0; j < n; ++j)
                if (crow[j] != kUnreachedHops) flux += iic_term(ac, sizes_[j], crow[j]);
            L.assigna_iicflux(flux);
            L.assigna_iicconnector(g.acc[chains::conn][b] -
                                   static_cast<double>(g_.value_index_IICnum()));
        }
    }
}

// ---- F and AWF --------------------------------------------------------------------

// Float sums over the pairs j < i of the p rows: without lane l's removed
// node, with its candidate's row after the global ones, or with its pair's
// new probability.
template <class real>
template <scenarioFamily F>
void scenarioEngine<real>::fa_sums(worker& w, const int* ks, const linkEdit* edits, int count,
                                   landscape<real>* const* out, step st) {
    const int n = n_;
    if constexpr (F == scenarioFamily::candidate) {
        (void)ks;
        (void)edits;
        if (st.what != step::finish) return;
        for (int l = 0; l < count; ++l) {
            const float ac = w.add_size[l];
            float f = static_cast<float>(f_prefix_);
            float awf = static_cast<float>(awf_prefix_);
            for (int j = 0; j < n; ++j) {
                f = f + w.add_p[l][j];
                awf = (ac * sizes_[j]) * w.add_p[l][j] + awf;
            }
            out[l]->valueF = f + f;
            out[l]->valueAWF = awf + awf;
        }
        return;
    }
    std::vector<laneGroup<2>>& groups = w.template groups<2>(kFaSums);
    if (st.what == step::begin) {
        start_groups(groups, count, F == scenarioFamily::removal ? ks : nullptr);
        return;
    }
    if (st.what == step::finish) {
        for (int l = 0; l < count; ++l) {
            const laneGroup<2>& g = groups[l / kLanes];
            const float f = static_cast<float>(g.acc[0][l % kLanes]);
            const float awf = static_cast<float>(g.acc[1][l % kLanes]);
            out[l]->valueF = f + f;
            out[l]->valueAWF = awf + awf;
        }
        return;
    }
    const bool patched[2] = {true, true};
    // Row s spread over n columns, +0 where it stores no probability.
    std::vector<float> row(static_cast<std::size_t>(n), 0.0f);
    const float* prow = row.data();
    int spread = -1;
    float as = 0.0f;
    sum_rows<2, 3u>(
        w, groups, st, patched, [](int s) { return s; },
        [&](int s) {
            if (spread >= 0)
                for (int t : g_.nodes[spread].pto) row[t] = 0.0f;
            const tessella& node = g_.nodes[s];
            for (std::size_t e = 0; e < node.pto.size(); ++e) row[node.pto[e]] = node.p[e];
            spread = s;
            as = sizes_[s];
        },
        [&](int l, int s, rowPatches& p) {
            // A link scenario's pair (i, j), j < i, sits in row i.
            if constexpr (F == scenarioFamily::link)
                if (edits[l].i == s) p.add(edits[l].j, edits[l].p);
        },
        [&](int t, double* x) {
            x[0] = static_cast<double>(prow[t]);
            x[1] = static_cast<double>((as * sizes_[t]) * prow[t]);
        },
        [&](int t, double raw, int, double* y) {
            const float p = static_cast<float>(raw);
            y[0] = static_cast<double>(p);
            y[1] = static_cast<double>((as * sizes_[t]) * p);
        },
        [](int, laneGroup<2>&, int) {});
}

template class scenarioEngine<float>;
template class scenarioEngine<double>;
