/*
 * Tests the landscape graph builder: create_land and the copy builders that drop a node, drop a
 * link, append a node, force a link or re-evaluate one pair. The build helper turns an attribute
 * vector and a full pair matrix into a landscape through testing_support::pairs_of. Each test
 * checks neighbour lists, link counts, attribute totals and per-node probability rows. The
 * expected values are either worked by hand or taken from a landscape that create_land builds
 * directly from the equivalent input. The last test arms labelled reservation failures through a
 * scoped hook and checks what each builder prints or throws.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "base/landscape.h"
#include "base/reports.h"
#include "tests/support/revision_skip.h"
#include "tests/support/test_landscapes.h"

namespace {

using Matrix = std::vector<std::vector<float>>;
using Lists = std::vector<std::vector<int>>;

// Picks which of the three connection-type flags build passes as true; exactly one is set per
// build.
enum class Type { distance, probability, link };

// Field order matters: tests fill it by position, e.g. {Type::link, 1.0f, 0.5f, 1.0f, true, false,
// 500} sets AL to 500 and turns probabilities off, so reordering fields silently changes those
// tests.
struct Build {
    Type type = Type::distance;
    float threshold = 100.0f;
    float p0 = 0.5f;
    float d0 = 100.0f;
    bool binary = true;
    bool probabilistic = true;
    int AL = 1;
};

landscape<double> build(const std::vector<float>& attributes, const Matrix& con,
                        const Build& b = Build()) {
    const int n = static_cast<int>(attributes.size());
    std::vector<int> ids(n);
    // Ids start at 10 so tests can tell an id from an index, e.g. node 2 must carry id 12.
    for (int i = 0; i < n; ++i) ids[i] = 10 + i;
    landscape<double> l;
    // A pair not listed: the largest float for distances, 0 otherwise.
    const float absent = b.type == Type::distance ? FLT_MAX : 0.0f;
    // The trailing 0.25f and true are what tests later read back as pcHeur and pcHeurAll; without
    // a hops argument the nodes get nl rows of length n.
    l.create_land(attributes, ids, testing_support::pairs_of(con, absent), n, b.AL, b.binary,
                  b.probabilistic, b.type == Type::distance, b.type == Type::probability,
                  b.type == Type::link, b.threshold, b.p0, b.d0, 0.25f, true);
    return l;
}

// Symmetric matrix from its lower triangle; `absent` fills the rest.
Matrix symmetric(int n, const std::vector<std::vector<float>>& lower, float absent) {
    // Only the strict lower triangle is read, so lower[0] may be empty and the diagonal keeps
    // `absent`; symmetric(2, {{}, {7}}, 0) gives {{0, 7}, {7, 0}}.
    Matrix m(n, std::vector<float>(n, absent));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) m[i][j] = m[j][i] = lower[i][j];
    return m;
}

// Copies each node's neighbour list in node order, so list order is part of every comparison.
Lists lists_of(const landscape<double>& l) {
    Lists out;
    for (const tessella& t : l.nodes) out.push_back(t.neighbours);
    return out;
}

Matrix p_of(const landscape<double>& l) { return testing_support::p_rows(l); }

// ASSERT_EQ ends this helper on a size mismatch before the row is read; tests call it to check
// that no builder leaves anything but zeros in p_maxim_product.
void expect_max_product_zero(const landscape<double>& l) {
    for (int i = 0; i < l.n; ++i) {
        ASSERT_EQ(l.nodes[i].p_maxim_product.size(), static_cast<size_t>(l.n));
        for (float v : l.nodes[i].p_maxim_product) EXPECT_EQ(v, 0.0f);
    }
}

// Graph of five nodes by distance (threshold 100, p0 = 0.5 at d0 = 100):
// linked 1-0 (50), 2-1 (100), 3-0 (80), 3-2 (30); node 4 isolated; 2-0 at
// 150 is unlinked but has p = 0.5^1.5; other pairs absent.
const float kAbsent = FLT_MAX;
Matrix five_distances() {
    return symmetric(
        5, {{}, {50}, {150, 100}, {80, kAbsent, 30}, {kAbsent, kAbsent, kAbsent, kAbsent}},
        kAbsent);
}
// These sizes add to 10.75, the habitat total several tests expect.
const std::vector<float> kFiveSizes = {1.5f, 2.0f, 0.25f, 4.0f, 3.0f};

// Arms failure of reservations carrying the given label for the hook's lifetime; the destructor
// calls the same function with an empty label when the scope ends.
struct ReservationHook {
    explicit ReservationHook(const std::string& label) { pvr::fail_reservations_labelled(label); }
    ~ReservationHook() { pvr::fail_reservations_labelled(""); }
};

}  // namespace

// Builds a two-node landscape per case, so the single pair's value alone decides whether there is
// one link or none.
TEST(CreateLand, LinkTestPerConnectionType) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Type type;
        float threshold;
        float value;
        bool linked;
    };
    // Distances link at or below the threshold, probabilities at or above it, link values only at
    // exactly 1 here; NaN never links under any type.
    const Case cases[] = {
        {"distance at threshold", Type::distance, 100.0f, 100.0f, true},
        {"distance just above", Type::distance, 100.0f, std::nextafter(100.0f, 200.0f), false},
        {"distance zero", Type::distance, 100.0f, 0.0f, true},
        {"distance absent", Type::distance, 100.0f, kAbsent, false},
        {"distance NaN", Type::distance, 100.0f, nan, false},
        {"probability at threshold", Type::probability, 0.3f, 0.3f, true},
        {"probability below", Type::probability, 0.3f, std::nextafter(0.3f, 0.0f), false},
        {"probability NaN", Type::probability, 0.3f, nan, false},
        {"link one", Type::link, 1.0f, 1.0f, true},
        {"link almost one", Type::link, 1.0f, std::nextafter(1.0f, 0.0f), false},
        {"link two", Type::link, 1.0f, 2.0f, false},
        {"link NaN", Type::link, 1.0f, nan, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build b;
        b.type = c.type;
        b.threshold = c.threshold;
        // Probabilities are only asked for distance and probability types.
        b.probabilistic = c.type != Type::link;
        landscape<double> l = build({1, 1}, symmetric(2, {{}, {c.value}}, 0.0f), b);
        EXPECT_EQ(l.numLinks, c.linked ? 1 : 0);
        EXPECT_EQ(lists_of(l), c.linked ? Lists({{1}, {0}}) : Lists({{}, {}}));
    }
}

// Builds through the braced Build {Type::link, 1.0f}, so binary and probabilistic keep their
// defaults.
TEST(CreateLand, ListsAreAscendingAndFieldsStored) {
    // Linked pairs (1,0), (2,0), (2,1): each list is ascending.
    landscape<double> l =
        build({1, 2, 3}, symmetric(3, {{}, {1}, {1, 1}}, 0.0f), {Type::link, 1.0f});
    EXPECT_EQ(lists_of(l), Lists({{1, 2}, {0, 2}, {0, 1}}));
    EXPECT_EQ(l.numLinks, 3);
    EXPECT_EQ(l.n, 3);
    EXPECT_EQ(l.nodes[2].id, 12);
    EXPECT_EQ(l.nodes[2].size, 3.0f);
    EXPECT_EQ(l.pcHeur, 0.25f);
    EXPECT_TRUE(l.pcHeurAll);
    for (const tessella& t : l.nodes) EXPECT_EQ(t.nl.size(), 3u);

    // Star around the last node: 3's list fills in ascending order too.
    l = build({1, 1, 1, 1}, symmetric(4, {{}, {0}, {0, 0}, {1, 1, 1}}, 0.0f), {Type::link, 1.0f});
    EXPECT_EQ(lists_of(l), Lists({{3}, {3}, {3}, {0, 1, 2}}));
}

// Also shows that create_land keeps AL as given: the area stays 500 although the total is far
// larger, unlike the adding copy, which raises it.
TEST(CreateLand, AttributeTotalIsAFloatSumInNodeOrder) {
    // 2^24 + 1 rounds back to 2^24 in float, twice; a double sum gives 2^24 + 2.
    landscape<double> l = build({16777216.0f, 1.0f, 1.0f}, Matrix(3, std::vector<float>(3, 0)),
                                {Type::link, 1.0f, 0.5f, 1.0f, true, false, 500});
    EXPECT_EQ(l.sizeTotalHabitat, 16777216.0f);
    EXPECT_EQ(l.sizeLandscapeArea, 500.0f);
}

// Worked values with p0 = 0.5 and d0 = 100: distance 100 gives 0.5^1 and distance 150 gives
// 0.5^1.5.
TEST(CreateLand, DistanceProbabilities) {
    landscape<double> l = build(kFiveSizes, five_distances());
    EXPECT_EQ(l.nodes[2].p_to(1), 0.5f);  // at d0
    EXPECT_FLOAT_EQ(l.nodes[2].p_to(0), std::pow(0.5f, 1.5f));
    EXPECT_EQ(l.nodes[4].p_to(0), 0.0f);  // absent pair
    for (int i = 0; i < 5; ++i) {
        // Every diagonal entry is 1 and every row matches the column, whatever the pair's link
        // state.
        EXPECT_EQ(l.nodes[i].p_to(i), 1.0f);
        for (int j = 0; j < 5; ++j) EXPECT_EQ(l.nodes[i].p_to(j), l.nodes[j].p_to(i));
    }
    expect_max_product_zero(l);

    // Distance 0 gives 1; with p0 = 1 every listed pair gets 1, and an absent
    // pair still has no link (k = 0 would make its product 0, hence p = 1).
    Build one;
    one.p0 = 1.0f;
    l = build({1, 1, 1}, symmetric(3, {{}, {0}, {kAbsent, 300}}, kAbsent), one);
    // Row 1 holds 1 toward node 2 even at distance 300, because with p0 = 1 the distance no longer
    // lowers p.
    EXPECT_EQ(p_of(l), Matrix({{1, 1, 0}, {1, 1, 1}, {0, 1, 1}}));
}

TEST(CreateLand, PairsNotListedHaveNoLinkWhateverTheDecay) {
    // Node 1 listed with 0 at distance 50, node 2 with neither. Where the
    // decay k = ln(p0)/d0 is 0 (p0 = 1) or tiny (a huge d0), the no-link
    // value alone would give p = 1, p = 0.09, and inf * 0 NaN. The candidate
    // and the changed link form their p the same way.
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float p0, d0;
        float absent;  // the matrix entry of the pair not listed
        float listed;  // p of the pair at 50
    };
    const Case cases[] = {{"p0 = 1", 1.0f, 100, kAbsent, 1.0f},
                          {"p0 = 1, listed as inf", 1.0f, 100, inf, 1.0f},
                          {"d0 = 1e38", 0.5f, 1e38f, kAbsent, 1.0f},
                          {"p0 = 0.5 at 100", 0.5f, 100, kAbsent, std::sqrt(0.5f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build b;
        b.p0 = c.p0;
        b.d0 = c.d0;
        landscape<double> l =
            build({1, 1, 1}, symmetric(3, {{}, {50}, {c.absent, c.absent}}, c.absent), b);
        EXPECT_FLOAT_EQ(l.nodes[1].p_to(0), c.listed);
        EXPECT_EQ(l.nodes[2].p_to(0), 0.0f);
        EXPECT_EQ(l.nodes[0].p_to(2), 0.0f);
        EXPECT_EQ(l.nodes[2].p_to(1), 0.0f);

        landscape<double> added;
        // The candidate becomes index 3, linked at 50 to node 0 only; its two other entries are
        // the unlisted value.
        added.create_land_with_copy_adding_one(1, 9, {50, c.absent, c.absent}, true, true, true,
                                               false, false, 100, c.p0, c.d0, &l);
        EXPECT_FLOAT_EQ(added.nodes[3].p_to(0), c.listed);
        EXPECT_EQ(added.nodes[3].p_to(1), 0.0f);
        EXPECT_EQ(added.nodes[2].p_to(3), 0.0f);

        landscape<double> changed;
        // Rewrites pair (1, 0) to the unlisted value, which must clear its p in both directions.
        changed.create_land_with_copy_with_one_connection_Diff(
            &l, 1, 0, c.absent, true, true, true, false, false, 100, c.p0, c.d0, 0, true);
        EXPECT_EQ(changed.nodes[1].p_to(0), 0.0f);
        EXPECT_EQ(changed.nodes[0].p_to(1), 0.0f);
    }
}

// With p0 = 0.5 and d0 = 1000 the pair at 4084.43 must hold exactly 0.0589473136f in both
// directions.
TEST(CreateLand, DistanceProbabilityRoundsTheFloatProduct) {
    // The float product d*k, not a double one nor pow(p0, d/d0), decides the
    // last bit here: those forms give 0.058947321f.
    Build b;
    b.d0 = 1000.0f;
    landscape<double> l = build({1, 1}, symmetric(2, {{}, {4084.43f}}, kAbsent), b);
    EXPECT_EQ(l.nodes[1].p_to(0), 0.0589473136f);
    EXPECT_EQ(l.nodes[0].p_to(1), 0.0589473136f);
}

// Values are stored unchanged as p; with threshold 0.5 the 0.7 and 0.5 pairs link and the 0.2 pair
// does not.
TEST(CreateLand, ProbabilityTypeCopiesValues) {
    Build b;
    b.type = Type::probability;
    b.threshold = 0.5f;
    landscape<double> l = build({1, 1, 1}, symmetric(3, {{}, {0.7f}, {0.2f, 0.5f}}, 0.0f), b);
    EXPECT_EQ(p_of(l), Matrix({{1, 0.7f, 0.2f}, {0.7f, 1, 0.5f}, {0.2f, 0.5f, 1}}));
    EXPECT_EQ(lists_of(l), Lists({{1}, {0, 2}, {1}}));
    expect_max_product_zero(l);
}

TEST(CreateLand, UnlistedPairsLinkWhereTheirValuePassesTheThreshold) {
    // Only pair (1, 0) is listed. An unlisted pair reads the largest float
    // (distances) or 0 (probabilities), and links like a listed one where
    // that value passes the threshold.
    const Lists all = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
    const Lists one = {{1}, {0}, {}, {}};
    struct Case {
        const char* name;
        Type type;
        float threshold;
        float listed, absent;
        Lists lists;
        int links;
    };
    const Case cases[] = {
        {"distance threshold at the largest float", Type::distance, FLT_MAX, 50, FLT_MAX, all, 6},
        {"distance threshold below it", Type::distance, 3e38f, 50, FLT_MAX, one, 1},
        {"probability threshold 0", Type::probability, 0.0f, 0.5f, 0.0f, all, 6},
        {"probability threshold above 0", Type::probability, 1e-30f, 0.5f, 0.0f, one, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every off-diagonal pair starts at the unlisted value; only (1, 0) is then given a listed
        // one.
        Matrix con(4, std::vector<float>(4, c.absent));
        con[1][0] = con[0][1] = c.listed;
        Build b;
        b.type = c.type;
        b.threshold = c.threshold;
        landscape<double> l = build({1, 1, 1, 1}, con, b);
        EXPECT_EQ(lists_of(l), c.lists);
        EXPECT_EQ(l.numLinks, c.links);
        // Their direct probability stays 0 all the same.
        EXPECT_EQ(l.nodes[3].p_to(2), 0.0f);
        // Each case expects node 3's pto to hold only its own index.
        EXPECT_EQ(l.nodes[3].pto, std::vector<int>{3});
    }
}

TEST(CreateLand, HopRowsOnlyWhereAskedAndInEveryCopyOfIt) {
    // Only IIC and H read the nl rows: a landscape built without them
    // reserves none, nor does any copy of it.
    for (bool hops : {true, false}) {
        SCOPED_TRACE(hops);
        ReservationHook hook(hops ? "" : "landscape_nl_rows");  // never reached without
        landscape<double> src;
        // The final argument asks for nl rows; probabilities are off and pcHeur is 0 here.
        src.create_land(kFiveSizes, {10, 11, 12, 13, 14},
                        testing_support::pairs_of(five_distances(), FLT_MAX), 5, 1, true, false,
                        true, false, false, 100, 0.5f, 100, 0.0f, false, hops);
        landscape<double> del, add, sure;
        del.create_land_with_copy_deleting_one(&src, 1, true, false);
        add.create_land_with_copy_adding_one(1, 1, std::vector<float>(5, 1), true, false, true,
                                             false, false, 100, 0.5f, 100, &src);
        sure.create_land_with_copy_with_one_connection_sure(&src, 1, 0, true, false);
        // hopRows must carry over from the source to every copy and decide whether each nl row
        // holds n entries or none.
        for (const landscape<double>* l : {&src, &del, &add, &sure}) {
            EXPECT_EQ(l->hopRows, hops);
            for (const tessella& t : l->nodes)
                EXPECT_EQ(t.nl.size(), hops ? static_cast<std::size_t>(l->n) : 0u);
        }
    }
}

TEST(CreateLand, SingleNodeAndUnselectedParts) {
    // A lone node has no links and a probability row holding just its own 1.
    landscape<double> l = build({2.5f}, {{kAbsent}});
    EXPECT_EQ(l.numLinks, 0);
    EXPECT_EQ(l.nodes[0].p, std::vector<float>{1.0f});

    Build none;
    // With both parts off, no node gets lists, nl rows, p rows or max-product rows.
    none.binary = none.probabilistic = false;
    l = build(kFiveSizes, five_distances(), none);
    EXPECT_EQ(l.numLinks, 0);
    for (const tessella& t : l.nodes) {
        EXPECT_TRUE(t.neighbours.empty());
        EXPECT_TRUE(t.nl.empty());
        EXPECT_TRUE(t.p.empty());
        EXPECT_TRUE(t.p_maxim_product.empty());
    }
}

TEST(EraseArrays, FreesGraphAndKeepsValues) {
    // five_distances links 1-0, 2-1, 3-0 and 3-2, hence the 4 links that must survive
    // erase_arrays.
    landscape<double> l = build(kFiveSizes, five_distances());
    l.componentId.assign(5, 0);
    l.valuePC = 0.125;
    l.valuesBC.assign(5, 1.0f);
    l.erase_arrays();
    l.erase_arrays();  // second call finds nothing to free
    // Capacity, not just size, must be zero, so the storage itself is released.
    EXPECT_EQ(l.nodes.capacity(), 0u);
    EXPECT_EQ(l.componentId.capacity(), 0u);
    // Counts, totals and computed values outlive the call; valuesBC keeps its five entries.
    EXPECT_EQ(l.n, 5);
    EXPECT_EQ(l.numLinks, 4);
    EXPECT_EQ(l.sizeTotalHabitat, 10.75f);
    EXPECT_EQ(l.valuePC, 0.125);
    EXPECT_EQ(l.valuesBC.size(), 5u);

    // Erasing a landscape that was never built must leave it empty.
    landscape<float> never_built;
    never_built.erase_arrays();
    EXPECT_TRUE(never_built.nodes.empty());
}

TEST(CopyDeletingOne, TriangleWithoutMiddleNode) {
    landscape<double> src =
        build({1, 2, 3}, symmetric(3, {{}, {1}, {1, 1}}, 0.0f), {Type::link, 1.0f});
    landscape<double> l;
    // Dropping node 1 leaves ids 10 and 12, one link and a total of 1 + 3 = 4.
    l.create_land_with_copy_deleting_one(&src, 1, true, false);
    EXPECT_EQ(l.n, 2);
    EXPECT_EQ(lists_of(l), Lists({{1}, {0}}));
    EXPECT_EQ(l.numLinks, 1);
    EXPECT_EQ(l.nodes[1].id, 12);
    EXPECT_EQ(l.sizeTotalHabitat, 4.0f);

    landscape<double> single = build({2.5f}, {{kAbsent}});
    landscape<double> empty;
    // Deleting the only node yields an empty landscape with zero total and no links.
    empty.create_land_with_copy_deleting_one(&single, 0, true, true);
    EXPECT_EQ(empty.n, 0);
    EXPECT_EQ(empty.sizeTotalHabitat, 0.0f);
    EXPECT_EQ(empty.numLinks, 0);
}

TEST(CopyDeletingOne, EqualsLandscapeBuiltWithoutTheNode) {
    // Every k, the isolated node 4 included: the copy must match create_land
    // on the reduced input (lists, NL, AT, p rows bit for bit).
    const Matrix con = five_distances();
    landscape<double> src =
        build(kFiveSizes, con, Build{Type::distance, 100, 0.5f, 100, true, true, 7});
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        std::vector<float> sizes;
        Matrix reduced;
        std::vector<int> ids;
        // The reduced input skips row and column k, keeping the survivors' ids and sizes in order.
        for (int s = 0; s < 5; ++s) {
            if (s == k) continue;
            sizes.push_back(kFiveSizes[s]);
            ids.push_back(10 + s);
            reduced.emplace_back();
            for (int t = 0; t < 5; ++t)
                if (t != k) reduced.back().push_back(con[s][t]);
        }
        landscape<double> want;
        want.create_land(sizes, ids, testing_support::pairs_of(reduced, FLT_MAX), 4, 7, true, true,
                         true, false, false, 100, 0.5f, 100, 0.25f, true);
        landscape<double> got;
        got.create_land_with_copy_deleting_one(&src, k, true, true);
        EXPECT_EQ(got.n, 4);
        EXPECT_EQ(lists_of(got), lists_of(want));
        EXPECT_EQ(got.numLinks, want.numLinks);
        EXPECT_EQ(got.sizeTotalHabitat, want.sizeTotalHabitat);
        EXPECT_EQ(got.sizeLandscapeArea, 7.0f);
        // Probability rows must match bit for bit, so the copy cannot recompute them any other way
        // than create_land does.
        EXPECT_EQ(p_of(got), p_of(want));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(got.nodes[i].id, ids[i]);
            EXPECT_EQ(got.nodes[i].nl.size(), 4u);
        }
        EXPECT_EQ(got.pcHeur, 0.25f);
        expect_max_product_zero(got);
    }
}

TEST(CopyDeletingOne, KeepsCopiedListOrder) {
    // Lists that are no longer ascending (a link made sure earlier) keep
    // their order; only k goes and the indices above k shift down.
    landscape<double> src = build({1, 1, 1, 1}, symmetric(4, {{}, {1}, {0, 1}, {0, 0, 1}}, 0.0f),
                                  {Type::link, 1.0f, 0.5f, 1, true, false});
    landscape<double> sure;
    sure.create_land_with_copy_with_one_connection_sure(&src, 3, 0, true, false);
    // Forcing 3-0 appends at the ends, so 3's list becomes {2, 0} rather than ascending.
    ASSERT_EQ(lists_of(sure), Lists({{1, 3}, {0, 2}, {1, 3}, {2, 0}}));
    landscape<double> l;
    l.create_land_with_copy_deleting_one(&sure, 1, true, false);
    // Dropping node 1 turns old 2 and 3 into 1 and 2: {1, 3} becomes {2}, and {2, 0} becomes {1,
    // 0} without re-sorting.
    EXPECT_EQ(lists_of(l), Lists({{2}, {2}, {1, 0}}));
    EXPECT_EQ(l.numLinks, 2);
}

TEST(CopyDeletingLink, LinkedAndUnlinkedPairs) {
    landscape<double> src = build(kFiveSizes, five_distances());
    struct Case {
        const char* name;
        int i, j;
        Lists lists;
        int nl;
    };
    const Case cases[] = {
        {"linked 3-0", 3, 0, {{1}, {0, 2}, {1, 3}, {2}, {}}, 3},
        // 2-0 at 150 is above the threshold: lists stay, p still goes to 0.
        {"unlinked 2-0", 2, 0, {{1, 3}, {0, 2}, {1, 3}, {0, 2}, {}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        landscape<double> l;
        // The copy clears the pair whether or not it was linked; the link count falls only when it
        // was.
        l.create_land_with_copy_deleting_one_connection(&src, c.i, c.j, true, true);
        EXPECT_EQ(lists_of(l), c.lists);
        EXPECT_EQ(l.numLinks, c.nl);
        Matrix want = p_of(src);
        // Only the two mirrored entries change; every other p is taken from the source.
        want[c.i][c.j] = want[c.j][c.i] = 0.0f;
        EXPECT_EQ(p_of(l), want);
        EXPECT_EQ(l.sizeTotalHabitat, src.sizeTotalHabitat);
        expect_max_product_zero(l);
    }
}

TEST(CopyAddingOne, EqualsLandscapeBuiltWithTheNodeLast) {
    // Candidate linked to 0 (at threshold) and 3 (at 20); 150 from node 2.
    const std::vector<float> row = {100, kAbsent, 150, 20, kAbsent};
    landscape<double> src = build(kFiveSizes, five_distances());
    landscape<double> got;
    got.create_land_with_copy_adding_one(0.5f, 99, row, true, true, true, false, false, 100, 0.5f,
                                         100, &src);

    Matrix con = five_distances();
    // Appends the row as the new last column and row, with an unlisted diagonal entry, so
    // create_land sees the same graph with the candidate at index 5.
    for (int e = 0; e < 5; ++e) con[e].push_back(row[e]);
    con.push_back(row);
    con[5].push_back(kAbsent);
    std::vector<float> sizes = kFiveSizes;
    sizes.push_back(0.5f);
    landscape<double> want = build(sizes, con);

    EXPECT_EQ(got.n, 6);
    EXPECT_EQ(got.nodes[5].id, 99);
    EXPECT_EQ(got.nodes[5].size, 0.5f);
    EXPECT_EQ(lists_of(got), lists_of(want));
    EXPECT_EQ(lists_of(got)[5], std::vector<int>({0, 3}));
    // The source's 4 links plus 5-0 and 5-3 give 6; the total is 10.75 + 0.5 = 11.25.
    EXPECT_EQ(got.numLinks, 6);
    EXPECT_EQ(got.sizeTotalHabitat, 11.25f);
    EXPECT_EQ(p_of(got), p_of(want));
    expect_max_product_zero(got);
}

// The new area is the larger of the source AL and the new total: AL 11 with 10.75 + 0.25 = 11
// stays 11, and with + 0.5 becomes 11.25.
TEST(CopyAddingOne, LandscapeAreaRisesToNewTotal) {
    struct Case {
        const char* name;
        int AL;
        float attribute;
        float want_AL;
    };
    // Source AT is 10.75.
    const Case cases[] = {{"numerators only", 1, 0.5f, 11.25f},
                          {"AL above AT", 100, 0.5f, 100.0f},
                          {"AT lifts AL", 11, 0.5f, 11.25f},
                          {"AT equals AL", 11, 0.25f, 11.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build b;
        b.AL = c.AL;
        landscape<double> src = build(kFiveSizes, five_distances(), b);
        landscape<double> l;
        // The row is all unlisted and both parts are off, so only the totals and the area change.
        l.create_land_with_copy_adding_one(c.attribute, 1, std::vector<float>(5, kAbsent), false,
                                           false, true, false, false, 100, 0.5f, 100, &src);
        EXPECT_EQ(l.sizeLandscapeArea, c.want_AL);
    }
}

TEST(CopyAddingOne, ProbabilityTypeRow) {
    Build b;
    b.type = Type::probability;
    b.threshold = 0.5f;
    landscape<double> src = build({1, 1}, symmetric(2, {{}, {0.7f}}, 0.0f), b);
    landscape<double> l;
    // Probability-type flags with threshold 0.5: the new node links to node 1 (0.6) but not to
    // node 0 (0.1).
    l.create_land_with_copy_adding_one(1, 5, {0.1f, 0.6f}, true, true, false, true, false, 0.5f,
                                       0.5f, 100, &src);
    EXPECT_EQ(p_of(l), Matrix({{1, 0.7f, 0.1f}, {0.7f, 1, 0.6f}, {0.1f, 0.6f, 1}}));
    EXPECT_EQ(lists_of(l), Lists({{1}, {0, 2}, {1}}));
}

TEST(CopyLinkSure, AppendsOnlyWhenNotLinked) {
    landscape<double> src = build(kFiveSizes, five_distances());
    struct Case {
        const char* name;
        int i, j;
        Lists lists;
        int nl;
    };
    // An existing link leaves lists and count alone; otherwise each end gets the other appended
    // last and the count rises by one.
    const Case cases[] = {
        {"already linked 3-2", 3, 2, {{1, 3}, {0, 2}, {1, 3}, {0, 2}, {}}, 4},
        {"unlinked 2-0", 2, 0, {{1, 3, 2}, {0, 2}, {1, 3, 0}, {0, 2}, {}}, 5},
        {"isolated 4-1", 4, 1, {{1, 3}, {0, 2, 4}, {1, 3}, {0, 2}, {1}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        landscape<double> l;
        l.create_land_with_copy_with_one_connection_sure(&src, c.i, c.j, true, true);
        EXPECT_EQ(lists_of(l), c.lists);
        EXPECT_EQ(l.numLinks, c.nl);
        Matrix want = p_of(src);
        // A forced pair gets p = 1 in both directions even when it was already linked.
        want[c.i][c.j] = want[c.j][c.i] = 1.0f;
        EXPECT_EQ(p_of(l), want);
        expect_max_product_zero(l);
    }
}

TEST(CopyLinkDiff, RelinksByTheNewValue) {
    landscape<double> src = build(kFiveSizes, five_distances());
    const Lists unchanged = lists_of(src);
    struct Case {
        const char* name;
        int i, j;
        float value;
        Lists lists;
        int nl;
        float p;
    };
    // Worked p with p0 = 0.5 and d0 = 100: distance 200 gives 0.25, 100 gives 0.5, 0 gives 1 and
    // the unlisted value gives 0.
    const Case cases[] = {
        {"linked pair moved above threshold", 3, 0, 200, {{1}, {0, 2}, {1, 3}, {2}, {}}, 3, 0.25f},
        {"unlinked pair moved to threshold",
         2,
         0,
         100,
         {{1, 3, 2}, {0, 2}, {1, 3, 0}, {0, 2}, {}},
         5,
         0.5f},
        {"linked pair stays linked", 1, 0, 0, unchanged, 4, 1.0f},
        {"unlinked pair stays unlinked", 4, 2, kAbsent, unchanged, 4, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        landscape<double> l;
        l.create_land_with_copy_with_one_connection_Diff(&src, c.i, c.j, c.value, true, true, true,
                                                         false, false, 100, 0.5f, 100, 0.9f, false);
        EXPECT_EQ(lists_of(l), c.lists);
        EXPECT_EQ(l.numLinks, c.nl);
        Matrix want = p_of(src);
        want[c.i][c.j] = want[c.j][c.i] = c.p;
        EXPECT_EQ(p_of(l), want);
        EXPECT_EQ(l.pcHeur, 0.25f);  // from src, not the arguments
        EXPECT_TRUE(l.pcHeurAll);
        expect_max_product_zero(l);
    }

    Build b;
    b.type = Type::probability;
    b.threshold = 0.5f;
    landscape<double> psrc = build({1, 1}, symmetric(2, {{}, {0.7f}}, 0.0f), b);
    landscape<double> l;
    // Probability type: 0.2 falls below the 0.5 threshold, so the only link goes and p takes the
    // new value.
    l.create_land_with_copy_with_one_connection_Diff(&psrc, 1, 0, 0.2f, true, true, false, true,
                                                     false, 0.5f, 0.5f, 100, 0, false);
    EXPECT_EQ(p_of(l), Matrix({{1, 0.2f}, {0.2f, 1}}));
    EXPECT_EQ(l.numLinks, 0);
}

TEST(LandscapeReservations, FailuresReportOrRaise) {
    SKIP_IN_EARLIER_REVISION();
    // The source is built before any hook is armed, so only the operation under test can hit a
    // failing reservation.
    const landscape<double> src = build(kFiveSizes, five_distances());
    using Op = void (*)(const landscape<double>&);
    // Captureless lambdas convert to plain function pointers, so each case stores its operation as
    // an Op.
    const Op create = [](const landscape<double>&) { build(kFiveSizes, five_distances()); };
    const Op del = [](const landscape<double>& s) {
        landscape<double>().create_land_with_copy_deleting_one(&s, 1, true, true);
    };
    const Op del_link = [](const landscape<double>& s) {
        landscape<double>().create_land_with_copy_deleting_one_connection(&s, 1, 0, true, true);
    };
    const Op add = [](const landscape<double>& s) {
        landscape<double>().create_land_with_copy_adding_one(
            1, 1, std::vector<float>(5, 1), true, true, true, false, false, 100, 0.5f, 100, &s);
    };
    const Op sure = [](const landscape<double>& s) {
        landscape<double>().create_land_with_copy_with_one_connection_sure(&s, 1, 0, true, true);
    };
    const Op diff = [](const landscape<double>& s) {
        landscape<double>().create_land_with_copy_with_one_connection_Diff(
            &s, 1, 0, 1, true, true, true, false, false, 100, 0.5f, 100, 0, false);
    };
    struct Case {
        const char* name;
        Op op;
        const char* label;
        bool reports;  // labelled report and bad_alloc; else the raised text
    };
    // Record and p-row labels print a labelled message and throw std::bad_alloc; nl-row labels
    // throw a reservation_text with a fixed text and print nothing.
    const Case cases[] = {
        {"create records", create, "landscape_nodes_1", true},
        {"create nl rows", create, "landscape_nl_rows", false},
        {"create p rows", create, "landscape_p_rows", false},
        {"delete records", del, "landscape_nodes_2", true},
        {"delete rows", del, "landscape_nodes[]_p_p_maxim_product_1", true},
        {"delete nl rows", del, "landscape_nl_rows", false},
        {"delete link records", del_link, "landscape_nodes_3", true},
        {"delete link rows", del_link, "landscape_nodes[]_p_p_maxim_product_2", true},
        {"add records", add, "landscape_nodes_4", true},
        {"add rows", add, "landscape_nodes[]_p_p_maxim_product_3", true},
        {"add nl rows", add, "landscape_nl_rows", false},
        {"sure records", sure, "landscape_nodes_5", true},
        {"sure rows", sure, "landscape_nodes_p_p_maxim_product_4", true},
        {"diff records", diff, "landscape_nodes_6", true},
        {"diff rows", diff, "landscape_nodes_p_p_maxim_product_5", true},
        {"diff nl rows", diff, "landscape_nl_rows", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One hook per case, so a label is armed only while its own operation runs.
        ReservationHook hook(c.label);
        testing::internal::CaptureStdout();
        std::string raised;
        bool bad_alloc = false;
        try {
            c.op(src);
        } catch (const std::bad_alloc&) {
            bad_alloc = true;
        } catch (const pvr::reservation_text& t) {
            raised = t.text;
        }
        // Flushes buffered output before the capture ends, so a message printed without a trailing
        // newline is still seen.
        std::fflush(stdout);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.reports) {
            EXPECT_TRUE(bad_alloc);
            EXPECT_EQ(printed, std::string("Not enough memory in ") + c.label +
                                   ".\n Please restart the software and \n try with a lower "
                                   "number of nodes.");
        } else {
            EXPECT_EQ(raised,
                      "Not enough memory.\n Please restart the software \n and try with a lower "
                      "number of nodes");
            // A raised failure must not also print anything.
            EXPECT_EQ(printed, "");
        }
    }
}
