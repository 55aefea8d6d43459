#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// One node of a landscape. An empty row stands for a row never reserved.
struct tessella {
    float size = 0.0f;             // the node's attribute a_i
    int id = 0;                    // identifier from the node file; labels output only
    std::vector<int> neighbours;   // linked node indices, in insertion order: decides search order and ties
    std::vector<int> nl;           // nl_ij: links on a shortest path from this node
    // p_ij: direct probabilities of the pairs that have one stored, in
    // ascending j (the node itself included); every other p_ij is +0.
    std::vector<int> pto;
    std::vector<float> p;
    std::vector<float> p_maxim_product;  // p*_ij: maximum-product probabilities

    float p_to(int j) const {
        auto it = std::lower_bound(pto.begin(), pto.end(), j);
        return it != pto.end() && *it == j ? p[static_cast<std::size_t>(it - pto.begin())] : 0.0f;
    }
    // f(j, p_ij) for every j < stop in ascending order, +0 where none is stored.
    template <class F>
    void each_p(int stop, F f) const {
        std::size_t e = 0;
        for (int j = 0; j < stop; ++j) {
            if (e < pto.size() && pto[e] == j) {
                f(j, p[e++]);
            } else {
                f(j, 0.0f);
            }
        }
    }
    // f(j, p_ij) for the stored pairs with j < stop, in ascending j.
    template <class F>
    void each_stored_p(int stop, F f) const {
        for (std::size_t e = 0; e < pto.size() && pto[e] < stop; ++e) f(pto[e], p[e]);
    }
    // Sets p_ij, storing the pair where it had none.
    void set_p(int j, float value) {
        auto it = std::lower_bound(pto.begin(), pto.end(), j);
        const std::size_t e = static_cast<std::size_t>(it - pto.begin());
        if (it != pto.end() && *it == j) {
            p[e] = value;
            return;
        }
        pto.insert(it, j);
        p.insert(p.begin() + static_cast<std::ptrdiff_t>(e), value);
    }
};

// Whether skipping the unstored pairs (p = +0) leaves a sum of a_i a_j p_ij
// terms unchanged: only while every a_i a_j is finite is each such term a
// zero; an overflowing product makes it NaN.
inline bool size_products_finite(const std::vector<tessella>& nodes, int n) {
    float top = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float a = std::fabs(nodes[i].size);
        if (!std::isfinite(a)) return false;
        top = std::max(top, a);
    }
    return std::isfinite(top * top);
}
