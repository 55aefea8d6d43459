#pragma once

#include <type_traits>
#include <vector>

#include "graph/algBFS.h"
#include "graph/bcCommon.h"

// BC(IIC): for each node t, the sum over ordered pairs (s, j) of other nodes
// of a_s a_j / (1 + nl_sj) times the share of shortest s-j paths through t.
// Not normalised.
template <class T>
class indexBCIIC {
    static_assert(std::is_floating_point_v<T>, "indexBCIIC is instantiated over a real type");

  public:
    // Follows the count type of the search, so widening it there needs no
    // change here.
    using path_count = algBFS::path_count;

    std::vector<float> bciic;
    int n;
    std::vector<int> distancies;  // search scratch

    explicit indexBCIIC(int n);

    // Prints two progress lines per node on std::cout. AL is not used.
    void generate(const edgesListArray& edgesList, const std::vector<float>& attributes, float AL,
                  const std::vector<int>& identifiers);
    // out must hold n entries.
    void value(std::vector<float>& out) const;
};
