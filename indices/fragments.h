#pragma once

#include <type_traits>

#include "base/landscape.h"

// AL squared, formed in float and then widened, as the removal fractions of
// IIC and PC divide by it.
template <class T>
double al_squared(const landscape<T>& L) {
    const float AL = L.valueOfSizeLanscapeArea();
    return static_cast<double>(AL * AL);
}

// An AL truncated to 0 makes the index itself 0; its fractions follow.
template <class T>
double over_al_squared(double value, const landscape<T>& L) {
    const double al2 = al_squared(L);
    return al2 != 0.0 ? value / al2 : 0.0;
}

// p*_kk a_k a_k, multiplied left to right in float: the own term of node k
// in the PC fractions.
inline double pc_self_term(float pkk, float a) { return static_cast<double>(pkk * a * a); }

// a_k a_k / (nl_kk + 1): IIC's own term of node k in the removal fractions,
// a float quotient by an int sum.
inline double iic_self_term(int nlkk, float a) {
    return static_cast<double>((a * a) / static_cast<float>(nlkk + 1));
}

// What IIC (over the nl rows) and PC (over the p_maxim_product rows) put into
// the fractions; fragments.cpp defines them side by side.
struct iicTerms;
struct pcTerms;

// Intra, flux and connector fractions of IIC or PC for one node k.
// Removal (intra, flux, connector): k indexes the global landscape; the sums
// run on the global landscape and are divided by AL squared.
// Addition (intraAdd, fluxAdd, connectorAdd): k indexes the scenario, where
// the candidate is the last node; the sums run on the scenario, undivided.
// Precondition: the index's rows of both landscapes are filled (nl: IIC ran;
// p_maxim_product: PC ran) and the scenario's index is computed; the rows
// must still be in place.
template <class T, class Terms>
class fragmentOf {
    static_assert(std::is_floating_point_v<T>, "fragmentOf is instantiated over a real type");

  public:
    double intraValue = 0.0;
    double fluxValue = 0.0;
    double connectorValue = 0.0;
    const landscape<T>* landGlobal;
    const landscape<T>* landScenario;
    int k;

    fragmentOf(const landscape<T>* global, const landscape<T>* scenario, int k);

    double intra();
    double flux();
    double connector();
    double intraAdd();
    double fluxAdd();
    double connectorAdd();
};

template <class T>
using fragmentIIC = fragmentOf<T, iicTerms>;
template <class T>
using fragmentPC = fragmentOf<T, pcTerms>;
