#pragma once

// Private to the scenario engine's sources: the per-thread scratch and the
// small tools the repairs and sums share.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "base/cpuClock.h"
#include "fast_scenarios/scenarioEngine.h"

namespace scenario_detail {

// The processor time a worker spends on one index family; the totals of all
// workers add up as the process clock would.
using threadTimer = addsTicks<thread_ticks>;

// Brings a row into the cache by lines before it is read at random.
template <class T>
void prefetch_row(const T* row, int count) {
    const char* p = reinterpret_cast<const char*>(row);
    const char* end = p + static_cast<std::size_t>(count) * sizeof(T);
    for (; p < end; p += 64) __builtin_prefetch(p);
}

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A 4-ary min-heap of nodes 0..capacity-1 by key, each node at most once,
// whose keys can be lowered in place. Ties leave in any order: the repairs
// take exact minima, where order cannot change a value. Emptied by popping,
// it is ready for reuse.
template <class Key>
class keyHeap {
  public:
    explicit keyHeap(int capacity) : pos_(static_cast<std::size_t>(capacity), -1) {}
    bool empty() const { return items_.empty(); }
    // Adds v with key k, or lowers v's key to k (never raises it).
    void push(Key k, int v) {
        int at = pos_[v];
        if (at < 0) {
            at = static_cast<int>(items_.size());
            items_.emplace_back(k, v);
        } else if (!(k < items_[at].first)) {
            return;
        }
        sift_up(at, {k, v});
    }
    std::pair<Key, int> pop() {
        const std::pair<Key, int> top = items_[0];
        pos_[top.second] = -1;
        const std::pair<Key, int> last = items_.back();
        items_.pop_back();
        if (!items_.empty()) sift_down(last);
        return top;
    }

  private:
    void sift_up(int at, std::pair<Key, int> item) {
        while (at > 0) {
            const int parent = (at - 1) / 4;
            if (!(item.first < items_[parent].first)) break;
            items_[at] = items_[parent];
            pos_[items_[at].second] = at;
            at = parent;
        }
        items_[at] = item;
        pos_[item.second] = at;
    }
    void sift_down(std::pair<Key, int> item) {
        const int size = static_cast<int>(items_.size());
        int at = 0;
        for (;;) {
            const int first = 4 * at + 1;
            if (first >= size) break;
            int best = first;
            const int end = std::min(first + 4, size);
            for (int c = first + 1; c < end; ++c)
                if (items_[c].first < items_[best].first) best = c;
            if (!(items_[best].first < item.first)) break;
            items_[at] = items_[best];
            pos_[items_[at].second] = at;
            at = best;
        }
        items_[at] = item;
        pos_[item.second] = at;
    }

    std::vector<std::pair<Key, int>> items_;
    std::vector<int> pos_;
};

}  // namespace scenario_detail

// Per-thread scratch, sized once for graphs of n + 1 nodes.
template <class real>
struct scenarioEngine<real>::worker {
    searchScratch<real> search;
    std::vector<real> row;
    std::vector<real> cur;  // the new distances of a repair's changed nodes
    // Epoch stamps: 64 bits, so that a run of any length never wraps them
    // (a 32-bit count passed 2^31 within days at tens of thousands of nodes).
    using stamp = std::int64_t;
    std::vector<stamp> queued, affected, done;
    stamp epoch = 0;
    std::vector<int> list;
    // A repair's lost nodes by local index: steps among them, new distances.
    std::vector<int> local, adj_begin, adj_to;
    std::vector<real> adj_len, lcur;
    std::vector<std::pair<int, real>> changed;  // offers a lowering starts from
    scenario_detail::keyHeap<real> heap;
    scenario_detail::keyHeap<int> hop_heap;
    std::vector<int> hops, queue;
    std::vector<int> child_begin, child_list;  // the search tree of the current source
    // Per lane of the pass being summed: its changed pairs of the current row.
    rowPatches patches[kPassLanes];
    // Per lane of a candidate batch: the candidate's links, and its column
    // (distances from each source) and row (its own search).
    std::vector<float> add_p[kLanes];
    std::vector<real> add_length[kLanes];
    std::vector<int> add_steps[kLanes];
    std::vector<int> linked[kLanes];
    std::vector<char> linked_flag[kLanes];
    real add_shortest[kLanes];
    float add_size[kLanes];
    std::vector<double> pc_col[kLanes], pc_row[kLanes];
    std::vector<int> hop_col[kLanes], hop_row[kLanes];
    // Per chain count C (1 to 3): the lane groups of a batch.
    std::tuple<std::vector<laneGroup<1>>, std::vector<laneGroup<2>>, std::vector<laneGroup<3>>>
        groups_by_chains;
    rowOverrides overrides;  // the terms and overrides of the row being summed
    std::vector<int> comp, stack, comp_s;
    std::vector<float> sizes_s;
    // A batch of link scenarios: each lane's pair at its new length, and
    // whether that is longer (1), shorter (-1) or the same (0).
    std::vector<graphChange<real>> link_changes;
    std::vector<int> link_longer;
    familyTimes times;

    explicit worker(int n)
        : search(n + 1),
          row(n + 1),
          cur(n + 1),
          queued(n + 1, 0),
          affected(n + 1, 0),
          done(n + 1, 0),
          local(n + 1, 0),
          heap(n + 1),
          hop_heap(n + 1),
          hops(n + 1),
          queue(n + 1),
          child_begin(n + 2),
          child_list(n + 1),
          overrides(n + 1),
          comp(n + 1),
          comp_s(n + 1),
          sizes_s(n + 1) {}
    stamp next_epoch() { return ++epoch; }
    template <int C>
    std::vector<laneGroup<C>>& groups() {
        return std::get<C - 1>(groups_by_chains);
    }
};
