/*
 * Computes unweighted hop distances from s over neighbour lists borrowed from tessellas.
 * distances_search is a plain breadth-first pass. The second search picks the nearest unsettled
 * node by a linear scan each round, and also counts per node the shortest paths from s and, of
 * those, the ones through t. Both take the array built by make_edgesList and fill caller vectors
 * of at least n entries; unreachable nodes keep 2147483647.
 */
#include "graph/algBFS.h"

#include <queue>

#include "graph/minValue.h"
#include "graph/pvr_utilitats.h"

namespace {

// Marks an unreached node; a reached hop count is at most n - 1, so the two never collide.
constexpr int infinit = 2147483647;

}  // namespace

// The array holds pointers into nodes, not copies, so nodes must outlive it and must not
// reallocate while it is used.
edgesListArray make_edgesList(const std::vector<tessella>& nodes, int n, const char* label) {
    edgesListArray edgesList = pvr::labelled_array<const std::vector<int>*>(n, label);
    for (int i = 0; i < n; ++i) edgesList[i] = &nodes[i].neighbours;
    return edgesList;
}

algBFS::algBFS(int n) : n(n) {}

// Each node is queued once, when first reached, so the first distance set is its least hop count.
void algBFS::distances_search(int s, const edgesListArray& edgesList,
                              std::vector<int>& dist) const {
    for (int i = 0; i < n; ++i) dist[i] = infinit;
    dist[s] = 0;
    std::queue<int> queue;
    queue.push(s);
    while (!queue.empty()) {
        const int u = queue.front();
        queue.pop();
        for (int v : *edgesList[u]) {
            if (dist[v] == infinit) {
                dist[v] = dist[u] + 1;
                queue.push(v);
            }
        }
    }
}

void algBFS::distances_minpath_search_amb_node_prior(int s, int t, const edgesListArray& edgesList,
                                                     int n, std::vector<int>& dist,
                                                     std::vector<int>& pred,
                                                     std::vector<double>& through,
                                                     std::vector<double>& total) const {
    std::vector<bool> visited = pvr::labelled_array<bool>(n, "algBFS_nodeT");
    for (int i = 0; i < n; ++i) {
        dist[i] = infinit;
        pred[i] = -1;
        total[i] = 0;
        through[i] = 0;
    }
    pred[s] = -1;
    total[s] = 1;
    through[t] = 0;
    dist[s] = 0;

    while (!conjuntBuitBFS(visited, n)) {
        const int u = minValue(dist, visited, n);
        if (u < 0) break;  // cannot happen with int distances; guards the index
        visited[u] = true;
        // u is the nearest unsettled node: at the mark, every node left is
        // unreachable and keeps its initial distance, counts and predecessor.
        if (dist[u] == infinit) break;
        for (int v : *edgesList[u]) {
            if (visited[v]) continue;
            const int d = dist[u] + 1;
            if (d < dist[v]) {
                dist[v] = d;
                // A strictly shorter path restarts the counts from u: total[u] = 2 gives total[v]
                // = 2, and if v is t all 2 of them pass through t.
                total[v] = total[u];
                through[v] = (v == t) ? total[u] : through[u];
                pred[v] = u;
            } else if (d == dist[v]) {
                // An equal-length path adds u's paths: 2 paths from one neighbour plus 1 from
                // another gives total[v] = 3.
                total[v] += total[u];
                if (v == t) {
                    pred[t] = u;
                    through[t] += total[u];
                } else {
                    // Keep u as predecessor only if its chain meets t, so the
                    // recorded chain passes through t whenever a path does.
                    const int old_pred = pred[v];
                    pred[v] = u;
                    bool meets_t = false;
                    for (int x = pred[v]; x != -1 && !meets_t; x = pred[x])
                        if (x == t) meets_t = true;
                    if (meets_t)
                        through[v] += through[u];
                    else
                        pred[v] = old_pred;
                }
            }
        }
    }
}
