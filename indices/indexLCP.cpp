/*
 * Adds node sizes per component, then adds each component's squared sum to the numerator and, when
 * AL is nonzero, that square over AL squared to the index.
 */
#include "indices/indexLCP.h"

#include "base/reports.h"

indexLCP::indexLCP(int n) : value_(0.0), numerator_(0.0), n_(n) {}

void indexLCP::generate(int nComponents, const std::vector<int>& componentId,
                        const std::vector<float>& sizes, float AL) {
    std::vector<float> sComponents =
        pvr::labelled_array<float>(nComponents, "indexLCP_sComponents");
    for (int i = 0; i < n_; ++i) sComponents[componentId[i]] += sizes[i];
    value_ = 0.0;
    numerator_ = 0.0;
    const float al2 = AL * AL;
    for (int c = 0; c < nComponents; ++c) {
        // Each term is formed in float and only then widened into the double sums.
        const float square = sComponents[c] * sComponents[c];
        // For example, component sums 3 and 4 with AL 5 give a numerator of 25 and an LCP of 1.0;
        // with AL 0 the numerator is still formed.
        if (al2 != 0.0f) value_ += static_cast<double>(square / al2);
        numerator_ += static_cast<double>(square);
    }
}
