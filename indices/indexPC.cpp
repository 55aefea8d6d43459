/*
 * Computes PC by turning the stored link probabilities into a symmetric matrix of step lengths,
 * running one Dijkstra search per source, and summing a_i a_j p*_ij over the ordered pairs into a
 * double numerator that over_area then divides by the AL term. Each source's p* row is written
 * back into its node's p_maxim_product, where the fragment fractions read it, so PC must run
 * before them. The three generate variants differ in which pairs the search may step on: all
 * pairs, pairs above zero, or pairs above a minimum probability. generate_2_arestes_minPaths also
 * walks each best-path tree and tallies how often each step is used.
 */
#include "indices/indexPC.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "base/indexTerms.h"
#include "base/marks.h"
#include "base/progressMeter.h"
#include "base/reports.h"
#include "searches/algDIJKSTRA.h"

template <class real>
std::vector<std::vector<real>> step_weights(const std::vector<tessella>& nodes, int n,
                                            const char* rows_label, const char* row_label) {
    // Every entry starts at the no-step mark, so pairs that no node stores stay unsteppable.
    std::vector<std::vector<real>> w = pvr::labelled_array<std::vector<real>>(n, rows_label);
    // An unstored pair (p = +0) keeps the no-step mark.
    for (int i = 0; i < n; ++i)
        w[i] = pvr::labelled_array<real>(n, row_label, static_cast<real>(kUnreached));
    for (int i = 0; i < n; ++i) {
        // Each stored p is written to both w[i][j] and w[j][i], so the matrix is symmetric even
        // when only one node stores the pair; a p of 0 or below, or NaN, keeps the no-step mark.
        nodes[i].each_stored_p(i, [&](int j, float p) {
            const real x = p > 0 ? step_length<real>(p) : static_cast<real>(kUnreached);
            w[i][j] = x;
            w[j][i] = x;
        });
        // Set after the row's pairs, so a stored self-probability cannot replace the zero-length
        // step to itself.
        w[i][i] = 0;
    }
    return w;
}

template std::vector<std::vector<float>> step_weights<float>(const std::vector<tessella>&, int,
                                                             const char*, const char*);
template std::vector<std::vector<double>> step_weights<double>(const std::vector<tessella>&, int,
                                                               const char*, const char*);

namespace {

// Adjacency lists of the pairs with p strictly above threshold (a pair at the
// threshold is no link). Ascending order: it decides the relaxation order.
std::vector<std::vector<int>> links_above(const std::vector<tessella>& nodes, int n,
                                          float threshold, const char* label) {
    std::vector<std::vector<int>> lists = pvr::labelled_array<std::vector<int>>(n, label);
    // Below a negative threshold an unstored pair (p = +0) links too.
    const bool every = 0.0f > threshold;
    for (int i = 0; i < n; ++i) {
        auto add = [&](int j, float p) {
            // A pair that passes the test is pushed onto both lists, so the lists stay symmetric.
            if (p > threshold) {
                lists[i].push_back(j);
                lists[j].push_back(i);
            }
        };
        if (every)
            nodes[i].each_p(i, add);
        else
            nodes[i].each_stored_p(i, add);
    }
    return lists;
}

// Adds source i's terms to the numerator (targets in index order) and stores
// its p* row. exp(-2147483647.0) is exactly 0, so unreached pairs add nothing.
template <class real>
void add_source(std::vector<tessella>& nodes, int i, int n, const std::vector<real>& dist,
                double& numerator) {
    const float ai = nodes[i].size;
    float* pmax = nodes[i].p_maxim_product.data();
    for (int j = 0; j < n; ++j) {
        // The double p* feeds the numerator; only its float copy is stored, and
        // generate_2_arestes_minPaths reads that copy back.
        const double e = pc_e(static_cast<double>(dist[j]));
        numerator += pc_numerator_term(e, ai, nodes[j].size);
        pmax[j] = static_cast<float>(e);
    }
}

// Runs search_from(i) for every source in index order and sums the PC
// numerator from the distances it leaves in dist, storing the p* rows.
template <class real, class Search>
double sum_over_sources(std::vector<tessella>& nodes, int n, bool progress,
                        const std::vector<real>& dist, Search search_from) {
    double numerator = 0.0;
    for (int i = 0; i < n; ++i) {
        if (progress) print_pc_progress(i, n);
        // search_from must leave source i's distances in the dist vector captured here, since
        // add_source reads dist right after it.
        search_from(i);
        add_source(nodes, i, n, dist, numerator);
    }
    return numerator;
}

}  // namespace

