#include "searches/minValue.h"

#include <cstdint>
#include <cstring>

#include "base/reports.h"

namespace {

bool all_set(const std::vector<bool>& flags, int n) {
    for (int i = 0; i < n; ++i)
        if (!flags[i]) return false;
    return true;
}

}  // namespace

bool conjuntBuit(const std::vector<bool>& flags, int n) { return all_set(flags, n); }

bool conjuntBuitBFS(const std::vector<bool>& flags, int n) { return all_set(flags, n); }

int minValue(const std::vector<int>& values, const std::vector<bool>& visited, int n) {
    // float on purpose: entries above 2^24 that float cannot tell apart tie,
    // and ties go to the highest index.
    float m = 2147483648.0f;
    int candidate = -1;
    for (int i = 0; i < n; ++i) {
        if (visited[i]) continue;
        const float v = static_cast<float>(values[i]);
        if (v <= m) {
            candidate = i;
            m = v;
        }
    }
    return candidate;
}

template <class real>
int minValue(const std::vector<real>& values, const std::vector<bool>& visited, int n) {
    // The minimum is kept in float while entries compare at full precision:
    // which of two equal entries wins depends on how float rounds them.
    float m = 2147483648.0f;
    int candidate = -1;
    for (int i = 0; i < n; ++i) {
        if (visited[i]) continue;
        if (static_cast<double>(values[i]) <= static_cast<double>(m)) {
            candidate = i;
            m = static_cast<float>(values[i]);
        }
    }
    return candidate;
}

template int minValue<float>(const std::vector<float>&, const std::vector<bool>&, int);
template int minValue<double>(const std::vector<double>&, const std::vector<bool>&, int);

template <class real>
minValueHeap<real>::minValueHeap(int n, const char* label, bool reported) : n_(n) {
    const std::size_t count = static_cast<std::size_t>(n);
    heap_ = reported ? pvr::labelled_array<unsigned long long>(count, label)
                     : pvr::unreported_array<unsigned long long>(count, label);
    slot_ = reported ? pvr::labelled_array<int>(count, label, -1)
                     : pvr::unreported_array<int>(count, label, -1);
}

template <class real>
void minValueHeap<real>::push_or_raise(int v, real dist_v) {
    // + 0.0f folds -0 into +0, so both share the bit pattern of their group.
    const float f = static_cast<float>(dist_v) + 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);  // non-negative floats order like their bits
    const bool rounded_down = static_cast<double>(dist_v) > static_cast<double>(f);
    const std::uint32_t rank =
        rounded_down ? static_cast<std::uint32_t>(n_ + v) : static_cast<std::uint32_t>(n_ - 1 - v);
    const unsigned long long k = (static_cast<unsigned long long>(bits) << 32) | rank;
    const int slot = slot_[v];
    sift_up(slot < 0 ? size_++ : slot, k);
}

template <class real>
void minValueHeap<real>::sift_up(int slot, unsigned long long k) {
    while (slot > 0) {
        const int parent = (slot - 1) / 4;
        const unsigned long long p = heap_[parent];
        if (p <= k) break;
        heap_[slot] = p;
        slot_[node_of(p)] = slot;
        slot = parent;
    }
    heap_[slot] = k;
    slot_[node_of(k)] = slot;
}

template <class real>
int minValueHeap<real>::pop() {
    if (size_ == 0) return -1;
    unsigned long long* heap = heap_.data();
    const int top = node_of(heap[0]);
    slot_[top] = -1;
    const unsigned long long k = heap[--size_];
    if (size_ == 0) return top;
    // The hole at the root moves down to the least child until k fits; the
    // selects are written so the compiler can keep them free of branches.
    int slot = 0;
    for (;;) {
        const int first = 4 * slot + 1;
        int best;
        if (first + 3 < size_) {
            const int b01 = heap[first + 1] < heap[first] ? first + 1 : first;
            const int b23 = heap[first + 3] < heap[first + 2] ? first + 3 : first + 2;
            best = heap[b23] < heap[b01] ? b23 : b01;
        } else if (first < size_) {
            best = first;
            for (int c = first + 1; c < size_; ++c)
                if (heap[c] < heap[best]) best = c;
        } else {
            break;
        }
        if (heap[best] >= k) break;
        heap[slot] = heap[best];
        slot_[node_of(heap[slot])] = slot;
        slot = best;
    }
    heap[slot] = k;
    slot_[node_of(k)] = slot;
    return top;
}

template class minValueHeap<float>;
template class minValueHeap<double>;
