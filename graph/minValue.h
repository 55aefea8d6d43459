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
