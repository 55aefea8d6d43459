#pragma once

#include <type_traits>
#include <vector>

#include "indices/bcCommon.h"
#include "searches/algBFS.h"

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

    // Prints two progress lines per node on std::cout. AL is not used. Both
    // kinds of search give the same bits and the same lines, whatever the
    // sources per block (one_per_source; 0: 32 per worker thread). Where the
    // sources' paths do not fit in memory, fewer at a time are searched, or
    // at last one search per pair.
    void generate(const edgesListArray& edgesList, const std::vector<float>& attributes, float AL,
                  const std::vector<int>& identifiers, bcSearches how = bc_searches_default,
                  int sources_per_block = 0);
    // out must hold n entries.
    void value(std::vector<float>& out) const;

  private:
    // Prints the lines of the nodes from `printed` on.
    void generate_per_pair(const edgesListArray& edgesList, const std::vector<float>& attributes,
                           const std::vector<int>& identifiers, int printed);
    // False when it gave up for want of memory (bciic then holds nothing
    // usable); printed: the nodes whose progress lines are out.
    bool generate_per_source(const edgesListArray& edgesList, const std::vector<float>& attributes,
                             const std::vector<int>& identifiers, int sources_per_block,
                             int& printed);
};
