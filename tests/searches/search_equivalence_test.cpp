// The fast searches (heap selection, real steps only, stop at the first
// unreached node; one search per source for every through-node) against the
// linear-scan reference, bit for bit, on seeded random graphs built to tie:
// few distinct lengths, 0-length steps, lengths one ulp apart, isolated
// parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/tessella.h"
#include "indices/indexPC.h"
#include "searches/algBFS.h"
#include "searches/algDIJKSTRA.h"

namespace {

constexpr double kNoLink = 2147483647.0;

// Bit patterns, so that -0 against +0 or a last-bit difference fails.
template <class real>
std::vector<std::uint64_t> bits(const std::vector<real>& v) {
    std::vector<std::uint64_t> out;
    for (real x : v) {
        std::uint64_t b = 0;
        std::memcpy(&b, &x, sizeof x);
        out.push_back(b);
    }
    return out;
}

// Step lengths that tie often and round to float both ways: 0.1 and -ln 0.1
// round up, 0.7 and -ln 0.7 round down, 0.5 and 1.0 are exact.
const double kLengths[] = {
    0.0, 0.6931471805599453, 0.35667494393873245, 2.302585092994046, 0.1, 0.7, 1.0, 0.5};

struct randomGraph {
    int n;
    std::vector<std::vector<int>> lists;  // shuffled: list order must be kept
    std::vector<std::vector<double>> w;   // 0 on the diagonal, kNoLink where unlinked
};

// Seeded graph of 5-60 nodes. Nodes at or above `split` never link to nodes
// below it; some lengths are moved by an ulp, and with `negative` one step is
// below 0 (the fast searches must then fall back to the scan).
randomGraph random_graph(std::mt19937& rng, bool negative) {
    randomGraph g;
    g.n = 5 + static_cast<int>(rng() % 56);
    const int n = g.n;
    const int split = (rng() % 3 == 0) ? static_cast<int>(rng() % n) : n;
    const double density = 0.05 + (rng() % 40) / 100.0;
    const bool symmetric = rng() % 4 != 0;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    g.w.assign(n, std::vector<double>(n, kNoLink));
    g.lists.assign(n, {});
    auto pick_length = [&] {
        double x = kLengths[rng() % (sizeof kLengths / sizeof kLengths[0])];
        const unsigned nudge = rng() % 6;
        if (nudge == 0) x = std::nextafter(x, 10.0);
        if (nudge == 1 && x > 0) x = std::nextafter(x, 0.0);
        return x;
    };
    for (int i = 0; i < n; ++i) {
        g.w[i][i] = 0.0;
        for (int j = 0; j < i; ++j) {
            if ((i < split) != (j < split) || unit(rng) >= density) continue;
            g.w[i][j] = pick_length();
            g.w[j][i] = symmetric ? g.w[i][j] : pick_length();
            g.lists[i].push_back(j);
            g.lists[j].push_back(i);
        }
    }
    for (auto& l : g.lists) std::shuffle(l.begin(), l.end(), rng);
    if (negative) {
        const int i = static_cast<int>(rng() % n), j = (i + 1) % n;
        g.w[i][j] = g.w[j][i] = -0.2;
        g.lists[i].push_back(j);
        g.lists[j].push_back(i);
    }
    return g;
}

template <class real>
std::vector<std::vector<real>> as_real(const std::vector<std::vector<double>>& w) {
    std::vector<std::vector<real>> out;
    for (const auto& row : w) out.emplace_back(row.begin(), row.end());
    return out;
}

// Every source through ARRAY, LIST and LIST_MINPROB, fast against reference.
template <class real>
void expect_single_source_searches_match(const randomGraph& g) {
    const int n = g.n;
    const auto w = as_real<real>(g.w);
    const auto matrix_steps = steps_of_matrix(w, n, "test_steps");
    const auto list_steps = steps_of_lists(w, g.lists, n, "test_steps");
    const algDIJKSTRA<real> dij(n);
    // 0.5f: the bound is exactly -ln 0.5, a length the graphs use.
    const float min_probs[] = {0.5f, 0.7f, 0.1f, 0.95f};
    for (int s = 0; s < n; ++s) {
        SCOPED_TRACE("source " + std::to_string(s));
        std::vector<real> d_ref(n), d_fast(n);
        std::vector<int> p_ref(n), p_fast(n);
        dij.distances_minpath_search_DIJKSTRA_ARRAY(s, w, n, d_ref, &p_ref);
        dij.distances_minpath_search_DIJKSTRA_ARRAY(s, w, n, d_fast, &p_fast, matrix_steps);
        EXPECT_EQ(bits(d_fast), bits(d_ref)) << "ARRAY";
        EXPECT_EQ(p_fast, p_ref) << "ARRAY";
        dij.distances_minpath_search_DIJKSTRA_ARRAY(s, w, n, d_fast, nullptr, matrix_steps);
        EXPECT_EQ(bits(d_fast), bits(d_ref)) << "ARRAY without predecessors";

        dij.distances_minpath_search_DIJKSTRA_LIST(s, n, w, g.lists, d_ref, &p_ref);
        dij.distances_minpath_search_DIJKSTRA_LIST(s, n, w, g.lists, d_fast, &p_fast, list_steps);
        EXPECT_EQ(bits(d_fast), bits(d_ref)) << "LIST";
        EXPECT_EQ(p_fast, p_ref) << "LIST";

        for (float m : min_probs) {
            dij.distances_minpath_search_DIJKSTRA_LIST_MINPROB(s, n, w, g.lists, d_ref, m, &p_ref);
            dij.distances_minpath_search_DIJKSTRA_LIST_MINPROB(s, n, w, g.lists, d_fast, m, &p_fast,
                                                               list_steps);
            EXPECT_EQ(bits(d_fast), bits(d_ref)) << "LIST_MINPROB " << m;
            EXPECT_EQ(p_fast, p_ref) << "LIST_MINPROB " << m;
        }
    }
}

// Node-priority search over a few through-nodes per source. The heap search
// leaves the pred of unreached nodes at -1 where the scan may point it at
// another unreached node over a 0-length step; no caller reads it. With a
// negative length the scan itself runs, so everything matches.
template <class real>
void expect_node_priority_searches_match(const randomGraph& g, std::mt19937& rng) {
    const int n = g.n;
    const auto w = as_real<real>(g.w);
    const auto steps = steps_of_matrix(w, n, "test_steps");
    const algDIJKSTRA<real> dij(n);
    using count = typename algDIJKSTRA<real>::path_count;
    for (int s = 0; s < n; ++s) {
        for (int k = 0; k < 3; ++k) {
            const int t = (s + 1 + static_cast<int>(rng() % (n - 1))) % n;
            SCOPED_TRACE("s " + std::to_string(s) + " t " + std::to_string(t));
            std::vector<real> d_ref(n), d_fast(n);
            std::vector<int> p_ref(n), p_fast(n);
            std::vector<count> th_ref(n), th_fast(n), tot_ref(n), tot_fast(n);
            dij.distances_minpath_search_DIJKSTRA_ARRAY_amb_node_prior(s, t, w, n, d_ref, p_ref,
                                                                       th_ref, tot_ref);
            dij.distances_minpath_search_DIJKSTRA_ARRAY_amb_node_prior(s, t, w, n, d_fast, p_fast,
                                                                       th_fast, tot_fast, steps);
            EXPECT_EQ(bits(d_fast), bits(d_ref));
            EXPECT_EQ(bits(th_fast), bits(th_ref));
            EXPECT_EQ(bits(tot_fast), bits(tot_ref));
            for (int v = 0; v < n; ++v) {
                if (steps.heap_exact && d_ref[v] == static_cast<real>(kNoLink)) {
                    EXPECT_EQ(p_fast[v], -1) << "unreached " << v;
                } else {
                    EXPECT_EQ(p_fast[v], p_ref[v]) << "node " << v;
                }
            }
        }
    }
}

TEST(SearchEquivalence, FastSearchesMatchTheLinearScan) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const randomGraph g = random_graph(rng, seed % 10 == 0);
        expect_single_source_searches_match<double>(g);
        expect_node_priority_searches_match<double>(g, rng);
        if (seed % 5 == 0) {
            SCOPED_TRACE("float lengths");
            expect_single_source_searches_match<float>(g);
            expect_node_priority_searches_match<float>(g, rng);
        }
    }
}

