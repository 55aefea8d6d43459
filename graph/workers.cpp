/*
 * Works out the worker-thread count once per process: the CPUs in the affinity mask, capped by a
 * positive whole number in VELMORA_THREADS.
 */
#include "graph/workers.h"

#include <cerrno>
#include <cstdlib>

#include <sched.h>

namespace workers {

namespace {

int affinity_cpus() {
#ifdef CPU_COUNT
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int c = CPU_COUNT(&set);
        if (c > 0) return c;
    }
#endif
    // Used when CPU_COUNT is unavailable or the affinity query fails; a result of 0 means unknown,
    // so 1 is used.
    const unsigned hc = std::thread::hardware_concurrency();
    return hc > 0 ? static_cast<int>(hc) : 1;
}

// A positive whole number limits the count; anything else leaves it alone.
int limit_from_environment(int cpus) {
    const char* text = std::getenv("VELMORA_THREADS");
    if (text == nullptr || *text == '\0') return cpus;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // Input such as "4x", "0", or an out-of-range value keeps cpus.
    if (errno != 0 || *end != '\0' || v < 1) return cpus;
    return v < cpus ? static_cast<int>(v) : cpus;
}

}  // namespace

int count() {
    // Static initialization runs once, even under concurrent first calls.
    static const int threads = limit_from_environment(affinity_cpus());
    return threads;
}

}  // namespace workers
