/*
 * Checks the landscape's connectivity indices (link and component counts, component labels, H, IIC
 * and its numerator, IICEC, CCP, LCP, F, AWF and PcDirectGlob) against values worked by hand on
 * small graphs. Each index is made by a generate_index_* call and read through its value_index_*
 * accessor; component labelling is made once and reused by later calls, so a later change to the
 * links is not seen. Further tests pin down which intermediate products and sums are formed in
 * float, how empty, zero and overflowing inputs are reported, and what is printed or thrown when a
 * named memory reservation fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "base/landscape.h"
#include "base/reports.h"
#include "tests/support/test_landscapes.h"
#include "tests/support/revision_skip.h"

namespace {

using testing_support::Links;
using testing_support::make_linked;
using testing_support::make_probabilistic;

// One small graph with the value every index should take on it, checked by check_ladder.
struct Ladder {
    const char* name;
    int n;
    Links links;
    std::vector<float> attributes;
    int AL;
    // Expected link count and component count.
    int nl, nc;
    // Expected component label for each node, in node order.
    std::vector<int> components;
    float h;
    // IICnum is the sum over ordered pairs of a_i a_j / (1 + links between them); IIC divides it
    // by AL^2.
    double iicnum, iic;
    // CCP is the sum of squared component attribute sums over AT^2, e.g. (1 + 4 + 9)/36 for three
    // unlinked nodes.
    float ccp;
    // LCPnum is the sum of squared component attribute sums; LCP divides it by AL^2, e.g. 16/4 for
    // the star.
    double lcpnum, lcp;
};

// Each line carries its hand arithmetic.
const Ladder kLadder[] = {
    // IICnum = 2*2/(0+1) = 4; IIC = 4/16; CCP = 4/4; LCP = 4/16.
    {"one node, attribute 2, AL 4", 1, {}, {2}, 4, 0, 1, {0}, 0.0f, 4.0, 0.25, 1.0f, 4.0, 0.25},
    // Only nodes with themselves: 1 + 4 + 9 = 14; AT = 6.
    {"three nodes without links",
     3,
     {},
     {1, 2, 3},
     1,
     0,
     3,
     {0, 1, 2},
     0.0f,
     14.0,
     14.0,
     14.0f / 36.0f,
     14.0,
     14.0},
    // H = (1 + 1/2 + 1 + 1 + 1/2 + 1) / 2; IICnum = 3 + 4 * 1/2 + 2 * 1/3.
    {"path 0-1-2",
     3,
     {{0, 1}, {1, 2}},
     {1, 1, 1},
     1,
     2,
     1,
     {0, 0, 0},
     2.5f,
     5.0 + 2.0 / 3.0,
     5.0 + 2.0 / 3.0,
     1.0f,
     9.0,
     9.0},
    // Components {0,1} (sum 2) and {2} (sum 2), AT = 4: CCP = (4 + 4)/16, LCPnum = 8;
    // H = (1 + 1)/2; IICnum = 1 + 1 + 4 + 2 * 1/2.
    {"two components {0,1} and {2}",
     3,
     {{0, 1}},
     {1, 1, 2},
     1,
     1,
     2,
     {0, 0, 1},
     1.0f,
     7.0,
     7.0,
     0.5f,
     8.0,
     8.0},
    // Star centred on 3: leaves at 1 link from 3, 2 links from each other.
    // H = (6 * 1 + 6 * 1/2) / 2 = 4.5; IICnum = 4 + 6/2 + 6/3 = 9; LCP = 16/4.
    {"star on node 3, AL 2",
     4,
     {{3, 0}, {3, 1}, {3, 2}},
     {1, 1, 1, 1},
     2,
     3,
     1,
     {0, 0, 0, 0},
     4.5f,
     9.0,
     9.0 / 4.0,
     1.0f,
     16.0,
     4.0},
};

// Runs the whole ladder with T as double and as float, so tolerances allow for float rounding.
template <class T>
void check_ladder() {
    for (const Ladder& c : kLadder) {
        SCOPED_TRACE(c.name);
        landscape<T> l = make_linked<T>(c.n, c.links, c.attributes, c.AL);
        l.generate_index_NL();
        l.generate_index_NC();
        l.generate_index_H();
        l.generate_index_IIC();
        l.generate_index_IICEC();
        l.generate_index_CCP();
        l.generate_index_LCP();
        EXPECT_EQ(l.value_index_NL(), c.nl);
        EXPECT_EQ(l.value_index_NC(), c.nc);
        for (int i = 0; i < c.n; ++i) EXPECT_EQ(l.whichComponent(i), c.components[i]);
        EXPECT_FLOAT_EQ(l.value_index_H(), c.h);
        EXPECT_NEAR(l.value_index_IICnum(), c.iicnum, 1e-5);
        EXPECT_NEAR(l.value_index_IIC(), c.iic, 1e-5);
        // IICEC is checked as the square root of the IIC numerator.
        EXPECT_NEAR(l.value_index_IICEC(), std::sqrt(c.iicnum), 1e-5);
        EXPECT_FLOAT_EQ(l.value_index_CCP(), c.ccp);
        EXPECT_DOUBLE_EQ(l.value_index_LCPnum(), c.lcpnum);
        EXPECT_DOUBLE_EQ(l.value_index_LCP(), c.lcp);
    }
}

TEST(LinkCountIndices, LadderOfSmallGraphs) {
    check_ladder<double>();
    check_ladder<float>();
}

TEST(LinkCountIndices, IICLeavesLinkCountsInTheRows) {
    // 0 - 1 - 2, node 3 apart.
    landscape<double> l = make_linked(4, {{0, 1}, {1, 2}});
    l.generate_index_IIC();
    // Unreachable pairs hold INT_MAX, the diagonal holds 0 and linked pairs hold their link count.
    const int u = 2147483647;
    const std::vector<std::vector<int>> expected = {
        {0, 1, 2, u}, {1, 0, 1, u}, {2, 1, 0, u}, {u, u, u, 0}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(l.nlnode(i, j), expected[i][j]) << i << "," << j;
}

// The combined H and IIC pass must match the separate passes bit for bit on 25 random graphs of 1
// to 12 nodes, each pair linked with probability 1/4.
TEST(LinkCountIndices, CombinedPassGivesTheSeparateValuesExactly) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const int n = 1 + static_cast<int>(rng() % 12);
        Links links;
        std::vector<float> attributes(n);
        std::uniform_real_distribution<float> size(0.0f, 10.0f);
        for (int i = 0; i < n; ++i) {
            attributes[i] = size(rng);
            for (int j = 0; j < i; ++j)
                if (rng() % 4 == 0) links.push_back({i, j});
        }
        landscape<double> separate = make_linked(n, links, attributes, 37);
        landscape<double> combined = make_linked(n, links, attributes, 37);
        separate.generate_index_H();
        separate.generate_index_IIC();
        combined.generate_index_H_IIC();
        EXPECT_EQ(combined.value_index_H(), separate.value_index_H());
        EXPECT_EQ(combined.value_index_IICnum(), separate.value_index_IICnum());
        EXPECT_EQ(combined.value_index_IIC(), separate.value_index_IIC());
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) EXPECT_EQ(combined.nlnode(i, j), separate.nlnode(i, j));
    }
}

TEST(LinkCountIndices, AttributeProductsAndALSquareAreFormedInFloat) {
    // 4097^2 = 16785409 needs 25 bits: in float it is 16785408. IICnum and
    // LCPnum take the float product; IIC and LCP divide by the float AL^2, so
    // both come out exactly 1 (a double square would leave 16785408/16785409).
    landscape<double> l = make_linked(1, {}, {4097.0f}, 4097);
    l.generate_index_IIC();
    l.generate_index_LCP();
    EXPECT_EQ(l.value_index_IICnum(), 16785408.0);
    EXPECT_EQ(l.value_index_IIC(), 1.0);
    EXPECT_EQ(l.value_index_LCPnum(), 16785408.0);
    EXPECT_EQ(l.value_index_LCP(), 1.0);

    // AWF: (a_i * a_j) in float, times p: 2 * 16785408 (not 2 * 16785409).
    landscape<double> p = make_probabilistic(2, {{1, 0, 1.0f}}, {4097.0f, 4097.0f});
    p.generate_index_AWF();
    // 2 * 16785408 from the float product times p = 1, counted for both orderings of the pair.
    EXPECT_EQ(p.value_index_AWF(), 33570816.0f);
}

TEST(ComponentIndices, LabellingIsMadeOnceAndReused) {
    // CCP labels the components; a later NC reports that labelling even
    // though a link has since been added.
    landscape<double> l = make_linked(3, {{0, 1}}, {1, 1, 2});
    l.generate_index_CCP();
    EXPECT_EQ(l.value_index_NC(), 2);
    // The link is added straight into both neighbour lists, after the labelling has been made.
    l.nodes[1].neighbours.push_back(2);
    l.nodes[2].neighbours.push_back(1);
    l.generate_index_NC();
    EXPECT_EQ(l.value_index_NC(), 2);
    l.generate_index_LCP();
    // 8 = 2^2 + 2^2 from the old components {0,1} and {2}; labels made with the new link would
    // give 4^2 = 16.
    EXPECT_DOUBLE_EQ(l.value_index_LCPnum(), 8.0);
}

TEST(ComponentIndices, ZeroAttributesAndZeroALGiveZeroNotNaN) {
    // Every attribute 0: AT = 0 and CCP would be 0/0.
    landscape<double> none = make_linked(2, {{0, 1}}, {0, 0});
    none.generate_index_CCP();
    EXPECT_EQ(none.value_index_CCP(), 0.0f);

    // An AL truncated to 0: IIC and LCP are reported as 0, numerators kept.
    landscape<double> l = make_linked(2, {{0, 1}}, {0.25f, 0.5f}, 0);
    l.generate_index_IIC();
    l.generate_index_LCP();
    EXPECT_EQ(l.value_index_IIC(), 0.0);
    EXPECT_EQ(l.value_index_LCP(), 0.0);
    // 0.25^2 + 0.5^2 + 2 * (0.25 * 0.5)/(1 + 1), and LCPnum (0.25 + 0.5)^2 = 0.5625, both still
    // computed while the divided values are 0.
    EXPECT_DOUBLE_EQ(l.value_index_IICnum(), 0.0625 + 0.25 + 2 * 0.125 / 2);
    EXPECT_DOUBLE_EQ(l.value_index_LCPnum(), 0.5625);
}

TEST(ComponentIndices, LandscapeWithoutNodes) {
    // With no nodes every index must come out 0 rather than fail.
    landscape<double> l = make_linked(0, {});
    l.generate_index_NC();
    l.generate_index_CCP();
    l.generate_index_LCP();
    l.generate_index_H_IIC();
    EXPECT_EQ(l.value_index_NC(), 0);
    EXPECT_EQ(l.value_index_CCP(), 0.0f);
    EXPECT_EQ(l.value_index_LCPnum(), 0.0);
    EXPECT_EQ(l.value_index_H(), 0.0f);
    EXPECT_EQ(l.value_index_IICnum(), 0.0);
}

TEST(ProbabilitySums, FAndAWFCountEachPairTwice) {
    // Two nodes, p_10 = 0.5: F = 2 * 0.5; AWF = 2 * (2 * 3) * 0.5.
    landscape<double> l = make_probabilistic(2, {{1, 0, 0.5f}}, {2, 3});
    l.generate_index_F();
    l.generate_index_AWF();
    EXPECT_EQ(l.value_index_F(), 1.0f);
    EXPECT_EQ(l.value_index_AWF(), 6.0f);

    // Unlinked pairs (p = 0) and the diagonal (p = 1) add nothing.
    landscape<double> m = make_probabilistic(3, {{2, 0, 0.25f}}, {1, 1, 4});
    m.generate_index_F();
    m.generate_index_AWF();
    // 2 * 0.25 from the single link; AWF 2 * (1 * 4) * 0.25 = 2.
    EXPECT_EQ(m.value_index_F(), 0.5f);
    EXPECT_EQ(m.value_index_AWF(), 2.0f);
}

TEST(ProbabilitySums, FloatSumInPairOrder) {
    // 1e8 then eight 1s in float: each 1 is lost against 1e8 (ulp 8), so
    // F = 2e8 exactly; a double sum would give 2e8 + 16.
    const int n = 10;
    landscape<double> l = make_probabilistic(n, {});
    // Node 1's link to node 0 is given 1e8 so it enters the sum first and absorbs every later 1.
    l.nodes[1].set_p(0, 1e8f);
    for (int i = 2; i < n; ++i) l.nodes[i].set_p(0, 1.0f);
    l.generate_index_F();
    EXPECT_EQ(l.value_index_F(), 2e8f);
}

TEST(ProbabilitySums, UnlinkedPairWithAnOverflowingProductIsNaN) {
    // a_0 a_1 overflows float and the pair has no link: its term is inf * 0,
    // NaN, as in a sum over every pair; the linked pairs alone would give a
    // number.
    landscape<double> l = make_probabilistic(3, {{2, 0, 0.5f}}, {3e19f, 3e19f, 1.0f});
    l.generate_index_AWF();
    EXPECT_TRUE(std::isnan(l.value_index_AWF()));
    // PcDirectGlob sums every pair in the same way and also gives NaN.
    l.CalculaPcDirectGlob();
    EXPECT_TRUE(std::isnan(l.valor_de_pcDirectGlob()));
    // With every product finite the unlinked pairs add nothing:
    // 2 ((2 * 3) 0.5 + (3 * 5) 0.25) = 13.5.
    landscape<double> m = make_probabilistic(3, {{1, 0, 0.5f}, {2, 1, 0.25f}}, {2, 3, 5});
    m.generate_index_AWF();
    EXPECT_EQ(m.value_index_AWF(), 13.5f);
    m.CalculaPcDirectGlob();
    // The same 13.5, read here as a double.
    EXPECT_EQ(m.valor_de_pcDirectGlob(), 13.5);
}

// Each case makes the reservation with that label fail, runs the operation and expects
// std::bad_alloc together with a stdout message naming the label.
TEST(IndexReservations, ReportTheirLabelsOrRaiseTheirText) {
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        const char* label;
        void (landscape<double>::*operation)();
    };
    const Case cases[] = {
        {"landscape_componentId", &landscape<double>::generate_index_NC},
        {"landscape_edgesList", &landscape<double>::generate_index_NC},
        {"landscape_edgesList", &landscape<double>::generate_index_IIC},
        {"landscape_edgesList_3", &landscape<double>::generate_index_H},
        {"indexH_distancies", &landscape<double>::generate_index_H},
        {"landscape_edgesList_2", &landscape<double>::generate_index_H_IIC},
        {"landscape_sizes", &landscape<double>::generate_index_CCP},
        {"landscape_sizes[]", &landscape<double>::generate_index_LCP},
        {"indexLCP_sComponents", &landscape<double>::generate_index_LCP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        landscape<double> l = make_linked(3, {{0, 1}});
        pvr::fail_reservations_labelled(c.label);
        testing::internal::CaptureStdout();
        // The member-pointer call needs its own parentheses because .* binds less tightly than the
        // call.
        EXPECT_THROW((l.*c.operation)(), std::bad_alloc);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("Not enough memory in ") + c.label +
                      ".\n Please restart the software and \n try with a lower number of nodes.");
        pvr::fail_reservations_labelled("");
    }

    landscape<double> l = make_linked(3, {{0, 1}});
    // The CCP sum reservation fails differently: it throws pvr::reservation_text carrying its
    // message instead of printing it.
    pvr::fail_reservations_labelled("indexCCP_sum");
    try {
        l.generate_index_CCP();
        ADD_FAILURE() << "no failure raised";
    } catch (const pvr::reservation_text& e) {
        EXPECT_STREQ(e.text,
                     " Not enough memory in Generate fuction of indexCCP.\n Please restart the "
                     "software and \n try with a lower number of nodes");
    }
    pvr::fail_reservations_labelled("");
}

}  // namespace
