#pragma once

// The marks the searches, the index sums and the scenario engine agree on.

// Best-path length of an unreached node, and the step of a pair with no link:
// exp(-it) is exactly 0, and a length plus it never improves a distance.
constexpr double kUnreached = 2147483647.0;

// Hop count (nl) of an unreached node.
constexpr int kUnreachedHops = 2147483647;
