#include "base/landscape.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "base/reports.h"
#include "base/revision.h"
#include "indices/indexPC.h"

template <class T>
void landscape<T>::generate_index_PC() {
    reserve_pmax_rows();
    indexPC<T> index(n);
    // Only the global landscape prints the per-source progress.
    index.generate(nodes, sizeLandscapeArea, pcHeurAll, pcHeur,
                   isGlobal || revision::pc_progress_everywhere);
    valuePCnum = static_cast<T>(index.valueIndexNumerator());
    valuePC = static_cast<T>(index.value());
}

template <class T>
void landscape<T>::fill_pmax_rows() {
    reserve_pmax_rows();
    indexPC<T> index(n);
    index.generate(nodes, sizeLandscapeArea, pcHeurAll, pcHeur, false);
}

template <class T>
void landscape<T>::generate_index_PCEC() {
    valuePCEC = static_cast<T>(std::sqrt(static_cast<double>(valuePCnum)));
}

// ---- link-use counters -------------------------------------------------------

template <class T>
void landscape<T>::inicialitza_arestes_minPath() {
    const char* rows_text =
        "Not enough memory in arestes_minPath.\n Please restart the software \n and try with a "
        "lower number of nodes";
    const char* row_text =
        " Not enough memory in arestes_minPath.\n Please restart the software and \n try with a "
        "lower number of nodes";
    auto count = pvr::text_guarded_array<std::vector<int>>(n, rows_text, "arestes_minPath");
    auto sum = pvr::text_guarded_array<std::vector<float>>(n, rows_text, "arestes_suma_minPath");
    auto weighted =
        pvr::text_guarded_array<std::vector<float>>(n, rows_text, "arestes_suma_ponderada_minPath");
    // Only a pair with a stored p can be a step: one cell per entry of the p
    // lists, so that the counters grow with the links, not with n squared.
    for (int i = 0; i < n; ++i) {
        const std::size_t stored = nodes[i].pto.size();
        count[i] = pvr::text_guarded_array<int>(stored, row_text, "arestes_minPath[]");
        sum[i] = pvr::text_guarded_array<float>(stored, row_text, "arestes_suma_minPath[]");
        weighted[i] =
            pvr::text_guarded_array<float>(stored, row_text, "arestes_suma_ponderada_minPath[]");
    }
    arestes_minPath = std::move(count);
    arestes_suma_minPath = std::move(sum);
    arestes_suma_ponderada_minPath = std::move(weighted);
    arestes_unstored.clear();
}

template <class T>
void landscape<T>::generate_index_PC_arestes_minPath() {
    reserve_pmax_rows();
    indexPC<T> index(n);
    index.generate_2_arestes_minPaths(nodes, arestes_minPath, arestes_suma_minPath,
                                      arestes_suma_ponderada_minPath, arestes_unstored,
                                      sizeLandscapeArea);
    rectifica_arestes_no_surten();
    valuePCnum = static_cast<T>(index.valueIndexNumerator());
    valuePC = static_cast<T>(index.value());
}

template <class T>
void landscape<T>::rectifica_arestes_no_surten() {
    // A pair without a direct link has the no-link weight, which never
    // improves a path: a count there means the walk is wrong. Straight to
    // stdout, so it never lands in the events file. Every alert reads alike:
    // their order is no matter, their number is.
    auto rectify = [](int& count) {
        if (count > 0) pvr::print_stdout("alerta! minPaths mal calculat");
        count = -1;
    };
    for (int i = 0; i < n; ++i) {
        const std::vector<float>& p = nodes[i].p;
        for (std::size_t e = 0; e < p.size(); ++e)
            if (!(p[e] > 0)) rectify(arestes_minPath[i][e]);
    }
    for (auto& [pair, use] : arestes_unstored) rectify(use.count);
}

namespace {

// The place of j in node i's p list, or -1 where it stores none.
long stored_entry(const tessella& node, int j) {
    const auto at = std::lower_bound(node.pto.begin(), node.pto.end(), j);
    return at != node.pto.end() && *at == j ? static_cast<long>(at - node.pto.begin()) : -1;
}

}  // namespace

