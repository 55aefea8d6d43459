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
    // Sized once: every node fits, so a push never reallocates.
    explicit keyHeap(int capacity)
        : items_(static_cast<std::size_t>(capacity)), pos_(static_cast<std::size_t>(capacity), -1) {}
    bool empty() const { return size_ == 0; }
    // Adds v with key k, or lowers v's key to k (never raises it).
    void push(Key k, int v) {
        int at = pos_[v];
        if (at < 0) {
            at = size_++;
        } else if (!(k < items_[at].first)) {
            return;
        }
        sift_up(at, {k, v});
    }
    std::pair<Key, int> pop() {
        const std::pair<Key, int> top = items_[0];
        pos_[top.second] = -1;
        --size_;
        if (size_ > 0) sift_down(items_[size_]);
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
        const int size = size_;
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
    int size_ = 0;
};

// Puts distinct nodes below a fixed bound in ascending order through a
// two-level bitset: the cost is the count plus one word per 4096 nodes, and
// the bits are left clear.
class nodeSorter {
  public:
    explicit nodeSorter(int nodes)
        : words_((static_cast<std::size_t>(nodes) + 63) / 64, 0),
          summary_((words_.size() + 63) / 64, 0) {}
    void sort(int* v, int count) {
        if (count < 2) return;
        for (int i = 0; i < count; ++i) {
            const int x = v[i];
            words_[x >> 6] |= std::uint64_t{1} << (x & 63);
            summary_[x >> 12] |= std::uint64_t{1} << ((x >> 6) & 63);
        }
        int at = 0;
        for (std::size_t g = 0; g < summary_.size() && at < count; ++g) {
            std::uint64_t marked = summary_[g];
            summary_[g] = 0;
            for (; marked != 0; marked &= marked - 1) {
                const std::size_t word = g * 64 + static_cast<std::size_t>(__builtin_ctzll(marked));
                std::uint64_t bits = words_[word];
                words_[word] = 0;
                for (; bits != 0; bits &= bits - 1)
                    v[at++] = static_cast<int>(word * 64) + __builtin_ctzll(bits);
            }
        }
    }

  private:
    std::vector<std::uint64_t> words_, summary_;
};

}  // namespace scenario_detail

// The running sums of a batch: pc, link counts, F and AWF keep theirs apart,
// as all three go on from one block of sources to the next.
enum sumSlot { kPcSums = 0, kHopSums = 1, kFaSums = 2 };

template <class real>
struct scenarioEngine<real>::batchLanes {
    // Per lane of a candidate batch: the candidate's links, and its column
    // (distances from each source) and row (its own search).
    std::vector<float> add_p[kLanes];
    std::vector<real> add_length[kLanes];
    std::vector<int> add_steps[kLanes];
    std::vector<int> linked[kLanes];
    std::vector<char> linked_flag[kLanes];
    real add_shortest[kLanes] = {};
    float add_size[kLanes] = {};
    std::vector<double> pc_col[kLanes], pc_row[kLanes];
    std::vector<int> hop_col[kLanes], hop_row[kLanes];
    // Per sum slot and chain count C (1 to 3): the lane groups of the batch.
    using groupSet =
        std::tuple<std::vector<laneGroup<1>>, std::vector<laneGroup<2>>, std::vector<laneGroup<3>>>;
    groupSet groups_by_chains[3];
    // A batch of link scenarios: each lane's pair at its new length, and
    // whether that is longer (1), shorter (-1) or the same (0).
    std::vector<graphChange<real>> link_changes;
    std::vector<int> link_longer;

    template <int C>
    std::vector<laneGroup<C>>& groups(sumSlot slot) {
        return std::get<C - 1>(groups_by_chains[slot]);
    }
};

// Per-thread scratch, sized once for graphs of n + 1 nodes, and the lanes of
// the batch the thread works on.
template <class real>
struct scenarioEngine<real>::worker : scenarioEngine<real>::batchLanes {
    searchScratch<real> search;
    std::vector<real> row;
    std::vector<real> cur;      // the new distances of a repair's changed nodes
    std::vector<double> cur_e;  // their exp(-distance), for the patches
    // Epoch stamps: 64 bits, so that a run of any length never wraps them
    // (a 32-bit count passed 2^31 within days at tens of thousands of nodes).
    using stamp = std::int64_t;
    std::vector<stamp> queued, affected, done;
    stamp epoch = 0;
    std::vector<int> list;
    scenario_detail::nodeSorter list_sorter;
    // A repair's lost nodes by local index: steps among them, new distances.
    std::vector<int> local, adj_begin, adj_to;
    std::vector<real> adj_len, lcur;
    std::vector<std::pair<int, real>> changed;  // offers a lowering starts from
    scenario_detail::keyHeap<real> heap;
    std::vector<int> hops, queue;
    // Link counts settled by level: per count the last entry filed (-1 for
    // none, left so), per entry its node and the entry filed before it.
    std::vector<int> level_head, entry_node, entry_next;
    // Per lane of the pass being summed: its changed pairs of the current row.
    rowPatches patches[kPassLanes];
    rowOverrides overrides;  // the terms and overrides of the row being summed
    std::vector<int> comp, stack, comp_s;
    std::vector<float> sizes_s;
    familyTimes times;

    explicit worker(int n)
        : search(n + 1),
          row(n + 1),
          cur(n + 1),
          cur_e(n + 1),
          queued(n + 1, 0),
          affected(n + 1, 0),
          done(n + 1, 0),
          list_sorter(n + 1),
          local(n + 1, -1),
          heap(n + 1),
          hops(n + 1),
          queue(n + 1),
          level_head(n + 2, -1),
          entry_node(2 * (n + 1)),
          entry_next(2 * (n + 1)),
          overrides(n + 1),
          comp(n + 1),
          comp_s(n + 1),
          sizes_s(n + 1) {}
    stamp next_epoch() { return ++epoch; }
    // Takes a batch's lanes in, or gives them back.
    void swap_lanes(batchLanes& other) {
        batchLanes& mine = *this;
        std::swap(mine, other);
    }
};
