#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "base/landscape.h"
#include "base/reports.h"
#include "indices/indexBCIIC.h"
#include "indices/indexBCPC.h"
#include "searches/algBFS.h"
#include "tests/support/revision_skip.h"
#include "tests/support/test_landscapes.h"

namespace {

using testing_support::Links;
using testing_support::make_linked;
using testing_support::make_probabilistic;
using testing_support::ProbLink;

std::vector<float> bc_of(landscape<double>& l) {
    l.generate_index_BC();
    return l.valuesBC;
}

// Progress lines are checked on their own; elsewhere they are swallowed.
std::vector<float> bciic_of(landscape<double>& l) {
    testing::internal::CaptureStdout();
    l.generate_index_BCIIC();
    testing::internal::GetCapturedStdout();
    return l.valuesBCIIC;
}

std::vector<float> bcpc_of(landscape<double>& l) {
    testing::internal::CaptureStdout();
    l.generate_index_BCPC();
    testing::internal::GetCapturedStdout();
    return l.valuesBCPC;
}

void expect_values(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("node " + std::to_string(i));
        EXPECT_FLOAT_EQ(got[i], want[i]);
    }
}

// Chain of k diamonds c_i - {a_i, b_i} - c_{i+1}: 2^k shortest paths from c_0
// to c_k. Indices: c_i = 3i, a_i = 3i + 1, b_i = 3i + 2, c_k = 3k.
Links diamond_chain(int k) {
    Links links;
    for (int i = 0; i < k; ++i) {
        const int c = 3 * i;
        links.insert(links.end(), {{c, c + 1}, {c, c + 2}, {c + 1, c + 3}, {c + 2, c + 3}});
    }
    return links;
}

