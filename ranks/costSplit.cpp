#include "ranks/costSplit.h"

#include <cmath>
#include <cstddef>

std::vector<int> split_by_cost(const std::vector<double>& costs, int parts, double first_extra) {
    const int n = static_cast<int>(costs.size());
    std::vector<double> prefix(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + costs[i];
    // Nothing costs anything: every item counts alike.
    if (!(prefix[n] > 0.0))
        for (int i = 0; i < n; ++i) prefix[i + 1] = i + 1.0;
    // Part 0's other work stands before the first item.
    const double extra = first_extra > 0.0 && std::isfinite(first_extra) ? first_extra : 0.0;
    for (double& p : prefix) p += extra;
    const double total = prefix[n];
    std::vector<int> bounds(static_cast<std::size_t>(parts) + 1, 0);
    bounds[parts] = n;
    int k = 0;
    for (int r = 1; r < parts; ++r) {
        const double target = total * r / parts;
        while (k < n && prefix[k + 1] < target) ++k;
        // k: the last bound whose prefix is below the target; k + 1 may be nearer.
        int cut = k;
        if (k < n && std::fabs(prefix[k + 1] - target) <= std::fabs(target - prefix[k])) cut = k + 1;
        if (cut < bounds[r - 1]) cut = bounds[r - 1];
        bounds[r] = cut;
    }
    return bounds;
}
