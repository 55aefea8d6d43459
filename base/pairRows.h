#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// The values of the pairs a connection file lists, in compressed rows: row i
// holds the pairs (i, j) with j <= i, in ascending j. Memory grows with the
// listed pairs, not with n squared. An unlisted pair has the value `absent`.
struct pairRows {
    float absent = 0.0f;
    std::vector<std::int64_t> begin;  // row starts, one more than the rows
    std::vector<int> to;              // j of each listed pair
    std::vector<float> value;

    int rows() const { return begin.empty() ? 0 : static_cast<int>(begin.size()) - 1; }

    // The value of pair (i, j), given in either order.
    float at(int i, int j) const {
        if (i < j) std::swap(i, j);
        const int* first = to.data() + begin[i];
        const int* last = to.data() + begin[i + 1];
        const int* it = std::lower_bound(first, last, j);
        return it != last && *it == j ? value[static_cast<std::size_t>(it - to.data())] : absent;
    }

    // f(j, v) for the pairs (i, j), j < i, in ascending j: the listed ones
    // only, or with `every` each j, an unlisted one with the absent value.
    template <class F>
    void each_below(int i, bool every, F f) const {
        const std::int64_t stop = begin[i + 1];
        std::int64_t e = begin[i];
        if (!every) {
            for (; e < stop && to[e] < i; ++e) f(to[e], value[e]);
            return;
        }
        for (int j = 0; j < i; ++j) {
            if (e < stop && to[e] == j) {
                f(j, value[e++]);
            } else {
                f(j, absent);
            }
        }
    }
};