void print_pc_progress(int i, int n) {
    progress::part("PC", i, n);
    // The percentage uses integer division and rounds down; for example, i = 1 of n = 3 shows 33%.
    std::cout << "Processing node number " << i << " of " << n << " (" << i * 100 / n << "%)"
              << "\r" << std::flush;
}

template <class real>
void indexPC<real>::generate(std::vector<tessella>& nodes, float AL, bool all, float minProb,
                             bool progress) {
    // all takes priority over minProb; a minProb of 0 runs generate_1 with threshold 0, so only
    // pairs with p above 0 link.
    value_ = 0.0;
    if (all)
        generate_2(nodes, AL, progress);
    else if (minProb != 0.0f)  // a NaN counts as a minimum probability
        generate_3(nodes, AL, minProb, progress);
    else
        generate_1(nodes, AL, 0.0f, progress);
}

template <class real>
void indexPC<real>::generate_1(std::vector<tessella>& nodes, float AL, float threshold,
                               bool progress) {
    const int n = n_;
    std::vector<std::vector<real>> w =
        step_weights<real>(nodes, n, "indexPC_probLog", "indexPC_probLog[]");
    // w holds every stored pair, but the list search steps only along these lists, so pairs at or
    // below the threshold are never used.
    std::vector<std::vector<int>> lists = links_above(nodes, n, threshold, "indexPC_adjList");
    std::vector<real> dist = pvr::labelled_array<real>(n, "indexPC_minPath");
    const searchSteps<real> steps = steps_of_lists(w, lists, n, "indexPC_steps");
    value_ = 0.0;
    algDIJKSTRA<real> search(n);
    numerator_ = sum_over_sources(nodes, n, progress, dist, [&](int i) {
        search.distances_minpath_search_DIJKSTRA_LIST(i, n, w, lists, dist, nullptr, steps);
    });
    // numerator_ is kept next to the index, which is the numerator divided by the AL term.
    value_ = over_area(numerator_, AL);
}

template <class real>
void indexPC<real>::generate_2(std::vector<tessella>& nodes, float AL, bool progress) {
    const int n = n_;
    std::vector<std::vector<real>> w =
        step_weights<real>(nodes, n, "indexPC_probLog_2", "indexPC_probLog[]_2");
    std::vector<real> dist = pvr::labelled_array<real>(n, "indexPC_minPath_2");
    // The full matrix is searched, so every pair with a step length can be a step and no threshold
    // applies.
    const searchSteps<real> steps = steps_of_matrix(w, n, "indexPC_steps_2");
    value_ = 0.0;
    algDIJKSTRA<real> search(n);
    numerator_ = sum_over_sources(nodes, n, progress, dist, [&](int i) {
        search.distances_minpath_search_DIJKSTRA_ARRAY(i, w, n, dist, nullptr, steps);
    });
    value_ = over_area(numerator_, AL);
}

