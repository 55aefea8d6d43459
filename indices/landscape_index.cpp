// Link-count and component indices of a landscape: NL, NC, H, IIC, CCP, LCP,
// F and AWF.
#include <cmath>
#include <vector>

#include "base/indexTerms.h"
#include "base/landscape.h"
#include "base/marks.h"
#include "base/reports.h"
#include "indices/indexCCP.h"
#include "indices/indexH.h"
#include "indices/indexLCP.h"
#include "indices/indexNC.h"
#include "searches/algBFS.h"

namespace {

std::vector<float> attributes_of(const std::vector<tessella>& nodes, int n, const char* label) {
    std::vector<float> sizes = pvr::labelled_array<float>(n, label);
    for (int i = 0; i < n; ++i) sizes[i] = nodes[i].size;
    return sizes;
}

// One search from every node fills the nl rows and IIC with its numerator;
// with h given, the same pass also sums H (the caller halves it).
}  // namespace

// IIC from its running sum: the sum is the numerator, IIC its share of AL².
template <class T>
void finish_iic(landscape<T>& L) {
    L.valueIICnum = L.valueIIC;
    L.valueIIC = static_cast<T>(over_area(static_cast<double>(L.valueIIC), L.sizeLandscapeArea));
}

namespace {

template <class T>
void iic_pass(landscape<T>& L, const char* label, float* h) {
    L.reserve_nl_rows();
    const edgesListArray edgesList = make_edgesList(L.nodes, L.n, label);
    L.valueIIC = 0;  // running sum
    algBFS bfs(L.n);
    for (int i = 0; i < L.n; ++i) {
        std::vector<int>& nl = L.nodes[i].nl;
        bfs.distances_search(i, edgesList, nl);
        for (int j = 0; j < L.n; ++j) {
            if (nl[j] == kUnreachedHops) continue;
            L.valueIIC += iic_term(L.nodes[i].size, L.nodes[j].size, nl[j]);
            if (h != nullptr && j != i) *h = h_add(*h, nl[j]);  // the same float sum as indexH
        }
    }
    finish_iic(L);
}

}  // namespace

template <class T>
void landscape<T>::fill_nl_rows() {
    reserve_nl_rows();
    const edgesListArray edgesList = make_edgesList(nodes, n, "landscape_edgesList");
    algBFS bfs(n);
    for (int i = 0; i < n; ++i) bfs.distances_search(i, edgesList, nodes[i].nl);
}

template <class T>
void landscape<T>::generate_index_NL() {
    valueNL = numLinks;
}

template <class T>
void landscape<T>::generate_index_NC() {
    // An empty componentId means "not labelled yet". A landscape without
    // nodes is relabelled each time, which is free and gives NC = 0.
    if (componentId.empty()) {
        componentId = pvr::labelled_array<int>(n, "landscape_componentId");
        const edgesListArray edgesList = make_edgesList(nodes, n, "landscape_edgesList");
        indexNC nc(n);
        nc.generate(componentId, edgesList);
        numComponents = nc.value();
    }
    valueNC = numComponents;
}

template <class T>
void landscape<T>::generate_index_H() {
    const edgesListArray edgesList = make_edgesList(nodes, n, "landscape_edgesList_3");
    indexH h(n);
    h.generate(edgesList);
    valueH = h.value();
}

template <class T>
void landscape<T>::generate_index_IIC() {
    iic_pass(*this, "landscape_edgesList", nullptr);
}

template <class T>
void landscape<T>::generate_index_H_IIC() {
    valueH = 0.0f;
    iic_pass(*this, "landscape_edgesList_2", &valueH);
    valueH = valueH / 2.0f;
}

template <class T>
void landscape<T>::generate_index_IICEC() {
    valueIICEC = std::sqrt(static_cast<double>(valueIICnum));
}

template <class T>
void landscape<T>::generate_index_CCP() {
    if (componentId.empty()) generate_index_NC();
    const std::vector<float> sizes = attributes_of(nodes, n, "landscape_sizes");
    indexCCP ccp(n);
    ccp.generate(numComponents, componentId, sizes, sizeTotalHabitat);
    valueCCP = ccp.value();
}

template <class T>
void landscape<T>::generate_index_LCP() {
    if (componentId.empty()) generate_index_NC();
    const std::vector<float> sizes = attributes_of(nodes, n, "landscape_sizes[]");
    indexLCP lcp(n);
    lcp.generate(numComponents, componentId, sizes, sizeLandscapeArea);
    valueLCP = lcp.value();
    valueLCPnum = lcp.valueIndexNumerator();
}

template <class T>
void landscape<T>::generate_index_F() {
    valueF = 0.0f;
    // An unstored pair adds +0, which leaves the total as it is (a total is
    // never -0: it starts at +0 and x + (-x) is +0).
    for (int i = 0; i < n; ++i)
        nodes[i].each_stored_p(i, [&](int, float p) { valueF = valueF + p; });
    valueF = valueF + valueF;
}

template <class T>
void landscape<T>::generate_index_AWF() {
    valueAWF = 0.0f;
    auto add = [&](int i, int j, float p) {
        valueAWF = (nodes[i].size * nodes[j].size) * p + valueAWF;
    };
    // As for F, unless a product overflows: inf * 0 is NaN, not 0.
    const bool sparse = size_products_finite(nodes, n);
    for (int i = 0; i < n; ++i) {
        if (sparse)
            nodes[i].each_stored_p(i, [&](int j, float p) { add(i, j, p); });
        else
            nodes[i].each_p(i, [&](int j, float p) { add(i, j, p); });
    }
    valueAWF = valueAWF + valueAWF;
}

template class landscape<float>;
template class landscape<double>;
template void finish_iic(landscape<float>&);
template void finish_iic(landscape<double>&);
