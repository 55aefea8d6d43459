#pragma once

// velmora started as a child process that a test watches while it runs:
// its standard output on a pipe, signals sent to it, FIFOs that hold it at a
// known point, the locks it takes.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_util.h"

namespace e2e {

// A velmora process started in dir, its standard output on a pipe (out) or
// thrown away.
struct child {
    pid_t pid = -1;
    int out = -1;
};

// file_size: a limit on the size of the files the child writes (RLIMIT_FSIZE,
// what ulimit -f sets).
inline child spawn(const fs::path& dir, const std::vector<std::string>& args, bool pipe_out,
                   rlim_t file_size = RLIM_INFINITY) {
    // Everything the child needs is made before fork.
    std::vector<std::string> words = {binary()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string where = dir.string();
    int fds[2] = {-1, -1};
    if (pipe_out && pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(pipe_out ? fds[1] : null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (chdir(where.c_str()) != 0) _exit(126);
        const rlimit limit{file_size, file_size};
        if (file_size != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pipe_out) close(fds[1]);
    return {pid, fds[0]};
}

// Exit status of the child, or -1 when a signal ended it.
inline int wait_for(const child& c) {
    int status = 0;
    if (waitpid(c.pid, &status, 0) != c.pid) return -1;
    if (c.out >= 0) close(c.out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The signal that ended the child, or 0 when it exited.
inline int wait_for_signal(const child& c) {
    int status = 0;
    if (waitpid(c.pid, &status, 0) != c.pid) return -1;
    if (c.out >= 0) close(c.out);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

inline bool still_running(const child& c) {
    int status = 0;
    return waitpid(c.pid, &status, WNOHANG) == 0;
}

// Reads the child's output until `wanted` shows or `seconds` pass.
inline std::string read_until(const child& c, const std::string& wanted, int seconds) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (got.find(wanted) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p = {c.out, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[4096];
        const ssize_t n = read(c.out, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// Everything the child still writes on its standard output, to its end.
inline std::string read_rest(const child& c) {
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(c.out, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    return got;
}

inline bool wait_until(const std::function<bool()>& ready, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// True once process pid holds an flock on file (as /proc/locks shows it).
inline bool holds_flock(pid_t pid, const fs::path& file) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return false;
    const std::string locks = slurp("/proc/locks");
    std::istringstream lines(locks);
    std::string line;
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    const std::string owner = " " + std::to_string(pid) + " ";
    while (std::getline(lines, line))
        if (contains(line, "FLOCK") && contains(line, inode) && contains(line, owner)) return true;
    return false;
}

// A FIFO whose reader takes nothing until the test says so: a run writing
// into it stops, at a known point, once the pipe is full. The pipe holds one
// page; `prefilled`, it is full from the start, so the run stops at its
// first write there.
class heldFifo {
  public:
    heldFifo(const fs::path& path, bool prefilled) {
        if (mkfifo(path.c_str(), 0600) != 0) return;
        reader_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader_ < 0) return;
        capacity_ = fcntl(reader_, F_SETPIPE_SZ, 4096);
        if (!prefilled) return;
        const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const char byte = '#';
        while (write(writer, &byte, 1) == 1) ++prefill_;
        close(writer);
    }
    ~heldFifo() {
        if (reader_ >= 0) close(reader_);
    }
    heldFifo(const heldFifo&) = delete;
    heldFifo& operator=(const heldFifo&) = delete;

    bool ready() const { return reader_ >= 0 && capacity_ > 0; }
    // No room left for a line of text: the writer waits, or will at its
    // next line, and cannot end before the reader takes something. (A write
    // that does not fit whole in the page's rest waits for a new page.)
    bool full() const {
        int held = 0;
        return ioctl(reader_, FIONREAD, &held) == 0 && held + kLine >= capacity_;
    }
    // Reads until every writer closed it; the prefill is left out.
    std::string drain() {
        fcntl(reader_, F_SETFL, fcntl(reader_, F_GETFL) & ~O_NONBLOCK);
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = read(reader_, buf, sizeof buf)) > 0)
            text.append(buf, static_cast<std::size_t>(n));
        return text.substr(std::min(text.size(), prefill_));
    }
    // The reader goes away: the writer's next write fails (a broken pipe).
    void close_reader() {
        close(reader_);
        reader_ = -1;
    }

  private:
    static constexpr int kLine = 256;
    int reader_ = -1;
    int capacity_ = 0;
    std::size_t prefill_ = 0;
};

}  // namespace e2e
