#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Runs the index sums of several scenarios (lanes) at once. Every sum of the
// reference is one running total over the pairs (s, t) in row-major order;
// the scenarios of a group see the same term at almost every pair, so the
// term is formed once per row and added to every lane's total, each total
// still in the reference's order and rounding. A lane departs from the shared
// stream only where its scenario differs:
//  - a hole: the lane's removed node k, whose row and column the scenario
//    lacks. Adding +0.0 instead of skipping leaves a total unchanged (a total
//    is never -0.0: it starts at +0.0, and x + (-x) is +0.0), so a hole is an
//    override with the value 0, and a removed row is undone afterwards;
//  - a patch: a pair whose term the scenario changed.
// A chain whose reference total is a float keeps its value in a double and
// rounds after every addition: a float sum done in double and rounded once
// gives the float sum's bits, as double holds more than twice float's digits.
//
// A pass adds one row to several groups at once, chain by chain (the chains
// are separate totals): the columns that no lane overrides (almost all) in a
// straight loop of vector additions, one column step of every lane at a time,
// and at each overridden column the shared term blended with the lanes' own,
// so every lane still adds its terms in ascending t. Enough lanes run at once
// that a float chain's rounding, whose latency bounds it, overlaps.

constexpr int kLanes = 8;       // lanes of a group
constexpr int kPassLanes = 64;  // lanes of the widest pass (eight groups)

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
    int count = 0;          // lanes in use
    int skip[kLanes];       // the lane's removed node, or -1
    double acc[C][kLanes];  // acc[c][lane]

    void start(int lanes) {
        count = lanes;
        for (int b = 0; b < kLanes; ++b) {
            skip[b] = -1;
            for (int c = 0; c < C; ++c) acc[c][b] = 0.0;
        }
    }
};

// Per-thread tables of one row: the shared terms, formed once for all the
// groups; for each column, the lanes of the pass that override it; for each
// lane, its overridden columns in ascending t with its terms there (as its
// patches grow with the lane's changed pairs, so does this).
struct rowOverrides {
    static constexpr int kChains = 3;  // the most chains a sum runs
    std::vector<double> terms;         // [c * stride + t]
    std::size_t stride = 0;
    int chains = 0;                       // of the row's sums
    std::vector<std::uint64_t> lanes;     // per column
    std::vector<std::uint64_t> bits;      // the columns some lane overrides
    std::vector<double> own[kPassLanes];  // per lane: [e * chains + c], e its e-th column