TEST(BetweennessBC, SmallGraphs) {
    struct Case {
        const char* name;
        int n;
        Links links;
        std::vector<float> bc;
    };
    const Case cases[] = {
        // raw 2 for node 1 (pairs (0,2), (2,0)) over (3-1)(3-2).
        {"line 0-1-2", 3, {{0, 1}, {1, 2}}, {0, 1, 0}},
        // centre on every leaf-leaf path: raw 12 over 4*3.
        {"star of four leaves", 5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, {1, 0, 0, 0, 0}},
        // one of two paths between its neighbours, both ways: raw 1 over 3*2.
        {"square", 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, {1.f / 6, 1.f / 6, 1.f / 6, 1.f / 6}},
        // pairs across components add nothing: node 1 raw 2 over 4*3.
        {"two components", 5, {{0, 1}, {1, 2}, {3, 4}}, {0, 1.f / 6, 0, 0, 0}},
        // too few nodes to lie between two others: 0, not 0/0.
        {"one node", 1, {}, {0}},
        {"two linked nodes", 2, {{0, 1}}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        landscape<double> l = make_linked(c.n, c.links);
        expect_values(bc_of(l), c.bc);
    }
}

TEST(BetweennessBC, PathCountsBeyondIntRangeKeepTheirShares) {
    // 40 diamonds: 2^40 paths end to end. a_i lies on half the paths between
    // its left side L (c_0..c_i and the diamonds before: 3i+1 nodes) and its
    // right side R (3(k-i)-2 nodes): raw |L||R|, ordered pairs at 1/2 each.
    const int k = 40;
    const int n = 3 * k + 1;
    landscape<double> l = make_linked(n, diamond_chain(k));
    const std::vector<float> bc = bc_of(l);
    const float pairs = static_cast<float>((n - 1) * (n - 2));
    for (int i : {0, 20, 39}) {
        SCOPED_TRACE("diamond " + std::to_string(i));
        const float raw = static_cast<float>((3 * i + 1) * (3 * (k - i) - 2));
        EXPECT_FLOAT_EQ(bc[3 * i + 1], raw / pairs);
        EXPECT_FLOAT_EQ(bc[3 * i + 2], raw / pairs);
    }
}

TEST(BetweennessBCIIC, SmallGraphs) {
    struct Case {
        const char* name;
        int n;
        Links links;
        std::vector<float> attributes;
        std::vector<float> bciic;
    };
    const Case cases[] = {
        // (0,2) and (2,0): 1*3/(1+2) each.
        {"line 0-1-2", 3, {{0, 1}, {1, 2}}, {1, 2, 3}, {0, 2, 0}},
        // half of the two 2-link paths between its neighbours: 2 * 1/3 * 1/2.
        {"square",
         4,
         {{0, 1}, {1, 2}, {2, 3}, {3, 0}},
         {1, 1, 1, 1},
         {1.f / 3, 1.f / 3, 1.f / 3, 1.f / 3}},
        {"two components", 5, {{0, 1}, {1, 2}, {3, 4}}, {1, 2, 3, 5, 7}, {0, 2, 0, 0, 0}},
        {"one node", 1, {}, {4}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        landscape<double> l = make_linked(c.n, c.links, c.attributes);
        expect_values(bciic_of(l), c.bciic);
    }
}

TEST(BetweennessBCPC, SmallGraphs) {
    struct Case {
        const char* name;
        int n;
        std::vector<ProbLink> links;
        std::vector<float> attributes;
        std::vector<float> bcpc;
    };
    const Case cases[] = {
        // (0,2) and (2,0): 1*3*0.25 each.
        {"line 0-1-2", 3, {{0, 1, 0.5f}, {1, 2, 0.5f}}, {1, 2, 3}, {0, 1.5f, 0}},
        // the direct 0.3 beats 0.25 through node 1.
        {"line with a 0.3 shortcut",
         3,
         {{0, 1, 0.5f}, {1, 2, 0.5f}, {0, 2, 0.3f}},
         {1, 2, 3},
         {0, 0, 0}},
        // exact tie of the two 0.25 paths: 2 * 0.25 * 1/2.
        {"square",
         4,
         {{0, 1, 0.5f}, {1, 2, 0.5f}, {2, 3, 0.5f}, {3, 0, 0.5f}},
         {1, 1, 1, 1},
         {0.25f, 0.25f, 0.25f, 0.25f}},
        {"two components",
         5,
         {{0, 1, 0.5f}, {1, 2, 0.5f}, {3, 4, 0.9f}},
         {1, 2, 3, 5, 7},
         {0, 1.5f, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        landscape<double> l = make_probabilistic(c.n, c.links, c.attributes);
        expect_values(bcpc_of(l), c.bcpc);
    }
}

TEST(BetweennessBCPC, IgnoresThePcSearchSettings) {
    const std::vector<ProbLink> links = {
        {0, 1, 0.5f}, {1, 2, 0.4f}, {2, 3, 0.9f}, {0, 3, 0.1f}, {1, 3, 0.2f}};
    const std::vector<float> a = {1, 2, 3, 4};
    landscape<double> complete = make_probabilistic(4, links, a, 1, 1e-30f, 0.0f, true);
    landscape<double> min_zero = make_probabilistic(4, links, a, 1, 1e-30f, 0.0f, false);
    landscape<double> min_high = make_probabilistic(4, links, a, 1, 1e-30f, 0.3f, false);
    const std::vector<float> want = bcpc_of(complete);
    EXPECT_EQ(bcpc_of(min_zero), want);
    EXPECT_EQ(bcpc_of(min_high), want);
}

// Node 0, then `layers` layers of three nodes each joined completely to the
// next layer, then the last node: 3^layers shortest paths end to end. Layer l
// holds the nodes 3l + 1 .. 3l + 3.
Links three_wide_layers(int layers) {
    Links links;
    const int last = 3 * layers + 1;
    for (int u = 1; u <= 3; ++u) links.push_back({0, u});
    for (int l = 0; l + 1 < layers; ++l)
        for (int u = 3 * l + 1; u <= 3 * l + 3; ++u)
            for (int v = 3 * l + 4; v <= 3 * l + 6; ++v) links.push_back({u, v});
    for (int u = last - 3; u < last; ++u) links.push_back({u, last});
    return links;
}

TEST(BetweennessWeighted, PathCountsBeyondIntRangeKeepTheirShares) {
    // 3^20 equal paths between the ends, more than an int holds. Only the
    // ends carry an attribute, so each layer node's value comes from the
    // pairs (first, last) and (last, first), a third of whose paths it holds.
    const int layers = 20;
    const int n = 3 * layers + 2;
    std::vector<float> a(n, 0.0f);
    a[0] = a[n - 1] = 1.0f;
    const int probe = 3 * 10 + 2;  // middle of layer 10

    landscape<double> linked = make_linked(n, three_wide_layers(layers), a);
    const float iic_pair = 1.0f / (layers + 2);  // nl = layers + 1
    EXPECT_FLOAT_EQ(bciic_of(linked)[probe], 2 * iic_pair / 3);

    std::vector<ProbLink> links;
    for (auto [i, j] : three_wide_layers(layers)) links.push_back({i, j, 0.5f});
    landscape<double> prob = make_probabilistic(n, links, a);
    const float pc_pair = std::ldexp(1.0f, -(layers + 1));  // 0.5^(layers + 1)
    EXPECT_NEAR(bcpc_of(prob)[probe] / pc_pair, 2.0f / 3, 1e-5f);
}

TEST(BetweennessWeighted, SharesAreRoundedAtTheirFixedSteps) {
    // Node 0 reaches node 9 by six 3-link paths: five through node 1
    // (0-1-y-9, y = 3..7) and one through node 2 (0-2-8-9). Only the ends carry
    // an attribute, so node 1 gets one term from (0, 9) and one from (9, 0).
    Links links = {{0, 1}, {0, 2}, {2, 8}, {8, 9}};
    for (int y = 3; y <= 7; ++y) links.insert(links.end(), {{1, y}, {y, 9}});
    std::vector<float> a(10, 0.0f);
    a[0] = a[9] = 1.0f;

    // BC(IIC): share in double from the float counts, narrowed once:
    // 0.208333328f, where a float quotient gives 0.208333343f.
    landscape<double> linked = make_linked(10, links, a);
    const float iic = static_cast<float>(5.0f * ((1.0 / (3.0f + 1.0)) / 6.0f));
    EXPECT_EQ(bciic_of(linked)[1], iic + iic);

    // BC(PC): (p* / total) * through in float: 0.104166672f, where
    // p* * (through / total), or a double share, gives 0.104166664f.
    std::vector<ProbLink> plinks;
    for (auto [i, j] : links) plinks.push_back({i, j, 0.5f});
    landscape<double> prob = make_probabilistic(10, plinks, a);
    landscape<double> pc = make_probabilistic(10, plinks, a);
    pc.generate_index_PC();
    const float pmax = pc.nodes[0].p_maxim_product[9];  // p*, the float of exp(-3 * -ln 0.5)
    const float share = (pmax / 6.0f) * 5.0f;
    EXPECT_EQ(bcpc_of(prob)[1], share + share);
}

// ---- one search per source against one per pair --------------------------------

// The values (as bit patterns, so a last-bit or sign difference fails) and
// the progress text of one BC(IIC) or BC(PC) computation.
struct bcOutcome {
    std::vector<std::uint32_t> bits;
    std::string progress;
};

void expect_same(const bcOutcome& fast, const bcOutcome& reference) {
    EXPECT_EQ(fast.bits, reference.bits);
    EXPECT_EQ(fast.progress, reference.progress);
}

std::vector<std::uint32_t> bits_of(const std::vector<float>& v) {
    std::vector<std::uint32_t> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) std::memcpy(&out[i], &v[i], sizeof(float));
    return out;
}

template <class T>
bcOutcome bciic_by(const landscape<T>& l, bcSearches how, int sources_per_block = 0) {
    const int n = l.n;
    std::vector<float> sizes(n);
    std::vector<int> ids(n);
    for (int i = 0; i < n; ++i) {
        sizes[i] = l.nodes[i].size;
        ids[i] = l.nodes[i].id;
    }
    indexBCIIC<T> index(n);
    testing::internal::CaptureStdout();
    index.generate(make_edgesList(l.nodes, n, "test_edges"), sizes, l.sizeLandscapeArea, ids, how,
                   sources_per_block);
    const std::string progress = testing::internal::GetCapturedStdout();
    std::vector<float> values(n);
    index.value(values);
    return {bits_of(values), progress};
}

template <class T>
bcOutcome bcpc_by(const landscape<T>& l, bcSearches how, int sources_per_block = 0) {
    indexBCPC<T> index(l.n);
    testing::internal::CaptureStdout();
    index.generate(l.nodes, l.sizeLandscapeArea, l.pcHeurAll, l.pcHeur, how, sources_per_block);
    const std::string progress = testing::internal::GetCapturedStdout();
    std::vector<float> values(l.n);
    index.value(values);
    return {bits_of(values), progress};
}

// Seeded graph of 5-60 nodes (130, sparse, every 8th seed) built to tie:
// dense and sparse, split into parts, some nodes isolated.
struct randomShape {
    int n;
    std::vector<std::pair<int, int>> pairs;
    std::vector<float> attributes;
};

randomShape random_shape(std::mt19937& rng, unsigned seed) {
    randomShape g;
    const bool large = seed % 8 == 0;
    g.n = large ? 130 : 5 + static_cast<int>(rng() % 56);
    const int split = (rng() % 3 == 0) ? static_cast<int>(rng() % g.n) : g.n;
    const double density = large ? 0.02 + (rng() % 6) / 100.0 : 0.05 + (rng() % 30) / 100.0;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < g.n; ++i) {
        g.attributes.push_back(static_cast<float>(1 + rng() % 50) / 4.0f);
        if (rng() % 10 == 0) continue;  // isolated, unless others link to it
        for (int j = 0; j < i; ++j)
            if ((i < split) == (j < split) && unit(rng) < density) g.pairs.push_back({i, j});
    }
    return g;
}

// Direct probabilities that tie: 1 (a 0-length step), 0.5, 0.25 (= 0.5 * 0.5
// exactly), 0.7, 0.1 and values one ulp below them.
float tying_probability(std::mt19937& rng) {
    const float ps[] = {1.0f, 0.5f, 0.25f, 0.7f, 0.1f, 0.9048374f};
    float p = ps[rng() % (sizeof ps / sizeof(float))];
    if (rng() % 6 == 0) p = std::nextafter(p, 0.0f);
    return p;
}

Links unit_grid(int side) {
    Links links;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const int v = r * side + c;
            if (c + 1 < side) links.push_back({v, v + 1});
            if (r + 1 < side) links.push_back({v, v + side});
        }
    return links;
}

std::vector<ProbLink> with_probability(const Links& links, float p) {
    std::vector<ProbLink> out;
    for (auto [i, j] : links) out.push_back({i, j, p});
    return out;
}

// One per source in blocks of the given sources (0: the default) against one
// per pair.
template <class T>
void expect_bciic_searches_agree(const landscape<T>& l, std::initializer_list<int> blocks) {
    const bcOutcome reference = bciic_by(l, bcSearches::one_per_pair);
    for (int block : blocks) expect_same(bciic_by(l, bcSearches::one_per_source, block), reference);
}

template <class T>
void expect_bcpc_searches_agree(const landscape<T>& l, std::initializer_list<int> blocks) {
    const bcOutcome reference = bcpc_by(l, bcSearches::one_per_pair);
    for (int block : blocks) expect_same(bcpc_by(l, bcSearches::one_per_source, block), reference);
}

// Blocks of a third of the nodes and one more: three blocks, the last one
// short.
template <class T>
void expect_searches_agree_on_random_landscape(std::mt19937& rng, unsigned seed) {
    const randomShape g = random_shape(rng, seed);
    const int block = g.n / 3 + 1;
    expect_bciic_searches_agree(make_linked<T>(g.n, g.pairs, g.attributes), {block});
    std::vector<ProbLink> links;
    for (auto [i, j] : g.pairs) links.push_back({i, j, tying_probability(rng)});
    expect_bcpc_searches_agree(make_probabilistic<T>(g.n, links, g.attributes), {block});
    // p > 1 on one link: a negative length, so both searches scan.
    if (seed % 6 == 3 && !links.empty()) {
        SCOPED_TRACE("p > 1");
        links[rng() % links.size()].p = 1.5f;
        expect_bcpc_searches_agree(make_probabilistic<T>(g.n, links, g.attributes), {block});
    }
}

TEST(BetweennessWeighted, OneSearchPerSourceMatchesOnePerPairOnRandomLandscapes) {
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        expect_searches_agree_on_random_landscape<double>(rng, seed);
        if (seed % 3 == 0) {
            SCOPED_TRACE("float landscape");
            std::mt19937 same(seed);
            expect_searches_agree_on_random_landscape<float>(same, seed);
        }
    }
}

