#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "base/landscape.h"

// Small landscapes for unit tests.
namespace testing_support {

using Links = std::vector<std::pair<int, int>>;

// The pairs of a symmetric matrix as a connection file would list them: the
// lower triangle (diagonal included) wherever a value is not `absent`.
inline pairRows pairs_of(const std::vector<std::vector<float>>& m, float absent) {
    pairRows r;
    r.absent = absent;
    r.begin.push_back(0);
    for (std::size_t i = 0; i < m.size(); ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            const float v = m[i][j];
            if (v == absent && std::signbit(v) == std::signbit(absent)) continue;
            r.to.push_back(static_cast<int>(j));
            r.value.push_back(v);
        }
        r.begin.push_back(static_cast<std::int64_t>(r.to.size()));
    }
    return r;
}

// Every pair's value, n rows of n.
inline std::vector<std::vector<float>> dense(const pairRows& r) {
    const int n = r.rows();
    std::vector<std::vector<float>> m(n, std::vector<float>(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) m[i][j] = r.at(i, j);
    return m;
}

// Rows of n nodes that list no pair.
inline pairRows no_pairs(int n, float absent) {
    pairRows r;
    r.absent = absent;
    r.begin.assign(static_cast<std::size_t>(n) + 1, 0);
    return r;
}

// Lists pair (i, j), in either order, with value v in place of any it had.
inline void set_pair(pairRows& r, int i, int j, float v) {
    if (i < j) std::swap(i, j);
    const auto first = r.to.begin() + r.begin[i];
    const auto last = r.to.begin() + r.begin[i + 1];
    const auto it = std::lower_bound(first, last, j);
    const auto e = it - r.to.begin();
    if (it != last && *it == j) {
        r.value[e] = v;
        return;
    }
    r.to.insert(it, j);
    r.value.insert(r.value.begin() + e, v);
    for (std::size_t k = static_cast<std::size_t>(i) + 1; k < r.begin.size(); ++k) ++r.begin[k];
}

// A landscape's direct probabilities as n rows of n values.
template <class T>
std::vector<std::vector<float>> p_rows(const landscape<T>& l) {
    std::vector<std::vector<float>> out(l.n, std::vector<float>(l.n, 0.0f));
    for (int i = 0; i < l.n; ++i)
        for (int j = 0; j < l.n; ++j) out[i][j] = l.nodes[i].p_to(j);
    return out;
}

// Binary landscape from 0/1 links; attributes default to 1 each.
template <class T = double>
landscape<T> make_linked(int n, const Links& links, std::vector<float> attributes = {},
                         int AL = 1) {
    if (attributes.empty()) attributes.assign(n, 1.0f);
    std::vector<int> ids(n);
    for (int i = 0; i < n; ++i) ids[i] = i;
    std::vector<std::vector<float>> con(n, std::vector<float>(n, 0.0f));
    for (auto [i, j] : links) con[i][j] = con[j][i] = 1.0f;
    landscape<T> l;
    l.create_land(attributes, ids, pairs_of(con, 0.0f), n, AL, true, false, false, false, true,
                  1.0f, 0.5f, 1.0f, 0.0f, false);
    return l;
}

// Landscape from direct probabilities (probability type), binary part linked
// at probability >= threshold.
struct ProbLink {
    int i, j;
    float p;
};
template <class T = double>
landscape<T> make_probabilistic(int n, const std::vector<ProbLink>& links,
                                std::vector<float> attributes = {}, int AL = 1,
                                float threshold = 1e-30f, float pcHeur = 0.0f,
                                bool pcHeurAll = false) {
    if (attributes.empty()) attributes.assign(n, 1.0f);
    std::vector<int> ids(n);
    for (int i = 0; i < n; ++i) ids[i] = i;
    std::vector<std::vector<float>> con(n, std::vector<float>(n, 0.0f));
    for (const ProbLink& l : links) con[l.i][l.j] = con[l.j][l.i] = l.p;
    landscape<T> l;
    l.create_land(attributes, ids, pairs_of(con, 0.0f), n, AL, true, true, false, true, false,
                  threshold, 0.5f, 1.0f, pcHeur, pcHeurAll);
    return l;
}

}  // namespace testing_support
