#pragma once

#include <vector>

#include "base/tessella.h"
#include "searches/pathDag.h"

// edgesList: entry i points to node i's `neighbours` (not owned). Built by an
// index operation before a search and dropped after it; the lists must
// outlive it and must not be resized while it is in use.
using edgesListArray = std::vector<const std::vector<int>*>;

// Builds the edgesList of the first n records; the reservation goes through
// pvr::labelled_array with `label` (1001 report, then rethrow).
edgesListArray make_edgesList(const std::vector<tessella>& nodes, int n, const char* label);

class algBFS {
  public:
    // Path counts of the node-priority search: double, so that many equal
    // paths do not overflow.
    using path_count = double;
    // How the node-priority search picks its next node: the linear minValue
    // scan (the reference, O(n^2) per call) or level by level, which settles
    // the same nodes in the same order in O(n + links + sorting the levels).
    enum class selection { linear_scan, by_levels };

    explicit algBFS(int n);

    // Link counts from s: dist[v] = links on a shortest path, 2147483647 when
    // unreachable. dist must hold at least n entries (n of the object).
    void distances_search(int s, const edgesListArray& edgesList, std::vector<int>& dist) const;

    // Shortest paths from s counted in links: total[v] is their number and
    // through[v] how many of them pass through t (t != s; through[t] ==
    // total[t]). pred[v] is a predecessor whose chain meets t whenever a
    // shortest path does. Every array must hold at least n entries. Both
    // selections give the same results bit for bit.
    // Throws std::bad_alloc after the "algBFS_nodeT" report.
    void distances_minpath_search_amb_node_prior(int s, int t, const edgesListArray& edgesList,
                                                 int n, std::vector<int>& dist,
                                                 std::vector<int>& pred,
                                                 std::vector<path_count>& through,
                                                 std::vector<path_count>& total,
                                                 selection how = selection::by_levels) const;

    // The same search from s (by levels) for every t at once: dist as above,
    // and dag gets what the per-t searches would count (see pathDag). Reserves
    // nothing; false when the dag needs more room for its links (then
    // dag.reserve_links and search again). dist must hold n entries and dag
    // be reserved for n nodes.
    bool distances_minpath_search_dag(int s, const edgesListArray& edgesList, int n,
                                      std::vector<int>& dist, pathDag& dag) const;

  private:
    int n;
};