TEST(BetweennessWeighted, OneSearchPerSourceMatchesOnePerPairOnLandscapesFullOfTies) {
    // 12 x 12 grid: many equal paths between most pairs, for links and for
    // equal probabilities (every path of k steps sums the same lengths).
    const Links grid = unit_grid(12);
    // 40 diamonds: 2^40 paths end to end; 40 layers three wide: 3^40 > 2^53.
    const Links diamonds = diamond_chain(40);
    const Links layers = three_wide_layers(40);
    for (const Links* links : {&grid, &diamonds, &layers}) {
        int n = 0;
        for (auto [i, j] : *links) n = std::max({n, i + 1, j + 1});
        std::vector<float> a(n);
        for (int i = 0; i < n; ++i) a[i] = static_cast<float>(1 + i % 7) / 3.0f;
        SCOPED_TRACE(std::to_string(n) + " nodes");
        expect_bciic_searches_agree(make_linked<double>(n, *links, a), {0, 50});
        expect_bcpc_searches_agree(make_probabilistic<double>(n, with_probability(*links, 0.5f), a),
                                   {0, 50});
        expect_bciic_searches_agree(make_linked<float>(n, *links, a), {0});
        expect_bcpc_searches_agree(make_probabilistic<float>(n, with_probability(*links, 0.7f), a),
                                   {0});
    }
}

