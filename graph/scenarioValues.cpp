// Scenario values of the engine: node removals and candidates, each batch
// source by source (its rows are read once for every lane), repaired, summed
// in the reference's order (graph/scenarioSweep.h), then finished into the
// scenario's landscape exactly as the reference's evaluation leaves it.
#include <cmath>
#include <type_traits>

#include "graph/fragmentIIC.h"
#include "graph/fragmentPC.h"
#include "graph/fragmentScale.h"
#include "graph/indexCCP.h"
#include "graph/indexLCP.h"
#include "graph/indexTerms.h"
#include "graph/scenarioEngine.h"
#include "graph/scenarioWorker.h"

using scenario_detail::prefetch_row;
using scenario_detail::threadTimer;

// ---- scenario values ------------------------------------------------------------

// Components of the scenario's graph, numbered by their lowest node as the
// depth-first labelling numbers them; then NC, CCP and LCP of the scenario.
// removed: the removed node or -1; lane: the lane whose candidate is node n, or -1.
template <class real>
void scenarioEngine<real>::component_indices(worker& w, landscape<real>& L, int removed, int lane) {
    // Component labelling runs only for NC, CCP or LCP; the other indices never read comp, comp_s
    // or sizes_s.
    if (!sel_.nc && !sel_.ccp && !sel_.lcp) return;
    const int n = n_;
    // With a candidate lane the candidate is node n, so labelling covers n + 1 nodes; with a
    // removal the removed node keeps its index but is never labelled.
    const int nodes = lane >= 0 ? n + 1 : n;
    int count = 0;
    {
        // Labelling is shared by the three indices, so its time is charged to the first selected
        // of NC, CCP, LCP.
        threadTimer t(sel_.nc ? w.times.nc : sel_.ccp ? w.times.ccp : w.times.lcp);
        int* comp = w.comp.data();
        for (int i = 0; i < nodes; ++i) comp[i] = -1;
        std::vector<int>& stack = w.stack;
        // A node is labelled when pushed, not when popped, so each node enters the stack at most
        // once; the removed node is never labelled.
        auto reach = [&](int v) {
            if (v == removed || comp[v] != -1) return;
            comp[v] = count;
            stack.push_back(v);
        };
        // Starts are tried in ascending order, so component numbers 0, 1, … follow the lowest node
        // of each component.
        for (int start = 0; start < nodes; ++start) {
            if (start == removed || comp[start] != -1) continue;
            stack.clear();
            reach(start);
            while (!stack.empty()) {
                const int u = stack.back();
                stack.pop_back();
                // The candidate has no entry in g_.nodes; its links are the lane's linked list.
                // Node n is only reached when lane >= 0, since only then is it in range.
                if (u == n) {
                    for (int v : w.linked[lane]) reach(v);
                    continue;
                }
                for (int v : g_.nodes[u].neighbours) reach(v);
                // Links from an existing node to the candidate live only in linked_flag, so this
                // makes the candidate's links usable in both directions.
                if (lane >= 0 && w.linked_flag[lane][u]) reach(n);
            }
            ++count;
        }
        // The scenario's own node order: the removed node dropped, a candidate last.
        int j = 0;
        // Compaction: with n = 4 and removed = 1, comp_s[0..2] take the labels of nodes 0, 2, 3; a
        // candidate's label and size go last.
        for (int i = 0; i < nodes; ++i) {
            if (i == removed) continue;
            w.comp_s[j] = comp[i];
            w.sizes_s[j++] = i < n ? sizes_[i] : w.add_size[lane];
        }
    }
    L.numComponents = count;
    L.valueNC = count;
    // L.n must already hold the scenario's node count (n - 1 or n + 1), which removal_basics and
    // candidate_basics set before calling here.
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
    // Double addition is not associative, so the pairs are added in the order the full loop would
    // meet them. For n = 3, k = 1: (0,1), (1,0), (1,2), (2,1).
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

// Same visiting order as pc_flux_removal, over link counts; an unreached pair adds nothing rather
// than a term.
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
    // The lower triangle j < i in row-major order, each step rounded in float with the same
    // expression shape as the removal sweep and the candidate continuation, so the candidate's row
    // can be appended later and reproduce the full loop's bits.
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

// Chain layout of the link-count sums: IIC's total and its connector sum
// (the pairs without the changed node), then H.
template <bool IIC, bool H>
struct hopChains {
    // With both sums: num 0, conn 1, h 2. With H alone there is one chain, h at 0.
    static constexpr int count = (IIC ? 2 : 0) + (H ? 1 : 0);
    static constexpr int num = 0, conn = 1, h = IIC ? 2 : 0;
};

// Lanes are split into groups of kLanes: count = 19 gives groups of 8, 8 and 3. Without skip
// (candidates) every lane's skip is -1, so it has no holes.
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

// The scenario's own fields, as the removal copy sets them, and the indices
// that need no search.
template <class real>
void scenarioEngine<real>::removal_basics(worker& w, int k, landscape<real>& L) {
    // Fields are set as the removal copy would set them: one node fewer, same heuristics and
    // landscape area.
    const int n = n_;
    L.n = n - 1;
    L.pcHeur = g_.pcHeur;
    L.pcHeurAll = g_.pcHeurAll;
    float at = 0.0f;  // float, node order, as the copy sums it
    for (int i = 0; i < n; ++i)
        if (i != k) at = at + sizes_[i];
    L.sizeTotalHabitat = at;
    L.sizeLandscapeArea = g_.sizeLandscapeArea;
    // Every link of k disappears with it, so the count drops by k's degree.
    if (sel_.binary) L.numLinks = g_.numLinks - static_cast<int>(g_.nodes[k].neighbours.size());
    if (sel_.nl) {
        threadTimer t(w.times.nl);
        L.valueNL = L.numLinks;
    }
    component_indices(w, L, k, -1);
}

template <class real>
void scenarioEngine<real>::removals(const int* ks, int count, landscape<real>* const* out,
                                    int wi) {
    // Per-worker scratch: the calling thread owns w for the whole batch.
    worker& w = scratch(wi);
    const int n = n_;
    // All basics run first: finish_pc later reads each L's sizeLandscapeArea, and
    // component_indices needs L.n.
    for (int b = 0; b < count; ++b) removal_basics(w, ks[b], *out[b]);
    rowPatches* patches = w.patches;

    if (sel_.pc) {
        threadTimer t(w.times.pc);
        // Chain 0: the scenario's numerator. Chain 1: the connector sum, over
        // the global pairs without k, on the global landscape's own p*.
        std::vector<laneGroup<2>>& groups = w.pc_groups;
        start_groups(groups, count, ks);
        // Chain 1 takes no patches: the connector sum uses the global p*, and only k's row and
        // column drop out, as holes.
        const bool patched[2] = {true, false};
        // Sources outermost: each row of dist_ and e_ is read once for every lane of every group.
        for (int s = 0; s < n; ++s) {
            const std::size_t row = static_cast<std::size_t>(s) * n;
            // The repairs read the distances at random: stream them in first.
            prefetch_row(&dist_[row], n);
            // Must precede the repairs: pc_removal_row and tree_subtree read child_begin and
            // child_list of this row's tree.
            tree_children(w, s);
            const double* erow = &e_[row];
            const float* pmax = g_.nodes[s].p_maxim_product.data();
            const float as = sizes_[s];
            for (std::size_t g = 0; g < groups.size(); ++g) {
                // The patch buffers are shared between groups; each group's sweep consumes them
                // before the next group clears them.
                rowPatches* lane = patches;  // consumed by this group's sweep at once
                for (int b = 0; b < groups[g].count; ++b) {
                    lane[b].clear();
                    // The removed node's own row is a hole for the sweep, so it gets no repair.
                    if (s != groups[g].skip[b]) pc_removal_row(w, groups[g].skip[b], s, lane[b]);
                }
                rowPatches* lanes[kLanes] = {};
                for (int b = 0; b < groups[g].count; ++b) lanes[b] = &lane[b];
                // Mask 0u: both chains are double totals.
                sweep_row<2, 0u>(
                    groups[g], s, n, lanes, patched, w.ov2,
                    [&](int t, double* x) {
                        x[0] = pc_numerator_term(erow[t], as, sizes_[t]);
                        x[1] = pc_fraction_term(as, sizes_[t], pmax[t]);
                    },
                    [&](int t, double raw, int, double* y) {
                        y[0] = pc_numerator_term(raw, as, sizes_[t]);
                        // Never added: chain 1 is not patched.
                        y[1] = 0.0;
                    });
            }
        }
        // Lane b lives in group b / kLanes at slot b % kLanes, as start_groups laid them out.
        for (int b = 0; b < count; ++b) {
            const laneGroup<2>& g = groups[b / kLanes];
            landscape<real>& L = *out[b];
            finish_pc(L, g.acc[0][b % kLanes]);
            const int k = ks[b];
            fragmentPC<real> fr(&g_, &L, k);
            L.assigna_pcintra(fr.intra());
            // The pairs with one end at k, in the order pc_flux_removal keeps, scaled as the other
            // fragments.
            L.assigna_pcflux(over_al_squared(pc_flux_removal(k), g_));
            // The connector is the scaled global sum without k's pairs minus the scenario's own
            // PC, which finish_pc has just stored.
            L.assigna_pcconnector(over_al_squared(g.acc[1][b % kLanes], g_) -
                                  static_cast<double>(L.value_index_PC()));
        }
    }
    if (sel_.iic || sel_.h) {
        // One timer covers the hop batch; both indices together are charged to hiic.
        threadTimer t(sel_.iic && sel_.h ? w.times.hiic : sel_.iic ? w.times.iic : w.times.h);
        if (sel_.iic && sel_.h)
            hop_batch<true, true>(w, ks, nullptr, count, out);
        else if (sel_.iic)
            hop_batch<true, false>(w, ks, nullptr, count, out);
        else
            hop_batch<false, true>(w, ks, nullptr, count, out);
    }
    if (sel_.f || sel_.awf) {
        threadTimer t(sel_.f ? w.times.f : w.times.awf);
        // F and AWF: float sums over the pairs j < i of the p rows.
        std::vector<laneGroup<2>>& groups = w.fa_groups;
        // Removals only delete k's row and column from the p rows, so holes alone give each lane
        // its sum.
        start_groups(groups, count, ks);
        const bool patched[2] = {false, false};
        rowPatches* none[kLanes] = {};
        // Columns [0, s) give the pairs t < s, the same lower triangle prepare_scenarios walks.
        for (int s = 0; s < n; ++s) {
            const float* prow = g_.nodes[s].p.data();
            const float as = sizes_[s];
            for (laneGroup<2>& g : groups)
                sweep_row<2, 3u>(
                    g, s, s, none, patched, w.ov2,
                    [&](int t, double* x) {
                        x[0] = static_cast<double>(prow[t]);
                        // The product is formed in float before widening, as in prepare_scenarios;
                        // float addition is commutative, so acc + x rounds to the same bits as x +
                        // awf there.
                        x[1] = static_cast<double>((as * sizes_[t]) * prow[t]);
                    },
                    [](int, double, int, double*) {});
        }
        for (int b = 0; b < count; ++b) {
            const laneGroup<2>& g = groups[b / kLanes];
            // Both chains were rounded to float after every addition (mask 3u), so these casts are
            // exact.
            const float f = static_cast<float>(g.acc[0][b % kLanes]);
            const float awf = static_cast<float>(g.acc[1][b % kLanes]);
            out[b]->valueF = f + f;
            out[b]->valueAWF = awf + awf;
        }
    }
}

// PC of a scenario from its numerator, as the PC computation finishes it.
template <class real>
void scenarioEngine<real>::finish_pc(landscape<real>& L, double numerator) const {
    // PCEC is the root of the numerator after its conversion to real, not of the double total.
    L.valuePCnum = static_cast<real>(numerator);
    L.valuePC = static_cast<real>(over_area(numerator, L.sizeLandscapeArea));
    L.valuePCEC = static_cast<real>(std::sqrt(static_cast<double>(L.valuePCnum)));
}

// The link-count sums of a batch: node removals (ks) or candidates (lanes of
// w's candidate data, cs non-null).
template <class real>
template <bool IIC, bool H>
void scenarioEngine<real>::hop_batch(worker& w, const int* ks, const candidateNode* cs, int count,
                                     landscape<real>* const* out) {
    using chains = hopChains<IIC, H>;
    constexpr int C = chains::count;
    // The IIC total is kept in float only when real is float; H always sums in float; the
    // connector chain always stays double.
    constexpr unsigned to_float =
        (IIC && std::is_same_v<real, float> ? 1u << chains::num : 0u) | (H ? 1u << chains::h : 0u);
    // Candidates pass ks as null, so start_groups gives every lane skip -1 and no holes.
    const bool candidates = cs != nullptr;
    const int n = n_;
    rowPatches* patches = w.patches;
    std::vector<laneGroup<C>>& groups = w.template hop_groups<C>();
    start_groups(groups, count, ks);
    bool patched[C];
    if constexpr (IIC) {
        patched[chains::num] = true;
        patched[chains::conn] = candidates;  // a removal's connector sum is the global one
    }
    if constexpr (H) patched[chains::h] = true;
    // The terms of pair (s, t) at count nl; unreachable pairs add 0.
    auto terms = [](int s, int t, int nl, float as, float at, double* x) {
        // An unreachable pair yields +0.0, which leaves a total unchanged.
        const bool reach = nl != kUnreachedHops;
        if constexpr (IIC) x[chains::num] = x[chains::conn] = reach ? iic_term(as, at, nl) : 0.0;
        // H skips the diagonal pair (s, s); IIC's terms include it.
        if constexpr (H) x[chains::h] = reach && t != s ? 1.0 / static_cast<double>(nl) : 0.0;
    };
    // A candidate's own column and row leave the connector sum alone.
    auto add_own = [&](laneGroup<C>& g, int b, const double* x) {
        // A candidate's own pairs go into every chain except the connector.
        for (int c = 0; c < C; ++c)
            if (!IIC || c != chains::conn) g.acc[c][b] = chain_add<to_float>(c, g.acc[c][b], x[c]);
    };
    if (candidates) {
        for (int b = 0; b < count; ++b) {
            // hop_col is filled one source at a time by hop_addition_row; hop_row comes from one
            // search from node n over the graph with the candidate linked in.
            w.hop_col[b].assign(static_cast<std::size_t>(n), kUnreachedHops);
            hopChange change;
            change.linked = &w.linked[b];
            change.linked_flag = &w.linked_flag[b];
            w.hop_row[b].resize(static_cast<std::size_t>(n) + 1);
            hop_search(g_.nodes, n, change, n, w.hop_row[b].data(), w.queue.data());
        }
    }
    for (int s = 0; s < n; ++s) {
        const int* row = g_.nodes[s].nl.data();
        const float as = sizes_[s];
        for (std::size_t gi = 0; gi < groups.size(); ++gi) {
            laneGroup<C>& g = groups[gi];
            rowPatches* lane = patches;
            rowPatches* lanes[kLanes] = {};
            for (int b = 0; b < g.count; ++b) {
                lane[b].clear();
                lanes[b] = &lane[b];
                const int l = static_cast<int>(gi) * kLanes + b;
                // Candidates repair every row and record the candidate's column at s; for removals
                // the row of k itself is a hole.
                if (candidates)
                    hop_addition_row(w, l, s, lane[b], w.hop_col[l][s]);
                else if (s != g.skip[b])
                    hop_removal_row(w, g.skip[b], s, lane[b]);
            }
            sweep_row<C, to_float>(
                g, s, n, lanes, patched, w.template overrides<C>(),
                [&](int t, double* x) { terms(s, t, row[t], as, sizes_[t], x); },
                [&](int t, double raw, int, double* y) {
                    // A patch carries the repaired count as a double; it is turned back into an
                    // int to form the terms.
                    terms(s, t, static_cast<int>(raw), as, sizes_[t], y);
                });
            // For candidates, pair (s, n) is added right after row s's columns: column n is the
            // last of row s in row-major order.
            if (!candidates) continue;
            for (int b = 0; b < g.count; ++b) {
                const int l = static_cast<int>(gi) * kLanes + b;
                double x[C];
                terms(s, n, w.hop_col[l][s], as, w.add_size[l], x);
                add_own(g, b, x);
            }
        }
    }
    for (int l = 0; l < count; ++l) {
        laneGroup<C>& g = groups[l / kLanes];
        const int b = l % kLanes;
        landscape<real>& L = *out[l];
        // Row n is the last row in row-major order, so its pairs (n, t), t = 0..n, are added after
        // all other rows; at t = n both ends carry the candidate's size.
        if (candidates) {
            const float ac = w.add_size[l];
            for (int t = 0; t <= n; ++t) {
                double x[C];
                terms(n, t, w.hop_row[l][t], ac, t < n ? sizes_[t] : ac, x);
                add_own(g, b, x);
            }
        }
        // The sum runs over ordered pairs with t != s; the float total is halved.
        if constexpr (H) L.valueH = static_cast<float>(g.acc[chains::h][b]) / 2.0f;
        if constexpr (IIC) {
            // finish_iic runs after valueIIC holds the raw total; the EC value then reads
            // valueIICnum.
            L.valueIIC = static_cast<real>(g.acc[chains::num][b]);
            finish_iic(L);
            L.valueIICEC = static_cast<real>(std::sqrt(static_cast<double>(L.valueIICnum)));
            if (!candidates) {
                const int k = ks[l];
                fragmentIIC<real> fr(&g_, &L, k);
                L.assigna_iicintra(fr.intra());
                L.assigna_iicflux(over_al_squared(iic_flux_removal(k), g_));
                L.assigna_iicconnector(over_al_squared(g.acc[chains::conn][b], g_) -
                                       static_cast<double>(L.value_index_IIC()));
            } else {
                const float ac = w.add_size[l];
                const std::vector<int>& col = w.hop_col[l];
                const std::vector<int>& crow = w.hop_row[l];
                // Intra comes from the candidate's pair with itself, hop_row[n].
                L.assigna_iicintra(iic_term(ac, ac, crow[n]));
                double flux = 0.0;
                // Flux: the candidate's column, then its row, each skipping unreached counts.
                for (int i = 0; i < n; ++i)
                    if (col[i] != kUnreachedHops) flux += iic_term(sizes_[i], ac, col[i]);
                for (int j = 0; j < n; ++j)
                    if (crow[j] != kUnreachedHops) flux += iic_term(ac, sizes_[j], crow[j]);
                L.assigna_iicflux(flux);
                // Unlike the removal case, the connector is the unscaled difference against the
                // global IIC numerator.
                L.assigna_iicconnector(g.acc[chains::conn][b] -
                                       static_cast<double>(g_.value_index_IICnum()));
            }
        }
    }
}

// The candidate's links and probabilities into lane l, as its scenario copy
// makes them; then its scenario's own fields and the indices that need no
// search.
template <class real>
void scenarioEngine<real>::candidate_basics(worker& w, int l, const candidateNode& c,
                                            landscape<real>& L) {
    const int n = n_;
    // Computed once per candidate and passed to candidate_probability for each node.
    const float kd = distance_constant(con_.p0, con_.d0);
    w.add_size[l] = c.attribute;
    w.linked[l].clear();
    // Lane data is reset to n entries; add_length stays at kUnreached where the candidate offers
    // no step.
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
        // Probabilities are set only when probabilistic indices are selected; add_p then stays all
        // zero.
        if (!sel_.probabilistic) continue;
        const float p = candidate_probability(c, e, kd);
        w.add_p[l][e] = p;
        // A step exists only for p above the steps' threshold and above 0; add_shortest keeps the
        // least length for pc_addition_row's guard check.
        if (sel_.pc && p > steps_.threshold && p > 0.0f) {
            const real length = step_length<real>(p);
            w.add_length[l][e] = length;
            w.add_steps[l].push_back(e);
            w.add_shortest[l] = std::min(w.add_shortest[l], length);
        }
    }
    L.n = n + 1;
    L.pcHeur = g_.pcHeur;
    L.pcHeurAll = g_.pcHeurAll;
    // Habitat is summed in float in node order, candidate last, as the copy does.
    float at = 0.0f;
    for (int i = 0; i < n; ++i) at = at + sizes_[i];
    at = at + c.attribute;
    L.sizeTotalHabitat = at;
    L.sizeLandscapeArea = g_.sizeLandscapeArea;
    // The landscape area is raised to the habitat total when the candidate pushes habitat past it.
    if (L.sizeTotalHabitat > L.sizeLandscapeArea) L.sizeLandscapeArea = L.sizeTotalHabitat;
    // Each of the candidate's links is new, so the count grows by its link number.
    if (sel_.binary) L.numLinks = g_.numLinks + static_cast<int>(w.linked[l].size());
    if (sel_.nl) {
        threadTimer t(w.times.nl);
        L.valueNL = L.numLinks;
    }
    component_indices(w, L, -1, l);
}

