/*
 * Fills bcpc with one sum per node t. For each t it turns the pairwise probabilities into lengths
 * -ln p, then runs a Dijkstra search from each other source s that tallies best paths through t.
 * Each target j then adds its size product times its best-path probability times the share of
 * those paths through t. The length matrix and the scratch arrays are rebuilt for every t.
 */
#include "graph/indexBCPC.h"

#include <cmath>
#include <cstddef>

#include "graph/pvr_utilitats.h"

template <class T>
indexBCPC<T>::indexBCPC(int n)
    : bcpc(pvr::labelled_array<float>(static_cast<std::size_t>(n), "indexBCPC_bcpc")), n(n) {}

template <class T>
void indexBCPC<T>::generate(const std::vector<tessella>& nodes, float AL, bool /*pcHeurAll*/,
                            float /*pcHeur*/) {
    for (int t = 0; t < n; ++t) {
        print_bc_progress("Processing BC(PC) of node with ID ", nodes[t].id, t, n);
        generate_2_BC(t, nodes, AL);
    }
}

template <class T>
void indexBCPC<T>::generate_2_BC(int t, const std::vector<tessella>& nodes, float /*AL*/) {
    const std::size_t count = static_cast<std::size_t>(n);
    // Same mark for no link as the search's unreached distance.
    const T no_step = 2147483647.0;

    // w[i][j] = -ln p_ij, no_step where p_ij <= 0.
    std::vector<std::vector<T>> w = pvr::labelled_array<std::vector<T>>(count, "indexBCPC_probLog");
    for (int i = 0; i < n; ++i) w[i] = pvr::labelled_array<T>(count, "indexBCPC_probLog[]");
    for (int i = 0; i < n; ++i) {
        // Only p[j] with j < i is read and mirrored, so w is symmetric.
        for (int j = 0; j < i; ++j) {
            const float p = nodes[i].p[j];
            if (p > 0.0f) {
                w[i][j] = w[j][i] = -std::log(static_cast<double>(p));
            } else {
                w[i][j] = w[j][i] = no_step;
            }
        }
        // A zero-length self step keeps dist[s] at 0.
        w[i][i] = 0;
    }

    std::vector<T> dist = pvr::labelled_array<T>(count, "indexBCPC_minPath");
    std::vector<int> drecera = pvr::labelled_array<int>(count, "indexBCPC_drecera");  // pred
    std::vector<path_count> through = pvr::labelled_array<path_count>(count, "indexBCPC_nodeprior");
    std::vector<path_count> total = pvr::labelled_array<path_count>(count, "indexBCPC_nodetotal");
    const searchSteps<T> steps = steps_of_matrix(w, n, "indexBCPC_steps");
    algDIJKSTRA<T> search(n);
    bcpc[t] = 0.0f;

    for (int s = 0; s < n; ++s) {
        if (s == t) continue;
        search.distances_minpath_search_DIJKSTRA_ARRAY_amb_node_prior(s, t, w, n, dist, drecera,
                                                                      through, total, steps);
        for (int j = 0; j < n; ++j) {
            if (j == t) continue;
            const double through_j = count_as_float(through[j]);
            if (!(through_j > 0.0)) continue;
            const double total_j = count_as_float(total[j]);
            // Length back to probability. dist = -ln 0.5 gives 0.5, and an unreached 2147483647
            // gives 0.
            const float pmax = static_cast<float>(std::exp(-static_cast<double>(dist[j])));  // p*
            float factor;
            // Example: pmax 0.5, total 4, through 2 gives (0.5 / 4) * 2 = 0.25. A count past
            // FLT_MAX would become inf as a float, so that case divides in double.
            if (total_j <= FLT_MAX) {
                // float on purpose: the written digits depend on this rounding.
                factor = (pmax / static_cast<float>(total_j)) * static_cast<float>(through_j);
            } else {
                factor = static_cast<float>(pmax * (through_j / total_j));
            }
            bcpc[t] = bcpc[t] + (nodes[j].size * nodes[s].size) * factor;
        }
    }
}

template <class T>
void indexBCPC<T>::value(std::vector<float>& out) const {
    for (int i = 0; i < n; ++i) out[i] = bcpc[i];
}

template class indexBCPC<float>;
template class indexBCPC<double>;
