// The progress line on a terminal: velmora runs with its standard error on a
// pseudo-terminal, on a pipe and in a file. Only the terminal gets the line,
// it is erased at the end of every run, and the standard output and every
// file are the same bytes (timings masked) whatever standard error is.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/revision.h"
#include "tests/e2e/e2e_util.h"

namespace {

namespace fs = std::filesystem;
using e2e::Scratch;

enum class errorTo { terminal, pipe, file };

struct outcome {
    int status = -1;
    std::string out;  // the standard output, unless it shared the terminal
    std::string err;  // what the terminal, the pipe or the file received
};

// Reads fd until it ends (a terminal whose other side is closed reports EIO)
// or two minutes pass, then kills the child if still running and reaps it.
std::string drain(int fd, pid_t child) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ADD_FAILURE() << "velmora still running after two minutes";
            kill(child, SIGKILL);
            break;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t got = read(fd, buf, sizeof buf);
        if (got <= 0) break;
        text.append(buf, static_cast<std::size_t>(got));
    }
    return text;
}

// Runs velmora in `dir` with standard error as asked. The standard output
// goes to a file outside `dir`, or with out_on_terminal shares the terminal.
outcome run_velmora(const fs::path& dir, const std::vector<std::string>& args, errorTo err,
                    bool out_on_terminal = false) {
    Scratch captures;
    const std::string out_file = (captures.dir() / "out").string();
    const std::string err_file = (captures.dir() / "err").string();
    std::vector<std::string> words = {e2e::binary()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // In the child: the working directory and the standard output, then exec.
    auto start = [&](bool out_to_file) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (out_to_file) {
            const int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
            close(fd);
        }
        execv(argv[0], argv.data());
        _exit(127);
    };

    outcome r;
    int fd = -1;
    pid_t child = -1;
    if (err == errorTo::terminal) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 200;
        child = forkpty(&fd, nullptr, nullptr, &size);
        if (child == 0) start(!out_on_terminal);
    } else {
        int ends[2] = {-1, -1};
        if (err == errorTo::pipe && pipe(ends) != 0) ADD_FAILURE() << "pipe";
        child = fork();
        if (child == 0) {
            const int to = err == errorTo::pipe
                               ? ends[1]
                               : open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (to < 0 || dup2(to, STDERR_FILENO) < 0) _exit(126);
            if (err == errorTo::pipe) close(ends[0]);
            start(true);
        }
        if (err == errorTo::pipe) {
            close(ends[1]);
            fd = ends[0];
        }
    }
    if (child < 0) {
        ADD_FAILURE() << "cannot start velmora";
        return r;
    }
    if (fd >= 0) {
        r.err = drain(fd, child);
        close(fd);
    }
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    if (err == errorTo::file) r.err = e2e::slurp(err_file);
    if (!out_on_terminal) r.out = e2e::slurp(out_file);
    return r;
}

const char* const kErase = "\r\x1b[K";

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The terminal's bytes are whole draws ("\r", text, clear to end of line)
// and erases; the meter never moves to a new line.
void expect_only_meter_lines(const std::string& terminal) {
    EXPECT_EQ(terminal.find('\n'), std::string::npos) << terminal;
    std::size_t at = 0;
    while (at < terminal.size()) {
        ASSERT_EQ(terminal[at], '\r') << terminal.substr(at);
        const std::size_t end = terminal.find("\x1b[K", at);
        ASSERT_NE(end, std::string::npos) << terminal.substr(at);
        at = end + 3;
    }
}

void put_sample(const Scratch& s) {
    const fs::path examples = fs::path(VELMORA_SOURCE_DIR) / "examples";
    s.write("nodes.txt", e2e::slurp(examples / "nodes.txt"));
    s.write("distances.txt", e2e::slurp(examples / "distances.txt"));
}

std::vector<std::string> sample_with(std::initializer_list<std::string> more) {
    return e2e::args_with({"-nodeFile", "nodes.txt", "-conFile", "distances.txt"}, more);
}

