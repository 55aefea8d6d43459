#include "app/interruption.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/progressMeter.h"

namespace interruption {

namespace {

// The texts exist before any signal: the handler only picks one.
#define VELMORA_INTERRUPTED(name)                                                   \
    "Execution interrupted by " name                                                \
    ": the run stopped before its end, so the result files it had not yet written " \
    "are missing or keep their earlier content.\n"
constexpr const char* kInterruptLine = VELMORA_INTERRUPTED("SIGINT (Ctrl-C)");
constexpr const char* kTerminateLine =
    VELMORA_INTERRUPTED("SIGTERM (a request to end, as kill sends)");
constexpr const char* kHangUpLine = VELMORA_INTERRUPTED("SIGHUP (its terminal closed)");
#undef VELMORA_INTERRUPTED

const char* text_for(int sig) {
    switch (sig) {
        case SIGINT:
            return kInterruptLine;
        case SIGTERM:
            return kTerminateLine;
        default:
            return kHangUpLine;
    }
}

// One held path. state: 0 free, 1 being filled or emptied, 2 held. The
// handler may run on any thread while another fills a slot: it copies the
// path and removes the file only when the slot was held, under the same
// generation, before and after the copy, so it never unlinks a torn name.
struct slot {
    std::atomic<int> state{0};
    std::atomic<unsigned> generation{0};
    char path[PATH_MAX];
};
constexpr int kSlots = 16;
slot slots[kSlots];

std::atomic<int> events_fd{-1};
std::atomic<int> screen_fd{-1};
std::atomic<bool> handling{false};

void write_whole(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

void remove_held_files() {
    char copy[PATH_MAX];
    for (slot& s : slots) {
        const unsigned before = s.generation.load(std::memory_order_acquire);
        if (s.state.load(std::memory_order_acquire) != 2) continue;
        std::size_t k = 0;
        for (; k + 1 < sizeof copy && s.path[k] != '\0'; ++k) copy[k] = s.path[k];
        copy[k] = '\0';
        std::atomic_thread_fence(std::memory_order_acquire);
        if (s.state.load(std::memory_order_acquire) != 2 ||
            s.generation.load(std::memory_order_acquire) != before)
            continue;
        ::unlink(copy);
    }
}

extern "C" void on_signal(int sig) {
    const int saved = errno;
    // A second signal while the first is handled waits for the first to end
    // the process.
    if (handling.exchange(true)) {
        errno = saved;
        return;
    }
    // The meter's line on the terminal would hold the start of ours.
    if (progress::attached() != nullptr) write_whole(STDERR_FILENO, "\r\x1b[K");
    const char* line = text_for(sig);
    int screen = screen_fd.load();
    if (screen < 0) screen = STDOUT_FILENO;
    const int events = events_fd.load();
    write_whole(screen, line);
    if (events >= 0 && events != screen) {
        // An events FIFO whose reader is slow must not hold the end. The
        // descriptor is the run's own: nobody else sees the flag.
        const int flags = ::fcntl(events, F_GETFL);
        if (flags != -1) ::fcntl(events, F_SETFL, flags | O_NONBLOCK);
        write_whole(events, line);
    }
    remove_held_files();
    // The default action ends the process with the signal's status once the
    // handler returns and the signal is no longer blocked.
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    ::sigaction(sig, &usual, nullptr);
    ::raise(sig);
    errno = saved;
}

}  // namespace

void install() {
    static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
                  "the signal handler reads these atomics");
    struct sigaction on {};
    on.sa_handler = on_signal;
    sigemptyset(&on.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&on.sa_mask, sig);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored by whoever started us (nohup, a background job
        // of a shell without job control) stays ignored.
        struct sigaction before {};
        if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &on, nullptr);
    }
}

void set_events_descriptor(int fd) { events_fd.store(fd); }

void set_screen_descriptor(int fd) { screen_fd.store(fd); }

void removedIfInterrupted::hold(const std::string& path) {
    release();
    if (path.size() >= PATH_MAX) return;
    for (int k = 0; k < kSlots; ++k) {
        slot& s = slots[k];
        int free = 0;
        if (!s.state.compare_exchange_strong(free, 1, std::memory_order_acq_rel)) continue;
        s.generation.fetch_add(1, std::memory_order_acq_rel);
        std::memcpy(s.path, path.c_str(), path.size() + 1);
        s.state.store(2, std::memory_order_release);
        slot_ = k;
        return;
    }
}

void removedIfInterrupted::release() {
    if (slot_ < 0) return;
    slot& s = slots[slot_];
    s.state.store(1, std::memory_order_release);
    s.generation.fetch_add(1, std::memory_order_acq_rel);
    s.state.store(0, std::memory_order_release);
    slot_ = -1;
}

}  // namespace interruption