template <class real>
void scenarioEngine<real>::additions(const candidateNode* cs, int count,
                                     landscape<real>* const* out, int wi) {
    worker& w = scratch(wi);
    const int n = n_;
    for (int l = 0; l < count; ++l) candidate_basics(w, l, cs[l], *out[l]);
    rowPatches* patches = w.patches;
    if (sel_.pc) {
        threadTimer t(w.times.pc);
        // The candidate's own row: one search from node n, its n + 1 distances turned into e
        // values, (n, n) included.
        for (int l = 0; l < count; ++l) {
            w.pc_col[l].assign(static_cast<std::size_t>(n), 0.0);
            graphChange<real> change;
            change.added = &w.add_length[l];
            change.added_steps = &w.add_steps[l];
            reference_search(steps_, change, n, w.row.data(), nullptr, w.search);
            w.pc_row[l].resize(static_cast<std::size_t>(n) + 1);
            for (int t = 0; t <= n; ++t) w.pc_row[l][t] = pc_e(static_cast<double>(w.row[t]));
        }
        // Chain 0: the scenario's numerator. Chain 1: the connector sum, over
        // the scenario's pairs without the candidate.
        std::vector<laneGroup<2>>& groups = w.pc_groups;
        // Null skip: candidates remove nothing, so no lane has holes.
        start_groups(groups, count, nullptr);
        // Both chains take patches: the connector sum uses the scenario's changed e values.
        const bool patched[2] = {true, true};
        for (int s = 0; s < n; ++s) {
            const std::size_t row = static_cast<std::size_t>(s) * n;
            prefetch_row(&dist_[row], n);
            const double* erow = &e_[row];
            const float as = sizes_[s];
            // Only group 0 is used and lanes are indexed by l directly, so a call takes count ≤
            // kLanes.
            laneGroup<2>& g = groups[0];
            rowPatches* lanes[kLanes] = {};
            for (int l = 0; l < count; ++l) {
                patches[l].clear();
                lanes[l] = &patches[l];
                pc_addition_row(w, l, s, patches[l], w.pc_col[l][s]);
            }
            sweep_row<2, 0u>(
                g, s, n, lanes, patched, w.ov2,
                [&](int t, double* x) {
                    x[0] = pc_numerator_term(erow[t], as, sizes_[t]);
                    // The fraction term takes e narrowed to float as its p* value.
                    x[1] = pc_fraction_term(as, sizes_[t], static_cast<float>(erow[t]));
                },
                [&](int t, double raw, int, double* y) {
                    y[0] = pc_numerator_term(raw, as, sizes_[t]);
                    y[1] = pc_fraction_term(as, sizes_[t], static_cast<float>(raw));
                });
            // Column (s, n) follows row s's columns, keeping row-major order; only chain 0 gets
            // it, since the connector excludes the candidate. Chain 0 is a double total, so plain
            // += matches the sweep's rounding.
            for (int l = 0; l < count; ++l)
                g.acc[0][l] += pc_numerator_term(w.pc_col[l][s], as, w.add_size[l]);
        }
        for (int l = 0; l < count; ++l) {
            laneGroup<2>& g = groups[0];
            landscape<real>& L = *out[l];
            const float ac = w.add_size[l];
            const std::vector<double>& col = w.pc_col[l];
            const std::vector<double>& crow = w.pc_row[l];
            double num = g.acc[0][l];
            // Row n is the last row, so its pairs are added after all sources.
            for (int t = 0; t <= n; ++t) num += pc_numerator_term(crow[t], ac, t < n ? sizes_[t] : ac);
            finish_pc(L, num);
            // p*_nn a a, multiplied left to right in float.
            L.assigna_pcintra(static_cast<double>(static_cast<float>(crow[n]) * ac * ac));
            double flux = 0.0;
            // Flux: the candidate's column, then its row, narrowed to float as the other fraction
            // terms.
            for (int i = 0; i < n; ++i)
                flux += pc_fraction_term(sizes_[i], ac, static_cast<float>(col[i]));
            for (int j = 0; j < n; ++j)
                flux += pc_fraction_term(ac, sizes_[j], static_cast<float>(crow[j]));
            L.assigna_pcflux(flux);
            // Candidate connector: chain 1 minus the global PC numerator, unscaled.
            L.assigna_pcconnector(g.acc[1][l] - static_cast<double>(g_.value_index_PCnum()));
        }
    }
    if (sel_.iic || sel_.h) {
        threadTimer t(sel_.iic && sel_.h ? w.times.hiic : sel_.iic ? w.times.iic : w.times.h);
        if (sel_.iic && sel_.h)
            hop_batch<true, true>(w, nullptr, cs, count, out);
        else if (sel_.iic)
            hop_batch<true, false>(w, nullptr, cs, count, out);
        else
            hop_batch<false, true>(w, nullptr, cs, count, out);
    }
    if (sel_.f || sel_.awf) {
        threadTimer t(sel_.f ? w.times.f : w.times.awf);
        // F and AWF of a candidate continue the global sums with its row.
        for (int l = 0; l < count; ++l) {
            const float ac = w.add_size[l];
            // Appends the candidate's row, pairs (n, j) with j < n, to the global lower triangle
            // in the same float expression shape.
            float f = static_cast<float>(f_prefix_);
            float awf = static_cast<float>(awf_prefix_);
            for (int j = 0; j < n; ++j) {
                f = f + w.add_p[l][j];
                awf = (ac * sizes_[j]) * w.add_p[l][j] + awf;
            }
            // Doubled after summing, as in the removal case.
            out[l]->valueF = f + f;
            out[l]->valueAWF = awf + awf;
        }
    }
}

// Explicit instantiations emit the member definitions of this file for float and double.
template class scenarioEngine<float>;
template class scenarioEngine<double>;