TEST(SearchEquivalence, StepsSayWhenTheHeapIsExact) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        double length;
        bool exact;
    };
    const Case cases[] = {
        {"ordinary length", 0.7, true}, {"0-length step (p = 1)", 0.0, true},
        {"-0 (-ln 1.0)", -0.0, true},   {"negative (p > 1)", -1e-9, false},
        {"not a number", nan, false},   {"long enough to reach 2^29 over the nodes", 1e9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<double>> w = {
            {0.0, c.length, kNoLink}, {c.length, 0.0, 0.5}, {kNoLink, 0.5, 0.0}};
        EXPECT_EQ(steps_of_matrix(w, 3, "test_steps").heap_exact, c.exact);
        EXPECT_EQ(steps_of_lists(w, {{1}, {0, 2}, {1}}, 3, "test_steps").heap_exact, c.exact);
    }
}

TEST(SearchEquivalence, BreadthFirstLevelsMatchTheLinearScan) {
    using count = algBFS::path_count;
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const randomGraph g = random_graph(rng, false);
        const int n = g.n;
        edgesListArray edges;
        for (const auto& l : g.lists) edges.push_back(&l);
        const algBFS bfs(n);
        for (int s = 0; s < n; ++s) {
            for (int t = 0; t < n; ++t) {
                if (t == s) continue;
                std::vector<int> d_ref(n), d_fast(n), p_ref(n), p_fast(n);
                std::vector<count> th_ref(n), th_fast(n), tot_ref(n), tot_fast(n);
                bfs.distances_minpath_search_amb_node_prior(
                    s, t, edges, n, d_ref, p_ref, th_ref, tot_ref, algBFS::selection::linear_scan);
                bfs.distances_minpath_search_amb_node_prior(s, t, edges, n, d_fast, p_fast, th_fast,
                                                            tot_fast);
                ASSERT_EQ(d_fast, d_ref) << "s " << s << " t " << t;
                ASSERT_EQ(p_fast, p_ref) << "s " << s << " t " << t;
                ASSERT_EQ(bits(th_fast), bits(th_ref)) << "s " << s << " t " << t;
                ASSERT_EQ(bits(tot_fast), bits(tot_ref)) << "s " << s << " t " << t;
            }
        }
    }
}

