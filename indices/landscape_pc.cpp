#include "base/landscape.h"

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
    for (int i = 0; i < n; ++i) {
        count[i] = pvr::text_guarded_array<int>(n, row_text, "arestes_minPath[]");
        sum[i] = pvr::text_guarded_array<float>(n, row_text, "arestes_suma_minPath[]");
        weighted[i] =
            pvr::text_guarded_array<float>(n, row_text, "arestes_suma_ponderada_minPath[]");
    }
    arestes_minPath = std::move(count);
    arestes_suma_minPath = std::move(sum);
    arestes_suma_ponderada_minPath = std::move(weighted);
}

template <class T>
void landscape<T>::generate_index_PC_arestes_minPath() {
    reserve_pmax_rows();
    indexPC<T> index(n);
    index.generate_2_arestes_minPaths(nodes, arestes_minPath, arestes_suma_minPath,
                                      arestes_suma_ponderada_minPath, sizeLandscapeArea);
    rectifica_arestes_no_surten();
    valuePCnum = static_cast<T>(index.valueIndexNumerator());
    valuePC = static_cast<T>(index.value());
}

template <class T>
void landscape<T>::rectifica_arestes_no_surten() {
    for (int i = 0; i < n; ++i) {
        nodes[i].each_p(n, [&](int j, float p) {
            if (p > 0) return;
            // A pair without a direct link has the no-link weight, which never
            // improves a path: a count here means the walk is wrong. Straight to
            // stdout, so it never lands in the events file.
            if (arestes_minPath[i][j] > 0) pvr::print_stdout("alerta! minPaths mal calculat");
            arestes_minPath[i][j] = -1;
        });
    }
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
