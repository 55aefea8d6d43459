/*
 * Computes BC(IIC) per node t by one of two routes that give the same float sums. The per-pair
 * route runs a BFS for every (s, t) that also counts the shortest paths through t. The per-source
 * route runs one BFS per source into a path DAG, caches the IIC share of each reached j, and lets
 * the block driver sum the terms of every t. When asked for one search per source, generate tries
 * that route first and falls back to per-pair if it fails for memory, passing on how many progress
 * lines are already out so none is printed twice.
 */
#include "indices/indexBCIIC.h"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "base/reports.h"
#include "base/workers.h"
#include "searches/pathDag.h"

namespace {

const char* const kProgressText = "Processing BC(IIC) of node with ID ";
const char* const kMeterText = "BC(IIC)";

// The IIC weight of the pair (s, j) per path, 1 / (1 + nl) / total, in
// double from the float nl and count; the term multiplies it by the paths
// through t and narrows.
double iic_share(int links, double total_j) {
    // nl goes through float before the double arithmetic, so both routes form the identical share;
    // for example, links 2 and total 4 give (1/3)/4, about 0.0833.
    const double nl = static_cast<float>(links);
    return (1.0 / (nl + 1.0)) / total_j;
}

// One source's paths, held while the sums of every t take them.
struct sourcePaths {
    pathDag dag;
    std::vector<int> dist;
    std::vector<double> share;  // iic_share of each reached j
    bool linked = false;
};

}  // namespace

template <class T>
indexBCIIC<T>::indexBCIIC(int n)
    : bciic(pvr::labelled_array<float>(static_cast<std::size_t>(n), "indexBCIIC_bciic")),
      n(n),
      distancies(pvr::labelled_array<int>(static_cast<std::size_t>(n), "indexBCIIC_distancies")) {}

template <class T>
void indexBCIIC<T>::generate(const edgesListArray& edgesList, const std::vector<float>& attributes,
                             float /*AL*/, const std::vector<int>& identifiers, bcSearches how,
                             int sources_per_block) {
    int printed = 0;
    // generate_per_source runs only for one_per_source; when it returns false, printed tells the
    // per-pair route from which node to resume the progress lines.
    if (how == bcSearches::one_per_source &&
        generate_per_source(edgesList, attributes, identifiers, sources_per_block, printed))
        return;
    generate_per_pair(edgesList, attributes, identifiers, printed);
}

template <class T>
void indexBCIIC<T>::generate_per_pair(const edgesListArray& edgesList,
                                      const std::vector<float>& attributes,
                                      const std::vector<int>& identifiers, int printed) {
    const std::size_t count = static_cast<std::size_t>(n);
    std::vector<int> drecera = pvr::labelled_array<int>(count, "indexBCIIC_drecera");  // pred
    std::vector<path_count> through =
        pvr::labelled_array<path_count>(count, "indexBCIIC_nodeprior");
    std::vector<path_count> total = pvr::labelled_array<path_count>(count, "indexBCIIC_nodetotal");

    for (int t = 0; t < n; ++t) {
        // Skips the nodes whose line the per-source attempt already printed, so each line appears
        // once.
        if (t >= printed) print_bc_progress(kProgressText, kMeterText, identifiers[t], t, n);
        // Reset per t, since a failed per-source attempt leaves nothing usable in bciic.
        bciic[t] = 0.0f;
        for (int s = 0; s < n; ++s) {
            if (s == t) continue;
            algBFS search(n);
            // Fills distancies and, for each j, the number of shortest s-j paths in total and the
            // number of those through t; the term below uses their ratio.
            search.distances_minpath_search_amb_node_prior(s, t, edgesList, n, distancies, drecera,
                                                           through, total);
            for (int j = 0; j < n; ++j) {
                // t itself and nodes that the search never reached add no term.
                if (j == t || distancies[j] == INT_MAX) continue;
                const double through_j = count_as_float(through[j]);
                // The negated test also skips a zero count, so a j with no shortest path via t
                // adds nothing.
                if (!(through_j > 0.0)) continue;
                // share in double from float inputs, narrowed; the sum stays float.
                const float factor = static_cast<float>(
                    through_j * iic_share(distancies[j], count_as_float(total[j])));
                // The sum stays in float and the product is grouped as (a_j * a_s) * factor, the
                // same as the per-source term, so both routes give the same bits.
                bciic[t] = bciic[t] + (attributes[j] * attributes[s]) * factor;
            }
        }
    }
}

// Sources go in blocks: one search per source of the block on the workers,
// then every t takes the block's terms in the per-pair order.
template <class T>
bool indexBCIIC<T>::generate_per_source(const edgesListArray& edgesList,
                                        const std::vector<float>& attributes,
                                        const std::vector<int>& identifiers, int sources_per_block,
                                        int& printed) {
    const std::size_t count = static_cast<std::size_t>(n);
    // One const search is captured by reference in the search lambda; each source keeps its own
    // scratch in its sourcePaths.
    const algBFS search(n);
    // sums_by_source_blocks drives the four lambdas in turn: it prints the line of each t,
    // reserves each sourcePaths slot, searches a source, and forms the term of (s, j) from the
    // paths through t. Its result is this method's success flag.
    return sums_by_source_blocks<sourcePaths>(
        bciic, n, sources_per_block, printed,
        [&](int t) { print_bc_progress(kProgressText, kMeterText, identifiers[t], t, n); },
        [&](sourcePaths& source) {
            source.dag.reserve(n, "indexBCIIC_pathDag", "indexBCIIC_nodetotal",
                               "indexBCIIC_drecera");
            source.dist = pvr::unreported_array<int>(count, "indexBCIIC_distancies");
            source.share = pvr::unreported_array<double>(count, "indexBCIIC_shares");
        },
        [&](sourcePaths& source, int s) {
            const bool linked =
                search.distances_minpath_search_dag(s, edgesList, n, source.dist, source.dag);
            // Shares are formed once per source and only for reached j, instead of once per (s, t)
            // pair.
            for (int j = 0; j < n; ++j)
                if (source.dag.reached(j))
                    source.share[j] =
                        iic_share(source.dist[j], count_as_float(source.dag.total(j)));
            return linked;
        },
        [&](const sourcePaths& source, int s, int j, path_count through) {
            // Same float narrowing and grouping as the per-pair loop, with the share read from the
            // cache.
            const float factor = static_cast<float>(count_as_float(through) * source.share[j]);
            return (attributes[j] * attributes[s]) * factor;
        },
        "indexBCIIC_nodeprior", "indexBCIIC_throughSets", "indexBCIIC_drecera");
}

template <class T>
void indexBCIIC<T>::value(std::vector<float>& out) const {
    // Copies the float sums unchanged; no normalisation is applied.
    for (int i = 0; i < n; ++i) out[i] = bciic[i];
}

template class indexBCIIC<float>;
template class indexBCIIC<double>;