// ---- one search per source for every through-node -------------------------------

// (j, through_j) for every j != t with paths through t, ascending j.
using throughList = std::vector<std::pair<int, std::uint64_t>>;

template <class Count>
throughList through_of_search(const std::vector<Count>& through, int t) {
    throughList out;
    for (int j = 0; j < static_cast<int>(through.size()); ++j)
        if (j != t && through[j] > 0) out.push_back({j, bits(std::vector<Count>{through[j]})[0]});
    return out;
}

throughList through_of_dag(const pathDag& dag, int t, throughScratch& scratch) {
    throughList out;
    dag.for_each_through(t, scratch, [&](int j, pathDag::path_count c) {
        out.push_back({j, bits(std::vector<pathDag::path_count>{c})[0]});
    });
    return out;
}

// Runs search until the dag's links fit, as the index computations do.
template <class Search>
void fill_dag(pathDag& dag, Search&& search) {
    while (!search()) dag.reserve_links("test_links");
}

// From every source, the dag against the per-t search for every t: dist,
// totals and the through counts bit for bit. The per-t searches run as the
// per-pair betweenness runs them (heap with steps, by levels); the tests above
// hold those to the linear scan.
template <class real>
void expect_dag_matches_every_through_node(const randomGraph& g) {
    const int n = g.n;
    const auto w = as_real<real>(g.w);
    const auto steps = steps_of_matrix(w, n, "test_steps");
    const algDIJKSTRA<real> dij(n);
    using count = typename algDIJKSTRA<real>::path_count;
    pathDag dag;
    dag.reserve(n, "test_dag", "test_dag", "test_links");
    throughScratch scratch;
    scratch.reserve(n, "test_dag", "test_dag");
    minValueHeap<real> heap(n, "test_heap");
    for (int s = 0; s < n; ++s) {
        std::vector<real> d_dag(n);
        fill_dag(dag, [&] {
            return dij.distances_minpath_search_dag(s, w, n, d_dag, dag, steps, heap);
        });
        std::vector<count> tot_dag(n);
        for (int v = 0; v < n; ++v) tot_dag[v] = dag.total(v);
        for (int t = 0; t < n; ++t) {
            if (t == s) continue;
            SCOPED_TRACE("s " + std::to_string(s) + " t " + std::to_string(t));
            std::vector<real> d_ref(n);
            std::vector<int> pred(n);
            std::vector<count> th_ref(n), tot_ref(n);
            dij.distances_minpath_search_DIJKSTRA_ARRAY_amb_node_prior(s, t, w, n, d_ref, pred,
                                                                       th_ref, tot_ref, steps);
            ASSERT_EQ(bits(d_dag), bits(d_ref));
            ASSERT_EQ(bits(tot_dag), bits(tot_ref));
            ASSERT_EQ(through_of_dag(dag, t, scratch), through_of_search(th_ref, t));
        }
    }
}

