// Times the engine's lane sums on one thread: nanoseconds per (scenario x
// pair), for the PC chains and the IIC and H chains of a batch of node
// removals, with the sums as they were (bench/sweep_before.h) and as they are
// (fast_scenarios/scenarioSweep.h) side by side, on the same rows. Checks that
// both leave the same bits in every total.
//
// Built on request: cmake -S . -B build-bench -DVELMORA_BENCH=ON
//                   cmake --build build-bench --target velmora_sum_bench
// Usage: velmora_sum_bench [n] [repeats] [patches per lane and row]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "base/indexTerms.h"
#include "bench/sweep_before.h"
#include "fast_scenarios/scenarioSweep.h"

namespace {

// Both sums divide this by their own lane count with no remainder check, so it must stay a
// multiple of each; any remainder would leave lanes out of both sums.
constexpr int kBatch = 128;  // the engine's largest batch: 16 groups
constexpr int kPool = 61;    // distinct patch lists, reused across lanes and rows

// A landscape's rows as the sums read them: p* terms, link counts, areas.
struct rows {
    int n = 0;
    // Each reached value is exp(-20u) for a uniform u, so it lies in (e^-20, 1].
    std::vector<double> e;  // exp(-distance), 0 where unreached
    std::vector<float> pmax;
    std::vector<int> nl;
    std::vector<float> area;
    // Holds kBatch entries, drawn independently, so two lanes may remove the same node.
    std::vector<int> removed;  // each lane's removed node
    // Sorted and without repeats, because a lane's patches must come in ascending t.
    std::vector<std::vector<int>> patch_cols;
    std::vector<std::vector<double>> patch_raw;
};

// The fixed seed gives both sums and every run the same rows. About nine pairs in ten are reached,
// and the rest take 0 and kUnreachedHops.
rows make_rows(int n, int patches, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    rows r;
    r.n = n;
    // The product is formed in size_t, so an n above 46340 does not overflow int.
    const std::size_t square = static_cast<std::size_t>(n) * n;
    r.e.resize(square);
    r.pmax.resize(square);
    r.nl.resize(square);
    for (std::size_t i = 0; i < square; ++i) {
        const bool reached = unit(rng) < 0.9;
        r.e[i] = reached ? std::exp(-20.0 * unit(rng)) : 0.0;
        r.pmax[i] = static_cast<float>(r.e[i]);
        r.nl[i] = reached ? 1 + static_cast<int>(rng() % 60) : kUnreachedHops;
    }
    r.area.resize(static_cast<std::size_t>(n));
    // The product of two uniforms skews areas toward the low end of [1, 101).
    for (float& a : r.area) a = static_cast<float>(1.0 + 100.0 * unit(rng) * unit(rng));
    for (int l = 0; l < kBatch; ++l) r.removed.push_back(static_cast<int>(rng() % n));
    for (int k = 0; k < kPool; ++k) {
        std::vector<int> cols;
        for (int e = 0; e < patches; ++e) cols.push_back(static_cast<int>(rng() % n));
        std::sort(cols.begin(), cols.end());
        // Drawn repeats are dropped, so a list may hold fewer than `patches` columns. With patches
        // 0, every list is empty.
        cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
        std::vector<double> raw;
        for (std::size_t e = 0; e < cols.size(); ++e) raw.push_back(std::exp(-20.0 * unit(rng)));
        r.patch_cols.push_back(cols);
        r.patch_raw.push_back(raw);
    }
    return r;
}

template <class P>
void fill_patches(const rows& r, int lane, int s, P& p) {
    p.clear();
    // A lane whose removed node is s gets no patches, since its row is left out of its totals
    // anyway.
    if (s == r.removed[lane]) return;
    // The lane and row pick one of the shared lists: lane 3 at row 10 takes (21 + 10) % 61 = 31.
    const int k = (lane * 7 + s) % kPool;
    for (std::size_t e = 0; e < r.patch_cols[k].size(); ++e) {
        const int t = r.patch_cols[k][e];
        // An integer link count for the IIC rows, a p* for the PC rows.
        p.add(t, r.patch_raw[k][e]);
    }
}

// The terms of a chain set at (s, t) from a raw row value.
struct pcTerms {
    static constexpr int C = 2;
    // No bit is set, so both PC chains keep double totals.
    static constexpr unsigned to_float = 0u;
    static void base(const rows& r, int s, int t, double* x) {
        const std::size_t i = static_cast<std::size_t>(s) * r.n + t;
        x[0] = pc_numerator_term(r.e[i], r.area[s], r.area[t]);
        x[1] = pc_fraction_term(r.area[s], r.area[t], r.pmax[i]);
    }
    static void patch(const rows& r, int s, int t, double raw, double* y) {
        y[0] = pc_numerator_term(raw, r.area[s], r.area[t]);
        // The raw value is narrowed to float, as pmax is, so a patched fraction is formed like a
        // base one.
        y[1] = pc_fraction_term(r.area[s], r.area[t], static_cast<float>(raw));
    }
};

// IIC's total, its connector sum, and H, a float total.
struct hopTerms {
    static constexpr int C = 3;
    // Only bit 2 is set: H is rounded to float after every addition, and the two IIC chains stay
    // double.
    static constexpr unsigned to_float = 1u << 2;
    static void terms(int s, int t, int nl, float as, float at, double* x) {
        const bool reach = nl != kUnreachedHops;
        x[0] = reach ? iic_term(as, at, nl) : 0.0;
        x[1] = x[0];
        // H takes the reciprocal of the link count only off the diagonal.
        x[2] = reach && t != s ? 1.0 / static_cast<double>(nl) : 0.0;
    }
    static void base(const rows& r, int s, int t, double* x) {
        terms(s, t, r.nl[static_cast<std::size_t>(s) * r.n + t], r.area[s], r.area[t], x);
    }
    static void patch(const rows& r, int s, int t, double raw, double* y) {
        // raw in (e^-20, 1] gives 1 to 51 hops. For example, raw 0.5 gives 1 + 25 = 26.
        terms(s, t, 1 + static_cast<int>(raw * 50.0), r.area[s], r.area[t], y);
    }
};

template <class T>
std::vector<double> sums_before(const rows& r) {
    constexpr int C = T::C;
    const int n = r.n;
    // Here each group of lanes calls base for every pair of the row itself.
    std::vector<sweep_before::laneGroup<C>> groups(kBatch / sweep_before::kLanes);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        groups[g].start(sweep_before::kLanes);
        for (int b = 0; b < sweep_before::kLanes; ++b)
            groups[g].skip[b] = r.removed[g * sweep_before::kLanes + b];
    }
    // The table has one column more than the row holds.
    sweep_before::rowOverrides<C> ov(n + 1);
    sweep_before::rowPatches patches[sweep_before::kLanes];
    // Chain 1 never takes patches. The third entry matters only to the three-chain hop terms.
    const bool patched[3] = {true, false, true};
    for (int s = 0; s < n; ++s) {
        for (std::size_t g = 0; g < groups.size(); ++g) {
            sweep_before::rowPatches* lanes[sweep_before::kLanes];
            for (int b = 0; b < sweep_before::kLanes; ++b) {
                fill_patches(r, static_cast<int>(g) * sweep_before::kLanes + b, s, patches[b]);
                lanes[b] = &patches[b];
            }
            sweep_before::sweep_row<C, T::to_float>(
                groups[g], s, n, lanes, patched, ov, [&](int t, double* x) { T::base(r, s, t, x); },
                [&](int t, double raw, int, double* y) { T::patch(r, s, t, raw, y); });
        }
    }
    std::vector<double> out;
    for (const auto& g : groups)
        for (int c = 0; c < C; ++c)
            for (int b = 0; b < sweep_before::kLanes; ++b) out.push_back(g.acc[c][b]);
    return out;
}

