#pragma once

#include <type_traits>
#include <vector>

#include "base/landscape.h"
#include "base/tessella.h"

// PC: probability of connectivity. For every ordered pair (i, j), i == j
// included, p*_ij is the largest product of direct probabilities along a path;
// PCnum sums a_i a_j p*_ij and PC = PCnum / (AL * AL). Each computation writes
// every node's p_maxim_product row (already sized to n by the builders) and
// reads the lower triangle of the p lists only.
// The per-source progress text of the PC search, "\r"-ended and flushed:
// with no line break, a line-buffered screen would otherwise show nothing
// until the run prints its next line.
void print_pc_progress(int i, int n);

// w_ij = w_ji = -ln p_ij from the lower triangle of the p lists (log of the
// float widened to double), the unreached mark (no step) where p <= 0 or p is
// NaN, 0 on the diagonal. The labels name the reservations: the rows, then
// each row.
template <class real>
std::vector<std::vector<real>> step_weights(const std::vector<tessella>& nodes, int n,
                                            const char* rows_label, const char* row_label);

template <class real>
class indexPC {
    static_assert(std::is_floating_point_v<real>, "indexPC is instantiated over a real type");

public:
    explicit indexPC(int n) : n_(n) {}

    // Picks the search mode: all paths, links with p > 0 (minProb == 0), or
    // links with p > minProb. progress prints one "\r" text per source on
    // std::cout.
    void generate(std::vector<tessella>& nodes, float AL, bool all, float minProb,
                  bool progress);
    // Links are the pairs with p > threshold.
    void generate_1(std::vector<tessella>& nodes, float AL, float threshold, bool progress);
    // Every pair is a candidate step; pairs with p <= 0 get the no-link weight.
    void generate_2(std::vector<tessella>& nodes, float AL, bool progress);
    // Links are the pairs with p > minProb, and a search expands a node only
    // while its best product is at least minProb.
    void generate_3(std::vector<tessella>& nodes, float AL, float minProb, bool progress);
    // generate_2 plus the link-use walk: every step u -> v of the best path of
    // each reachable pair (s, t), t != s, adds to the cell of u in row v of
    // the three arrays (row v as long as nodes[v].pto, sized by the caller),
    // or to unstored[(v, u)] where row v stores no p for u.
    void generate_2_arestes_minPaths(std::vector<tessella>& nodes,
                                     std::vector<std::vector<int>>& count,
                                     std::vector<std::vector<float>>& sum,
                                     std::vector<std::vector<float>>& weighted,
                                     unstoredSteps& unstored, float AL);

    double value() const { return value_; }
    double valueIndexNumerator() const { return numerator_; }

private:
    double value_ = 0.0;      // PC
    double numerator_ = 0.0;  // PCnum
    int n_;
};
