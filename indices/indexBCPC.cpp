#include "indices/indexBCPC.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

#include "base/reports.h"
#include "base/workers.h"
#include "indices/indexPC.h"
#include "searches/pathDag.h"

namespace {

const char* const kProgressText = "Processing BC(PC) of node with ID ";
const char* const kMeterText = "BC(PC)";

// The searches' steps, -ln p, under BC(PC)'s own reservation labels.
template <class T>
std::vector<std::vector<T>> step_lengths(const std::vector<tessella>& nodes, int n) {
    return step_weights<T>(nodes, n, "indexBCPC_probLog", "indexBCPC_probLog[]");
}

// p* of the pair as the share's float: exp in double of the best length.
template <class T>
float best_probability(T dist) {
    return static_cast<float>(std::exp(-static_cast<double>(dist)));
}

// The part of p* that the paths through t carry, from float-converted counts.
float through_factor(float pmax, double total_j, double through_j) {
    if (total_j <= FLT_MAX) {
        // float on purpose: the written digits depend on this rounding.
        return (pmax / static_cast<float>(total_j)) * static_cast<float>(through_j);
    }
    return static_cast<float>(pmax * (through_j / total_j));
}

// One source's paths, held while the sums of every t take them.
template <class T>
struct sourcePaths {
    pathDag dag;
    std::vector<T> dist;
    std::vector<float> pmax;  // best_probability of each reached j
    minValueHeap<T> heap;     // search scratch
    bool linked = false;
};

}  // namespace

template <class T>
indexBCPC<T>::indexBCPC(int n)
    : bcpc(pvr::labelled_array<float>(static_cast<std::size_t>(n), "indexBCPC_bcpc")), n(n) {}

template <class T>
void indexBCPC<T>::generate(const std::vector<tessella>& nodes, float AL, bool /*pcHeurAll*/,
                            float /*pcHeur*/, bcSearches how, int sources_per_block) {
    int printed = 0;
    if (how == bcSearches::one_per_source && generate_per_source(nodes, sources_per_block, printed))
        return;
    for (int t = 0; t < n; ++t) {
        if (t >= printed) print_bc_progress(kProgressText, kMeterText, nodes[t].id, t, n);
        generate_2_BC(t, nodes, AL);
    }
}

template <class T>
void indexBCPC<T>::generate_2_BC(int t, const std::vector<tessella>& nodes, float /*AL*/) {
    const std::size_t count = static_cast<std::size_t>(n);
    const std::vector<std::vector<T>> w = step_lengths<T>(nodes, n);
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
            const float factor =
                through_factor(best_probability(dist[j]), count_as_float(total[j]), through_j);
            bcpc[t] = bcpc[t] + (nodes[j].size * nodes[s].size) * factor;
        }
    }
}

// Sources go in blocks: one search per source of the block on the workers,
// then every t takes the block's terms in the per-pair order.
template <class T>
bool indexBCPC<T>::generate_per_source(const std::vector<tessella>& nodes, int sources_per_block,
                                       int& printed) {
    if (n == 0) return true;
    // First line before anything is reserved, as the per-pair loop prints it.
    print_bc_progress(kProgressText, kMeterText, nodes[0].id, 0, n);
    printed = 1;
    const std::size_t count = static_cast<std::size_t>(n);
    // The per-pair searches reserve these too, under the same labels.
    const std::vector<std::vector<T>> w = step_lengths<T>(nodes, n);
    const searchSteps<T> steps = steps_of_matrix(w, n, "indexBCPC_steps");
    const algDIJKSTRA<T> search(n);
    return sums_by_source_blocks<sourcePaths<T>>(
        bcpc, n, sources_per_block, printed,
        [&](int t) { print_bc_progress(kProgressText, kMeterText, nodes[t].id, t, n); },
        [&](sourcePaths<T>& source) {
            source.dag.reserve(n, "indexBCPC_pathDag", "indexBCPC_nodetotal", "indexBCPC_drecera");
            source.dist = pvr::unreported_array<T>(count, "indexBCPC_minPath");
            source.pmax = pvr::unreported_array<float>(count, "indexBCPC_shares");
            source.heap = minValueHeap<T>(n, "indexBCPC_pathDag", false);
        },
        [&](sourcePaths<T>& source, int s) {
            const bool linked = search.distances_minpath_search_dag(s, w, n, source.dist,
                                                                    source.dag, steps, source.heap);
            for (int j = 0; j < n; ++j)
                if (source.dag.reached(j)) source.pmax[j] = best_probability(source.dist[j]);
            return linked;
        },
        [&](const sourcePaths<T>& source, int s, int j, path_count through) {
            const float factor = through_factor(source.pmax[j], count_as_float(source.dag.total(j)),
                                                count_as_float(through));
            return (nodes[j].size * nodes[s].size) * factor;
        },
        "indexBCPC_nodeprior", "indexBCPC_throughSets", "indexBCPC_drecera");
}

template <class T>
void indexBCPC<T>::value(std::vector<float>& out) const {
    for (int i = 0; i < n; ++i) out[i] = bcpc[i];
}

template class indexBCPC<float>;
template class indexBCPC<double>;
