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

// Steps of the landscape's p rows (lower triangle read, as the reference's
// weights are). all: every p > 0 (the all-pairs mode); otherwise p > minProb,
// bounded when minProb != 0.
template <class real>
stepGraph<real> make_step_graph(const std::vector<tessella>& nodes, int n, bool all,
                                float minProb);

// One change to the global graph. At most one of the three is in use.
template <class real>
struct graphChange {
    int removed = -1;  // node left out
    // Added node n: its length to each existing node (kUnreached where there
    // is no step) and the nodes it has a step to.
    const std::vector<real>* added = nullptr;
    const std::vector<int>* added_steps = nullptr;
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
