/*
 * Reserves and resets the storage that pathDag and throughScratch use between searches. reserve
 * sizes every array once for n nodes. start clears only what a search for a new source reads
 * before writing it. reserve_links regrows the link array after link() reported too little room.
 */
#include "searches/pathDag.h"

#include <algorithm>

#include "base/reports.h"

void pathDag::reserve(int n, const char* label, const char* totals_label, const char* links_label) {
    const std::size_t count = static_cast<std::size_t>(n);
    order_ = pvr::unreported_array<int>(count, label);
    // The -1 leaves every node without a position, as link() expects of nodes it does not keep.
    pos_ = pvr::unreported_array<int>(count, label, -1);
    total_ = pvr::unreported_array<path_count>(count, totals_label);
    // There is one entry more than nodes: link() closes the last kept position's links with
    // first_link_[reached_], and reached_ can be n.
    first_link_ = pvr::unreported_array<std::size_t>(count + 1, label);
    // The initial room is n links; link() counts past it and returns false rather than write
    // beyond it.
    link_ = pvr::unreported_array<int>(count, links_label);
    visited_ = pvr::unreported_array<bool>(count, label);
    settled_ = reached_ = 0;
}

void pathDag::start(int s) {
    // Stale positions from the previous source must go: link() skips a step to v when pos_[v] <=
    // p, which relies on -1 for every node not kept this time.
    std::fill(pos_.begin(), pos_.end(), -1);
    std::fill(total_.begin(), total_.end(), 0);
    std::fill(visited_.begin(), visited_.end(), false);
    // The source's one path of length 0; link() keeps only nodes whose total is above 0.
    total_[s] = 1;
    settled_ = reached_ = 0;
}

void pathDag::reserve_links(const char* label) {
    // Doubling keeps regrowth rare when the sources' link counts creep up.
    link_ = pvr::unreported_array<int>(std::max(links_needed_, 2 * link_.size()), label);
}

void throughScratch::reserve(int n, const char* label, const char* sets_label) {
    const std::size_t count = static_cast<std::size_t>(n);
    through_ = pvr::unreported_array<pathDag::path_count>(count, label);
    // One bit per settle position or node, rounded up to whole 64-bit words: n = 130 gives 3
    // words.
    by_position_ = pvr::unreported_array<std::uint64_t>((count + 63) / 64, sets_label);
    by_node_ = pvr::unreported_array<std::uint64_t>((count + 63) / 64, sets_label);
}
