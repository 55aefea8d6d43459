#pragma once

#include <cmath>
#include <limits>

#include "base/marks.h"

// The arithmetic of one term of each index sum, shared by the reference
// computations and the scenario engine so that both form every term alike.
// The precision of each step is part of the result.

// A connection value as a link of the binary indices. Single precision on
// purpose; NaN fails every comparison and never links.
inline bool links_at(float v, bool distanceType, bool probabilityType, bool linkType,
                     float threshold) {
    if (distanceType) return v <= threshold;
    if (probabilityType) return v >= threshold;
    if (linkType) return v == 1.0f;
    return false;
}

// k = ln(p0)/d0 in double, narrowed once: every p of one build uses this float.
inline float distance_constant(float p0, float d0) {
    return static_cast<float>(std::log(static_cast<double>(p0)) / static_cast<double>(d0));
}

// p = p0^(d/d0): the product is a float, only exp runs in double. The
// no-link value (the largest float, an absent pair) and inf are no link
// whatever the decay: with p0 = 1 (k = 0) the product alone gives p = 1, or
// NaN for inf, and with a huge d0 it gives p above 0.
inline float probability_from_distance(float d, float k) {
    if (!(d < std::numeric_limits<float>::max())) return 0.0f;
    const float product = d * k;
    return static_cast<float>(std::exp(static_cast<double>(product)));
}

// a_i a_j / (1 + nl_ij): product in float, quotient in double.
inline double iic_term(float ai, float aj, int nl) {
    return static_cast<double>(ai * aj) / (static_cast<double>(nl) + 1.0);
}

// One H term: the float sum takes 1/nl in double and is rounded back.
inline float h_add(float h, int nl) {
    return static_cast<float>(static_cast<double>(h) + 1.0 / static_cast<double>(nl));
}

// -ln p of a direct probability, the weight of the PC searches: log of the
// float widened to double. Callers give no step where p <= 0 (or below the
// threshold).
template <class real>
real step_length(float p) {
    return static_cast<real>(-std::log(static_cast<double>(p)));
}

// p* of a best-path length: exp(-2147483647.0) is exactly 0, so the
// unreached mark gives 0 without the call.
inline double pc_e(double dist) { return dist == kUnreached ? 0.0 : std::exp(-dist); }

// One PC numerator term: a_i * a_j rounded to float before it meets p*.
inline double pc_numerator_term(double e, float ai, float aj) {
    return e * static_cast<double>(ai * aj);
}

// One term of the fraction sums: (a_i a_j) p*_ij, all in float, widened.
inline double pc_fraction_term(float ai, float aj, float pmax) {
    return static_cast<double>((ai * aj) * pmax);
}

// AL * AL is formed in float before widening: for AL = 4097 the divisor is
// 16785408. An AL of 0 (a landArea below 1, truncated) would divide by zero;
// the ratio is then reported as 0.
inline double over_area(double numerator, float AL) {
    const float al2 = AL * AL;
    if (al2 == 0.0f) return 0.0;
    return numerator / static_cast<double>(al2);
}
