/*
 * Unit tests for the search routines: the minimum-selection helper, the all-flags-set checks,
 * breadth-first distances, component numbering, counts of shortest paths through a given node, and
 * the Dijkstra variants over matrix and list inputs. Small builders turn a list of node pairs into
 * symmetric adjacency lists, the pointer array the searches take, and length matrices.
 * Floyd-Warshall and level-by-level path counting give the expected values for seeded random
 * graphs. Table-driven cases pin the tie-breaking, which follows float rounding of the compared
 * values. The last test makes labelled reservations fail and checks the printed report and the
 * thrown kind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/reports.h"
#include "searches/algBFS.h"
#include "searches/algDFS.h"
#include "searches/algDIJKSTRA.h"
#include "searches/minValue.h"
#include "tests/support/revision_skip.h"

namespace {

// The largest int value, which the breadth-first searches write for nodes outside the source's
// component; floyd uses it as its infinity so the two results compare directly.
constexpr int kUnreachable = 2147483647;
// The same value as a double: the length-matrix entry for unlinked pairs and the distance the
// Dijkstra searches leave on unreached nodes.
constexpr double kNoLink = 2147483647.0;

using Links = std::vector<std::pair<int, int>>;

// Undirected adjacency: each link is appended to both ends' lists in link order, so a repeated
// link would appear twice. Every index must be below n.
std::vector<std::vector<int>> lists_of(int n, const Links& links) {
    std::vector<std::vector<int>> lists(n);
    for (auto [i, j] : links) {
        lists[i].push_back(j);
        lists[j].push_back(i);
    }
    return lists;
}

// The array holds the addresses of the given lists, so the lists must stay alive as long as the
// array is used; every caller here keeps them in a named variable.
edgesListArray pointers_to(const std::vector<std::vector<int>>& lists) {
    edgesListArray e;
    for (const auto& l : lists) e.push_back(&l);
    return e;
}

// Symmetric step-length matrix: 0 on the diagonal, kNoLink where unlinked.
std::vector<std::vector<double>> lengths(
    int n, const std::vector<std::pair<std::pair<int, int>, double>>& w) {
    // A later entry for the same pair overwrites the earlier one in both directions.
    std::vector<std::vector<double>> m(n, std::vector<double>(n, kNoLink));
    for (int i = 0; i < n; ++i) m[i][i] = 0.0;
    for (const auto& [pair, len] : w) m[pair.first][pair.second] = m[pair.second][pair.first] = len;
    return m;
}

// Seeded random simple graph; the seed goes into the trace on failure.
Links random_links(std::mt19937& rng, int n, double density) {
    // Each unordered pair with j < i is drawn once, so there are no self-links or repeated links,
    // and the draw order fixes the graph for a given seed.
    std::bernoulli_distribution linked(density);
    Links links;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            if (linked(rng)) links.push_back({i, j});
    return links;
}

// All-pairs link counts by Floyd-Warshall, kUnreachable when unreachable.
std::vector<std::vector<long long>> floyd(int n, const Links& links) {
    // Links count 1 each; the < inf guards keep unreachable entries at exactly kUnreachable
    // instead of summing two marks.
    const long long inf = kUnreachable;
    std::vector<std::vector<long long>> d(n, std::vector<long long>(n, inf));
    for (int i = 0; i < n; ++i) d[i][i] = 0;
    for (auto [i, j] : links) d[i][j] = d[j][i] = 1;
    // Example: for links 0-1 and 1-2, the pass with k = 1 sets d[0][2] = 1 + 1 = 2.
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (d[i][k] < inf && d[k][j] < inf && d[i][k] + d[k][j] < d[i][j])
                    d[i][j] = d[i][k] + d[k][j];
    return d;
}

// Number of shortest paths from s to every node, by levels of d[s].
std::vector<long long> path_counts(int n, const std::vector<std::vector<long long>>& d,
                                   const std::vector<std::vector<int>>& lists, int s) {
    std::vector<int> order;
    for (int v = 0; v < n; ++v)
        if (d[s][v] < kUnreachable) order.push_back(v);
    // Sorting by distance from s makes every neighbour one level closer final before v adds up its
    // count.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return d[s][a] < d[s][b]; });
    std::vector<long long> sigma(n, 0);
    sigma[s] = 1;
    for (int v : order)
        for (int u : lists[v])
            if (d[s][u] + 1 == d[s][v]) sigma[v] += sigma[u];
    return sigma;
}

// ---- selection helpers -----------------------------------------------------

TEST(MinValue, IntTiesGoToTheHighestIndex) {
    struct Case {
        const char* name;
        std::vector<int> values;
        std::vector<bool> visited;
        int expected;
    };
    // The cases expect the highest unvisited index among equal minima, and -1 when every flag is
    // set or there are no entries. The 2^24 case shows the values are compared after rounding to
    // float.
    const Case cases[] = {
        {"equal entries", {3, 5, 3}, {false, false, false}, 2},
        {"visited minimum skipped", {1, 5, 3}, {true, false, false}, 2},
        {"unreachable marks settle last, highest first",
         {kUnreachable, kUnreachable},
         {false, false},
         1},
        {"reachable before unreachable", {kUnreachable, 7}, {false, false}, 1},
        // float cannot tell 16777217 from 16777216: they tie.
        {"above 2^24 float ties", {16777216, 16777217}, {false, false}, 1},
        {"every flag set", {3, 5, 3}, {true, true, true}, -1},
        {"no entries", {}, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count passed is the full size, so every entry is examined.
        EXPECT_EQ(minValue(c.values, c.visited, static_cast<int>(c.values.size())), c.expected);
    }
}

TEST(MinValue, RealTiesFollowFloatRounding) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> values;
        int expected;
    };
    // For doubles, a later equal entry wins only when the float rounding of the value is at or
    // above the double: 0.1 rounds up, so index 2 wins; 0.7 rounds down, so index 0 stays. NaN and
    // values above the mark never qualify.
    const Case cases[] = {
        {"0.1 rounds up in float: the later equal entry wins", {0.1, 0.2, 0.1}, 2},
        {"0.7 rounds down in float: the earlier entry stays", {0.7, 0.9, 0.7}, 0},
        {"0.5 is exact: the later equal entry wins", {0.5, 0.5}, 1},
        {"the mark rounds to 2^31: later mark wins", {kNoLink, kNoLink}, 1},
        {"a NaN never qualifies", {nan, nan}, -1},
        {"above the start value never qualifies", {3e9}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<bool> visited(c.values.size(), false);
        EXPECT_EQ(minValue(c.values, visited, static_cast<int>(c.values.size())), c.expected);
    }
    // In single precision 0.7f is the float itself: equal entries go to the highest index.
    EXPECT_EQ(minValue(std::vector<float>{0.7f, 0.9f, 0.7f}, std::vector<bool>(3, false), 3), 2);
    // All entries visited gives -1 for doubles as well.
    EXPECT_EQ(minValue(std::vector<double>{0.1, 0.2}, std::vector<bool>{true, true}, 2), -1);
}

TEST(ConjuntBuit, TrueOnlyWhenEveryFlagIsSet) {
    // Both variants must give the same answers; an empty range with n = 0 counts as all set.
    for (auto* test : {&conjuntBuit, &conjuntBuitBFS}) {
        EXPECT_TRUE(test({}, 0));
        EXPECT_TRUE(test({true, true}, 2));
        EXPECT_FALSE(test({true, false}, 2));
        EXPECT_TRUE(test({true, false}, 1));  // only the first n count
    }
}

// ---- breadth-first link counts and components --------------------------------

TEST(DistancesSearch, CountsLinksAndMarksOtherComponents) {
    // 0 - 1 - 2, 1 - 3, node 4 apart.
    const auto lists = lists_of(5, {{0, 1}, {1, 2}, {1, 3}});
    // Prefilled with -5 so every entry, the unreachable one included, must be written by the
    // search.
    std::vector<int> dist(5, -5);
    algBFS(5).distances_search(0, pointers_to(lists), dist);
    EXPECT_EQ(dist, (std::vector<int>{0, 1, 2, 2, kUnreachable}));
}

TEST(ComponentsSearch, NumbersComponentsByLowestNode) {
    struct Case {
        const char* name;
        int n;
        Links links;
        std::vector<int> comp;
        int count;
    };
    // Components are numbered from 0 in the order of their lowest node, whichever end a path is
    // entered from; the count is also written when there are no nodes.
    const Case cases[] = {
        {"links 0-3 and 1-2, node 4 isolated", 5, {{0, 3}, {1, 2}}, {0, 1, 1, 0, 2}, 3},
        {"single node", 1, {}, {0}, 1},
        {"two isolated nodes", 2, {}, {0, 1}, 2},
        {"path reached from its far end", 4, {{3, 2}, {2, 1}, {1, 0}}, {0, 0, 0, 0}, 1},
        {"no nodes", 0, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lists = lists_of(c.n, c.links);
        // 99 and -7 are prefills that show whether the search wrote every output.
        std::vector<int> comp(c.n, 99);
        int count = -7;
        algDFS(c.n).components_search(pointers_to(lists), comp, count);
        EXPECT_EQ(comp, c.comp);
        EXPECT_EQ(count, c.count);
    }
}

TEST(BreadthFirstSearches, MatchBruteForceOnRandomGraphs) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        // Between 1 and 12 nodes, so both tiny and empty-link graphs occur.
        const int n = 1 + static_cast<int>(rng() % 12);
        const Links links = random_links(rng, n, 0.25);
        const auto lists = lists_of(n, links);
        const auto edges = pointers_to(lists);
        const auto d = floyd(n, links);

        std::vector<int> comp(n);
        int count = 0;
        algDFS(n).components_search(edges, comp, count);
        int expected_count = 0;
        // A node opens a new component exactly when no lower-numbered node reaches it.
        for (int i = 0; i < n; ++i) {
            bool first = true;  // lowest node of its component
            for (int j = 0; j < i; ++j)
                if (d[i][j] < kUnreachable) first = false;
            if (first) ++expected_count;
        }
        EXPECT_EQ(count, expected_count);

        for (int s = 0; s < n; ++s) {
            std::vector<int> dist(n);
            algBFS(n).distances_search(s, edges, dist);
            for (int v = 0; v < n; ++v) {
                EXPECT_EQ(dist[v], d[s][v]);
                // Two nodes share a component number exactly when they are reachable from each
                // other.
                EXPECT_EQ(comp[v] == comp[s], d[s][v] < kUnreachable);
            }
            // Through-t counts: sigma(s,t) * sigma(t,v) when t lies on a shortest s-v path.
            const auto sigma_s = path_counts(n, d, lists, s);
            for (int t = 0; t < n; ++t) {
                // The through-node search is only exercised with a through node distinct from the
                // source.
                if (t == s) continue;
                const auto sigma_t = path_counts(n, d, lists, t);
                std::vector<int> nd(n), pred(n);
                std::vector<double> through(n), total(n);
                algBFS(n).distances_minpath_search_amb_node_prior(s, t, edges, n, nd, pred, through,
                                                                  total);
                for (int v = 0; v < n; ++v) {
                    SCOPED_TRACE("s " + std::to_string(s) + " t " + std::to_string(t) + " v " +
                                 std::to_string(v));
                    // t lies on a shortest s-v path when both legs are finite and they add up to
                    // d[s][v]; e.g. in the diamond, 2 + 1 == 3 for v = c gives through[c] = 2 * 1.
                    const bool on_path = d[s][t] < kUnreachable && d[t][v] < kUnreachable &&
                                         d[s][t] + d[t][v] == d[s][v];
                    EXPECT_EQ(nd[v], d[s][v]);
                    // total[v] must equal the number of shortest paths from s, 0 when v is
                    // unreachable.
                    EXPECT_EQ(total[v], sigma_s[v]);
                    EXPECT_EQ(through[v], on_path ? sigma_s[t] * sigma_t[v] : 0);
                }
            }
        }
    }
}

// s-a, s-b, a-t, b-t, t-c with through-node t; d is not linked to s.
const int s = 0, a = 1, b = 2, t = 3, c = 4, d = 5;
// Two shortest paths of length 2 reach t, and c is reached only through t.
const Links kDiamond = {{s, a}, {s, b}, {a, t}, {b, t}, {t, c}};

// Expected counts for the diamond from s through t: a lies closer than t, so no path through t
// reaches it; d is isolated; s itself counts nothing through t.
void expect_diamond_counts(const std::vector<double>& through, const std::vector<double>& total) {
    EXPECT_EQ(total[t], 2);
    EXPECT_EQ(through[t], 2);
    EXPECT_EQ(total[c], 2);
    EXPECT_EQ(through[c], 2);
    EXPECT_EQ(total[a], 1);
    EXPECT_EQ(through[a], 0);
    EXPECT_EQ(total[d], 0);
    EXPECT_EQ(through[d], 0);
    EXPECT_EQ(through[s], 0);
}

TEST(NodePrioritySearch, CountsPathsThroughTheGivenNode) {
    const auto lists = lists_of(6, kDiamond);
    std::vector<int> dist(6), pred(6);
    std::vector<double> through(6), total(6);
    algBFS(6).distances_minpath_search_amb_node_prior(s, t, pointers_to(lists), 6, dist, pred,
                                                      through, total);
    expect_diamond_counts(through, total);
    EXPECT_EQ(dist[c], 3);
    EXPECT_EQ(dist[d], kUnreachable);
    // c's predecessor is t; the unreachable node keeps -1.
    EXPECT_EQ(pred[c], t);
    EXPECT_EQ(pred[d], -1);
}

TEST(NodePrioritySearch, UnreachableThroughNodeGivesNoThroughCounts) {
    // 0 - 1 - 2, t = 3 apart.
    const auto lists = lists_of(4, {{0, 1}, {1, 2}});
    std::vector<int> dist(4), pred(4);
    std::vector<double> through(4), total(4);
    algBFS(4).distances_minpath_search_amb_node_prior(0, 3, pointers_to(lists), 4, dist, pred,
                                                      through, total);
    // With t unreachable no path passes through it, while totals still count one path to each
    // reachable node and 0 for t.
    EXPECT_EQ(through, (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(total, (std::vector<double>{1, 1, 1, 0}));
}

// ---- real-valued searches ---------------------------------------------------

TEST(DijkstraSearches, EqualLengthPathKeepsTheFirstPredecessor) {
    // w[s][a] = 1, w[s][b] = 2, w[a][b] = 1: b is reached at 2 both ways.
    const auto w = lengths(3, {{{0, 1}, 1.0}, {{0, 2}, 2.0}, {{1, 2}, 1.0}});
    const auto lists = lists_of(3, {{0, 1}, {0, 2}, {1, 2}});
    algDIJKSTRA<double> dij(3);
    std::vector<double> dist(3);
    // Prefilled with 7 so every predecessor must be written; the source gets -1.
    std::vector<int> pred(3, 7);

    dij.distances_minpath_search_DIJKSTRA_ARRAY(0, w, 3, dist, &pred);
    EXPECT_EQ(dist, (std::vector<double>{0.0, 1.0, 2.0}));
    // b is reached at 2 directly and at 1 + 1 through a; the equal length does not replace the
    // first predecessor 0.
    EXPECT_EQ(pred, (std::vector<int>{-1, 0, 0}));

    // Refilled so the list version must write every predecessor itself.
    std::fill(pred.begin(), pred.end(), 7);
    dij.distances_minpath_search_DIJKSTRA_LIST(0, 3, w, lists, dist, &pred);
    EXPECT_EQ(dist, (std::vector<double>{0.0, 1.0, 2.0}));
    EXPECT_EQ(pred, (std::vector<int>{-1, 0, 0}));

    std::fill(dist.begin(), dist.end(), -1.0);
    // Without a predecessor vector only distances are written, here from node 2.
    dij.distances_minpath_search_DIJKSTRA_ARRAY(2, w, 3, dist);  // no predecessors asked
    EXPECT_EQ(dist, (std::vector<double>{2.0, 1.0, 0.0}));
}

TEST(DijkstraSearches, SettleOrderOfEqualLengthsDecidesThePredecessor) {
    // s -x- a, s -x- b, a -y- c, b -y- c: c is reached at x + y both ways and
    // keeps the predecessor settled first, which the float-rounded minimum picks.
    struct Case {
        const char* name;
        double x, y;
        int pred_c;
    };
    // Both a and b sit at x and tie; the one the float-rounded minimum picks first relaxes c, and
    // the later equal path through the other does not replace it.
    const Case cases[] = {
        {"0.7 rounds down in float: a (lower index) settles first", 0.7, 0.3, 1},
        {"0.1 rounds up in float: b (higher index) settles first", 0.1, 0.3, 2},
        {"0.5 is exact: b (higher index) settles first", 0.5, 0.25, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto w = lengths(4, {{{0, 1}, k.x}, {{0, 2}, k.x}, {{1, 3}, k.y}, {{2, 3}, k.y}});
        const auto lists = lists_of(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        algDIJKSTRA<double> dij(4);
        std::vector<double> dist(4);
        std::vector<int> pred(4);
        dij.distances_minpath_search_DIJKSTRA_ARRAY(0, w, 4, dist, &pred);
        EXPECT_EQ(pred[3], k.pred_c);
        dij.distances_minpath_search_DIJKSTRA_LIST(0, 4, w, lists, dist, &pred);
        EXPECT_EQ(pred[3], k.pred_c);
        // Minimum 0.01 gives a bound of -ln 0.01 = 4.6, far above these paths, so it must agree
        // with the plain list search.
        dij.distances_minpath_search_DIJKSTRA_LIST_MINPROB(0, 4, w, lists, dist, 0.01f, &pred);
        EXPECT_EQ(pred[3], k.pred_c);
    }
}

TEST(DijkstraSearches, UnlinkedNodesStayAtTheMark) {
    const auto w = lengths(3, {{{0, 1}, 0.5}});
    algDIJKSTRA<double> dij(3);
    std::vector<double> dist(3);
    std::vector<int> pred(3);
    dij.distances_minpath_search_DIJKSTRA_ARRAY(0, w, 3, dist, &pred);
    // Node 2 has no link, so it stays at the mark with predecessor -1.
    EXPECT_EQ(dist, (std::vector<double>{0.0, 0.5, kNoLink}));
    EXPECT_EQ(pred[2], -1);
    dij.distances_minpath_search_DIJKSTRA_LIST(0, 3, w, lists_of(3, {{0, 1}}), dist, &pred);
    EXPECT_EQ(dist, (std::vector<double>{0.0, 0.5, kNoLink}));
}

TEST(DijkstraSearches, MinProbStopsRelaxingBeyondItsBound) {
    // 0 -(1.0)- 1 -(0.1)- 2: node 1 lies beyond -ln 0.5 = 0.693.
    const auto w = lengths(3, {{{0, 1}, 1.0}, {{1, 2}, 0.1}});
    const auto lists = lists_of(3, {{0, 1}, {1, 2}});
    algDIJKSTRA<double> dij(3);
    std::vector<double> dist(3);
    std::vector<int> pred(3);
    // Node 1 at 1.0 is itself reached (predecessor 0), but lies beyond the bound, so its links are
    // not relaxed and node 2 stays at the mark.
    dij.distances_minpath_search_DIJKSTRA_LIST_MINPROB(0, 3, w, lists, dist, 0.5f, &pred);
    EXPECT_EQ(dist, (std::vector<double>{0.0, 1.0, kNoLink}));
    EXPECT_EQ(pred, (std::vector<int>{-1, 0, -1}));
    // A lower minimum (bound 1.204) lets node 1 relax.
    dij.distances_minpath_search_DIJKSTRA_LIST_MINPROB(0, 3, w, lists, dist, 0.3f);
    // Written as the same sum so the doubles compare exactly.
    EXPECT_EQ(dist[2], 0.1 + 1.0);
}

TEST(DijkstraSearches, ArrayAndListAgreeWithBruteForce) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const int n = 1 + static_cast<int>(rng() % 12);
        const Links links = random_links(rng, n, 0.35);
        // Integer lengths keep every sum exact, whatever the order of addition.
        std::vector<std::pair<std::pair<int, int>, double>> weighted;
        for (auto link : links) weighted.push_back({link, static_cast<double>(1 + rng() % 3)});
        const auto w = lengths(n, weighted);
        // Floyd-Warshall on the doubles needs no guard: lengths are non-negative, so any sum with
        // the mark is at least the mark and never replaces an entry.
        auto best = w;
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    if (best[i][k] + best[k][j] < best[i][j]) best[i][j] = best[i][k] + best[k][j];
        const auto lists = lists_of(n, links);
        algDIJKSTRA<double> dij(n);
        for (int s = 0; s < n; ++s) {
            std::vector<double> da(n), dl(n);
            std::vector<int> pa(n), pl(n);
            dij.distances_minpath_search_DIJKSTRA_ARRAY(s, w, n, da, &pa);
            dij.distances_minpath_search_DIJKSTRA_LIST(s, n, w, lists, dl, &pl);
            // Array and list versions must match entry by entry, tie-breaking included.
            EXPECT_EQ(da, dl);
            EXPECT_EQ(pa, pl);
            for (int v = 0; v < n; ++v) {
                EXPECT_EQ(da[v], best[s][v] < kNoLink ? best[s][v] : kNoLink);
                if (v != s && da[v] < kNoLink) {
                    // Each predecessor must lie on a best path: its distance plus the link length
                    // gives v's distance exactly, since all lengths are integers.
                    EXPECT_EQ(da[pa[v]] + w[pa[v]][v], da[v]);
                }
            }
        }
    }
}

TEST(DijkstraNodePriority, CountsBestPathsThroughTheGivenNode) {
    std::vector<std::pair<std::pair<int, int>, double>> unit;
    for (auto link : kDiamond) unit.push_back({link, 1.0});
    // Unit lengths make the Dijkstra counts match the breadth-first diamond counts.
    const auto w = lengths(6, unit);
    std::vector<double> dist(6);
    std::vector<int> pred(6);
    std::vector<double> through(6), total(6);
    algDIJKSTRA<double>(6).distances_minpath_search_DIJKSTRA_ARRAY_amb_node_prior(
        s, t, w, 6, dist, pred, through, total);
    expect_diamond_counts(through, total);
    EXPECT_EQ(dist[c], 3.0);
    EXPECT_EQ(dist[d], kNoLink);
}

TEST(DijkstraNodePriority, OnlyExactTiesAddToTheCounts) {
    struct Case {
        const char* name;
        double sa, at, sb, bt;
        int total_t;
    };
    // 0.5 + 0.5 and 0.25 + 0.75 are both exactly 1.0, so both paths count; 0.1 + 0.2 exceeds 0.3
    // in double, so only the path through b counts. A 0.0 length is a real link, not the mark.
    const Case cases[] = {
        {"exact tie: 0.5 + 0.5 and 0.25 + 0.75", 0.5, 0.5, 0.25, 0.75, 2},
        {"last bits differ: 0.2 + 0.1 and 0.0 + 0.3", 0.1, 0.2, 0.3, 0.0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto w = lengths(4, {{{s, a}, k.sa}, {{a, t}, k.at}, {{s, b}, k.sb}, {{b, t}, k.bt}});
        std::vector<double> dist(4);
        std::vector<int> pred(4);
        std::vector<double> through(4), total(4);
        algDIJKSTRA<double>(4).distances_minpath_search_DIJKSTRA_ARRAY_amb_node_prior(
            s, t, w, 4, dist, pred, through, total);
        EXPECT_EQ(total[t], k.total_t);
        EXPECT_EQ(through[t], k.total_t);
    }
}

// ---- reservation failures ---------------------------------------------------

TEST(SearchReservations, ReportTheirLabelAndRethrow) {
    SKIP_IN_EARLIER_REVISION();
    const auto lists = lists_of(2, {{0, 1}});
    const auto edges = pointers_to(lists);
    const auto w = lengths(2, {{{0, 1}, 1.0}});
    std::vector<int> i1(2), i2(2);
    std::vector<double> dist(2), c1(2), c2(2);
    algDIJKSTRA<double> dij(2);
    struct Case {
        const char* label;
        std::function<void()> search;
        int passing = 0;  // reservations of the label that still succeed
    };
    // The plain list and array Dijkstra searches share one label, so both are checked against it.
    const Case cases[] = {
        {"algBFS_nodeT",
         [&] {
             algBFS(2).distances_minpath_search_amb_node_prior(0, 1, edges, 2, i1, i2, c1, c2);
         }},
        {"algDijstra_nodeT_1",
         [&] { dij.distances_minpath_search_DIJKSTRA_LIST(0, 2, w, lists, dist); }},
        {"algDijstra_nodeT_1", [&] { dij.distances_minpath_search_DIJKSTRA_ARRAY(0, w, 2, dist); }},
        {"algDijstra_nodeT_3",
         [&] {
             dij.distances_minpath_search_DIJKSTRA_ARRAY_amb_node_prior(0, 1, w, 2, dist, i1, c1,
                                                                        c2);
         }},
        {"algDijstra_nodeT_4",
         [&] { dij.distances_minpath_search_DIJKSTRA_LIST_MINPROB(0, 2, w, lists, dist, 0.5f); }},
        // The steps' rows, after their row array: each row is reserved
        // whole under the array's label before it is filled.
        {"steps_rows", [&] { steps_of_matrix(w, 2, "steps_rows"); }, 1},
        {"steps_rows", [&] { steps_of_lists(w, lists, 2, "steps_rows"); }, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        // Arms failure for reservations under the label once the given number of them has
        // succeeded.
        pvr::fail_reservations_labelled(k.label, k.passing);
        // The report goes to standard output, so it is captured to compare its exact text.
        testing::internal::CaptureStdout();
        // The reported kind: the run driver adds no second report for it.
        EXPECT_THROW(k.search(), pvr::reportedFailure);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("Not enough memory in ") + k.label +
                      ".\n Please restart the software and \n try with a lower number of nodes.");
        pvr::fail_reservations_labelled("");
    }
}

}  // namespace