// Unlike sums_before, this forms each row's base terms once and then sweeps the groups in passes
// of up to sweep_pass_groups() groups.
template <class T>
std::vector<double> sums_now(const rows& r) {
    constexpr int C = T::C;
    const int n = r.n;
    std::vector<laneGroup<C>> groups(kBatch / kLanes);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        groups[g].start(kLanes);
        for (int b = 0; b < kLanes; ++b) groups[g].skip[b] = r.removed[g * kLanes + b];
    }
    rowOverrides ov(n + 1);
    rowPatches patches[kPassLanes];
    const bool patched[3] = {true, false, true};
    const int per_pass = sweep_pass_groups();
    const int count = static_cast<int>(groups.size());
    for (int s = 0; s < n; ++s) {
        // This comes before any pass, so every group of the row reads the same terms.
        ov.form_terms<C>(n, [&](int t, double* x) { T::base(r, s, t, x); });
        for (int gi = 0; gi < count; gi += per_pass) {
            // The last pass may be shorter: 16 groups at 6 a pass run as 6, 6 and 4.
            const int pass = std::min(per_pass, count - gi);
            // Zero-initialised, so the slots past `pass` stay null.
            laneGroup<C>* pass_groups[kPassLanes / kLanes] = {};
            for (int k = 0; k < pass; ++k) pass_groups[k] = &groups[gi + k];
            rowPatches* lanes[kPassLanes] = {};
            for (int b = 0; b < pass * kLanes; ++b) {
                fill_patches(r, gi * kLanes + b, s, patches[b]);
                lanes[b] = &patches[b];
            }
            sweep_row<C, T::to_float>(
                pass_groups, pass, s, n, lanes, patched, ov,
                [&](int t, double raw, int, double* y) { T::patch(r, s, t, raw, y); });
        }
    }
    // The order is group, chain, then lane, the same as sums_before's, so same_bits compares total
    // with total.
    std::vector<double> out;
    for (const auto& g : groups)
        for (int c = 0; c < C; ++c)
            for (int b = 0; b < kLanes; ++b) out.push_back(g.acc[c][b]);
    return out;
}

