#include "searches/algBRANDS.h"

#include <cfloat>
#include <cstddef>
#include <deque>

#include "base/reports.h"

namespace {

// sigma[v] / sigma[w] with each count rounded to float first. The counts are
// doubles so that graphs with more shortest paths than an int holds stay
// right; past the float range the quotient is taken in double instead
// (sigma[v] <= sigma[w], so it still lies in [0, 1]).
float share_of_paths(double sigma_v, double sigma_w) {
    if (sigma_w <= FLT_MAX) return static_cast<float>(sigma_v) / static_cast<float>(sigma_w);
    return static_cast<float>(sigma_v / sigma_w);
}

}  // namespace

algBRANDS::algBRANDS(int n) : n(n) {}

void algBRANDS::betweenness_centrality_search(const std::vector<const std::vector<int>*>& edgesList,
                                              std::vector<float>& raw) {
    const std::size_t count = static_cast<std::size_t>(n);
    std::vector<std::vector<int>> P =
        pvr::labelled_array<std::vector<int>>(count, "algBrands_precedents");
    std::vector<double> sigma = pvr::labelled_array<double>(count, "algBrands_parcial");
    std::vector<int> d = pvr::labelled_array<int>(count, "algBrands_distancia");
    std::vector<float> delta = pvr::labelled_array<float>(count, "algBrands_bcparcial");

    for (int i = 0; i < n; ++i) raw[i] = 0.0f;

    std::vector<int> S;
    std::deque<int> Q;
    for (int s = 0; s < n; ++s) {
        S.clear();
        for (int v = 0; v < n; ++v) {
            P[v].clear();
            sigma[v] = 0.0;
            d[v] = -1;
        }
        sigma[s] = 1.0;
        d[s] = 0;
        Q.clear();
        Q.push_back(s);

        while (!Q.empty()) {
            const int v = Q.front();
            Q.pop_front();
            S.push_back(v);
            for (int w : *edgesList[v]) {
                if (d[w] < 0) {
                    Q.push_back(w);
                    d[w] = d[v] + 1;
                }
                if (d[w] == d[v] + 1) {
                    sigma[w] += sigma[v];
                    P[w].push_back(v);
                }
            }
        }

        for (int v = 0; v < n; ++v) delta[v] = 0.0f;
        while (!S.empty()) {
            const int w = S.back();
            S.pop_back();
            for (int v : P[w]) {
                // float on purpose: the written digits depend on this rounding.
                delta[v] = delta[v] + share_of_paths(sigma[v], sigma[w]) * (1.0f + delta[w]);
            }
            if (w != s) raw[w] = raw[w] + delta[w];
        }
    }
}
