#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

// Threads for loops whose iterations write only their own result slots.
// Nothing a worker computes may depend on which thread runs it or when:
// callers produce output and sums afterwards, in index order.
namespace workers {

// The CPUs this process may run on (its affinity mask), limited by a positive
// integer in VELMORA_THREADS; at least 1. Read once per process.
int count();

// Bytes of address space left under the process's limit (RLIMIT_AS): the
// limit less what is mapped now. -1 when there is no limit.
double address_space_room();

// The stack each started thread maps, its guard page included.
std::size_t stack_bytes();

// Under an address-space limit, makes the allocator give freed memory back
// at once; nothing otherwise. Call once, before the first large reservation.
void fit_allocator_to_limit();

// Under an address-space limit, merges the small free blocks the allocator
// keeps apart and hands its free memory at the top of the heap back to the
// system; nothing otherwise. For the end of a stage whose memory is freed.
void give_back_freed();

// `threads` cut to what the address space has room for: every thread beyond
// the calling one maps a stack, and under a limit the stacks may take at most
// half of the room left, so that the work they run keeps the other half.
// At least 1.
int within_room(int threads);

// Runs body(w) for w in [0, within_room(threads)): w = 0 on the calling
// thread, each other on a thread of its own, and returns when all have
// returned. A thread that cannot start (no room for its stack) is left out,
// so callers must not count on a given w running: parallel_for's workers
// take items from a shared counter, and fewer of them do the same work.
// Every stack is unmapped before this returns, so no thread leaves address
// space behind. body must not throw.
void run_on_threads(int threads, const std::function<void(int)>& body);

// Runs fn(worker, i) for every i in [0, n), each exactly once, on up to
// `threads` threads (worker is 0..threads-1, for per-thread scratch). Items go
// out in index order in small batches, so a slow item does not hold a whole
// share back. If items throw, every thread is joined and the exception of the
// lowest-indexed failing item is rethrown, so a failure reads the same
// whatever the timing.
template <class Fn>
void parallel_for(int n, int threads, Fn&& fn) {
    if (threads > n) threads = n;
    if (threads <= 1) {
        for (int i = 0; i < n; ++i) fn(0, i);
        return;
    }
    std::atomic<int> next{0};
    std::vector<std::exception_ptr> failed(static_cast<std::size_t>(threads));
    std::vector<int> failed_at(static_cast<std::size_t>(threads), n);
    run_on_threads(threads, [&](int worker) {
        for (;;) {
            const int i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= n) return;
            try {
                fn(worker, i);
            } catch (...) {
                if (i < failed_at[worker]) {
                    failed[worker] = std::current_exception();
                    failed_at[worker] = i;
                }
                next.store(n, std::memory_order_relaxed);  // stop handing out items
            }
        }
    });
    int first = 0;
    for (int w = 1; w < threads; ++w)
        if (failed_at[w] < failed_at[first]) first = w;
    if (failed[first]) std::rethrow_exception(failed[first]);
}

}  // namespace workers
