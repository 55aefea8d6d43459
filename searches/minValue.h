#pragma once

#include <vector>

// Selection helpers shared by the searches that settle one node per step.

// conjuntBuit ("empty set"): true when each of the first n flags is set, that
// is, no unsettled node is left (true for n = 0).
bool conjuntBuit(const std::vector<bool>& flags, int n);
// The same test, for the node-priority breadth-first search.
bool conjuntBuitBFS(const std::vector<bool>& flags, int n);

// Index of the unvisited entry to settle next, -1 when none qualifies.
// The running minimum is a float starting at 2147483648.0f and an entry wins
// when it is <= that minimum, so ties follow float rounding:
//  - int: v[i] is compared as float; equal entries go to the highest index.
//  - real: v[i] keeps its precision, the minimum is widened; equal entries go
//    to the highest index only when float(v) >= v (0.1 -> later wins), to the
//    lowest when float(v) < v (0.7 -> earlier stays).
// The unreachable marks 2147483647 / 2147483647.0 still qualify, so unreached
// nodes are settled last. NaN and values above 2^31 never qualify.
int minValue(const std::vector<int>& values, const std::vector<bool>& visited, int n);
template <class real>
int minValue(const std::vector<real>& values, const std::vector<bool>& visited, int n);

// Gives the nodes in the order that repeated minValue calls over real
// distances would settle them, in O(log n) per step instead of O(n).
// The scan's float-rounded minimum decides ties: among the unvisited nodes
// whose float-rounded distance F is the least, it picks the highest index
// with a distance <= F (rounded up or exact) if there is one, else the lowest
// index (all rounded down). So a node's key is (F, rounded up or exact:
// highest index first, then rounded down: lowest index first).
// Contract: every distance pushed is >= 0, not NaN and below 2^30, so F stays
// below the float of the unreached mark, and a node's distance only falls
// between pushes (its key then only falls too; the heap only sifts up).
// Nodes never pushed are the unreached ones: the scan would settle them last
// and, with non-negative steps, they change nothing.
template <class real>
class minValueHeap {
  public:
    // The slots go through pvr::labelled_array with `label` (n entries each);
    // unreported, through pvr::unreported_array, for a caller that absorbs
    // the failure.
    minValueHeap(int n, const char* label, bool reported = true);
    minValueHeap() = default;  // no slots: assign a sized heap before use

    // Adds v, or moves it up after its distance fell to dist_v.
    void push_or_raise(int v, real dist_v);
    // Removes and returns the node the scan would pick; -1 when none is left.
    int pop();

  private:
    void sift_up(int slot, unsigned long long k);
    int node_of(unsigned long long k) const {
        const int rank = static_cast<int>(k & 0xffffffffu);
        return rank < n_ ? n_ - 1 - rank : rank - n_;
    }

    int n_ = 0;
    int size_ = 0;
    // (bits of F) << 32 | rank: unique per node, and the rank gives the node
    // back, so the heap holds keys only.
    std::vector<unsigned long long> heap_;  // 4-ary
    std::vector<int> slot_;                 // per node, -1 when not in the heap
};
