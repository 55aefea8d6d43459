/*
 * Computes three per-node index arrays for a landscape, each the same way: reserve a float array
 * of n values, give the matching index object its input (an edge list built from the nodes, or the
 * nodes themselves), run it, then have it write one value per node into the array. The BCIIC
 * variant also passes node sizes, node ids and the landscape area. The methods share no state
 * beyond the landscape's nodes, n and area, so they can run in any order.
 */
#include <cstddef>
#include <vector>

#include "base/landscape.h"
#include "base/reports.h"
#include "indices/indexBC.h"
#include "indices/indexBCIIC.h"
#include "indices/indexBCPC.h"
#include "searches/algBFS.h"

template <class T>
void landscape<T>::generate_index_BC() {
    // Sized to n before the index runs, because index.value fills it with one value per node; the
    // text and label name the reservation.
    valuesBC = pvr::text_guarded_array<float>(static_cast<std::size_t>(n),
                                              pvr::kRowsReservationText, "landscape_valuesBC");
    // Built afresh from the nodes on each call; the label tells this reservation apart from the
    // other edge lists.
    const edgesListArray edgesList = make_edgesList(nodes, n, "landscape_edgesList_4");
    indexBC index(n);
    index.generate(edgesList);
    index.value(valuesBC);
}

template <class T>
void landscape<T>::generate_index_BCPC() {
    valuesBCPC = pvr::text_guarded_array<float>(static_cast<std::size_t>(n),
                                                pvr::kRowsReservationText, "landscape_valuesBCPC");
    // No edge list here: this index reads the nodes directly, with the area and the same two
    // search settings as the PC index.
    indexBCPC<T> index(n);
    index.generate(nodes, sizeLandscapeArea, pcHeurAll, pcHeur);
    index.value(valuesBCPC);
}

template <class T>
void landscape<T>::generate_index_BCIIC() {
    const std::size_t count = static_cast<std::size_t>(n);
    valuesBCIIC =
        pvr::text_guarded_array<float>(count, pvr::kRowsReservationText, "landscape_valuesBCIIC");
    const edgesListArray edgesList = make_edgesList(nodes, n, "landscape_edgesList_6");
    // Copied into flat arrays in node order, so entry i in sizes and ids is node i of the edge
    // list.
    std::vector<float> sizes = pvr::labelled_array<float>(count, "landscape_sizes_2");
    std::vector<int> ids = pvr::labelled_array<int>(count, "landscape_nodesId");
    for (int i = 0; i < n; ++i) {
        sizes[i] = nodes[i].size;
        ids[i] = nodes[i].id;
    }
    indexBCIIC<T> index(n);
    index.generate(edgesList, sizes, sizeLandscapeArea, ids);
    index.value(valuesBCIIC);
}

// Explicit instantiations for both real types the landscape is used with.
template class landscape<float>;
template class landscape<double>;