TEST(TerminalProgress, OnlyATerminalGetsTheLineAndNoOutputChanges) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int runs;  // runs that compute, each drawing its line and erasing it
        bool current_only;
    };
    const Case cases[] = {
        {"importances and betweenness",
         sample_with({"-confAdj", "1000", "-confProb", "1000", "0.5", "-IIC", "-PC", "-BCPC",
                      "-BCIIC", "-removal", "-improvement"}),
         1, false},
        {"overall indices only",
         sample_with(
             {"-confAdj", "1000", "-confProb", "1000", "0.5", "-IIC", "-PC", "onlyoverall"}),
         1, false},
        {"threshold sweep of three runs",
         sample_with({"-confProb", "1000", "0.5", "-IIC", "-PC", "-confMultipleValues", "500",
                      "1500", "500"}),
         3, false},
        {"progress on a standard output that is no terminal",
         sample_with({"-confAdj", "1000", "-IIC", "-screenout"}), 1, true},
        {"failed check: nothing computed", sample_with({"-confProb", "1000", "1.5", "-PC"}), 0,
         false},
        {"missing node file",
         {"-nodeFile", "none.txt", "-conFile", "distances.txt", "-IIC"},
         0,
         false},
    };
    for (const Case& c : cases) {
        if (c.current_only && revision::macos) continue;
        SCOPED_TRACE(c.name);
        Scratch on_terminal, on_pipe, in_file;
        for (const Scratch* s : {&on_terminal, &on_pipe, &in_file}) put_sample(*s);
        const outcome t = run_velmora(on_terminal.dir(), c.args, errorTo::terminal);
        const outcome p = run_velmora(on_pipe.dir(), c.args, errorTo::pipe);
        const outcome f = run_velmora(in_file.dir(), c.args, errorTo::file);

        EXPECT_EQ(p.err, "");
        EXPECT_EQ(f.err, "");
        expect_only_meter_lines(t.err);
        EXPECT_EQ(occurrences(t.err, "\rglobal indices, "), static_cast<std::size_t>(c.runs))
            << t.err;
        EXPECT_EQ(occurrences(t.err, kErase), static_cast<std::size_t>(c.runs)) << t.err;
        if (c.runs > 0) {
            ASSERT_GE(t.err.size(), 4u);
            EXPECT_EQ(t.err.substr(t.err.size() - 4), kErase) << "the line is left on screen";
        }

        for (const outcome* o : {&p, &f}) {
            EXPECT_EQ(o->status, t.status);
            EXPECT_EQ(e2e::mask(o->out), e2e::mask(t.out));
        }
        ASSERT_EQ(on_pipe.entries(), on_terminal.entries());
        ASSERT_EQ(in_file.entries(), on_terminal.entries());
        for (const std::string& name : on_terminal.entries()) {
            SCOPED_TRACE(name);
            const std::string expected = e2e::mask(on_terminal.read(name));
            EXPECT_EQ(e2e::mask(on_pipe.read(name)), expected);
            EXPECT_EQ(e2e::mask(in_file.read(name)), expected);
        }
    }
}

// Where the progress lines themselves reach the terminal on the standard
// output, the meter keeps off it; where they go to the events file, it shows.
TEST(TerminalProgress, KeepsOffATerminalThatShowsTheProgressLines) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool meter;
    };
    const std::vector<std::string> base = sample_with({"-confAdj", "1000", "-IIC"});
    const Case cases[] = {
        {"progress in the events file", base, true},
        {"progress on the screen", revision::macos ? base : e2e::args_with(base, {"-screenout"}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        // The earlier revision shows progress on the screen unless "-noout".
        if (revision::macos && c.meter) args.push_back("-noout");
        Scratch s;
        put_sample(s);
        const outcome t = run_velmora(s.dir(), args, errorTo::terminal, true);
        EXPECT_EQ(t.status, 0);
        EXPECT_EQ(e2e::contains(t.err, "\rglobal indices, "), c.meter) << t.err;
        EXPECT_EQ(e2e::contains(t.err, "\x1b[K"), c.meter) << t.err;
        // The end-time lines start on a clean line (with "-noout" the earlier
        // revision shows nothing else on the terminal).
        if (c.meter && !revision::macos) {
            const std::size_t ended = t.err.find("Execution ended at: ");
            ASSERT_NE(ended, std::string::npos) << t.err;
            EXPECT_EQ(t.err.rfind(kErase), ended - 4) << t.err;
        }
    }
}

}  // namespace