void expect_breadth_first_dag_matches_every_through_node(
    const std::vector<std::vector<int>>& lists) {
    const int n = static_cast<int>(lists.size());
    edgesListArray edges;
    for (const auto& l : lists) edges.push_back(&l);
    const algBFS bfs(n);
    using count = algBFS::path_count;
    pathDag dag;
    dag.reserve(n, "test_dag", "test_dag", "test_links");
    throughScratch scratch;
    scratch.reserve(n, "test_dag", "test_dag");
    for (int s = 0; s < n; ++s) {
        std::vector<int> d_dag(n);
        fill_dag(dag, [&] { return bfs.distances_minpath_search_dag(s, edges, n, d_dag, dag); });
        std::vector<count> tot_dag(n);
        for (int v = 0; v < n; ++v) tot_dag[v] = dag.total(v);
        for (int t = 0; t < n; ++t) {
            if (t == s) continue;
            SCOPED_TRACE("s " + std::to_string(s) + " t " + std::to_string(t));
            std::vector<int> d_ref(n), pred(n);
            std::vector<count> th_ref(n), tot_ref(n);
            bfs.distances_minpath_search_amb_node_prior(s, t, edges, n, d_ref, pred, th_ref,
                                                        tot_ref);
            ASSERT_EQ(d_dag, d_ref);
            ASSERT_EQ(bits(tot_dag), bits(tot_ref));
            ASSERT_EQ(through_of_dag(dag, t, scratch), through_of_search(th_ref, t));
        }
    }
}

TEST(SearchEquivalence, OneSearchPerSourceGivesTheCountsThroughEveryNode) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        // Every 5th graph has a negative length: the dag search then scans.
        const randomGraph g = random_graph(rng, seed % 5 == 0);
        expect_dag_matches_every_through_node<double>(g);
        if (seed % 3 == 0) {
            SCOPED_TRACE("float lengths");
            expect_dag_matches_every_through_node<float>(g);
        }
        expect_breadth_first_dag_matches_every_through_node(g.lists);
    }
}