TEST(BetweennessProgress, TwoLinesBeforeEachNode) {
    landscape<double> linked = make_linked(3, {{0, 1}, {1, 2}});
    landscape<double> prob = make_probabilistic(3, {{0, 1, 0.5f}, {1, 2, 0.5f}});
    const int ids[] = {17, 4, 9};
    for (int i = 0; i < 3; ++i) linked.nodes[i].id = prob.nodes[i].id = ids[i];

    testing::internal::CaptureStdout();
    linked.generate_index_BCIIC();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Processing BC(IIC) of node with ID 17\n0 % completed\n"
              "Processing BC(IIC) of node with ID 4\n33 % completed\n"
              "Processing BC(IIC) of node with ID 9\n66 % completed\n");

    testing::internal::CaptureStdout();
    prob.generate_index_BCPC();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Processing BC(PC) of node with ID 17\n0 % completed\n"
              "Processing BC(PC) of node with ID 4\n33 % completed\n"
              "Processing BC(PC) of node with ID 9\n66 % completed\n");

    testing::internal::CaptureStdout();
    linked.generate_index_BC();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(BetweennessReservations, EachLabelledSiteReportsAndEndsTheOperation) {
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        const char* label;
        void (landscape<double>::*operation)();
    };
    using L = landscape<double>;
    const Case cases[] = {
        {"landscape_edgesList_4", &L::generate_index_BC},
        {"indexBC_betweenness", &L::generate_index_BC},
        {"algBrands_precedents", &L::generate_index_BC},
        {"algBrands_parcial", &L::generate_index_BC},
        {"algBrands_distancia", &L::generate_index_BC},
        {"algBrands_bcparcial", &L::generate_index_BC},
        {"landscape_edgesList_6", &L::generate_index_BCIIC},
        {"landscape_sizes_2", &L::generate_index_BCIIC},
        {"landscape_nodesId", &L::generate_index_BCIIC},
        {"indexBCIIC_bciic", &L::generate_index_BCIIC},
        {"indexBCIIC_distancies", &L::generate_index_BCIIC},
        {"indexBCIIC_drecera", &L::generate_index_BCIIC},
        {"indexBCIIC_nodeprior", &L::generate_index_BCIIC},
        {"indexBCIIC_nodetotal", &L::generate_index_BCIIC},
        {"indexBCPC_bcpc", &L::generate_index_BCPC},
        {"indexBCPC_probLog", &L::generate_index_BCPC},
        {"indexBCPC_probLog[]", &L::generate_index_BCPC},
        {"indexBCPC_minPath", &L::generate_index_BCPC},
        {"indexBCPC_drecera", &L::generate_index_BCPC},
        {"indexBCPC_nodeprior", &L::generate_index_BCPC},
        {"indexBCPC_nodetotal", &L::generate_index_BCPC},
        {"indexBCPC_steps", &L::generate_index_BCPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        landscape<double> l = make_probabilistic(3, {{0, 1, 0.5f}, {1, 2, 0.5f}});
        pvr::fail_reservations_labelled(c.label);
        testing::internal::CaptureStdout();
        EXPECT_THROW((l.*c.operation)(), std::bad_alloc);
        const std::string out = testing::internal::GetCapturedStdout();
        pvr::fail_reservations_labelled("");
        const std::string report = std::string("Not enough memory in ") + c.label +
                                   ".\n Please restart the software and \n"
                                   " try with a lower number of nodes.";
        ASSERT_GE(out.size(), report.size());
        EXPECT_EQ(out.substr(out.size() - report.size()), report);
        EXPECT_EQ(out.find("Not enough memory"), out.size() - report.size()) << "reported once";
    }
}

