#include "indices/fragments.h"

#include <climits>

#include "base/indexTerms.h"

// Each term keeps its index's rounding: the intra terms in particular differ
// between IIC and PC and between removal and addition.
struct iicTerms {
    // Unreachable pairs have no term.
    template <class T>
    static bool counts(const landscape<T>& L, int i, int j) {
        return L.nlnode(i, j) != INT_MAX;
    }
    template <class T>
    static double pair(const landscape<T>& L, int i, int j) {
        return iic_term(L.sizenode(i), L.sizenode(j), L.nlnode(i, j));
    }
    // float quotient by an int sum here, unlike the double quotient of the
    // other terms and of the addition's intra term.
    template <class T>
    static double removal_self(const landscape<T>& L, int k) {
        return iic_self_term(L.nlnode(k, k), L.sizenode(k));
    }
    template <class T>
    static double addition_self(const landscape<T>& L, int k) {
        return pair(L, k, k);
    }
    template <class T>
    static double index(const landscape<T>& L) {
        return static_cast<double>(L.value_index_IIC());
    }
    template <class T>
    static double numerator(const landscape<T>& L) {
        return static_cast<double>(L.value_index_IICnum());
    }
};

struct pcTerms {
    // Unreachable pairs have p* = 0 and add their zero term.
    template <class T>
    static bool counts(const landscape<T>&, int, int) {
        return true;
    }
    template <class T>
    static double pair(const landscape<T>& L, int i, int j) {
        return pc_fraction_term(L.sizenode(i), L.sizenode(j), L.return_p_maxim_product(i, j));
    }
    // p*_kk a_k a_k, multiplied left to right in float.
    template <class T>
    static double removal_self(const landscape<T>& L, int k) {
        return pc_self_term(L.return_p_maxim_product(k, k), L.sizenode(k));
    }
    template <class T>
    static double addition_self(const landscape<T>& L, int k) {
        return removal_self(L, k);
    }
    template <class T>
    static double index(const landscape<T>& L) {
        return static_cast<double>(L.value_index_PC());
    }
    template <class T>
    static double numerator(const landscape<T>& L) {
        return static_cast<double>(L.value_index_PCnum());
    }
};

namespace {

// Sum over the ordered pairs with exactly one end at k (flux) or with no end
// at k (the other pairs, i == j included); i outer, j inner, as the index
// sums run.
template <class Terms, class T>
double pair_sum(const landscape<T>& L, int k, bool flux_pairs) {
    const int n = L.numberNodes();
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const bool touches_k = (i == k || j == k);
            const bool wanted = flux_pairs ? (touches_k && i != j) : !touches_k;
            if (wanted && Terms::counts(L, i, j)) sum += Terms::pair(L, i, j);
        }
    }
    return sum;
}

}  // namespace

template <class T, class Terms>
fragmentOf<T, Terms>::fragmentOf(const landscape<T>* global, const landscape<T>* scenario, int k)
    : landGlobal(global), landScenario(scenario), k(k) {}

template <class T, class Terms>
double fragmentOf<T, Terms>::intra() {
    intraValue = over_al_squared(Terms::removal_self(*landGlobal, k), *landGlobal);
    return intraValue;
}

template <class T, class Terms>
double fragmentOf<T, Terms>::flux() {
    fluxValue = over_al_squared(pair_sum<Terms>(*landGlobal, k, true), *landGlobal);
    return fluxValue;
}

template <class T, class Terms>
double fragmentOf<T, Terms>::connector() {
    connectorValue = over_al_squared(pair_sum<Terms>(*landGlobal, k, false), *landGlobal) -
                     Terms::index(*landScenario);
    return connectorValue;
}

template <class T, class Terms>
double fragmentOf<T, Terms>::intraAdd() {
    intraValue = Terms::addition_self(*landScenario, k);
    return intraValue;
}

template <class T, class Terms>
double fragmentOf<T, Terms>::fluxAdd() {
    fluxValue = pair_sum<Terms>(*landScenario, k, true);
    return fluxValue;
}

template <class T, class Terms>
double fragmentOf<T, Terms>::connectorAdd() {
    connectorValue = pair_sum<Terms>(*landScenario, k, false) - Terms::numerator(*landGlobal);
    return connectorValue;
}

template class fragmentOf<float, iicTerms>;
template class fragmentOf<double, iicTerms>;
template class fragmentOf<float, pcTerms>;
template class fragmentOf<double, pcTerms>;
