#pragma once

#include <cstdint>
#include <vector>

// Runs the index sums of several scenarios (lanes) at once. Every sum of the
// reference is one running total over the pairs (s, t) in row-major order;
// the scenarios of one batch see the same term at almost every pair, so the
// term is formed once and added to every lane's total, each total still in
// the reference's order and rounding. A lane departs from the shared stream
// only where its scenario differs:
//  - a hole: the lane's removed node k, whose row and column the scenario
//    lacks. Adding +0.0 instead of skipping leaves a total unchanged (a total
//    is never -0.0: it starts at +0.0, and x + (-x) is +0.0), so a hole is an
//    override with the value 0 and a removed row is undone afterwards;
//  - a patch: a pair whose term the scenario changed.
// A chain whose reference total is a float keeps its value in a double and
// rounds after every addition: a float sum done in double and rounded once
// gives the float sum's bits, as double holds more than twice float's digits.

constexpr int kLanes = 8;

// One lane's changed pairs of a row, in ascending t, as the callers build them.
struct lanePatches {
    std::vector<std::int64_t> row_begin;  // per row s: first entry; one more at the end
    std::vector<int> t;
    std::vector<double> raw;  // the changed value the terms are formed from

    void start(int rows) {
        row_begin.assign(static_cast<std::size_t>(rows) + 1, 0);
        t.clear();
        raw.clear();
    }
    // Rows must be closed in ascending order, each after its entries.
    void close_row(int s) { row_begin[static_cast<std::size_t>(s) + 1] = static_cast<std::int64_t>(t.size()); }
    void add(int col, double value) {
        t.push_back(col);
        raw.push_back(value);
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

// The per-chain rounding: identity for a double total, float for a float one.
template <bool ToFloat>
inline double chain_add(double acc, double x) {
    const double sum = acc + x;
    if constexpr (ToFloat) return static_cast<double>(static_cast<float>(sum));
    return sum;
}

// Sweeps rows [0, rows), each over columns [0, cols_of(s)), for `lanes` lanes
// (<= kLanes) and C chains. For each row s:
//   begin_row(s)           runs first (row pointers, say);
//   base(s, t, x)          fills x[c], the shared term of chain c at (s, t);
//   patch(s, t, raw, lane, y) fills y[c] for a lane's changed pair;
// skip[lane] is the lane's removed node (its row and column are holes) or -1;
// patched[c] says whether chain c takes the patches; ToFloat is a bit mask of
// the chains kept in float. after_row(s, acc) runs after each row (a lane's
// extra column); it sees the totals as acc[c][lane].
template <int C, unsigned ToFloat, class Cols, class BeginRow, class Base, class Patch,
          class AfterRow>
void sweep_rows(int rows, Cols cols_of, int lanes, const int* skip,
                const lanePatches* const* patches, const bool* patched, rowOverrides<C>& ov,
                double (&acc)[C][kLanes], BeginRow begin_row, Base base, Patch patch,
                AfterRow after_row) {
    double saved[C][kLanes];
    for (int s = 0; s < rows; ++s) {
        const int cols = cols_of(s);
        begin_row(s);
        for (int b = 0; b < lanes; ++b) {
            if (skip[b] == s) {
                for (int c = 0; c < C; ++c) saved[c][b] = acc[c][b];
                continue;
            }
            if (skip[b] >= 0 && skip[b] < cols)
                for (int c = 0; c < C; ++c) ov.set(c, skip[b], b, 0.0);
            const lanePatches* p = patches[b];
            if (p == nullptr) continue;
            double y[C];
            for (std::int64_t e = p->row_begin[s]; e < p->row_begin[s + 1]; ++e) {
                const int t = p->t[e];
                patch(s, t, p->raw[e], b, y);
                for (int c = 0; c < C; ++c)
                    if (patched[c]) ov.set(c, t, b, y[c]);
            }
        }
        for (int t = 0; t < cols; ++t) {
            double x[C];
            base(s, t, x);
            if (ov.any[t] == 0) {
                for (int c = 0; c < C; ++c) {
                    const bool to_float = (ToFloat >> c) & 1u;
                    for (int b = 0; b < kLanes; ++b)
                        acc[c][b] = to_float ? chain_add<true>(acc[c][b], x[c])
                                             : chain_add<false>(acc[c][b], x[c]);
                }
            } else {
                for (int c = 0; c < C; ++c) {
                    const bool to_float = (ToFloat >> c) & 1u;
                    const std::uint32_t m = ov.mask[c][t];
                    const double* v = &ov.value[c][static_cast<std::size_t>(t) * kLanes];
                    for (int b = 0; b < kLanes; ++b) {
                        const double term = ((m >> b) & 1u) ? v[b] : x[c];
                        acc[c][b] = to_float ? chain_add<true>(acc[c][b], term)
                                             : chain_add<false>(acc[c][b], term);
                    }
                }
            }
        }
        ov.clear();
        after_row(s, acc);
        for (int b = 0; b < lanes; ++b)
            if (skip[b] == s)
                for (int c = 0; c < C; ++c) acc[c][b] = saved[c][b];
    }
}
