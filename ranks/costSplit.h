#pragma once

#include <vector>

// Cuts items 0..costs.size()-1 into `parts` contiguous ranges of about equal
// total cost, part 0 also carrying `first_extra` (work it has besides):
// parts + 1 bounds, the first 0 and the last the item count; part r holds
// items [bounds[r], bounds[r + 1]). Each inner bound is the one whose prefix
// of costs lies nearest to its share of the total. Ranges may be empty (fewer
// costly items than parts); costs are not negative, and where all are 0 the
// items count alike.
std::vector<int> split_by_cost(const std::vector<double>& costs, int parts,
                               double first_extra = 0.0);
