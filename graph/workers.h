#pragma once

#include <atomic>
#include <exception>
#include <thread>
#include <vector>

// Threads for loops whose iterations write only their own result slots.
// Nothing a worker computes may depend on which thread runs it or when:
// callers produce output and sums afterwards, in index order.
namespace workers {

// The CPUs this process may run on (its affinity mask), limited by a positive
// integer in VELMORA_THREADS; at least 1. Read once per process.
int count();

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
    auto run = [&](int worker) {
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
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(threads - 1));
    for (int w = 1; w < threads; ++w) pool.emplace_back(run, w);
    run(0);
    for (std::thread& t : pool) t.join();
    int first = 0;
    for (int w = 1; w < threads; ++w)
        if (failed_at[w] < failed_at[first]) first = w;
    if (failed[first]) std::rethrow_exception(failed[first]);
}

}  // namespace workers
