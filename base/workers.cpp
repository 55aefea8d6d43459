#include "base/workers.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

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
    if (errno != 0 || *end != '\0' || v < 1) return cpus;
    return v < cpus ? static_cast<int>(v) : cpus;
}

std::size_t page_bytes() {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

// The stack size threads get by default (from the stack limit), rounded up
// to whole pages.
std::size_t default_stack() {
    std::size_t bytes = 0;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
        if (pthread_attr_getstacksize(&attr, &bytes) != 0) bytes = 0;
        pthread_attr_destroy(&attr);
    }
    if (bytes < static_cast<std::size_t>(PTHREAD_STACK_MIN)) bytes = 8u << 20;
    const std::size_t page = page_bytes();
    return (bytes + page - 1) / page * page;
}

// Under an address-space limit, threads share the main allocator arena: an
// arena of its own reserves 64 MiB per thread (128 MiB while it is made),
// which stays for the rest of the run and would starve it.
void share_one_arena() {
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, 1);
#endif
}

struct startedThread {
    pthread_t id{};
    void* stack = nullptr;
    const std::function<void(int)>* body = nullptr;
    int worker = 0;
};

void* thread_main(void* arg) {
    const startedThread* t = static_cast<const startedThread*>(arg);
    (*t->body)(t->worker);
    return nullptr;
}

// Maps a stack with a guard page at its low end and starts t's body on it.
// The stack is ours, not the thread library's: it caches the stacks it
// makes, and a cached stack would hold address space after the join.
bool start(startedThread& t) {
    const std::size_t bytes = stack_bytes();
    const std::size_t guard = page_bytes();
    void* stack = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return false;
    bool started = false;
    pthread_attr_t attr;
    if (mprotect(stack, guard, PROT_NONE) == 0 && pthread_attr_init(&attr) == 0) {
        started =
            pthread_attr_setstack(&attr, static_cast<char*>(stack) + guard, bytes - guard) == 0 &&
            pthread_create(&t.id, &attr, thread_main, &t) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!started) {
        munmap(stack, bytes);
        return false;
    }
    t.stack = stack;
    return true;
}

}  // namespace

int count() {
    static const int threads = limit_from_environment(affinity_cpus());
    return threads;
}

double address_space_room() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1.0;
    // The first field of statm: the pages of the address space in use now.
    // Read without reserving (a stdio stream reserves its buffer): this is
    // asked where memory may already be short.
    double pages = 0.0;
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[128];
        ssize_t got;
        do {
            got = ::read(fd, text, sizeof text - 1);
        } while (got < 0 && errno == EINTR);
        ::close(fd);
        if (got > 0) {
            text[got] = '\0';
            pages = std::strtod(text, nullptr);
        }
    }
    const double used = pages * static_cast<double>(page_bytes());
    return std::max(0.0, static_cast<double>(limit.rlim_cur) - used);
}

std::size_t stack_bytes() {
    static const std::size_t bytes = default_stack() + page_bytes();
    return bytes;
}

// The free top of the heap stays below 64 KiB and blocks of 128 KiB or more
// get mappings of their own, at a fixed threshold (by default it rises as
// such blocks are freed, and later ones then stay in the heap). Otherwise
// the peak of one stage (a block of betweenness paths, the engine's rows)
// stays mapped through the stages after it, and a run fails under a limit
// that a run reserving less at its peak passes.
void fit_allocator_to_limit() {
    if (address_space_room() < 0) return;
#if defined(M_TRIM_THRESHOLD) && defined(M_TOP_PAD) && defined(M_MMAP_THRESHOLD)
    mallopt(M_TRIM_THRESHOLD, 64 << 10);
    mallopt(M_TOP_PAD, 16 << 10);
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
#endif
}

void give_back_freed() {
    if (address_space_room() < 0) return;
    // Otherwise the free top is kept up to the trim threshold, and small
    // blocks in the allocator's fast lists stay apart from their free
    // neighbours.
    malloc_trim(0);
}

int within_room(int threads) {
    if (threads <= 1) return 1;
    const double room = address_space_room();
    if (room < 0) return threads;
    const double extra = std::floor(room / 2 / static_cast<double>(stack_bytes()));
    return 1 + static_cast<int>(std::min(extra, static_cast<double>(threads - 1)));
}

void run_on_threads(int threads, const std::function<void(int)>& body) {
    const int wanted = within_room(threads);
    if (wanted > 1 && address_space_room() >= 0) share_one_arena();
    std::vector<startedThread> pool;
    try {
        pool.resize(static_cast<std::size_t>(wanted - 1));
    } catch (const std::bad_alloc&) {
        pool.clear();  // no room for the records: the calling thread does it all
    }
    std::size_t running = 0;
    for (startedThread& t : pool) {
        t.body = &body;
        t.worker = static_cast<int>(running) + 1;
        if (!start(t)) break;
        ++running;
    }
    body(0);
    for (std::size_t k = 0; k < running; ++k) {
        pthread_join(pool[k].id, nullptr);
        munmap(pool[k].stack, stack_bytes());
    }
}

}  // namespace workers
