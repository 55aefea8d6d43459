#include "graph/minValue.h"

namespace {

bool all_set(const std::vector<bool>& flags, int n) {
    for (int i = 0; i < n; ++i)
        if (!flags[i]) return false;
    return true;
}

}  // namespace

bool conjuntBuit(const std::vector<bool>& flags, int n) { return all_set(flags, n); }

bool conjuntBuitBFS(const std::vector<bool>& flags, int n) { return all_set(flags, n); }

int minValue(const std::vector<int>& values, const std::vector<bool>& visited, int n) {
    // float on purpose: entries above 2^24 that float cannot tell apart tie,
    // and ties go to the highest index.
    float m = 2147483648.0f;
    int candidate = -1;
    for (int i = 0; i < n; ++i) {
        if (visited[i]) continue;
        const float v = static_cast<float>(values[i]);
        if (v <= m) {
            candidate = i;
            m = v;
        }
    }
    return candidate;
}

template <class real>
int minValue(const std::vector<real>& values, const std::vector<bool>& visited, int n) {
    // The minimum is kept in float while entries compare at full precision:
    // which of two equal entries wins depends on how float rounds them.
    float m = 2147483648.0f;
    int candidate = -1;
    for (int i = 0; i < n; ++i) {
        if (visited[i]) continue;
        if (static_cast<double>(values[i]) <= static_cast<double>(m)) {
            candidate = i;
            m = static_cast<float>(values[i]);
        }
    }
    return candidate;
}

template int minValue<float>(const std::vector<float>&, const std::vector<bool>&, int);
template int minValue<double>(const std::vector<double>&, const std::vector<bool>&, int);