template <class T>
int landscape<T>::retorna_aresta_minPath(int i, int j) const {
    const long e = stored_entry(nodes[i], j);
    if (e >= 0) return arestes_minPath[i][e];
    return -1;  // no link: every count there is rectified
}

template <class T>
float landscape<T>::retorna_aresta_suma_minPath(int i, int j) const {
    const long e = stored_entry(nodes[i], j);
    if (e >= 0) return arestes_suma_minPath[i][e];
    const auto use = arestes_unstored.find({i, j});
    return use == arestes_unstored.end() ? 0.0f : use->second.sum;
}

template <class T>
float landscape<T>::retorna_aresta_suma_ponderada_minPath(int i, int j) const {
    const long e = stored_entry(nodes[i], j);
    if (e >= 0) return arestes_suma_ponderada_minPath[i][e];
    const auto use = arestes_unstored.find({i, j});
    return use == arestes_unstored.end() ? 0.0f : use->second.weighted;
}

// ---- global parts of the PC and IIC numerators -------------------------------
// Every term is formed in float and widened before it enters the double sum;
// the percentages are taken from these sums as they are.

template <class T>
void landscape<T>::CalculaPcIntraGlob() {
    pcIntraGlob = 0.0;
    for (int i = 0; i < n; ++i) pcIntraGlob += static_cast<double>(nodes[i].size * nodes[i].size);
}

template <class T>
void landscape<T>::CalculaPcDirectGlob() {
    pcDirectGlob = 0.0;
    // Unstored pairs add +0 while no product overflows (inf * 0 is NaN).
    const bool sparse = size_products_finite(nodes, n);
    for (int i = 0; i < n; ++i) {
        const float ai = nodes[i].size;
        auto add = [&](int j, float p) {
            if (j != i) pcDirectGlob += static_cast<double>((ai * nodes[j].size) * p);
        };
        if (sparse)
            nodes[i].each_stored_p(n, add);
        else
            nodes[i].each_p(n, add);
    }
}

template <class T>
void landscape<T>::CalculaPcStepGlob() {
    pcStepGlob = 0.0;
    for (int i = 0; i < n; ++i) add_pc_step_row(i, nodes[i].p_maxim_product.data());
}

template <class T>
void landscape<T>::add_pc_step_row(int i, const float* pmax) {
    const float ai = nodes[i].size;
    nodes[i].each_p(n, [&](int j, float p) {
        if (j == i) return;
        // Can be negative in the minimum-probability mode (p* < p).
        pcStepGlob += static_cast<double>((pmax[j] - p) * (ai * nodes[j].size));
    });
}

template <class T>
void landscape<T>::CalculaIICIntraGlob() {
    iicIntraGlob = 0.0;
    for (int i = 0; i < n; ++i) iicIntraGlob += static_cast<double>(nodes[i].size * nodes[i].size);
}

template <class T>
void landscape<T>::CalculaIICDirectGlob() {
    iicDirectGlob = 0.0;
    for (int i = 0; i < n; ++i) {
        const float ai = nodes[i].size;
        const int* nl = nodes[i].nl.data();
        for (int j = 0; j < n; ++j) {
            if (j == i || nl[j] != 1) continue;
            iicDirectGlob += static_cast<double>(ai * nodes[j].size);
        }
    }
    // One division on the whole sum, not per term.
    iicDirectGlob = iicDirectGlob / 2.0;
}

template <class T>
void landscape<T>::CalculaIICStepGlob() {
    iicStepGlob = 0.0;
    for (int i = 0; i < n; ++i) {
        const float ai = nodes[i].size;
        const int* nl = nodes[i].nl.data();
        for (int j = 0; j < n; ++j) {
            if (j == i || nl[j] <= 1 || nl[j] == INT_MAX) continue;  // INT_MAX: unreachable
            // float quotient on purpose; nl + 1 cannot overflow below INT_MAX.
            iicStepGlob +=
                static_cast<double>((ai * nodes[j].size) / static_cast<float>(nl[j] + 1));
        }
    }
}

template class landscape<float>;
template class landscape<double>;
