#pragma once

// The lane sums as they were before the row terms were shared between groups
// (commit 208027f), kept for bench/sum_bench.cpp to time side by side.
#include <cstdint>
#include <vector>

namespace sweep_before {
// Runs the index sums of several scenarios (lanes) at once. Every sum of the
// reference is one running total over the pairs (s, t) in row-major order;
// the scenarios of a group see the same term at almost every pair, so the
// term is formed once and added to every lane's total, each total still in
// the reference's order and rounding. A lane departs from the shared stream
// only where its scenario differs:
//  - a hole: the lane's removed node k, whose row and column the scenario
//    lacks. Adding +0.0 instead of skipping leaves a total unchanged (a total
//    is never -0.0: it starts at +0.0, and x + (-x) is +0.0), so a hole is an
//    override with the value 0, and a removed row is undone afterwards;
//  - a patch: a pair whose term the scenario changed.
// A chain whose reference total is a float keeps its value in a double and
// rounds after every addition: a float sum done in double and rounded once
// gives the float sum's bits, as double holds more than twice float's digits.

constexpr int kLanes = 8;  // lanes summed together, in registers

// A lane's changed pairs of the current row, in ascending t.
struct rowPatches {
    std::vector<int> t;
    std::vector<double> raw;  // the changed value the terms are formed from

    void clear() {
        t.clear();
        raw.clear();
    }
    void add(int col, double value) {
        t.push_back(col);
        raw.push_back(value);
    }
};

// The running totals of C chains for up to kLanes lanes.
template <int C>
struct laneGroup {
    int count = 0;           // lanes in use
    int skip[kLanes];        // the lane's removed node, or -1
    double acc[C][kLanes];   // acc[c][lane]

    void start(int lanes) {
        count = lanes;
        for (int b = 0; b < kLanes; ++b) {
            skip[b] = -1;
            for (int c = 0; c < C; ++c) acc[c][b] = 0.0;
        }
    }
};

// Per-thread override table of one row: for each column, the lanes that
// override it and their values, per chain.
template <int C>
struct rowOverrides {
    std::vector<std::uint32_t> mask[C];
    std::vector<std::uint32_t> any;
    std::vector<double> value[C];  // [t * kLanes + lane]
    std::vector<int> used;

    explicit rowOverrides(int cols) {
        for (int c = 0; c < C; ++c) {
            mask[c].assign(static_cast<std::size_t>(cols), 0);
            value[c].assign(static_cast<std::size_t>(cols) * kLanes, 0.0);
        }
        any.assign(static_cast<std::size_t>(cols), 0);
    }
    void set(int c, int t, int lane, double v) {
        if (any[t] == 0) used.push_back(t);
        any[t] |= 1u << lane;
        mask[c][t] |= 1u << lane;
        value[c][static_cast<std::size_t>(t) * kLanes + lane] = v;
    }
    void clear() {
        for (int t : used) {
            any[t] = 0;
            for (int c = 0; c < C; ++c) mask[c][t] = 0;
        }
        used.clear();
    }
};

// The float a float total holds after an addition made in double. The empty
// asm keeps the narrowing: GCC 12's vectorizer at -O3 was seen to drop it
// from some lanes of these sums, which changed the last digits of H.
inline double to_float_total(double sum) {
    float f = static_cast<float>(sum);
#if defined(__GNUC__)
    __asm__("" : "+x"(f));
#endif
    return static_cast<double>(f);
}

// One addition of a chain: identity rounding for a double total, float for a
// float one (bit c of ToFloat).
template <unsigned ToFloat>
inline double chain_add(int c, double acc, double x) {
    const double sum = acc + x;
    if ((ToFloat >> c) & 1u) return to_float_total(sum);
    return sum;
}

// Adds row s, columns [0, cols), to a group's totals.
//   base(t, x)             fills x[c], the shared term of chain c at (s, t);
//   patch(t, raw, lane, y) fills y[c] for a lane's changed pair;
// patches[lane] holds the lane's changed pairs of this row (or null);
// patched[c] says whether chain c takes them. A lane whose removed node is s
// keeps its totals.
template <int C, unsigned ToFloat, class Base, class Patch>
void sweep_row(laneGroup<C>& g, int s, int cols, rowPatches* const* patches, const bool* patched,
               rowOverrides<C>& ov, Base base, Patch patch) {
    double saved[C][kLanes];
    for (int b = 0; b < g.count; ++b) {
        if (g.skip[b] == s) {
            for (int c = 0; c < C; ++c) saved[c][b] = g.acc[c][b];
            continue;
        }
        if (g.skip[b] >= 0 && g.skip[b] < cols)
            for (int c = 0; c < C; ++c) ov.set(c, g.skip[b], b, 0.0);
        const rowPatches* p = patches[b];
        if (p == nullptr) continue;
        double y[C];
        for (std::size_t e = 0; e < p->t.size(); ++e) {
            const int t = p->t[e];
            patch(t, p->raw[e], b, y);
            for (int c = 0; c < C; ++c)
                if (patched[c]) ov.set(c, t, b, y[c]);
        }
    }
    double acc[C][kLanes];
    for (int c = 0; c < C; ++c)
        for (int b = 0; b < kLanes; ++b) acc[c][b] = g.acc[c][b];
    for (int t = 0; t < cols; ++t) {
        double x[C];
        base(t, x);
        if (ov.any[t] == 0) {
            for (int c = 0; c < C; ++c)
                for (int b = 0; b < kLanes; ++b) acc[c][b] = chain_add<ToFloat>(c, acc[c][b], x[c]);
        } else {
            for (int c = 0; c < C; ++c) {
                const std::uint32_t m = ov.mask[c][t];
                const double* v = &ov.value[c][static_cast<std::size_t>(t) * kLanes];
                for (int b = 0; b < kLanes; ++b)
                    acc[c][b] = chain_add<ToFloat>(c, acc[c][b], ((m >> b) & 1u) ? v[b] : x[c]);
            }
        }
    }
    ov.clear();
    for (int c = 0; c < C; ++c)
        for (int b = 0; b < kLanes; ++b) g.acc[c][b] = acc[c][b];
    for (int b = 0; b < g.count; ++b)
        if (g.skip[b] == s)
            for (int c = 0; c < C; ++c) g.acc[c][b] = saved[c][b];
}

}  // namespace sweep_before
