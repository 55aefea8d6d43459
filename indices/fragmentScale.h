#pragma once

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
