#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

// A gather of records larger than an int can count goes in rounds: in each,
// every rank sends at most this share of its records, so that a round's
// counts, displacements and total stay within an int whatever the ranks
// send. `round_bytes` (at most INT_MAX) bounds a round's total; a rank sends
// at least one byte a round.
inline std::int64_t gather_share(int ranks, std::int64_t round_bytes) {
    const std::int64_t bound = std::clamp<std::int64_t>(round_bytes, 1, INT_MAX);
    return std::max<std::int64_t>(1, bound / std::max(ranks, 1));
}
