#pragma once

#include <vector>

// Path bookkeeping shared by the node-priority searches (links and -ln p
// lengths): total[v] counts the shortest paths from the source to v and
// through[v] those of them that pass through t.

// Every node unreached (dist = the unreached mark, no predecessor, no
// paths) but the source, which has one path of length 0.
template <class Dist, class Count>
inline void start_node_priority(int s, int t, int n, Dist unreached, std::vector<Dist>& dist,
                                std::vector<int>& pred, std::vector<Count>& through,
                                std::vector<Count>& total) {
    for (int i = 0; i < n; ++i) {
        dist[i] = unreached;
        pred[i] = -1;
        total[i] = 0;
        through[i] = 0;
    }
    pred[s] = -1;
    total[s] = 1;
    through[t] = 0;
    dist[s] = 0;
}

// A strictly shorter path to v through the settled u replaces v's counts.
template <class Count>
inline void take_shorter_path(int u, int v, int t, std::vector<int>& pred,
                              std::vector<Count>& through, std::vector<Count>& total) {
    total[v] = total[u];
    through[v] = (v == t) ? total[u] : through[u];
    pred[v] = u;
}

// An equally short path to v through the settled u adds to v's counts. u
// becomes v's predecessor only if its chain meets t, so the recorded chain
// passes through t whenever a path does.
template <class Count>
inline void add_equal_path(int u, int v, int t, std::vector<int>& pred, std::vector<Count>& through,
                           std::vector<Count>& total) {
    total[v] += total[u];
    if (v == t) {
        pred[t] = u;
        through[t] += total[u];
        return;
    }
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

// The per-t bookkeeping of a node-priority search loop, which calls settle
// for each node it settles and shorter / equal for each counted step. The
// same loops fill a pathDag (the counts for every t at once) through the
// same calls, so both see one settle order and one set of steps.
template <class Count>
struct pathsThroughT {
    int t;
    std::vector<int>& pred;
    std::vector<Count>& through;
    std::vector<Count>& total;

    void settle(int) {}
    void shorter(int u, int v) { take_shorter_path(u, v, t, pred, through, total); }
    void equal(int u, int v) { add_equal_path(u, v, t, pred, through, total); }
};