    explicit rowOverrides(int cols)
        : terms(static_cast<std::size_t>(cols) * kChains),
          stride(static_cast<std::size_t>(cols)),
          lanes(static_cast<std::size_t>(cols), 0),
          bits((static_cast<std::size_t>(cols) + 63) / 64, 0) {}
    template <int C, class Base>
    void form_terms(int cols, Base base) {
        static_assert(C <= kChains, "more chains than the tables hold");
        chains = C;
        for (int t = 0; t < cols; ++t) {
            double x[C];
            base(t, x);
            for (int c = 0; c < C; ++c) terms[c * stride + t] = x[c];
        }
    }
    // Lane `lane` takes y[c] at column t, its columns in ascending order.
    void add(int lane, int t, const double* y) {
        lanes[t] |= std::uint64_t{1} << lane;
        bits[static_cast<std::size_t>(t) / 64] |= std::uint64_t{1} << (t % 64);
        own[lane].insert(own[lane].end(), y, y + chains);
    }
    void clear(int cols) {
        const std::size_t words = (static_cast<std::size_t>(cols) + 63) / 64;
        for (std::size_t i = 0; i < words; ++i) {
            for (std::uint64_t m = bits[i]; m != 0; m &= m - 1)
                lanes[i * 64 + static_cast<std::size_t>(__builtin_ctzll(m))] = 0;
            bits[i] = 0;
        }
        for (std::vector<double>& v : own) v.clear();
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

namespace sweep_detail {

// Lanes of a chain in vectors of W lanes: 2 in 128-bit registers (the x86-64
// baseline), 4 in 256-bit ones, 8 in 512-bit ones. The vector additions are
// the scalar ones, lane by lane: additions only, nothing to contract.
// (Spelled out per width: GCC 12 does not take a dependent vector_size.)
template <int W>
struct laneVec;
template <>
struct laneVec<2> {
    using type = double __attribute__((vector_size(16)));
    using select = long long __attribute__((vector_size(16)));
};
template <>
struct laneVec<4> {
    using type = double __attribute__((vector_size(32)));
    using select = long long __attribute__((vector_size(32)));
    using narrow = float __attribute__((vector_size(16)));
};
template <>
struct laneVec<8> {
    using type = double __attribute__((vector_size(64)));
    using select = long long __attribute__((vector_size(64)));
    using narrow = float __attribute__((vector_size(32)));
};

// Rounds every lane of v[0, count) to float, as to_float_total does (and with
// an empty asm as it has).
template <int W>
__attribute__((always_inline)) inline void round_to_float(typename laneVec<W>::type* v, int count) {
    if constexpr (W == 2) {
#if defined(__SSE2__)
        // Two vectors a time through one register of four floats.
#pragma GCC unroll 16
        for (int i = 0; i + 1 < count; i += 2) {
            __m128 f = _mm_movelh_ps(_mm_cvtpd_ps(v[i]), _mm_cvtpd_ps(v[i + 1]));
            __asm__("" : "+x"(f));
            v[i] = _mm_cvtps_pd(f);
            v[i + 1] = _mm_cvtps_pd(_mm_movehl_ps(f, f));
        }
#else
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < 2; ++k) v[i][k] = to_float_total(v[i][k]);
#endif
    } else {
#if defined(__clang__)
        // Clang checks the vector asm outside the kernel's target: lane by
        // lane there (the fuzzing build), the same roundings.
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < W; ++k) v[i][k] = to_float_total(v[i][k]);
#else
#pragma GCC unroll 16
        for (int i = 0; i < count; ++i) {
            typename laneVec<W>::narrow f =
                __builtin_convertvector(v[i], typename laneVec<W>::narrow);
            __asm__("" : "+v"(f));
            // Element by element: GCC 12 widens a whole vector in two halves.
            typename laneVec<W>::type d;
#pragma GCC unroll 8
            for (int k = 0; k < W; ++k) d[k] = f[k];
            v[i] = d;
        }
#endif
    }
}

// Adds the shared terms of columns [from, to) to every lane of a. Not a
// lambda: a lambda does not take its caller's target, and unoptimised builds
// would compile it, and the vector asm it inlines, for the baseline.
template <bool Float, int V, int W>
__attribute__((always_inline)) inline void add_straight(typename laneVec<W>::type* a,
                                                        const double* terms, int from, int to) {
    for (int t = from; t < to; ++t) {
        const double x = terms[t];
#pragma GCC unroll 16
        for (int v = 0; v < V; ++v) a[v] += x;
        if (Float) round_to_float<W>(a, V);
    }
}

// Adds columns [0, cols) of a row to one chain's totals acc[lane] of L lanes:
// terms[t] shared; at each column of `bits`, the lanes of lanes[t] take their
// own terms, each lane's next one from own[lane] (stride `chains`).
template <bool Float, int L, int W>
__attribute__((always_inline)) inline void add_chain(double* acc, const double* terms, int cols,
                                                     const std::uint64_t* bits,
                                                     const std::uint64_t* lanes,
                                                     const double* const* own, int chains) {
    using vec = typename laneVec<W>::type;
    constexpr int V = L / W;
    const double* next[L];
    for (int b = 0; b < L; ++b) next[b] = own[b];
    vec a[V];
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v) std::memcpy(&a[v], acc + v * W, sizeof(vec));
    int t = 0;
    const int words = (cols + 63) / 64;
    for (int i = 0; i < words; ++i)
        for (std::uint64_t m = bits[i]; m != 0; m &= m - 1) {
            const int u = i * 64 + __builtin_ctzll(m);
            if (u >= cols) break;
            add_straight<Float, V, W>(a, terms, t, u);
            alignas(64) double x[L];
            for (int b = 0; b < L; ++b) x[b] = terms[u];
            for (std::uint64_t k = lanes[u]; k != 0; k &= k - 1) {
                const int b = __builtin_ctzll(k);
                x[b] = *next[b];
                next[b] += chains;
            }
#pragma GCC unroll 16
            for (int v = 0; v < V; ++v) {
                vec y;
                std::memcpy(&y, x + v * W, sizeof(vec));
                a[v] += y;
            }
            if (Float) round_to_float<W>(a, V);
            t = u + 1;
        }
    add_straight<Float, V, W>(a, terms, t, cols);
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v) std::memcpy(acc + v * W, &a[v], sizeof(vec));
}

template <bool Float>
void add_chain_16(double* acc, const double* terms, int cols, const std::uint64_t* bits,
                  const std::uint64_t* lanes, const double* const* own, int chains) {
    add_chain<Float, 16, 2>(acc, terms, cols, bits, lanes, own, chains);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four or eight groups at once in 256- or 512-bit registers where the
// processor has them: the same additions in the same order, so the same bits.
template <bool Float>
__attribute__((target("avx2"))) void add_chain_32(double* acc, const double* terms, int cols,
                                                  const std::uint64_t* bits,
                                                  const std::uint64_t* lanes,
                                                  const double* const* own, int chains) {
    add_chain<Float, 32, 4>(acc, terms, cols, bits, lanes, own, chains);
}
template <bool Float>
__attribute__((target("avx512f"))) void add_chain_64(double* acc, const double* terms, int cols,
                                                     const std::uint64_t* bits,
                                                     const std::uint64_t* lanes,
                                                     const double* const* own, int chains) {
    add_chain<Float, 64, 8>(acc, terms, cols, bits, lanes, own, chains);
}
#endif

}  // namespace sweep_detail

