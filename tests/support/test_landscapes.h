#pragma once

#include <cfloat>
#include <utility>
#include <vector>

#include "base/landscape.h"

// Small landscapes for unit tests.
namespace testing_support {

using Links = std::vector<std::pair<int, int>>;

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
    l.create_land(attributes, ids, con, n, AL, true, false, false, false, true, 1.0f, 0.5f, 1.0f,
                  0.0f, false);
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
    l.create_land(attributes, ids, con, n, AL, true, true, false, true, false, threshold, 0.5f, 1.0f,
                  pcHeur, pcHeurAll);
    return l;
}

}  // namespace testing_support