// Layers of 4-7 nodes, each node linked to a random set of nodes of the layer
// before (and sometimes to one of its own): path counts pass 2^53 with uneven
// terms, so they round and depend on the order of additions.
std::vector<std::vector<int>> layered_lists(std::mt19937& rng, int layers) {
    std::vector<std::vector<int>> lists(1);
    std::vector<int> previous = {0};
    for (int l = 0; l < layers; ++l) {
        std::vector<int> layer;
        const int width = 4 + static_cast<int>(rng() % 4);
        for (int k = 0; k < width; ++k) {
            const int v = static_cast<int>(lists.size());
            lists.emplace_back();
            for (int u : previous) {
                if (u != previous.front() && rng() % 3 == 0) continue;
                lists[u].push_back(v);
                lists[v].push_back(u);
            }
            if (!layer.empty() && rng() % 4 == 0) {
                lists[layer.back()].push_back(v);
                lists[v].push_back(layer.back());
            }
            layer.push_back(v);
        }
        previous = layer;
    }
    for (auto& l : lists) std::shuffle(l.begin(), l.end(), rng);
    return lists;
}

// Nodes whose count from node 0 changes when each sums its parents (the
// neighbours one link nearer) in ascending index order instead of the
// search's settle order, which within a level is descending.
int counts_changed_by_order(const std::vector<std::vector<int>>& lists) {
    const int n = static_cast<int>(lists.size());
    edgesListArray edges;
    for (const auto& l : lists) edges.push_back(&l);
    std::vector<int> d(n), pred(n);
    std::vector<double> through(n), total(n);
    algBFS(n).distances_minpath_search_amb_node_prior(0, 1, edges, n, d, pred, through, total);
    std::vector<int> by_level(n);
    for (int i = 0; i < n; ++i) by_level[i] = i;
    std::sort(by_level.begin(), by_level.end(), [&](int a, int b) { return d[a] < d[b]; });
    std::vector<double> other(n, 0.0);
    other[0] = 1.0;
    int changed = 0;
    for (int v : by_level) {
        if (v == 0) continue;
        std::vector<int> parents;
        for (int u : lists[v])
            if (d[u] == d[v] - 1) parents.push_back(u);
        std::sort(parents.begin(), parents.end());
        for (int u : parents) other[v] += other[u];
        if (other[v] != total[v]) ++changed;
    }
    return changed;
}

TEST(SearchEquivalence, OneSearchPerSourceKeepsTheRoundingOfHugeCounts) {
    std::mt19937 rng(7);
    const std::vector<std::vector<int>> lists = layered_lists(rng, 35);
    ASSERT_GT(counts_changed_by_order(lists), 0) << "the fixture must round";
    expect_breadth_first_dag_matches_every_through_node(lists);
    // The same layers with real lengths, every step 0.7: a rounded sum, but
    // the same along every path of one layer count, so all of them tie.
    const int n = static_cast<int>(lists.size());
    randomGraph g{n, lists, std::vector<std::vector<double>>(n, std::vector<double>(n, kNoLink))};
    for (int u = 0; u < n; ++u) {
        g.w[u][u] = 0.0;
        for (int v : lists[u]) g.w[u][v] = 0.7;
    }
    expect_dag_matches_every_through_node<double>(g);
    expect_dag_matches_every_through_node<float>(g);
}

// ---- PC -----------------------------------------------------------------------

// Direct probabilities with ties and exact 1s; p* and PCnum follow from them.
const float kProbabilities[] = {1.0f, 0.5f, 0.7f, 0.1f, 0.9048374f, 0.4965853f, 0.36787945f};

std::vector<tessella> random_nodes(std::mt19937& rng) {
    const int n = 5 + static_cast<int>(rng() % 56);
    const int split = (rng() % 3 == 0) ? static_cast<int>(rng() % n) : n;
    const double density = 0.05 + (rng() % 40) / 100.0;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<tessella> nodes(n);
    for (int i = 0; i < n; ++i) {
        nodes[i].size = static_cast<float>(1 + rng() % 50) / 4.0f;
        nodes[i].p_maxim_product.assign(n, -1.0f);
        nodes[i].set_p(i, 1.0f);
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) {
            if ((i < split) != (j < split) || unit(rng) >= density) continue;
            float p = kProbabilities[rng() % (sizeof kProbabilities / sizeof(float))];
            if (rng() % 6 == 0) p = std::nextafter(p, 0.0f);
            nodes[i].set_p(j, p);
            nodes[j].set_p(i, p);
        }
    return nodes;
}

