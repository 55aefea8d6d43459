/*
 * generate adds each node's size into its component's slot. It then sums each component's squared
 * total over AT squared into value_, which value returns.
 */
#include "indices/indexCCP.h"

#include "base/reports.h"

indexCCP::indexCCP(int n) : value_(0.0f), n_(n) {}

void indexCCP::generate(int nComponents, const std::vector<int>& componentId,
                        const std::vector<float>& sizes, float AT) {
    std::vector<float> sum = pvr::text_guarded_array<float>(
        nComponents,
        " Not enough memory in Generate fuction of indexCCP.\n Please restart the software and \n"
        " try with a lower number of nodes",
        "indexCCP_sum");
    // componentId entries must lie in 0..nComponents-1; for example, sizes 2 and 3 in one
    // component with AT 5 give 25/25 = 1.
    for (int i = 0; i < n_; ++i) sum[componentId[i]] += sizes[i];
    value_ = 0.0f;
    const float at2 = AT * AT;
    if (at2 == 0.0f) return;  // no attribute at all: 0 rather than 0/0
    for (int c = 0; c < nComponents; ++c) value_ += (sum[c] * sum[c]) / at2;
}
