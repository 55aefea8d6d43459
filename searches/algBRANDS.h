#pragma once

#include <vector>

// Brandes' betweenness search over the links of an unweighted graph.
class algBRANDS {
  public:
    int n;

    explicit algBRANDS(int n);

    // Overwrites raw[0..n-1] with the raw betweenness of every node, counting
    // every ordered pair (s, t), so an unordered pair contributes twice.
    // edgesList[i] points to node i's neighbour list; list order decides the
    // order of the predecessor lists and so the order of the float additions.
    void betweenness_centrality_search(const std::vector<const std::vector<int>*>& edgesList,
                                       std::vector<float>& raw);
};
