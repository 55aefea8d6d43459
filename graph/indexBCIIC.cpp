/*
 * Fills bciic with one sum per node t. For each source s other than t, it runs a fresh
 * breadth-first search from s that also tallies best paths through t. Every reached target j other
 * than t then adds its attribute product, weighted by that share and by one over one plus its link
 * count. distancies is the member scratch that each search overwrites.
 */
#include "graph/indexBCIIC.h"

#include <climits>
#include <cstddef>

#include "graph/pvr_utilitats.h"

template <class T>
indexBCIIC<T>::indexBCIIC(int n)
    : bciic(pvr::labelled_array<float>(static_cast<std::size_t>(n), "indexBCIIC_bciic")),
      n(n),
      distancies(pvr::labelled_array<int>(static_cast<std::size_t>(n), "indexBCIIC_distancies")) {}

template <class T>
void indexBCIIC<T>::generate(const edgesListArray& edgesList, const std::vector<float>& attributes,
                             float /*AL*/, const std::vector<int>& identifiers) {
    const std::size_t count = static_cast<std::size_t>(n);
    std::vector<int> drecera = pvr::labelled_array<int>(count, "indexBCIIC_drecera");  // pred
    std::vector<path_count> through =
        pvr::labelled_array<path_count>(count, "indexBCIIC_nodeprior");
    std::vector<path_count> total = pvr::labelled_array<path_count>(count, "indexBCIIC_nodetotal");

    for (int t = 0; t < n; ++t) {
        print_bc_progress("Processing BC(IIC) of node with ID ", identifiers[t], t, n);
        // The sum restarts for each t, so a second generate call gives the same values.
        bciic[t] = 0.0f;
        for (int s = 0; s < n; ++s) {
            if (s == t) continue;
            algBFS search(n);
            search.distances_minpath_search_amb_node_prior(s, t, edgesList, n, distancies, drecera,
                                                           through, total);
            for (int j = 0; j < n; ++j) {
                // INT_MAX marks a target the search from s never reached.
                if (j == t || distancies[j] == INT_MAX) continue;
                const double through_j = count_as_float(through[j]);
                // The negated test also skips a zero or NaN count.
                if (!(through_j > 0.0)) continue;
                // Link count rounded through float. Example: through 1, total 2, nl 1 gives factor
                // 1 * (0.5 / 2) / 1 = 0.25.
                const double nl = static_cast<float>(distancies[j]);
                // share in double from float inputs, narrowed; the sum stays float.
                const float factor =
                    static_cast<float>(through_j * ((1.0 / (nl + 1.0)) / count_as_float(total[j])));
                bciic[t] = bciic[t] + (attributes[j] * attributes[s]) * factor;
            }
        }
    }
}

template <class T>
void indexBCIIC<T>::value(std::vector<float>& out) const {
    for (int i = 0; i < n; ++i) out[i] = bciic[i];
}

template class indexBCIIC<float>;
template class indexBCIIC<double>;