// PC rows and numerator from the reference searches, with the index's own
// weights (-ln p in double, the mark where p <= 0) and sum order.
struct pcResult {
    std::vector<std::vector<float>> rows;
    double numerator;
};

pcResult reference_pc(const std::vector<tessella>& nodes, int mode, float min_prob) {
    const int n = static_cast<int>(nodes.size());
    std::vector<std::vector<double>> w(n, std::vector<double>(n, 0.0));
    std::vector<std::vector<int>> lists(n);
    const float threshold = mode == 3 ? min_prob : 0.0f;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) {
            const float p = nodes[i].p_to(j);
            w[i][j] = w[j][i] = p > 0 ? -std::log(static_cast<double>(p)) : kNoLink;
            if (p > threshold) {
                lists[i].push_back(j);
                lists[j].push_back(i);
            }
        }
    const algDIJKSTRA<double> dij(n);
    pcResult r{std::vector<std::vector<float>>(n, std::vector<float>(n)), 0.0};
    std::vector<double> dist(n);
    for (int i = 0; i < n; ++i) {
        if (mode == 2)
            dij.distances_minpath_search_DIJKSTRA_ARRAY(i, w, n, dist);
        else if (mode == 1)
            dij.distances_minpath_search_DIJKSTRA_LIST(i, n, w, lists, dist);
        else
            dij.distances_minpath_search_DIJKSTRA_LIST_MINPROB(i, n, w, lists, dist, min_prob);
        for (int j = 0; j < n; ++j) {
            const double e = std::exp(-dist[j]);
            r.numerator += e * static_cast<double>(nodes[i].size * nodes[j].size);
            r.rows[i][j] = static_cast<float>(e);
        }
    }
    return r;
}

TEST(SearchEquivalence, PcRowsAndValuesMatchTheLinearScanInEveryMode) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const std::vector<tessella> base = random_nodes(rng);
        const int n = static_cast<int>(base.size());
        struct Mode {
            const char* name;
            int mode;  // 2: all paths, 1: p > 0, 3: p > minimum
            bool all;
            float min_prob;
        };
        const Mode modes[] = {{"all paths", 2, true, 0.0f},
                              {"links with p > 0", 1, false, 0.0f},
                              {"minimum 0.5", 3, false, 0.5f},
                              {"minimum 0.7", 3, false, 0.7f},
                              {"minimum 0.1", 3, false, 0.1f}};
        std::vector<std::vector<float>> all_paths_rows;
        double all_paths_value = 0.0;
        for (const Mode& m : modes) {
            SCOPED_TRACE(m.name);
            std::vector<tessella> nodes = base;
            indexPC<double> index(n);
            index.generate(nodes, 7.0f, m.all, m.min_prob, false);
            const pcResult want = reference_pc(base, m.mode, m.min_prob);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(bits(nodes[i].p_maxim_product), bits(want.rows[i])) << "row " << i;
            EXPECT_EQ(bits(std::vector<double>{index.valueIndexNumerator()}),
                      bits(std::vector<double>{want.numerator}));
            if (m.mode == 2) {
                for (const tessella& t : nodes) all_paths_rows.push_back(t.p_maxim_product);
                all_paths_value = index.value();
            } else if (m.mode == 1) {
                // Without a minimum, the links with p > 0 give the all-paths result.
                for (int i = 0; i < n; ++i)
                    EXPECT_EQ(bits(nodes[i].p_maxim_product), bits(all_paths_rows[i]));
                EXPECT_EQ(index.value(), all_paths_value);
            }
        }
    }
}

}  // namespace
