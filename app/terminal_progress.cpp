#include "app/terminal_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Straight to descriptor 2: nothing of the meter passes through a stream
// that the run could redirect or capture.
void write_stderr(const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::int64_t monotonic_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int terminal_width() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace

terminalProgress::terminalProgress(bool progress_on_stdout, bool wanted) {
    if (!wanted || !isatty(STDERR_FILENO)) return;
    if (progress_on_stdout && isatty(STDOUT_FILENO)) return;
    // What the run printed so far stands above the meter's line.
    std::fflush(stdout);
    meter_ = std::make_unique<progressMeter>(write_stderr, monotonic_ms, terminal_width());
    progress::attach(meter_.get());
}

terminalProgress::~terminalProgress() { close(); }

void terminalProgress::close() {
    if (!meter_) return;
    progress::attach(nullptr);
    meter_->clear();
    meter_.reset();
}