TEST(BetweennessReservations, PathsThatDoNotFitGoFewerAtATimeOrOnePairAtATime) {
    // The one-per-source arrays fail as memory would: from the first (one
    // search per pair does it all) or after some sources fit (smaller blocks,
    // then per pair). Nothing is reported, and the bits and lines are the
    // per-pair search's.
    const Links grid = unit_grid(5);
    std::vector<float> a(25);
    for (int i = 0; i < 25; ++i) a[i] = static_cast<float>(1 + i % 4);
    const landscape<double> linked = make_linked<double>(25, grid, a);
    const landscape<double> prob = make_probabilistic<double>(25, with_probability(grid, 0.5f), a);
    const bcOutcome iic = bciic_by(linked, bcSearches::one_per_pair);
    const bcOutcome pc = bcpc_by(prob, bcSearches::one_per_pair);
    struct Case {
        const char* label;
        int after;
    };
    const Case cases[] = {{"indexBCIIC_pathDag", 0}, {"indexBCIIC_pathDag", 30},
                          {"indexBCIIC_shares", 7},  {"indexBCIIC_throughSets", 0},
                          {"indexBCPC_pathDag", 0},  {"indexBCPC_pathDag", 30},
                          {"indexBCPC_shares", 7},   {"indexBCPC_throughSets", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " after " + std::to_string(c.after));
        pvr::fail_reservations_labelled(c.label, c.after);
        const bool is_iic = std::string(c.label).find("BCIIC") != std::string::npos;
        const bcOutcome got = is_iic ? bciic_by(linked, bcSearches::one_per_source)
                                     : bcpc_by(prob, bcSearches::one_per_source);
        pvr::fail_reservations_labelled("");
        expect_same(got, is_iic ? iic : pc);
    }
}

TEST(BetweennessReservations, PerNodeArraysRaiseTheMessageText) {
    using L = landscape<double>;
    const std::pair<const char*, void (L::*)()> cases[] = {
        {"landscape_valuesBC", &L::generate_index_BC},
        {"landscape_valuesBCIIC", &L::generate_index_BCIIC},
        {"landscape_valuesBCPC", &L::generate_index_BCPC},
    };
    for (const auto& [hook, operation] : cases) {
        SCOPED_TRACE(hook);
        landscape<double> l = make_probabilistic(3, {{0, 1, 0.5f}});
        pvr::fail_reservations_labelled(hook);
        testing::internal::CaptureStdout();
        try {
            (l.*operation)();
            ADD_FAILURE() << "no failure raised";
        } catch (const pvr::reservation_text& e) {
            EXPECT_STREQ(e.text,
                         "Not enough memory.\n Please restart the software \n and try with a "
                         "lower number of nodes");
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        pvr::fail_reservations_labelled("");
    }
}

}  // namespace
