/*
 * Checks how a node's share of the IIC and PC connectivity indices splits into intra, flux and
 * connector fractions, both when a node is removed and when a candidate node is added. The helpers
 * build small landscapes with hand-filled link-count rows or maximum-product probability rows and
 * preset index values, so the fragment classes read hand-worked inputs instead of running the
 * index computations. removal and addition build a fragment from a global landscape, a scenario
 * landscape and a node index k, then read the three fractions. The last test runs the real index
 * generation on a random landscape and checks that the fractions add up to the index loss.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "base/landscape.h"
#include "indices/fragments.h"
#include "tests/support/test_landscapes.h"

namespace {

using testing_support::Links;
using testing_support::make_linked;
using testing_support::make_probabilistic;
using testing_support::ProbLink;

// Marks a pair with no path in the hand-filled link-count rows, the same value the generated rows
// hold for unreachable pairs.
constexpr int INF = INT_MAX;
using IntRows = std::vector<std::vector<int>>;
using FloatRows = std::vector<std::vector<float>>;

// Hand-filled rows stand in for the IIC and PC computations.
landscape<double> with_nl(int n, const Links& links, std::vector<float> a, int AL,
                          const IntRows& nl, double iic) {
    // The numerator is set to iic * AL^2 so that numerator and index agree, since IIC is the
    // numerator over AL squared (IIC 4/16 for AL 4 in the index tests).
    landscape<double> l = make_linked(n, links, a, AL);
    for (int i = 0; i < n; ++i) l.nodes[i].nl = nl[i];
    l.valueIIC = iic;
    l.valueIICnum = iic * AL * AL;
    return l;
}

landscape<double> with_pmax(int n, const std::vector<ProbLink>& links, std::vector<float> a, int AL,
                            const FloatRows& pmax, double pc) {
    // Same pairing as with_nl, with the maximum-product rows standing in for link counts and
    // valuePCnum kept at pc * AL^2.
    landscape<double> l = make_probabilistic(n, links, a, AL);
    for (int i = 0; i < n; ++i) l.nodes[i].p_maxim_product = pmax[i];
    l.valuePC = pc;
    l.valuePCnum = pc * AL * AL;
    return l;
}

// One node's three fractions; in the removal tests their sum is compared with the global index
// minus the scenario index.
struct Fractions {
    double intra, flux, connector;
};

template <class Fragment>
Fractions removal(const landscape<double>& global, const landscape<double>& scenario, int k) {
    Fragment f(&global, &scenario, k);
    const double intra = f.intra();
    const double flux = f.flux();
    const double connector = f.connector();
    // Each call must also leave its result in the matching cached field, compared exactly.
    EXPECT_EQ(f.intraValue, intra);
    EXPECT_EQ(f.fluxValue, flux);
    EXPECT_EQ(f.connectorValue, connector);
    return {intra, flux, connector};
}

template <class Fragment>
Fractions addition(const landscape<double>& global, const landscape<double>& scenario, int k) {
    // The addition path uses the *Add methods; its cached fields are not checked here.
    Fragment f(&global, &scenario, k);
    const double intra = f.intraAdd();
    const double flux = f.fluxAdd();
    const double connector = f.connectorAdd();
    return {intra, flux, connector};
}

// The connector is checked against an absolute 1e-15 because it is worked out as a difference of
// sums, so its rounding does not scale with its size.
void expect_fractions(const Fractions& got, const Fractions& want) {
    EXPECT_DOUBLE_EQ(got.intra, want.intra);
    EXPECT_DOUBLE_EQ(got.flux, want.flux);
    EXPECT_NEAR(got.connector, want.connector, 1e-15);
}

TEST(FractionsRemoval, LineWithoutItsMiddleNode) {
    // Line 0-1-2, attributes 1, AL = 3, node 1 removed.
    landscape<double> global =
        with_nl(3, {{0, 1}, {1, 2}}, {1, 1, 1}, 3, {{0, 1, 2}, {1, 0, 1}, {2, 1, 0}}, 51.0 / 81);
    // Global IIC 51/81 = (3 diagonal terms + 4 one-link pairs at 1/2 + 2 two-link pairs at 1/3) /
    // 9; without node 1 only the two diagonal terms remain, 2/9 = 18/81.
    landscape<double> scenario = with_nl(2, {}, {1, 1}, 3, {{0, INF}, {INF, 0}}, 18.0 / 81);
    // intra 1/9; flux 4 pairs at one link (1/2 each) over 9; connector the
    // other pairs (1 + 1/3 + 1/3 + 1) over 9 minus the scenario's 2/9.
    const Fractions iic = removal<fragmentIIC<double>>(global, scenario, 1);
    expect_fractions(iic, {1.0 / 9, 2.0 / 9, 2.0 / 27});
    // 1/9 + 2/9 + 2/27 = 11/27 = 33/81, the index loss.
    EXPECT_NEAR(iic.intra + iic.flux + iic.connector, 51.0 / 81 - 18.0 / 81, 1e-15);

    // PC with p = 0.5 on both links: p*_02 = 0.25.
    landscape<double> pglobal =
        with_pmax(3, {{0, 1, 0.5f}, {1, 2, 0.5f}}, {1, 1, 1}, 3,
                  {{1, 0.5f, 0.25f}, {0.5f, 1, 0.5f}, {0.25f, 0.5f, 1}}, 6.5 / 9);
    // With node 1 gone, p* between 0 and 2 is 0, so the scenario PC is the diagonal alone, 2/9;
    // connector (1 + 0.25 + 0.25 + 1)/9 - 2/9 = 0.5/9.
    landscape<double> pscenario = with_pmax(2, {}, {1, 1}, 3, {{1, 0}, {0, 1}}, 2.0 / 9);
    expect_fractions(removal<fragmentPC<double>>(pglobal, pscenario, 1),
                     {1.0 / 9, 2.0 / 9, 0.5 / 9});
}

TEST(FractionsRemoval, NodeWithoutLinks) {
    // Nodes 0-1 linked, node 2 isolated (attribute 3), AL = 10. The other
    // pairs repeat the scenario's IIC term by term: connector exactly 0.
    landscape<double> global =
        with_nl(3, {{0, 1}}, {1, 2, 3}, 10, {{0, 1, INF}, {1, 0, INF}, {INF, INF, 0}}, 16.0 / 100);
    // Intra is 3 * 3 / 100; global 16 = 1 + 4 + 9 + 2 * (1 * 2)/2 and scenario 7 = 1 + 4 + 2, so
    // the loss is exactly the intra term.
    landscape<double> scenario = with_nl(2, {{0, 1}}, {1, 2}, 10, {{0, 1}, {1, 0}}, 7.0 / 100);
    const Fractions iic = removal<fragmentIIC<double>>(global, scenario, 2);
    EXPECT_DOUBLE_EQ(iic.intra, 9.0 / 100);
    EXPECT_EQ(iic.flux, 0.0);
    EXPECT_EQ(iic.connector, 0.0);

    landscape<double> pglobal = with_pmax(3, {{0, 1, 0.5f}}, {1, 2, 3}, 10,
                                          {{1, 0.5f, 0}, {0.5f, 1, 0}, {0, 0, 1}}, 16.0 / 100);
    landscape<double> pscenario =
        with_pmax(2, {{0, 1, 0.5f}}, {1, 2}, 10, {{1, 0.5f}, {0.5f, 1}}, 7.0 / 100);
    const Fractions pc = removal<fragmentPC<double>>(pglobal, pscenario, 2);
    EXPECT_DOUBLE_EQ(pc.intra, 9.0 / 100);
    EXPECT_EQ(pc.flux, 0.0);
    EXPECT_NEAR(pc.connector, 0.0, 1e-15);
}

// For an addition the roles swap: the scenario holds the candidate, and intra is its own 3 * 3
// term with AL 1.
TEST(FractionsAddition, CandidateLinkedToNothing) {
    // Global: 0-1 linked (attributes 1, 2); candidate 2 (attribute 3) alone.
    landscape<double> global = with_nl(2, {{0, 1}}, {1, 2}, 1, {{0, 1}, {1, 0}}, 7.0);
    landscape<double> scenario =
        with_nl(3, {{0, 1}}, {1, 2, 3}, 1, {{0, 1, INF}, {1, 0, INF}, {INF, INF, 0}}, 16.0);
    const Fractions iic = addition<fragmentIIC<double>>(global, scenario, 2);
    EXPECT_EQ(iic.intra, 9.0);
    EXPECT_EQ(iic.flux, 0.0);
    EXPECT_EQ(iic.connector, 0.0);

    landscape<double> pglobal =
        with_pmax(2, {{0, 1, 0.5f}}, {1, 2}, 1, {{1, 0.5f}, {0.5f, 1}}, 7.0);
    landscape<double> pscenario =
        with_pmax(3, {{0, 1, 0.5f}}, {1, 2, 3}, 1, {{1, 0.5f, 0}, {0.5f, 1, 0}, {0, 0, 1}}, 16.0);
    const Fractions pc = addition<fragmentPC<double>>(pglobal, pscenario, 2);
    EXPECT_EQ(pc.intra, 9.0);
    EXPECT_EQ(pc.flux, 0.0);
    EXPECT_NEAR(pc.connector, 0.0, 1e-15);
}

TEST(FractionsAddition, CandidateJoiningTwoNodes) {
    // Global: nodes 0 and 1 unlinked; the candidate 2 links both. All
    // attributes 1, AL 1 (nothing is divided anyway).
    landscape<double> global = with_nl(2, {}, {1, 1}, 1, {{0, INF}, {INF, 0}}, 2.0);
    // Connector (1 + 1/3 + 1/3 + 1) - 2 = 2/3 subtracts the global value, 2, the two unlinked
    // diagonal terms.
    landscape<double> scenario =
        with_nl(3, {{0, 2}, {1, 2}}, {1, 1, 1}, 1, {{0, 2, 1}, {2, 0, 1}, {1, 1, 0}}, 0.0);
    // flux 4 * 1/2; connector (1 + 1/3 + 1/3 + 1) - 2.
    expect_fractions(addition<fragmentIIC<double>>(global, scenario, 2), {1.0, 2.0, 2.0 / 3});

    landscape<double> pglobal = with_pmax(2, {}, {1, 1}, 1, {{1, 0}, {0, 1}}, 2.0);
    landscape<double> pscenario =
        with_pmax(3, {{0, 2, 0.5f}, {1, 2, 0.5f}}, {1, 1, 1}, 1,
                  {{1, 0.25f, 0.5f}, {0.25f, 1, 0.5f}, {0.5f, 0.5f, 1}}, 0.0);
    // flux 4 * 0.5; connector (1 + 0.25 + 0.25 + 1) - 2.
    expect_fractions(addition<fragmentPC<double>>(pglobal, pscenario, 2), {1.0, 2.0, 0.5});
}

TEST(FractionsRemoval, PcTermIsAFloatProductWidened) {
    // Two nodes at p* = 0.63: (a_0 a_1) p* rounded in float before the double
    // sum; a double product, or a_0 (a_1 p*), lands on other doubles. The same
    // pairs are the flux of removing node 0 and of adding node 1.
    const float a0 = 0.1f, a1 = 0.7f, p = 0.63f;
    landscape<double> two = with_pmax(2, {{0, 1, p}}, {a0, a1}, 1, {{1, p}, {p, 1}}, 0.0);
    landscape<double> one = with_pmax(1, {}, {a0}, 1, {{1}}, 0.0);
    // The pair appears as (0,1) and (1,0), so the flux holds this float-rounded term twice and is
    // compared exactly.
    const double term = static_cast<double>((a0 * a1) * p);
    EXPECT_EQ(removal<fragmentPC<double>>(two, one, 0).flux, term + term);
    // Here the one-node landscape is global and node 1 is the candidate, so the same pair terms
    // form the addition flux.
    EXPECT_EQ(addition<fragmentPC<double>>(one, two, 1).flux, term + term);
}

// The three fractions of every node add up to what removing it costs,
// computed by the real index operations on a small random landscape.
TEST(FractionsRemoval, SumToTheIndexLossOnARandomLandscape) {
    const unsigned seed = 20240611;
    // The seed is printed with each failure so a run can be repeated.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> prob(0.05f, 0.95f);
    std::uniform_real_distribution<float> area(0.5f, 5.0f);
    const int n = 9;
    std::vector<float> a(n);
    for (float& x : a) x = area(rng);
    std::vector<ProbLink> links;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            if (prob(rng) < 0.35f) links.push_back({i, j, prob(rng)});

    landscape<double> global = make_probabilistic(n, links, a, 40, 0.2f);
    global.generate_index_IIC();
    global.generate_index_PC();
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE("node " + std::to_string(k));
        landscape<double> scenario;
        // The scenario is global without node k, and both indices are recomputed on it, so the
        // expected loss comes from the full index operations.
        scenario.create_land_with_copy_deleting_one(&global, k, true, true);
        scenario.generate_index_IIC();
        scenario.generate_index_PC();
        const Fractions iic = removal<fragmentIIC<double>>(global, scenario, k);
        EXPECT_NEAR(iic.intra + iic.flux + iic.connector, global.valueIIC - scenario.valueIIC,
                    1e-12);
        // The connector may only dip below zero by rounding.
        EXPECT_GE(iic.connector, -1e-12);
        const Fractions pc = removal<fragmentPC<double>>(global, scenario, k);
        // PC uses a wider tolerance than IIC because its pair terms are float products widened to
        // double.
        EXPECT_NEAR(pc.intra + pc.flux + pc.connector, global.valuePC - scenario.valuePC, 1e-7);
        EXPECT_GE(pc.connector, -1e-7);
    }
}

}  // namespace
