#include "searches/algBFS.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <type_traits>

#include "base/marks.h"
#include "base/reports.h"
#include "searches/minValue.h"
#include "searches/nodePriority.h"

edgesListArray make_edgesList(const std::vector<tessella>& nodes, int n, const char* label) {
    edgesListArray edgesList = pvr::labelled_array<const std::vector<int>*>(n, label);
    for (int i = 0; i < n; ++i) edgesList[i] = &nodes[i].neighbours;
    return edgesList;
}

algBFS::algBFS(int n) : n(n) {}

void algBFS::distances_search(int s, const edgesListArray& edgesList,
                              std::vector<int>& dist) const {
    for (int i = 0; i < n; ++i) dist[i] = kUnreachedHops;
    dist[s] = 0;
    std::queue<int> queue;
    queue.push(s);
    while (!queue.empty()) {
        const int u = queue.front();
        queue.pop();
        for (int v : *edgesList[u]) {
            if (dist[v] == kUnreachedHops) {
                dist[v] = dist[u] + 1;
                queue.push(v);
            }
        }
    }
}

namespace {

// One step of the node-priority search: v seen from the settled u.
template <class Paths>
void relax_node_prior(int u, int v, std::vector<int>& dist, Paths& paths) {
    const int d = dist[u] + 1;
    if (d < dist[v]) {
        dist[v] = d;
        paths.shorter(u, v);
    } else if (d == dist[v]) {
        paths.equal(u, v);
    }
}

// The node-priority search settling level by level; dist holds the start
// values. order (n entries) receives the settled nodes in settle order;
// returns their count.
// The scan settles by the least distance, ties to the highest index. Every
// node of level d is reached while level d - 1 is settled, and what level d
// reaches lies at d + 1, so settling each level whole in descending index
// order is the scan's order. It ends, as the scan does, at the first
// unreachable node.
template <class Paths>
int search_by_levels(int s, const edgesListArray& edgesList, std::vector<int>& dist,
                     std::vector<bool>& visited, std::vector<int>& order, Paths& paths) {
    int reached = 0;
    order[reached++] = s;
    for (int begin = 0; begin < reached;) {
        const int end = reached;
        std::sort(order.begin() + begin, order.begin() + end, std::greater<int>());
        for (int k = begin; k < end; ++k) {
            const int u = order[k];
            visited[u] = true;
            for (int v : *edgesList[u]) {
                if (visited[v]) continue;
                if (dist[v] == kUnreachedHops) order[reached++] = v;
                relax_node_prior(u, v, dist, paths);
            }
        }
        begin = end;
    }
    return reached;
}

}  // namespace

void algBFS::distances_minpath_search_amb_node_prior(int s, int t, const edgesListArray& edgesList,
                                                     int n, std::vector<int>& dist,
                                                     std::vector<int>& pred,
                                                     std::vector<path_count>& through,
                                                     std::vector<path_count>& total,
                                                     selection how) const {
    std::vector<bool> visited = pvr::labelled_array<bool>(n, "algBFS_nodeT");
    std::vector<int> order;  // by_levels: nodes in the order they are reached
    if (how == selection::by_levels) order = pvr::labelled_array<int>(n, "algBFS_nodeT");
    start_node_priority(s, t, n, kUnreachedHops, dist, pred, through, total);
    pathsThroughT<path_count> paths{t, pred, through, total};

    if (how == selection::by_levels) {
        search_by_levels(s, edgesList, dist, visited, order, paths);
        return;
    }

    while (!conjuntBuitBFS(visited, n)) {
        const int u = minValue(dist, visited, n);
        if (u < 0) break;  // cannot happen with int distances; guards the index
        visited[u] = true;
        // u is the nearest unsettled node: at the mark, every node left is
        // unreachable and keeps its initial distance, counts and predecessor.
        if (dist[u] == kUnreachedHops) break;
        for (int v : *edgesList[u]) {
            if (visited[v]) continue;
            relax_node_prior(u, v, dist, paths);
        }
    }
}

bool algBFS::distances_minpath_search_dag(int s, const edgesListArray& edgesList, int n,
                                          std::vector<int>& dist, pathDag& dag) const {
    static_assert(std::is_same_v<path_count, pathDag::path_count>,
                  "the dag repeats the search's additions in its count type");
    for (int i = 0; i < n; ++i) dist[i] = kUnreachedHops;
    dist[s] = 0;
    dag.start(s);
    dag.settled_in_order(search_by_levels(s, edgesList, dist, dag.visited(), dag.order(), dag));
    return dag.link([&](int u, auto&& link) {
        const int d = dist[u] + 1;
        for (int v : *edgesList[u])
            if (dist[v] == d) link(v);
    });
}
