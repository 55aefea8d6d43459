#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class throughScratch;

// The shortest paths from one source s as one node-priority search counts
// them, kept so that the paths through every other node t can be counted
// without a search per t.
//
// u links to v when u relaxed v with a step ending exactly at v's final
// distance: v's last strictly shorter step or an exact tie after it, the
// steps whose counts v keeps. The search adds total[u] over v's linkers in
// settle order; the per-t search adds through[u] over the same u in the same
// order, and the u it skips (no recorded chain from u meets t) all have
// through[u] == 0. So pushing through[] along the links in settle order, from
// t, repeats its additions one for one and gives its counts bit for bit, also
// where they no longer fit the exact integers of a double.
//
// Filled by algBFS / algDIJKSTRA distances_minpath_search_dag, which also
// act through start, settle, shorter and equal; read with for_each_through.
// Nothing here reserves memory but reserve and reserve_links, so searches
// may fill dags on worker threads. Their failures raise std::bad_alloc
// without a report: the caller takes smaller blocks of sources or the
// per-pair searches, which need less.
class pathDag {
  public:
    using path_count = double;

    // Sizes every array for n nodes: the totals under totals_label, room for
    // n links under links_label, the rest under label (the labels serve the
    // reservation-failure hook).
    void reserve(int n, const char* label, const char* totals_label, const char* links_label);

    // ---- filled by a search ----
    // No node settled or linked; total[s] = 1, every other total 0.
    void start(int s);
    void settle(int u) { order_[settled_++] = u; }
    void shorter(int u, int v) { total_[v] = total_[u]; }
    void equal(int u, int v) { total_[v] += total_[u]; }
    std::vector<bool>& visited() { return visited_; }  // search scratch, cleared by start
    // A search that writes its settle order itself writes it here and then
    // calls settled_in_order with the count.
    std::vector<int>& order() { return order_; }
    void settled_in_order(int count) { settled_ = count; }
    // After the search: keeps the settled nodes with at least one path,
    // then links them. steps_of(u, link) calls link(v) for every step out of
    // u that ends exactly at v's distance, in any order (a step listed twice
    // is linked twice, as it was counted twice). false when the links need
    // more room than reserved: reserve_links, then search again.
    template <class StepsOf>
    bool link(StepsOf&& steps_of);
    // Room for the links the last link() needed; hook label `label`.
    void reserve_links(const char* label);

    // ---- read ----
    bool reached(int v) const { return pos_[v] >= 0; }
    path_count total(int v) const { return total_[v]; }
    // Calls fn(j, through_j) for every node j != t with paths from s through
    // t, in ascending j; through_j (> 0) is their number as the per-t search
    // counts it. scratch must be sized for this dag's n.
    template <class Fn>
    void for_each_through(int t, throughScratch& scratch, Fn&& fn) const;

  private:
    int settled_ = 0;
    int reached_ = 0;
    std::vector<int> order_;               // settled nodes with paths, in settle order
    std::vector<int> pos_;                 // index in order_, -1 if none
    std::vector<path_count> total_;        // sigma
    std::vector<std::size_t> first_link_;  // by position: its links in link_
    std::vector<int> link_;
    std::size_t links_needed_ = 0;
    std::vector<bool> visited_;
};

// Per-thread scratch of pathDag::for_each_through: zero between calls.
class throughScratch {
  public:
    // through counts under label, the two node sets under sets_label; raises
    // std::bad_alloc unreported, as pathDag::reserve.
    void reserve(int n, const char* label, const char* sets_label);

  private:
    friend class pathDag;
    std::vector<pathDag::path_count> through_;
    std::vector<std::uint64_t> by_position_;  // nodes to push from, by settle position
    std::vector<std::uint64_t> by_node_;      // nodes with a through count, by index
};

template <class StepsOf>
bool pathDag::link(StepsOf&& steps_of) {
    reached_ = 0;
    for (int k = 0; k < settled_; ++k) {
        const int u = order_[k];
        // A node settled without paths (the scan settles unreached nodes
        // too) passes none on.
        if (total_[u] > 0) {
            order_[reached_] = u;
            pos_[u] = reached_++;
        }
    }
    const std::size_t room = link_.size();
    std::size_t links = 0;
    for (int p = 0; p < reached_; ++p) {
        first_link_[p] = links;
        steps_of(order_[p], [&](int v) {
            // v settled before u (or never, or is u) was not relaxed by u.
            if (pos_[v] <= p) return;
            if (links < room) link_[links] = v;
            ++links;
        });
    }
    first_link_[reached_] = links;
    links_needed_ = links;
    return links <= room;
}

template <class Fn>
void pathDag::for_each_through(int t, throughScratch& scratch, Fn&& fn) const {
    const int from = pos_[t];
    if (from < 0) return;  // t not reached: no path passes it
    path_count* through = scratch.through_.data();
    std::uint64_t* by_position = scratch.by_position_.data();
    std::uint64_t* by_node = scratch.by_node_.data();
    auto bit = [](int i) { return std::uint64_t{1} << (i & 63); };

    through[t] = total_[t];
    by_position[from >> 6] |= bit(from);
    int last_word = from >> 6;
    int first_node_word = static_cast<int>(scratch.by_node_.size()), last_node_word = -1;
    // Positions rise along every link, so one forward sweep pushes each node
    // after all of its linkers, and each count gets its additions in settle
    // order: the per-t search's order.
    for (int w = from >> 6; w <= last_word; ++w) {
        while (by_position[w] != 0) {
            const int p = (w << 6) + __builtin_ctzll(by_position[w]);
            by_position[w] &= by_position[w] - 1;
            const path_count through_u = through[order_[p]];
            for (std::size_t k = first_link_[p]; k < first_link_[p + 1]; ++k) {
                const int v = link_[k];
                if (through[v] == 0) {  // counts are >= 1: first visit
                    const int q = pos_[v];
                    by_position[q >> 6] |= bit(q);
                    if ((q >> 6) > last_word) last_word = q >> 6;
                    by_node[v >> 6] |= bit(v);
                    if ((v >> 6) < first_node_word) first_node_word = v >> 6;
                    if ((v >> 6) > last_node_word) last_node_word = v >> 6;
                }
                through[v] += through_u;
            }
        }
    }
    through[t] = 0;
    for (int w = first_node_word; w <= last_node_word; ++w) {
        while (by_node[w] != 0) {
            const int j = (w << 6) + __builtin_ctzll(by_node[w]);
            by_node[w] &= by_node[w] - 1;
            fn(j, through[j]);
            through[j] = 0;
        }
    }
}