// Test hook: the most groups a pass takes (2, 4 or 8), so that every kernel
// the processor runs can be compared; 0: the widest it runs.
inline int sweep_pass_cap = 0;

// Groups a pass takes: 8 where the processor runs the 512-bit kernel, 4 the
// 256-bit one, else 2.
inline int sweep_pass_groups() {
    int groups = 2;
#if defined(__x86_64__) && defined(__GNUC__)
    static const int widest = __builtin_cpu_supports("avx512f") ? 8
                              : __builtin_cpu_supports("avx2")  ? 4
                                                                : 2;
    groups = widest;
#endif
    return sweep_pass_cap > 0 && sweep_pass_cap < groups ? sweep_pass_cap : groups;
}

// Adds row s, columns [0, cols), to the totals of `count` groups (at most
// sweep_pass_groups()). The row's shared terms are in ov.terms
// (ov.form_terms<C>).
//   patch(t, raw, lane, y) fills y[c] for a lane's changed pair;
// patches[pass lane] holds the lane's changed pairs of this row (or null);
// patched[c] says whether chain c takes them. A lane whose removed node is s
// keeps its totals.
template <int C, unsigned ToFloat, class Patch>
void sweep_row(laneGroup<C>* const* groups, int count, int s, int cols, rowPatches* const* patches,
               const bool* patched, rowOverrides& ov, Patch patch) {
    for (int gi = 0; gi < count; ++gi) {
        const laneGroup<C>& g = *groups[gi];
        for (int b = 0; b < g.count; ++b) {
            const int lane = gi * kLanes + b;
            const int hole = g.skip[b];
            if (hole == s) continue;
            const rowPatches* p = patches[lane];
            const std::size_t count_p = p ? p->t.size() : 0;
            bool hole_done = hole < 0 || hole >= cols;
            for (std::size_t e = 0; e <= count_p; ++e) {
                const int t = e < count_p ? p->t[e] : cols;
                if (!hole_done && hole <= t) {
                    // The hole adds 0; a patch there, if any, keeps its own
                    // terms on the chains it patches.
                    double y[C] = {};
                    if (hole == t) {
                        double z[C];
                        patch(t, p->raw[e], b, z);
                        for (int c = 0; c < C; ++c)
                            if (patched[c]) y[c] = z[c];
                    }
                    ov.add(lane, hole, y);
                    hole_done = true;
                    if (hole == t) continue;
                }
                if (e == count_p) break;
                double y[C];
                patch(t, p->raw[e], b, y);
                if (e > 0 && p->t[e - 1] == t) {
                    // The same pair again: the later value, as an override would.
                    double* last = &ov.own[lane][ov.own[lane].size() - C];
                    for (int c = 0; c < C; ++c)
                        if (patched[c]) last[c] = y[c];
                    continue;
                }
                for (int c = 0; c < C; ++c)
                    if (!patched[c]) y[c] = ov.terms[c * ov.stride + t];
                ov.add(lane, t, y);
            }
        }
    }
    for (int c = 0; c < C; ++c) {
        double acc[kPassLanes] = {};
        const double* own[kPassLanes];
        for (int b = 0; b < kPassLanes; ++b) own[b] = ov.own[b].data() + c;
        for (int gi = 0; gi < count; ++gi)
            for (int b = 0; b < kLanes; ++b) acc[gi * kLanes + b] = groups[gi]->acc[c][b];
        const bool to_float = (ToFloat >> c) & 1u;
        const double* terms = ov.terms.data() + c * ov.stride;
        auto kernel =
            to_float ? sweep_detail::add_chain_16<true> : sweep_detail::add_chain_16<false>;
#if defined(__x86_64__) && defined(__GNUC__)
        if (count > 4)
            kernel =
                to_float ? sweep_detail::add_chain_64<true> : sweep_detail::add_chain_64<false>;
        else if (count > 2)
            kernel =
                to_float ? sweep_detail::add_chain_32<true> : sweep_detail::add_chain_32<false>;
#endif
        kernel(acc, terms, cols, ov.bits.data(), ov.lanes.data(), own, C);
        for (int gi = 0; gi < count; ++gi) {
            laneGroup<C>& g = *groups[gi];
            for (int b = 0; b < g.count; ++b)
                if (g.skip[b] != s) g.acc[c][b] = acc[gi * kLanes + b];
        }
    }
    ov.clear(cols);
}
