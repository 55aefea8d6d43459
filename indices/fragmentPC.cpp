#include "indices/fragmentPC.h"

#include "base/indexTerms.h"
#include "indices/fragmentScale.h"

namespace {

// Unreachable pairs have p* = 0.
template <class T>
double pc_term(const landscape<T>& L, int i, int j) {
    return pc_fraction_term(L.sizenode(i), L.sizenode(j), L.return_p_maxim_product(i, j));
}

// Sum over the ordered pairs with exactly one end at k (flux) or with no end
// at k (the other pairs, i == j included); i outer, j inner.
template <class T>
double pc_sum(const landscape<T>& L, int k, bool flux_pairs) {
    const int n = L.numberNodes();
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const bool touches_k = (i == k || j == k);
            const bool wanted = flux_pairs ? (touches_k && i != j) : !touches_k;
            if (wanted) sum += pc_term(L, i, j);
        }
    }
    return sum;
}

// p*_kk a_k a_k, multiplied left to right in float.
template <class T>
double pc_self(const landscape<T>& L, int k) {
    const float a = L.sizenode(k);
    return static_cast<double>(L.return_p_maxim_product(k, k) * a * a);
}

}  // namespace

template <class T>
fragmentPC<T>::fragmentPC(const landscape<T>* global, const landscape<T>* scenario, int k)
    : landGlobal(global), landScenario(scenario), k(k) {}

template <class T>
double fragmentPC<T>::intra() {
    intraValue = over_al_squared(pc_self(*landGlobal, k), *landGlobal);
    return intraValue;
}

template <class T>
double fragmentPC<T>::flux() {
    fluxValue = over_al_squared(pc_sum(*landGlobal, k, true), *landGlobal);
    return fluxValue;
}

template <class T>
double fragmentPC<T>::connector() {
    connectorValue = over_al_squared(pc_sum(*landGlobal, k, false), *landGlobal) -
                     static_cast<double>(landScenario->value_index_PC());
    return connectorValue;
}

template <class T>
double fragmentPC<T>::intraAdd() {
    intraValue = pc_self(*landScenario, k);
    return intraValue;
}

template <class T>
double fragmentPC<T>::fluxAdd() {
    fluxValue = pc_sum(*landScenario, k, true);
    return fluxValue;
}

template <class T>
double fragmentPC<T>::connectorAdd() {
    connectorValue =
        pc_sum(*landScenario, k, false) - static_cast<double>(landGlobal->value_index_PCnum());
    return connectorValue;
}

template class fragmentPC<float>;
template class fragmentPC<double>;