// For an even count this takes the upper middle value. v is never empty, because repeats is at
// least 1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double seconds(F f, std::vector<double>& out) {
    // The timed span includes building the returned vector.
    const auto start = std::chrono::steady_clock::now();
    out = f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    // memcmp compares bits, so +0.0 against -0.0 or two NaNs with different payloads count as a
    // difference, where == would not agree.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Runs the sums as they were and each kernel the processor runs in turn,
// `repeats` times, and prints their medians.
template <class T>
bool measure(const char* label, const rows& r, int repeats) {
    std::vector<int> caps;
    // The caps are the powers of two up to sweep_pass_groups(). If that is below 2, caps is empty:
    // only the old sums are timed, and the check passes.
    for (int cap = 2; cap <= sweep_pass_groups(); cap *= 2) caps.push_back(cap);
    std::vector<double> before;
    std::vector<std::vector<double>> now(caps.size());
    std::vector<double> t_before;
    std::vector<std::vector<double>> t_now(caps.size());
    for (int k = 0; k < repeats; ++k) {
        t_before.push_back(seconds([&] { return sums_before<T>(r); }, before));
        for (std::size_t i = 0; i < caps.size(); ++i) {
            // The cap is set before each timed sums_now and cleared to 0 after each repeat.
            sweep_pass_cap = caps[i];
            t_now[i].push_back(seconds([&] { return sums_now<T>(r); }, now[i]));
        }
        sweep_pass_cap = 0;
    }
    // Example: at n 4000 there are 128 × 4000 × 4000 = 2.048e9 pairs, so a median of 2.048 s reads
    // as 1 ns.
    const double pairs = static_cast<double>(kBatch) * r.n * r.n;
    const double before_ns = median(t_before) * 1e9 / pairs;
    std::printf("%-6s before %.3f ns", label, before_ns);
    bool same = true;
    for (std::size_t i = 0; i < caps.size(); ++i) {
        const double ns = median(t_now[i]) * 1e9 / pairs;
        std::printf(" | %d groups a pass %.3f ns (x%.1f)", caps[i], ns, before_ns / ns);
        // before and now[i] hold only the last repeat's totals, so only those are compared.
        same = same && same_bits(before, now[i]);
    }
    std::printf("\n");
    if (!same) std::printf("%-6s TOTALS DIFFER\n", label);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, and the check below rejects that for n and
    // repeats.
    const int n = argc > 1 ? std::atoi(argv[1]) : 4000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    const int patches = argc > 3 ? std::atoi(argv[3]) : 16;
    // The exit code is 2 for bad arguments, 1 when totals differ, and 0 otherwise.
    if (n < 2 || repeats < 1 || patches < 0) {
        std::fprintf(stderr, "usage: velmora_sum_bench [n] [repeats] [patches]\n");
        return 2;
    }
    const rows r = make_rows(n, patches, 12345u);
    std::printf(
        "n %d, %d scenarios, %d patched pairs per lane and row, median of %d, "
        "ns per (scenario x pair)\n",
        n, kBatch, patches, repeats);
    bool same = measure<pcTerms>("PC", r, repeats);
    // measure comes first in the &&, so the hop sums are timed even when PC already differed.
    same = measure<hopTerms>("IIC+H", r, repeats) && same;
    return same ? 0 : 1;
}
