#pragma once

#include <type_traits>
#include <vector>

#include "base/tessella.h"
#include "indices/bcCommon.h"
#include "searches/algDIJKSTRA.h"

// BC(PC): for each node t, the sum over ordered pairs (s, j) of other nodes of
// a_s a_j p*_sj times the share of best-probability s-j paths through t.
// Not normalised. Always searches the complete probability matrix.
template <class T>
class indexBCPC {
    static_assert(std::is_floating_point_v<T>, "indexBCPC is instantiated over a real type");

  public:
    // Follows the count type of the search, so widening it there needs no
    // change here.
    using path_count = typename algDIJKSTRA<T>::path_count;

    std::vector<float> bcpc;
    int n;

    explicit indexBCPC(int n);

    // Prints two progress lines per node on std::cout. AL, pcHeurAll and
    // pcHeur change nothing. Both kinds of search give the same bits and the
    // same lines, whatever the sources per block (one_per_source; 0: 32 per
    // worker thread). Where the sources' paths do not fit in memory, fewer
    // at a time are searched, or at last one search per pair.
    void generate(const std::vector<tessella>& nodes, float AL, bool pcHeurAll, float pcHeur,
                  bcSearches how = bc_searches_default, int sources_per_block = 0);
    // bcpc[t] by a search for every source (the per-pair reference); reads
    // the sizes and the lower triangle of the p lists.
    void generate_2_BC(int t, const std::vector<tessella>& nodes, float AL);
    // out must hold n entries.
    void value(std::vector<float>& out) const;

  private:
    // False when it gave up for want of memory (bcpc then holds nothing
    // usable); printed: the nodes whose progress lines are out.
    bool generate_per_source(const std::vector<tessella>& nodes, int sources_per_block,
                             int& printed);
};
