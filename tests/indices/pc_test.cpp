/*
 * Tests the PC index and its side results on small landscapes built from probabilistic links. Each
 * test builds a landscape with make, runs generate_index_PC or a related method, and compares the
 * per-node p_maxim_product rows and the PCnum, PC and PCEC values with hand-worked tables, a
 * Floyd-Warshall reference or a plain recount. The link-use counters must first be set up by
 * inicialitza_arestes_minPath and then filled by generate_index_PC_arestes_minPath. They are
 * checked cell by cell against every step of every best path, taken from per-source Dijkstra
 * predecessors. The global-part tests set each node's nl by hand and run generate_index_PC before
 * the Calcula methods.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iostream>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/landscape.h"
#include "base/reports.h"
#include "indices/indexPC.h"
#include "searches/algDIJKSTRA.h"
#include "tests/support/revision_skip.h"
#include "tests/support/test_landscapes.h"

namespace {

using testing_support::make_probabilistic;
using testing_support::ProbLink;
using Matrix = std::vector<std::vector<float>>;

// Marks an nl cell for a pair with no path between its nodes, as in the "no links" and "two
// components" cases.
constexpr int unreachable = INT_MAX;

// above_zero is the minimum-probability setup with a threshold of 0, because make's pcHeur
// defaults to 0. all_paths instead turns on the last flag.
enum class Mode { all_paths, above_zero, minimum };

landscape<double> make(int n, const std::vector<ProbLink>& links, std::vector<float> attributes,
                       Mode mode, float pcHeur = 0.0f, int AL = 1) {
    // all_paths always passes a heuristic of 0, so a case's pcHeur matters only in the other two
    // modes.
    return make_probabilistic<double>(n, links, attributes, AL, 1e-30f,
                                      mode == Mode::all_paths ? 0.0f : pcHeur,
                                      mode == Mode::all_paths);
}

// The result is indexed out[i][j], the best product from node i to node j, with rows in node
// order.
Matrix pmax_of(const landscape<double>& l) {
    Matrix out;
    for (const tessella& t : l.nodes) out.push_back(t.p_maxim_product);
    return out;
}

// The ASSERT stops the test before indexing if the row counts differ. Columns are also counted
// with want.size(), so every row is taken to be square.
void expect_rows_near(const Matrix& got, const Matrix& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        for (std::size_t j = 0; j < want.size(); ++j)
            EXPECT_FLOAT_EQ(got[i][j], want[i][j]) << "p*[" << i << "][" << j << "]";
}

// Everything written to std::cout while f runs.
template <class F>
std::string console_of(F f) {
    std::ostringstream captured;
    // rdbuf returns the previous buffer. It has to be put back before captured is destroyed, or
    // later output would go to a dead stream.
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    f();
    std::cout.rdbuf(old);
    return captured.str();
}

// ---- PC index ---------------------------------------------------------------

struct PcCase {
    const char* name;
    int n;
    std::vector<ProbLink> links;
    std::vector<float> attributes;
    Mode mode;
    float pcHeur;
    // pmax holds the expected p_maxim_product rows. pcnum is the sum over all ordered pairs,
    // diagonal included, of a_i * a_j * p*ij.
    Matrix pmax;
    double pcnum;
};

// Example, "isolated node": the diagonal gives 1 + 1 + 4, pair 0-1 gives 2 * 1 * 1 * 0.5 = 1, and
// node 2 adds nothing across, so the total is 7. At threshold 1 or -1 the tables expect no link,
// which leaves only 4 + 9 = 13.
const PcCase pc_cases[] = {
    {"one node: a^2", 1, {}, {2}, Mode::all_paths, 0, {{1}}, 4},
    // a^2 + b^2 + 2ab * 0.5
    {"two nodes at 0.5", 2, {{1, 0, 0.5f}}, {2, 3}, Mode::all_paths, 0,
     {{1, 0.5f}, {0.5f, 1}}, 4 + 9 + 6},
    // p*02 = 0.5 * 0.5 beats the direct 0.1: 3 + 2 * (0.5 + 0.5 + 0.25)
    {"triangle, weak direct link", 3, {{1, 0, 0.5f}, {2, 1, 0.5f}, {2, 0, 0.1f}}, {1, 1, 1},
     Mode::above_zero, 0, {{1, 0.5f, 0.25f}, {0.5f, 1, 0.5f}, {0.25f, 0.5f, 1}}, 5.5},
    {"triangle, strong direct link", 3, {{1, 0, 0.5f}, {2, 1, 0.5f}, {2, 0, 0.3f}}, {1, 1, 1},
     Mode::all_paths, 0, {{1, 0.5f, 0.3f}, {0.5f, 1, 0.5f}, {0.3f, 0.5f, 1}}, 5.6},
    {"isolated node", 3, {{1, 0, 0.5f}}, {1, 1, 2}, Mode::all_paths, 0,
     {{1, 0.5f, 0}, {0.5f, 1, 0}, {0, 0, 1}}, 1 + 1 + 4 + 1},
    // Chain 0-1-2-3 at 0.5, 0.5, 1 plus 0-3 exactly at the minimum (no link).
    // From 0: node 1 (0.5) is expanded, node 2 gets 0.25 and is not, node 3
    // stays 0; from 3 the chain is walked the other way: 1, 0.5, 0.25.
    {"minimum probability 0.3", 4, {{1, 0, 0.5f}, {2, 1, 0.5f}, {3, 2, 1.0f}, {3, 0, 0.3f}},
     {1, 1, 1, 1}, Mode::minimum, 0.3f,
     {{1, 0.5f, 0.25f, 0}, {0.5f, 1, 0.5f, 0.5f}, {0.25f, 0.5f, 1, 1}, {0.25f, 0.5f, 1, 1}},
     1.75 + 2.5 + 2.75 + 2.75},
    {"minimum probability of 1", 2, {{1, 0, 1.0f}}, {2, 3}, Mode::minimum, 1.0f,
     {{1, 0}, {0, 1}}, 13},
    {"negative minimum probability", 2, {{1, 0, 0.5f}}, {2, 3}, Mode::minimum, -1.0f,
     {{1, 0}, {0, 1}}, 13},
};

// Every case also checks that PCEC is exactly the square root of PCnum and that PC equals PCnum
// when AL = 1.
TEST(PcIndex, MaximumProductRowsAndNumerator) {
    for (const PcCase& c : pc_cases) {
        SCOPED_TRACE(c.name);
        landscape<double> l = make(c.n, c.links, c.attributes, c.mode, c.pcHeur);
        l.generate_index_PC();
        l.generate_index_PCEC();
        expect_rows_near(pmax_of(l), c.pmax);
        EXPECT_NEAR(l.value_index_PCnum(), c.pcnum, 1e-6);
        EXPECT_EQ(l.value_index_PC(), l.value_index_PCnum());  // AL = 1: numerator mode
        // Exact equality, so PCEC must come from the same double value as the numerator.
        EXPECT_EQ(l.value_index_PCEC(), std::sqrt(l.value_index_PCnum()));
    }
}

// PC is PCnum divided by AL squared, where the square is computed in float. The large AL shows the
// rounding.
TEST(PcIndex, DividesByAlSquaredFormedInFloat) {
    struct Case {
        int AL;
        double divisor;
    };
    // 4097^2 = 16785409 is not a float; it rounds to 16785408.
    const Case cases[] = {{4097, 16785408.0}, {2, 4.0}, {1, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.AL);
        landscape<double> l = make(2, {{1, 0, 0.5f}}, {2, 3}, Mode::all_paths, 0, c.AL);
        l.generate_index_PC();
        // 19 = 4 + 9 + 2 * (2 * 3 * 0.5).
        EXPECT_EQ(l.value_index_PCnum(), 19.0);
        // For AL = 2 this is 19 / 4 = 4.75.
        EXPECT_EQ(l.value_index_PC(), 19.0 / c.divisor);
    }
}

// The numerator is still computed as 19; only the division is replaced by a result of 0.
TEST(PcIndex, ZeroAlGivesZeroPcInsteadOfDividingByZero) {
    landscape<double> l = make(2, {{1, 0, 0.5f}}, {2, 3}, Mode::all_paths, 0, 0);
    l.generate_index_PC();
    EXPECT_EQ(l.value_index_PCnum(), 19.0);
    EXPECT_EQ(l.value_index_PC(), 0.0);
}

// Checks the exact double value, not a tolerance, so the order of rounding matters.
TEST(PcIndex, AttributeProductIsRoundedToFloatBeforeTheDoubleSum) {
    const float a0 = 0.1f, a1 = 0.7f;
    landscape<double> l = make(2, {{1, 0, 0.63f}}, {a0, a1}, Mode::all_paths);
    l.generate_index_PC();
    // The expected off-diagonal weight is the float 0.63 taken through log and then exp in double.
    // It can differ from 0.63f in its last bits, and the exact match depends on that.
    const double e = std::exp(std::log(static_cast<double>(0.63f)));
    // Sources outer, targets inner; each a_i * a_j rounded to float first.
    const double want = 1.0 * static_cast<double>(a0 * a0) + e * static_cast<double>(a0 * a1) +
                        e * static_cast<double>(a1 * a0) + 1.0 * static_cast<double>(a1 * a1);
    // EXPECT_EQ, not EXPECT_NEAR: each product must be rounded to float before it is widened and
    // added.
    EXPECT_EQ(l.value_index_PCnum(), want);
}

TEST(PcIndex, EmptyLandscapeIsZero) {
    // With no nodes, both values are 0 even though AL is 3.
    landscape<double> l = make(0, {}, {}, Mode::all_paths, 0, 3);
    l.generate_index_PC();
    EXPECT_EQ(l.value_index_PCnum(), 0.0);
    EXPECT_EQ(l.value_index_PC(), 0.0);
}

// Reference: max-product closure by Floyd-Warshall in double.
Matrix brute_force_pmax(int n, const std::vector<ProbLink>& links) {
    std::vector<std::vector<double>> best(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i) best[i][i] = 1.0;
    // Links are symmetric, so both directions get the same p.
    for (const ProbLink& l : links) best[l.i][l.j] = best[l.j][l.i] = l.p;
    // With k in the outer loop, best[i][j] is the best product over paths whose inner nodes are
    // all below k+1. The callers' p values are at most 1, so the products never grow.
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) best[i][j] = std::max(best[i][j], best[i][k] * best[k][j]);
    // Narrowed to float only at the end, so the reference keeps double precision throughout the
    // closure.
    Matrix out(n, std::vector<float>(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) out[i][j] = static_cast<float>(best[i][j]);
    return out;
}

TEST(PcIndex, AllPathsAndAboveZeroAgreeWithBruteForce) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        // Between 2 and 11 nodes. Each pair below the diagonal gets a link about one time in
        // three, with p from 0.01 to 1.00.
        const int n = 2 + static_cast<int>(rng() % 10);
        std::vector<ProbLink> links;
        std::vector<float> attributes(n);
        for (int i = 0; i < n; ++i) {
            // Attributes are multiples of 0.25, from 0 to 12.25.
            attributes[i] = static_cast<float>(rng() % 50) / 4.0f;
            for (int j = 0; j < i; ++j)
                if (rng() % 3 == 0) links.push_back({i, j, static_cast<float>(1 + rng() % 100) / 100.0f});
        }
        landscape<double> all = make(n, links, attributes, Mode::all_paths);
        landscape<double> above = make(n, links, attributes, Mode::above_zero);
        all.generate_index_PC();
        above.generate_index_PC();
        // Every generated p is above 0, so a threshold of 0 removes no link and both setups must
        // give identical floats.
        EXPECT_EQ(pmax_of(all), pmax_of(above));  // bit for bit
        EXPECT_EQ(all.value_index_PCnum(), above.value_index_PCnum());

        const Matrix ref = brute_force_pmax(n, links);
        double pcnum = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // The tolerance absorbs the float products of the index against the double
                // reference.
                EXPECT_NEAR(all.nodes[i].p_maxim_product[j], ref[i][j], 1e-6) << i << "," << j;
                // As in the index, a_i * a_j is formed in float before it is widened.
                pcnum += static_cast<double>(attributes[i] * attributes[j]) * ref[i][j];
            }
        // Relative tolerance, since pcnum can reach several thousand.
        EXPECT_NEAR(all.value_index_PCnum(), pcnum, 1e-4 * (1 + pcnum));
    }
}

TEST(PcIndex, GlobalLandscapePrintsOneProgressTextPerSource) {
    SKIP_IN_EARLIER_REVISION();
    // One line per source, ending in \r, with the percent k * 100 / 4 for source k.
    const std::string four =
        "Processing node number 0 of 4 (0%)\rProcessing node number 1 of 4 (25%)\r"
        "Processing node number 2 of 4 (50%)\rProcessing node number 3 of 4 (75%)\r";
    const std::vector<ProbLink> chain = {{1, 0, 0.5f}, {2, 1, 0.5f}, {3, 2, 0.5f}};
    const std::pair<Mode, float> modes[] = {
        {Mode::all_paths, 0}, {Mode::above_zero, 0}, {Mode::minimum, 0.2f}};
    for (auto [mode, heur] : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Attributes are left empty; the progress text does not read them.
        landscape<double> global = make(4, chain, {}, mode, heur);
        global.isGlobal = true;
        EXPECT_EQ(console_of([&] { global.generate_index_PC(); }), four);
        landscape<double> scenario = make(4, chain, {}, mode, heur);
        // The same landscape without isGlobal must print nothing at all.
        EXPECT_EQ(console_of([&] { scenario.generate_index_PC(); }), "");
    }
}

// Makes each labelled reservation fail in turn. generate_index_PC must print the label's message
// and throw std::bad_alloc.
TEST(PcIndex, FailedReservationReportsItsLabel) {
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        Mode mode;
        float heur;
        const char* label;
    };
    // The labels differ by mode through their suffixes. The minimum mode shares indexPC_minPath
    // with above_zero.
    const Case cases[] = {
        {Mode::above_zero, 0, "indexPC_probLog"},    {Mode::above_zero, 0, "indexPC_probLog[]"},
        {Mode::above_zero, 0, "indexPC_adjList"},    {Mode::above_zero, 0, "indexPC_minPath"},
        {Mode::all_paths, 0, "indexPC_probLog_2"},   {Mode::all_paths, 0, "indexPC_probLog[]_2"},
        {Mode::all_paths, 0, "indexPC_minPath_2"},   {Mode::minimum, 0.2f, "indexPC_probLog_3"},
        {Mode::minimum, 0.2f, "indexPC_probLog[]_3"}, {Mode::minimum, 0.2f, "indexPC_adjList_2"},
        {Mode::minimum, 0.2f, "indexPC_minPath"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        landscape<double> l = make(2, {{1, 0, 0.5f}}, {}, c.mode, c.heur);
        pvr::fail_reservations_labelled(c.label);
        testing::internal::CaptureStdout();
        EXPECT_THROW(l.generate_index_PC(), std::bad_alloc);
        // Captured output is collected before the failure hook is cleared and before the message
        // is compared.
        const std::string out = testing::internal::GetCapturedStdout();
        pvr::fail_reservations_labelled("");
        EXPECT_EQ(out, std::string("Not enough memory in ") + c.label +
                           ".\n Please restart the software and \n try with a lower number of "
                           "nodes.");
    }
}

// ---- link-use counters --------------------------------------------------------

struct Counters {
    // Each matrix is indexed [v][u] for a step u -> v of a best path. count is -1 for a pair
    // without a link.
    std::vector<std::vector<int>> count;
    // sum adds the p* of each pair whose best path takes the step. weighted adds a_s * p*st * a_t.
    Matrix sum, weighted;
};

// Every ordered pair's counters, as the accessors read them.
Counters link_use(landscape<double>& l) {
    // Order matters: the counters must be set up before generate_index_PC_arestes_minPath fills
    // them.
    l.inicialitza_arestes_minPath();
    l.generate_index_PC_arestes_minPath();
    const int n = l.n;
    Counters c{std::vector<std::vector<int>>(n, std::vector<int>(n)),
               Matrix(n, std::vector<float>(n)), Matrix(n, std::vector<float>(n))};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            c.count[i][j] = l.retorna_aresta_minPath(i, j);
            c.sum[i][j] = l.retorna_aresta_suma_minPath(i, j);
            c.weighted[i][j] = l.retorna_aresta_suma_ponderada_minPath(i, j);
        }
    return c;
}

TEST(PcLinkUse, ChainOfThreeCountsEveryStepOfEveryBestPath) {
    // 0 - 1 - 2 at 0.5 each, attributes 1, 2, 3. Step 0->1 (cell [1][0]) is
    // taken by (0,1) with p* 0.5 and (0,2) with p* 0.25.
    landscape<double> l = make(3, {{1, 0, 0.5f}, {2, 1, 0.5f}}, {1, 2, 3}, Mode::all_paths);
    // A correct computation raises no alert, so stdout must stay empty.
    testing::internal::CaptureStdout();
    const Counters c = link_use(l);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // count[1][0] = 2: the best paths 0 -> 1 and 0 -> 2 both take the step 0 -> 1. Pair 0-2 has no
    // link, so it reads -1.
    EXPECT_EQ(c.count, (std::vector<std::vector<int>>{{0, 2, -1}, {2, 0, 2}, {-1, 2, 0}}));
    // 0.75 = 0.5 for pair (0,1) plus 0.25 for pair (0,2).
    EXPECT_EQ(c.sum, (Matrix{{0, 0.75f, 0}, {0.75f, 0, 0.75f}, {0, 0.75f, 0}}));
    // [1][0]: 1*0.5*2 + 1*0.25*3; [2][1]: 2*0.5*3 + 1*0.25*3;
    // [0][1]: 2*0.5*1 + 3*0.25*1; [1][2]: 3*0.5*2 + 3*0.25*1.
    EXPECT_EQ(c.weighted, (Matrix{{0, 1.75f, 0}, {1.75f, 0, 3.75f}, {0, 3.75f, 0}}));

    // The values and rows equal those of the plain all-paths computation.
    landscape<double> plain = make(3, {{1, 0, 0.5f}, {2, 1, 0.5f}}, {1, 2, 3}, Mode::all_paths);
    // Filling the counters must leave the index, the numerator and the rows the same as a plain
    // run.
    plain.generate_index_PC();
    EXPECT_EQ(l.value_index_PCnum(), plain.value_index_PCnum());
    EXPECT_EQ(l.value_index_PC(), plain.value_index_PC());
    EXPECT_EQ(pmax_of(l), pmax_of(plain));
}

TEST(PcLinkUse, SumsAreFloatAddsOfTheStoredProbability) {
    // Values picked so that a double sum, or a_s * (p* * a_t), lands on
    // another float than the float sums of the stored p*.
    landscape<double> l = make(3, {{1, 0, 0.63f}, {2, 1, 0.63f}}, {0.1f, 0.1f, 0.7f},
                               Mode::all_paths);
    const Counters c = link_use(l);
    const float p01 = l.nodes[0].p_maxim_product[1];
    const float p02 = l.nodes[0].p_maxim_product[2];
    const float a0 = 0.1f, a1 = 0.1f, a2 = 0.7f;
    // Step 0->1 is taken by (0,1), then (0,2): targets in index order.
    const float sum = p02 + (p01 + 0.0f);
    // Each term is associated as (a_s * p*) * a_t.
    const float weighted = (a0 * p02) * a2 + ((a0 * p01) * a1 + 0.0f);
    EXPECT_EQ(c.sum[1][0], sum);
    EXPECT_EQ(c.weighted[1][0], weighted);
}

// A link that no best path uses reads 0, while a pair with no link reads -1.
TEST(PcLinkUse, UnusedLinkReadsZeroAndMissingLinkMinusOne) {
    // Triangle 0,1,2 whose link 0-2 (0.1) loses to the route through 1 (0.25),
    // plus a separate pair 3-4.
    landscape<double> l = make(5, {{1, 0, 0.5f}, {2, 1, 0.5f}, {2, 0, 0.1f}, {4, 3, 0.5f}},
                               {1, 1, 1, 1, 1}, Mode::all_paths);
    const Counters c = link_use(l);
    for (auto [i, j] : {std::pair{2, 0}, std::pair{0, 2}}) {
        EXPECT_EQ(c.count[i][j], 0);
        EXPECT_EQ(c.sum[i][j], 0.0f);
        EXPECT_EQ(c.weighted[i][j], 0.0f);
    }
    EXPECT_EQ(c.count[1][0], 2);
    // The separate pair 3-4 uses its own link once in each direction.
    EXPECT_EQ(c.count[4][3], 1);
    EXPECT_EQ(c.count[3][4], 1);
    for (int i = 0; i < 3; ++i)
        for (int j = 3; j < 5; ++j) {
            EXPECT_EQ(c.count[i][j], -1);
            EXPECT_EQ(c.count[j][i], -1);
            EXPECT_EQ(c.sum[i][j], 0.0f);
            EXPECT_EQ(c.weighted[j][i], 0.0f);
        }
    // The diagonal reads 0: a node's path to itself takes no step.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.count[i][i], 0);
}

TEST(PcLinkUse, EqualRoutesCountOnlyTheRecordedPredecessor) {
    // Square 0-1, 0-2, 1-3, 2-3 at 0.5: each diagonal pair has two routes of
    // equal product. float(-ln 0.5) is above -ln 0.5, so the search settles the
    // higher-indexed of two tied nodes first and its route is the one kept:
    // 0->2->3, 3->2->0, 1->3->2, 2->3->1.
    landscape<double> l =
        make(4, {{1, 0, 0.5f}, {2, 0, 0.5f}, {3, 1, 0.5f}, {3, 2, 0.5f}}, {}, Mode::all_paths);
    const Counters c = link_use(l);
    // Cell [2][3], the step 3 -> 2, reads 3: it is used by 3 -> 2, 3 -> 2 -> 0 and 1 -> 3 -> 2.
    // Cell [0][1] reads 1, because only 1 -> 0 itself takes that step.
    EXPECT_EQ(c.count, (std::vector<std::vector<int>>{
                           {0, 1, 2, -1}, {1, 0, -1, 2}, {2, -1, 0, 3}, {-1, 2, 3, 0}}));
}

// rectifica_arestes_no_surten must print the alert once, set the faulty pair to -1, and leave the
// other cells alone.
TEST(PcLinkUse, CountOnPairWithoutLinkRaisesAlert) {
    // Chain 0 - 1 - 2. A step counted over a pair without link: one the p
    // lists do not hold (0 -> 2), or one they hold at p = 0 (1 -> 2 made so).
    struct Case {
        const char* name;
        int i, j;
        bool stored;
    };
    const Case cases[] = {{"unstored pair", 2, 0, false}, {"stored pair at p = 0", 2, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        landscape<double> l = make(3, {{1, 0, 0.5f}, {2, 1, 0.5f}}, {}, Mode::all_paths);
        l.inicialitza_arestes_minPath();
        if (c.stored) {
            l.nodes[2].p[0] = 0.0f;  // node 2's list: 1, then 2 itself
            // Puts a count on the pair whose stored p was just set to 0.
            l.arestes_minPath[2][0] = 1;
        } else {
            // A count kept for a pair that the p lists do not hold.
            l.arestes_unstored[{2, 0}].count = 1;
        }
        testing::internal::CaptureStdout();
        l.rectifica_arestes_no_surten();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "alerta! minPaths mal calculat");
        EXPECT_EQ(l.retorna_aresta_minPath(c.i, c.j), -1);
        // Pair 0-2 never had a link, so it stays -1.
        EXPECT_EQ(l.retorna_aresta_minPath(0, 2), -1);
        // Nothing was generated, so the linked pair still reads 0.
        EXPECT_EQ(l.retorna_aresta_minPath(1, 0), 0);
    }
}

// The counters against a plain n x n count of every step of every best
// path, on small random landscapes: unlinked pairs, p = 1, and in some a
// p above 1, whose negative length lets a path step over pairs without
// link (the alerts). Counts, sums to the bit, and the number of alerts.
TEST(PcLinkUse, EveryPairReadsAsAFullMatrixCountsIt) {
    // 2.0f appears only when seed % 4 == 0, because the draw then covers all six entries.
    const float probabilities[] = {0.5f, 0.25f, 1.0f, 0.9f, 0.125f, 2.0f};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        const int n = 2 + static_cast<int>(rng() % 9);
        const bool above_one = seed % 4 == 0;
        std::vector<ProbLink> links;
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j)
                if (rng() % 3 == 0)
                    links.push_back({i, j, probabilities[rng() % (above_one ? 6 : 5)]});
        // Makes sure such a seed has at least one p above 1, as long as it has any link.
        if (above_one && !links.empty()) links[0].p = 2.0f;
        std::vector<float> attributes(n);
        // Attributes run from 0.5 to 6.5.
        for (float& a : attributes) a = 0.5f + static_cast<float>(rng() % 7);
        SCOPED_TRACE("seed " + std::to_string(seed));

        landscape<double> l = make(n, links, attributes, Mode::all_paths);
        testing::internal::CaptureStdout();
        const Counters got = link_use(l);
        const std::string alerts = testing::internal::GetCapturedStdout();

        // The plain count: cell [v][u] takes each step u -> v.
        const std::vector<std::vector<double>> w = step_weights<double>(l.nodes, n, "w", "w[]");
        const searchSteps<double> steps = steps_of_matrix(w, n, "steps");
        algDIJKSTRA<double> search(n);
        std::vector<double> dist(n);
        std::vector<int> pred(n);
        Counters want{std::vector<std::vector<int>>(n, std::vector<int>(n, 0)),
                      Matrix(n, std::vector<float>(n, 0.0f)),
                      Matrix(n, std::vector<float>(n, 0.0f))};
        for (int s = 0; s < n; ++s) {
            // Fills pred for source s; the walk below ends where pred is -1.
            search.distances_minpath_search_DIJKSTRA_ARRAY(s, w, n, dist, &pred, steps);
            for (int t = 0; t < n; ++t) {
                const float pst = l.nodes[s].p_maxim_product[t];
                const float term = (attributes[s] * pst) * attributes[t];
                // Walks back from t, counting each step u -> v in cell [v][u].
                for (int v = t; pred[v] != -1; v = pred[v]) {
                    const int u = pred[v];
                    want.count[v][u] += 1;
                    // New term on the left, the same float order as the counters, so the sums can
                    // be compared bit for bit.
                    want.sum[v][u] = pst + want.sum[v][u];
                    want.weighted[v][u] = term + want.weighted[v][u];
                }
            }
        }
        std::string want_alerts;
        for (int i = 0; i < n; ++i)
            l.nodes[i].each_p(n, [&](int j, float p) {
                if (p > 0) return;
                if (want.count[i][j] > 0) want_alerts += "alerta! minPaths mal calculat";
                want.count[i][j] = -1;
            });
        EXPECT_EQ(got.count, want.count);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
                // memcmp compares the bits, so even a last-bit difference in the float sum fails.
                EXPECT_EQ(std::memcmp(&got.sum[i][j], &want.sum[i][j], sizeof(float)), 0);
                EXPECT_EQ(std::memcmp(&got.weighted[i][j], &want.weighted[i][j], sizeof(float)), 0);
            }
        EXPECT_EQ(alerts, want_alerts);
        // With every p at most 1, no path can step over an unlinked pair.
        if (!above_one) {
            EXPECT_EQ(alerts, "");
        }
    }
}

TEST(PcLinkUse, FailedMatrixReservationRaisesItsText) {
    struct Case {
        const char* hook;
        const char* text;
    };
    // Whole-matrix reservations report this text. The per-row text below differs in its leading
    // space and line break.
    const char* rows =
        "Not enough memory in arestes_minPath.\n Please restart the software \n and try with a "
        "lower number of nodes";
    const char* row =
        " Not enough memory in arestes_minPath.\n Please restart the software and \n try with a "
        "lower number of nodes";
    const Case cases[] = {{"arestes_minPath", rows},
                          {"arestes_suma_ponderada_minPath", rows},
                          {"arestes_minPath[]", row},
                          {"arestes_suma_minPath[]", row}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hook);
        landscape<double> l = make(2, {{1, 0, 0.5f}}, {}, Mode::all_paths);
        pvr::fail_reservations_labelled(c.hook);
        try {
            l.inicialitza_arestes_minPath();
            // Reached only if inicialitza_arestes_minPath returned without throwing.
            ADD_FAILURE() << "no failure raised";
        } catch (const pvr::reservation_text& e) {
            // The failure surfaces as pvr::reservation_text carrying the message, not as
            // std::bad_alloc.
            EXPECT_EQ(std::string(e.text), c.text);
        }
        pvr::fail_reservations_labelled("");
    }
}

TEST(PcLinkUse, FailedScratchReservationReportsItsLabel) {
    SKIP_IN_EARLIER_REVISION();
    for (const char* label : {"indexPC_probLog_12", "indexPC_probLog[]_12", "indexPC_minPath_8]",
                              "indexPC_drecera_8"}) {
        SCOPED_TRACE(label);
        landscape<double> l = make(2, {{1, 0, 0.5f}}, {}, Mode::all_paths);
        // The counters are set up before the hook is set, so only the scratch reservations of the
        // fill can fail.
        l.inicialitza_arestes_minPath();
        pvr::fail_reservations_labelled(label);
        testing::internal::CaptureStdout();
        EXPECT_THROW(l.generate_index_PC_arestes_minPath(), std::bad_alloc);
        const std::string out = testing::internal::GetCapturedStdout();
        pvr::fail_reservations_labelled("");
        EXPECT_EQ(out, std::string("Not enough memory in ") + label +
                           ".\n Please restart the software and \n try with a lower number of "
                           "nodes.");
    }
}

// ---- global parts -------------------------------------------------------------

struct PartsCase {
    const char* name;
    int n;
    std::vector<ProbLink> links;
    std::vector<float> attributes;
    float pcHeur;  // 0: all paths
    std::vector<std::vector<int>> nl;
    // Expected intra, direct and step parts of PC, then of IIC.
    double pc_intra, pc_direct, pc_step, iic_intra, iic_direct, iic_step;
};

// "chain of three": intra = 1 + 4 + 9 = 14; pcDirect = 2 * (1*2*0.5 + 2*3*0.5) = 8. "link at the
// minimum probability": 2 + 0.6 - 0.6 still adds up to PCnum = 2.
const PartsCase parts_cases[] = {
    // pcDirect = 2ab p, iicDirect = ab
    {"two linked nodes", 2, {{1, 0, 0.5f}}, {2, 3}, 0, {{0, 1}, {1, 0}}, 13, 6, 0, 13, 6, 0},
    // p*02 = 0.25 with no direct link: pcStep = 2 * 0.25 * 3; nl02 = 2:
    // iicStep = 2 * 3 / 3, iicDirect = 1*2 + 2*3
    {"chain of three", 3, {{1, 0, 0.5f}, {2, 1, 0.5f}}, {1, 2, 3}, 0,
     {{0, 1, 2}, {1, 0, 1}, {2, 1, 0}}, 14, 8, 1.5, 14, 8, 2},
    {"no links", 3, {}, {1, 2, 3}, 0,
     {{0, unreachable, unreachable}, {unreachable, 0, unreachable}, {unreachable, unreachable, 0}},
     14, 0, 0, 14, 0, 0},
    // Node 2 alone: pairs across the components add nothing.
    {"two components", 3, {{1, 0, 0.5f}}, {1, 2, 3}, 0,
     {{0, 1, unreachable}, {1, 0, unreachable}, {unreachable, unreachable, 0}}, 14, 2, 0, 14, 2,
     0},
    // Minimum probability 0.3: the direct 0.3 is no link, so p* = 0 < p and
    // the step part is negative.
    {"link at the minimum probability", 2, {{1, 0, 0.3f}}, {1, 1}, 0.3f, {{0, 1}, {1, 0}}, 2,
     2 * static_cast<double>(0.3f), -2 * static_cast<double>(0.3f), 2, 1, 0},
};

TEST(GlobalParts, IntraDirectAndStepOfPcAndIic) {
    for (const PartsCase& c : parts_cases) {
        SCOPED_TRACE(c.name);
        landscape<double> l = make(c.n, c.links, c.attributes,
                                   c.pcHeur == 0 ? Mode::all_paths : Mode::minimum, c.pcHeur);
        // nl is set by hand because IIC is not run here.
        for (int i = 0; i < c.n; ++i) l.nodes[i].nl = c.nl[i];  // as IIC leaves them
        // Runs first so that p_maxim_product is filled before the Calcula methods use it.
        l.generate_index_PC();
        l.CalculaPcIntraGlob();
        l.CalculaPcDirectGlob();
        l.CalculaPcStepGlob();
        l.CalculaIICIntraGlob();
        l.CalculaIICDirectGlob();
        l.CalculaIICStepGlob();
        EXPECT_DOUBLE_EQ(l.valor_de_pcIntraGlob(), c.pc_intra);
        EXPECT_DOUBLE_EQ(l.valor_de_pcDirectGlob(), c.pc_direct);
        EXPECT_DOUBLE_EQ(l.valor_de_pcStepGlob(), c.pc_step);
        EXPECT_DOUBLE_EQ(l.valor_de_iicIntraGlob(), c.iic_intra);
        EXPECT_DOUBLE_EQ(l.valor_de_iicDirectGlob(), c.iic_direct);
        EXPECT_DOUBLE_EQ(l.valor_de_iicStepGlob(), c.iic_step);
        // For PC, the three parts must add up to the numerator.
        EXPECT_NEAR(l.valor_de_pcIntraGlob() + l.valor_de_pcDirectGlob() + l.valor_de_pcStepGlob(),
                    l.value_index_PCnum(), 1e-6);
    }
}

TEST(GlobalParts, TermsAreFormedInFloatThenWidened) {
    const float a0 = 0.1f, a1 = 0.7f, p = 0.63f;
    landscape<double> l = make(2, {{1, 0, p}}, {a0, a1}, Mode::all_paths);
    l.nodes[0].nl = {0, 1};
    l.nodes[1].nl = {1, 0};
    l.generate_index_PC();
    l.CalculaPcIntraGlob();
    l.CalculaPcDirectGlob();
    l.CalculaPcStepGlob();
    l.CalculaIICDirectGlob();
    const float pmax = l.nodes[0].p_maxim_product[1];
    // Each a_i * a_j is rounded to float before it is widened.
    EXPECT_EQ(l.valor_de_pcIntraGlob(),
              static_cast<double>(a0 * a0) + static_cast<double>(a1 * a1));
    EXPECT_EQ(l.valor_de_pcDirectGlob(),
              static_cast<double>((a0 * a1) * p) + static_cast<double>((a1 * a0) * p));
    // The step term is (p* - p) * (a_i * a_j), all in float, then widened.
    EXPECT_EQ(l.valor_de_pcStepGlob(), static_cast<double>((pmax - p) * (a0 * a1)) +
                                           static_cast<double>((pmax - p) * (a1 * a0)));
    // The direct IIC sums a_i * a_j over both directions and halves the total in double.
    EXPECT_EQ(l.valor_de_iicDirectGlob(),
              (static_cast<double>(a0 * a1) + static_cast<double>(a1 * a0)) / 2.0);
}

TEST(GlobalParts, IicStepDividesInFloatByLinksPlusOne) {
    // One pair four links apart: (1 * 1) / 5 in float, 0.2f widened, per direction.
    landscape<double> l = make(2, {}, {1, 1}, Mode::all_paths);
    // nl of 4 gives a divisor of 4 + 1 = 5; PC is not run, because this part reads only nl and the
    // attributes.
    l.nodes[0].nl = {0, 4};
    l.nodes[1].nl = {4, 0};
    l.CalculaIICStepGlob();
    EXPECT_EQ(l.valor_de_iicStepGlob(), 2 * static_cast<double>(0.2f));
}

}  // namespace
