#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "base/indexTerms.h"
#include "base/marks.h"
#include "base/tessella.h"
#include "searches/minValue.h"

// The global landscape as the scenario engine walks it, and the one change a
// scenario makes to it. Node indices stay those of the global landscape: a
// removed node keeps its number and is never entered, an added node is
// number n. The searches' tie rules rank nodes by index, and dropping or
// appending one node keeps the relative order of all others, so a search on
// this view settles exactly as the reference does on the scenario's own copy.

// The PC search steps of one landscape in compressed rows: from u to every
// linked v in ascending order (the order only matters to the linear scan,
// which the engine never runs). Symmetric: the length of u->v is that of v->u.
template <class real>
struct stepGraph {
    int n = 0;
    std::vector<std::int64_t> begin;  // n + 1
    std::vector<int> to;
    std::vector<real> length;
    // The PC search in use: links with p > threshold; with `bounded`, a node
    // relaxes only while bound >= its distance (the minimum-probability mode).
    float threshold = 0.0f;
    bool bounded = false;
    double bound = 0.0;
    // Every length >= 0 and not NaN, and n times the longest below 2^29: the
    // heap search (and so this engine) then settles as the linear scan does.
    bool heap_exact = false;
    real shortest = 0;  // over all steps; the settle-order guard needs it
    real longest = 0;
};

// Steps of the landscape's p lists (lower triangle read, as the reference's
// weights are). all: every p > 0 (the all-pairs mode); otherwise p > minProb,
// bounded when minProb != 0.
template <class real>
stepGraph<real> make_step_graph(const std::vector<tessella>& nodes, int n, bool all, float minProb);

// The steps of g that a least path can take, in g's order. Step u-v is left
// out where two other nodes w each give a path u-w-v at least `margin`
// shorter: one of the two survives any one change (a node or a link gone, a
// step made longer), and, by induction on length, so does a path that beats
// the step. With margin above twice the rounding of a sum, that path's rounded
// length beats the step's from any distance of u: least lengths over the kept
// steps are those over all steps. Where a landscape lists every pair, few
// steps stay (a step across a patch's neighbours is rarely the shortest way).
template <class real>
stepGraph<real> least_path_steps(const stepGraph<real>& g, double margin, int threads);

// The gap between float x (rounded up to a float) and the next float above.
double float_spacing(double x);

// One change to the global graph. At most one of the three is in use.
template <class real>
struct graphChange {
    int removed = -1;  // node left out
    // Added node n: its length to each existing node (kUnreached where there
    // is no step) and the nodes it has a step to.
    const std::vector<real>* added = nullptr;
    const std::vector<int>* added_steps = nullptr;
    real added_shortest = static_cast<real>(kUnreached);  // its shortest step
    // One pair (i, j) set to a new length, kUnreached for no link.
    int link_i = -1, link_j = -1;
    real link_length = 0;

    bool adds_node() const { return added != nullptr; }
    bool sets_link() const { return link_i >= 0; }
    // Nodes of the scenario's search, the added one included.
    int nodes(int n) const { return added ? n + 1 : n; }
};

// Per-thread scratch of the searches, for graphs of up to `nodes` nodes:
// sized once, reused; each search leaves it as it found it.
template <class real>
struct searchScratch {
    std::vector<char> visited;
    minValueHeap<real> heap;
    explicit searchScratch(int nodes)
        : visited(static_cast<std::size_t>(nodes), 0),
          heap(nodes, "scenario_search", false) {}  // the engine falls back: no report
};

// Calls visit(v, length) for every step out of u on g with the change: the
// steps to a removed node left out, the set pair at its new length (offered
// even where g lacks it), and the steps to and from an added node n.
template <class real, class Visit>
void for_each_step(const stepGraph<real>& g, const graphChange<real>& change, int u, Visit visit) {
    const int n = g.n;
    if (u == n) {  // the added node
        for (int v : *change.added_steps) visit(v, (*change.added)[v]);
        return;
    }
    int other = -1;  // the far end of the set link, when u is one of its ends
    if (change.link_i == u) other = change.link_j;
    if (change.link_j == u) other = change.link_i;
    for (std::int64_t e = g.begin[u]; e < g.begin[u + 1]; ++e) {
        const int v = g.to[e];
        if (v == change.removed || v == other) continue;
        visit(v, g.length[e]);
    }
    if (other >= 0 && change.link_length != static_cast<real>(kUnreached))
        visit(other, change.link_length);
    if (change.added && (*change.added)[u] != static_cast<real>(kUnreached))
        visit(n, (*change.added)[u]);
}

// The reference PC search from s on the graph with the change: dist gets
// every distance (kUnreached when unreached), pred (if given) the node
// stepped from, -1 for s and the unreached. Bit for bit the result of the
// reference's heap search on the scenario's own landscape, and so of its
// linear scan when heap_exact holds for that scenario. dist and pred hold
// change.nodes(n) entries.
template <class real>
void reference_search(const stepGraph<real>& g, const graphChange<real>& change, int s, real* dist,
                      int* pred, searchScratch<real>& scratch);

// The binary graph (neighbour lists of the global landscape) with one change.
struct hopChange {
    int removed = -1;
    // Added node n: its neighbours, and a flag per existing node linked to it.
    const std::vector<int>* linked = nullptr;
    const std::vector<char>* linked_flag = nullptr;
    // One pair (i, j) linked or unlinked.
    int link_i = -1, link_j = -1;
    bool link_present = false;

    bool adds_node() const { return linked != nullptr; }
    bool sets_link() const { return link_i >= 0; }
    int nodes(int n) const { return linked ? n + 1 : n; }
};

// Link counts from s on the graph with the change (any breadth-first order
// gives the same counts): kUnreachedHops when unreachable. hops and queue
// hold change.nodes(n) entries.
void hop_search(const std::vector<tessella>& nodes, int n, const hopChange& change, int s,
                int* hops, int* queue);
