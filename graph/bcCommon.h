#pragma once

#include <cfloat>
#include <iostream>
#include <vector>

// Helpers shared by indexBCIIC and indexBCPC.

// A path count as the float the betweenness sums use, widened. A count past
// the float range (only a double count can be) keeps its double value, so a
// share stays finite instead of inf / inf.
template <class Count>
double count_as_float(Count c) {
    const double wide = static_cast<double>(c);
    if (wide > static_cast<double>(FLT_MAX)) return wide;
    return static_cast<double>(static_cast<float>(c));
}

// The two progress lines printed before node t: "<text><id>" and the int
// percentage t*100/n (never 100).
inline void print_bc_progress(const char* text, int id, int t, int n) {
    std::cout << text << id << "\n"
              << static_cast<long long>(t) * 100 / n << " % completed" << std::endl;
}
