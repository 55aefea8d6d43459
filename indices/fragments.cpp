#include "indices/fragments.h"

#include <climits>

#include "base/indexTerms.h"
#include "indices/fragmentScale.h"

namespace {

template <class T>
double iic_term(const landscape<T>& L, int i, int j) {
    return ::iic_term(L.sizenode(i), L.sizenode(j), L.nlnode(i, j));
}

// Sum over the ordered pairs with exactly one end at k (flux) or with no end
// at k (the other pairs, i == j included); i outer, j inner, as the index
// sums run. Unreachable pairs have no term.
template <class T>
double iic_sum(const landscape<T>& L, int k, bool flux_pairs) {
    const int n = L.numberNodes();
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const bool touches_k = (i == k || j == k);
            const bool wanted = flux_pairs ? (touches_k && i != j) : !touches_k;
            if (!wanted || L.nlnode(i, j) == INT_MAX) continue;
            sum += iic_term(L, i, j);
        }
    }
    return sum;
}

}  // namespace

template <class T>
fragmentIIC<T>::fragmentIIC(const landscape<T>* global, const landscape<T>* scenario, int k)
    : landGlobal(global), landScenario(scenario), k(k) {}

template <class T>
double fragmentIIC<T>::intra() {
    const float a = landGlobal->sizenode(k);
    // float quotient by an int sum here, unlike the double quotient of the
    // other terms and of intraAdd.
    const float self = (a * a) / static_cast<float>(landGlobal->nlnode(k, k) + 1);
    intraValue = over_al_squared(static_cast<double>(self), *landGlobal);
    return intraValue;
}

template <class T>
double fragmentIIC<T>::flux() {
    fluxValue = over_al_squared(iic_sum(*landGlobal, k, true), *landGlobal);
    return fluxValue;
}

template <class T>
double fragmentIIC<T>::connector() {
    connectorValue = over_al_squared(iic_sum(*landGlobal, k, false), *landGlobal) -
                     static_cast<double>(landScenario->value_index_IIC());
    return connectorValue;
}

template <class T>
double fragmentIIC<T>::intraAdd() {
    intraValue = iic_term(*landScenario, k, k);
    return intraValue;
}

template <class T>
double fragmentIIC<T>::fluxAdd() {
    fluxValue = iic_sum(*landScenario, k, true);
    return fluxValue;
}

template <class T>
double fragmentIIC<T>::connectorAdd() {
    connectorValue =
        iic_sum(*landScenario, k, false) - static_cast<double>(landGlobal->value_index_IICnum());
    return connectorValue;
}

template class fragmentIIC<float>;
template class fragmentIIC<double>;
