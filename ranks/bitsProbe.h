#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A checksum of the bits of a fixed set of exp and log values, computed with
// the index terms' own functions over the ranges they take: p from distances
// (exp of a negative float product), p* of path lengths (exp of negative step
// sums) and step lengths (-log of probabilities in (0, 1]). Processes whose
// mathematical library rounds any of them otherwise get another checksum, and
// their results would differ in the last bits.
std::uint64_t exp_log_checksum();

// The line rank 0 prints when some ranks' checksums differ from its own
// (ranks and hosts given in rank order), or an empty string when all agree.
std::string probe_mismatch_line(const std::vector<std::uint64_t>& checksums,
                                const std::vector<std::string>& hosts);
