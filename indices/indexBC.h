#pragma once

#include <vector>

// BC: share of the shortest paths (in links) between other nodes that pass
// through each node, normalised to 0..1.
class indexBC {
  public:
    int n;
    std::vector<float> betweenness;  // raw values, ordered pairs

    explicit indexBC(int n);

    void generate(const std::vector<const std::vector<int>*>& edgesList);
    // out must hold n entries. With fewer than three nodes no node can lie
    // between two others and every value is 0.
    void value(std::vector<float>& out) const;
};