template <class real>
void indexPC<real>::generate_3(std::vector<tessella>& nodes, float AL, float minProb,
                               bool progress) {
    const int n = n_;
    std::vector<std::vector<real>> w =
        step_weights<real>(nodes, n, "indexPC_probLog_3", "indexPC_probLog[]_3");
    // Lists keep only the pairs with p strictly above minProb, and the MINPROB search is also
    // given minProb.
    std::vector<std::vector<int>> lists = links_above(nodes, n, minProb, "indexPC_adjList_2");
    std::vector<real> dist = pvr::labelled_array<real>(n, "indexPC_minPath");
    const searchSteps<real> steps = steps_of_lists(w, lists, n, "indexPC_steps_3");
    value_ = 0.0;
    algDIJKSTRA<real> search(n);
    numerator_ = sum_over_sources(nodes, n, progress, dist, [&](int i) {
        search.distances_minpath_search_DIJKSTRA_LIST_MINPROB(i, n, w, lists, dist, minProb,
                                                              nullptr, steps);
    });
    value_ = over_area(numerator_, AL);
}

template <class real>
void indexPC<real>::generate_2_arestes_minPaths(std::vector<tessella>& nodes,
                                                std::vector<std::vector<int>>& count,
                                                std::vector<std::vector<float>>& sum,
                                                std::vector<std::vector<float>>& weighted,
                                                unstoredSteps& unstored, float AL) {
    const int n = n_;
    std::vector<std::vector<real>> w =
        step_weights<real>(nodes, n, "indexPC_probLog_12", "indexPC_probLog[]_12");
    std::vector<real> dist = pvr::labelled_array<real>(n, "indexPC_minPath_8]");
    std::vector<int> pred = pvr::labelled_array<int>(n, "indexPC_drecera_8");  // drecera: shortcut
    // Each step pred[v] -> v as the place of pred[v] in v's p list, -1 where
    // v stores no p for it: the shortcut's own scratch, reported as it.
    std::vector<int> place = pvr::labelled_array<int>(n, "indexPC_drecera_8");
    const searchSteps<real> steps = steps_of_matrix(w, n, "indexPC_steps_12");
    value_ = 0.0;
    double numerator = 0.0;
    algDIJKSTRA<real> search(n);
    for (int s = 0; s < n; ++s) {
        // pred gives each reached node's predecessor on its best path from s; a negative pred
        // marks a node with none.
        search.distances_minpath_search_DIJKSTRA_ARRAY(s, w, n, dist, &pred, steps);
        add_source(nodes, s, n, dist, numerator);
        for (int v = 0; v < n; ++v) {
            const int u = pred[v];
            if (u < 0) continue;
            const std::vector<int>& to = nodes[v].pto;
            // The binary search needs each pto list sorted in ascending order; a u missing from
            // the list sends the step to the unstored tallies.
            const auto at = std::lower_bound(to.begin(), to.end(), u);
            place[v] = at != to.end() && *at == u ? static_cast<int>(at - to.begin()) : -1;
        }
        const float as = nodes[s].size;
        const float* pmax = nodes[s].p_maxim_product.data();
        for (int t = 0; t < n; ++t) {
            const float pst = pmax[t];  // the float just stored, not the double
            const float at = nodes[t].size;
            // float on purpose, grouped (a_s * p*) * a_t: the written sums depend on it.
            const float term = (as * pst) * at;
            // Walks from t back along pred until a node whose pred is -1, crediting each step once
            // per target whose best path uses it; for example, a path s->a->t credits (t, a) and
            // (a, s) for target t, and (a, s) again for target a.
            for (int v = t; pred[v] != -1; v = pred[v]) {
                const int e = place[v];
                if (e >= 0) {
                    count[v][e] += 1;
                    sum[v][e] = pst + sum[v][e];
                    weighted[v][e] = term + weighted[v][e];
                } else {
                    // Steps missing from v's p list are tallied under the key (v, pred[v]).
                    unstoredStep& c = unstored[{v, pred[v]}];
                    c.count += 1;
                    c.sum = pst + c.sum;
                    c.weighted = term + c.weighted;
                }
            }
        }
    }
    // Both results are set only after every source, from the same numerator that add_source built
    // in source order.
    numerator_ = numerator;
    value_ = over_area(numerator, AL);
}

template class indexPC<float>;
template class indexPC<double>;
