// Result files on a full disk, runs sharing a directory, and the screen on a
// pipe: no lost, torn or mixed files, and no output held back.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/revision.h"
#include "tests/e2e/e2e_util.h"

namespace {

namespace fs = e2e::fs;
using e2e::Scratch;

// A velmora process started in dir, its standard output on a pipe (out) or
// thrown away.
struct child {
    pid_t pid = -1;
    int out = -1;
};

// file_size: a limit on the size of the files the child writes (RLIMIT_FSIZE).
child spawn(const fs::path& dir, const std::vector<std::string>& args, bool pipe_out,
            rlim_t file_size = RLIM_INFINITY) {
    // Everything the child needs is made before fork.
    std::vector<std::string> words = {e2e::binary()};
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
int wait_for(const child& c) {
    int status = 0;
    if (waitpid(c.pid, &status, 0) != c.pid) return -1;
    if (c.out >= 0) close(c.out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool still_running(const child& c) {
    int status = 0;
    return waitpid(c.pid, &status, WNOHANG) == 0;
}

// Reads the child's output until `wanted` shows or `seconds` pass.
std::string read_until(const child& c, const std::string& wanted, int seconds) {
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

// Opens the reading end of a FIFO that a run is blocked on and drains it
// until the run closes it.
std::string drain_fifo(const fs::path& fifo) {
    const int fd = open(fifo.c_str(), O_RDONLY);
    std::string text;
    if (fd < 0) return text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// True once process pid holds an flock on file (as /proc/locks shows it).
bool holds_flock(pid_t pid, const fs::path& file) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return false;
    const std::string locks = e2e::slurp("/proc/locks");
    std::istringstream lines(locks);
    std::string line;
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    const std::string owner = " " + std::to_string(pid) + " ";
    while (std::getline(lines, line))
        if (e2e::contains(line, "FLOCK") && e2e::contains(line, inode) &&
            e2e::contains(line, owner))
            return true;
    return false;
}

bool wait_until(const std::function<bool()>& ready, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The events file of a run: where the current revision writes progress by
// default and the earlier one with -noout.
std::vector<std::string> with_events(std::vector<std::string> args) {
    if (revision::direct_output) args.push_back("-noout");
    return args;
}

const std::vector<std::string> kPath3 = {"-nodeFile", "nodes.txt", "-conFile", "distances.txt",
                                         "-confAdj",  "1500",      "-IIC"};

TEST(ResultFiles, ASecondRunWithTheSameNamesStopsAtOnce) {
    Scratch s;
    s.copy_fixture("path3", "nodes.txt");
    s.copy_fixture("path3", "distances.txt");
    // The first run holds its lock while it waits to open its events file.
    ASSERT_EQ(mkfifo((s.dir() / "execution_events.txt").c_str(), 0600), 0);
    const child first = spawn(s.dir(), with_events(kPath3), false);
    ASSERT_TRUE(wait_until([&] { return holds_flock(first.pid, s.dir() / ".velmora.lock"); }, 30));

    e2e::RunResult second = s.run(with_events(kPath3));
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out,
              "Error: Another run holds the lock .velmora.lock on these result files; this "
              "invocation stops. Wait for that run to end or give another -prefix.\n");
    // Another prefix shares the directory meanwhile.
    e2e::RunResult other = s.run(with_events(e2e::args_with(kPath3, {"-prefix", "other"})));
    EXPECT_EQ(other.status, 0) << other.out;

    const std::string events = drain_fifo(s.dir() / "execution_events.txt");
    EXPECT_EQ(wait_for(first), 0);
    if (!revision::direct_output) {
        // The events are the first run's own.
        EXPECT_EQ(events.rfind("Executing the following command: " +
                                   e2e::echoed_command(with_events(kPath3)) + "\n",
                               0),
                  0u)
            << events;
    }
    s.expect_file("results_all_EC(IIC).txt",
                  "Prefix\tDistance\tEC(IIC)\t\nother\t1500\t48.9898\t\nNA\t1500\t48.9898\t\n");
    // No lock file and no temporary file stays behind.
    EXPECT_EQ(s.entries(),
              (std::vector<std::string>{
                  "distances.txt", "execution_events.txt", "node_importances.txt",
                  "node_importances_sum_IIC.txt", "nodes.txt", "other_execution_events.txt",
                  "other_node_importances.txt", "overall_indices.txt", "results_all_EC(IIC).txt",
                  "results_all_overall_indices.txt"}));
}

TEST(ResultFiles, OnlyARunThatWritesTakesTheLock) {
    // Another process holds the names. Help, a wrong word and (in the current
    // revision) a failed settings check write nothing and go their own way; a
    // run that would write is refused and leaves nothing.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        bool refused;
    };
    const Case cases[] = {
        {"help", {"-h"}, 0, false},
        {"wrong word", e2e::args_with(kPath3, {"-bogus"}), 1, false},
        {"settings check",
         {"-nodeFile", "absent.txt", "-conFile", "distances.txt", "-confAdj", "1500", "-IIC"},
         1,
         revision::direct_output},
        {"run", kPath3, 1, true},
    };
    const std::string lock_line =
        "Error: Another run holds the lock .velmora.lock on these result files; this "
        "invocation stops. Wait for that run to end or give another -prefix.\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        s.copy_fixture("path3", "nodes.txt");
        s.copy_fixture("path3", "distances.txt");
        const int held =
            open((s.dir() / ".velmora.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        const e2e::RunResult r = s.run(c.args);
        close(held);
        EXPECT_EQ(r.status, c.status) << r.out;
        if (c.refused) {
            EXPECT_EQ(r.out, lock_line);
        } else {
            EXPECT_FALSE(e2e::contains(r.out, "lock")) << r.out;
        }
        EXPECT_EQ(s.entries(),
                  (std::vector<std::string>{".velmora.lock", "distances.txt", "nodes.txt"}));
    }
}

TEST(ResultFiles, RunsWithOtherPrefixesAppendWholeRows) {
    // Six runs on the sample start at once in one directory.
    Scratch s;
    const fs::path examples = fs::path(VELMORA_SOURCE_DIR) / "examples";
    s.write("nodes.txt", e2e::slurp(examples / "nodes.txt"));
    s.write("distances.txt", e2e::slurp(examples / "distances.txt"));
    const std::vector<std::string> base = {"-nodeFile", "nodes.txt", "-conFile",  "distances.txt",
                                           "-confAdj",  "1000",      "-confProb", "1000",
                                           "0.5",       "-IIC",      "-PC"};
    const int runs = 6;
    std::vector<child> children;
    for (int k = 0; k < runs; ++k)
        children.push_back(
            spawn(s.dir(), e2e::args_with(base, {"-prefix", "p" + std::to_string(k)}), false));
    for (const child& c : children) EXPECT_EQ(wait_for(c), 0);

    // Every summary file: one header, then one whole row per run, each
    // prefix once; the row after the prefix is the same for all.
    for (const char* name : {"results_all_EC(PC).txt", "results_all_EC(IIC).txt",
                             "node_importances_sum_PC.txt", "node_importances_sum_IIC.txt"}) {
        SCOPED_TRACE(name);
        std::istringstream text(s.read(name));
        std::string header, line, rest;
        std::getline(text, header);
        EXPECT_EQ(header.rfind("Prefix\t", 0), 0u) << header;
        std::vector<int> seen(runs, 0);
        while (std::getline(text, line)) {
            ASSERT_TRUE(line.size() > 3 && line[0] == 'p' && line[2] == '\t') << line;
            const int k = line[1] - '0';
            ASSERT_TRUE(k >= 0 && k < runs) << line;
            ++seen[k];
            if (rest.empty()) rest = line.substr(2);
            EXPECT_EQ(line.substr(2), rest);
        }
        EXPECT_EQ(seen, std::vector<int>(runs, 1));
    }
    // results_all_overall_indices.txt: each run's block of lines, whole.
    std::istringstream all(s.read("results_all_overall_indices.txt"));
    std::string line;
    std::vector<int> lines(runs, 0);
    while (std::getline(all, line)) {
        ASSERT_TRUE(line.size() > 3 && line[0] == 'p' && line[2] == '\t') << line;
        ++lines[line[1] - '0'];
    }
    EXPECT_EQ(lines, std::vector<int>(runs, lines[0]));
    EXPECT_GT(lines[0], 0);
    for (const std::string& entry : s.entries())
        EXPECT_NE(entry[0], '.') << "left behind: " << entry;
}

TEST(ResultFiles, ScreenLinesShowWhileTheRunGoesOn) {
    // On a pipe, the first lines must arrive while the run still waits: the
    // current revision on its events file, the earlier one on its node file
    // (it prints the start time first).
    Scratch s;
    s.copy_fixture("path3", "distances.txt");
    const bool earlier = revision::direct_output;
    const std::string fifo = earlier ? "nodes.txt" : "execution_events.txt";
    if (!earlier) s.copy_fixture("path3", "nodes.txt");
    ASSERT_EQ(mkfifo((s.dir() / fifo).c_str(), 0600), 0);
    const child run = spawn(s.dir(), kPath3, true);
    const std::string first_line =
        earlier ? "Execution started at: " : "Executing the following command: ";
    const std::string got = read_until(run, first_line, 30);
    EXPECT_TRUE(e2e::contains(got, first_line)) << got;
    EXPECT_TRUE(still_running(run));
    if (earlier) {
        kill(run.pid, SIGKILL);
        wait_for(run);
        return;
    }
    drain_fifo(s.dir() / fifo);
    const std::string rest = read_until(run, "seconds\n", 60);
    EXPECT_EQ(wait_for(run), 0);
    EXPECT_TRUE(e2e::contains(e2e::mask(got + rest),
                              "Execution ended at: <TIME>\n\nTotal processing time:  # seconds\n"))
        << got + rest;
}

// A 64 KiB tmpfs mounted inside a scratch directory; mounting needs root.
class smallDisk {
  public:
    explicit smallDisk(const fs::path& where) : path_(where) {
        fs::create_directory(path_);
        if (mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") == 0)
            mounted_ = true;
        else
            why_ = std::strerror(errno);
    }
    ~smallDisk() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
    bool mounted_ = false;
    std::string why_;
};

std::vector<std::string> entries_of(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Fills the file system of dir to the last page.
void fill(const fs::path& dir) {
    const int fd = open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string page(4096, '\0');
    while (write(fd, page.data(), page.size()) > 0) {
    }
    close(fd);
}

void put(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Runs velmora in dir; out gets its whole standard output.
int run_in(const fs::path& dir, const std::vector<std::string>& args, std::string& out,
           rlim_t file_size = RLIM_INFINITY) {
    const child c = spawn(dir, args, true, file_size);
    out.clear();
    char buf[4096];
    ssize_t n;
    while ((n = read(c.out, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return wait_for(c);
}

TEST(ResultFiles, FullDiskKeepsTheEarlierFilesAndWholeRows) {
    Scratch s;
    s.copy_fixture("path3", "nodes.txt");
    s.copy_fixture("path3", "distances.txt");
    smallDisk disk(s.dir() / "disk");
    if (!disk.mounted())
        GTEST_SKIP() << "a 64 KiB tmpfs cannot be mounted here (" << disk.why() << ")";
    // Inputs outside the small disk; no events file on it.
    std::vector<std::string> args = {"-nodeFile", (s.dir() / "nodes.txt").string(),
                                     "-conFile",  (s.dir() / "distances.txt").string(),
                                     "-confAdj",  "1500",
                                     "-IIC"};
    if (!revision::direct_output) args.push_back("-screenout");
    const fs::path d = disk.path();
    std::string out;
    ASSERT_EQ(run_in(d, args, out), 0) << out;
    const std::string overall = e2e::slurp(d / "overall_indices.txt");
    const std::string nodes = e2e::slurp(d / "node_importances.txt");
    const std::string ec_row = "NA\t1500\t48.9898\t\n";
    const std::string sum = e2e::slurp(d / "node_importances_sum_IIC.txt");
    const std::string sum_row = sum.substr(sum.find('\n') + 1);

    // No earlier node_importances.txt; a torn row fills the last page of
    // results_all_EC(IIC).txt but one byte; whole rows fill
    // node_importances_sum_IIC.txt to the last byte; then the disk is full.
    fs::remove(d / "node_importances.txt");
    const std::string ec_header = "Prefix\tDistance\tEC(IIC)\t\n";
    const std::string torn = ec_header + "NA\t" + std::string(4095 - ec_header.size() - 3, '1');
    const std::string sum_header = sum.substr(0, sum.find('\n') + 1);
    const std::string full_sum =
        sum_header + "NA\t" + std::string(4096 - sum_header.size() - 5, '2') + "\t\n";
    put(d / "results_all_EC(IIC).txt", torn);
    put(d / "node_importances_sum_IIC.txt", full_sum);
    fill(d);

    EXPECT_EQ(run_in(d, args, out), 1) << out;
    EXPECT_TRUE(e2e::contains(
        out,
        "Error: Cannot write result file overall_indices.txt (No space left on device): the "
        "earlier file of that name is kept.\n"
        "Error: Cannot append to result file results_all_EC(IIC).txt (No space left on device): "
        "this run's lines were not added.\n"
        "Error: Cannot write result file node_importances.txt (No space left on device): no file "
        "was left under that name.\n"
        "Error: Cannot append to result file node_importances_sum_IIC.txt (No space left on "
        "device): this run's lines were not added.\n"))
        << out;
    EXPECT_EQ(e2e::slurp(d / "overall_indices.txt"), overall);
    EXPECT_EQ(e2e::slurp(d / "results_all_EC(IIC).txt"), torn);
    EXPECT_EQ(e2e::slurp(d / "node_importances_sum_IIC.txt"), full_sum);
    const std::vector<std::string> left = {"filler", "node_importances_sum_IIC.txt",
                                           "overall_indices.txt", "results_all_EC(IIC).txt"};
    EXPECT_EQ(entries_of(d), left);

    // With room again: whole files, and rows on lines of their own.
    fs::remove(d / "filler");
    EXPECT_EQ(run_in(d, args, out), 0) << out;
    EXPECT_EQ(e2e::slurp(d / "node_importances.txt"), nodes);
    EXPECT_EQ(e2e::slurp(d / "results_all_EC(IIC).txt"), torn + "\n" + ec_row);
    EXPECT_EQ(e2e::slurp(d / "node_importances_sum_IIC.txt"), full_sum + sum_row);
}

TEST(ResultFiles, AFileSizeLimitLeavesEveryFileAsItWas) {
    // Under a limit of 1024 bytes a summary row would cross it halfway and
    // node_importances.txt (40 rows) cannot fit: both are left as they were,
    // no temporary file stays, and the lines give the limit.
    Scratch s;
    std::ostringstream nodes, cons;
    for (int i = 1; i <= 40; ++i) {
        nodes << i << "\t" << 10 * i << "\n";
        if (i > 1) cons << i - 1 << "\t" << i << "\t1000\n";
    }
    s.write("nodes.txt", nodes.str());
    s.write("distances.txt", cons.str());
    const std::string header = "Prefix\tDistance\tEC(IIC)\t\n";
    const std::string summary = header + std::string(1020 - header.size() - 1, '1') + "\n";
    s.write("results_all_EC(IIC).txt", summary);
    s.write("node_importances.txt", "earlier run\n");
    std::vector<std::string> args = kPath3;
    if (!revision::direct_output) args.push_back("-screenout");
    std::string out;
    EXPECT_EQ(run_in(s.dir(), args, out, 1024), 1) << out;
    const std::string limit =
        "(File too large, over the file-size limit of 1024 bytes set by "
        "ulimit -f)";
    EXPECT_TRUE(e2e::contains(out, "Error: Cannot append to result file results_all_EC(IIC).txt " +
                                       limit + ": this run's lines were not added.\n"))
        << out;
    EXPECT_TRUE(e2e::contains(out, "Error: Cannot write result file node_importances.txt " + limit +
                                       ": the earlier file of that name is kept.\n"))
        << out;
    s.expect_file("results_all_EC(IIC).txt", summary);
    s.expect_file("node_importances.txt", "earlier run\n");
    EXPECT_EQ(s.entries(),
              (std::vector<std::string>{"distances.txt", "node_importances.txt",
                                        "node_importances_sum_IIC.txt", "nodes.txt",
                                        "overall_indices.txt", "results_all_EC(IIC).txt"}));
}

TEST(ResultFiles, ADirectoryThatTakesNoFileStopsTheInvocationBeforeComputing) {
    // One line, nothing computed and no file made, also for the later runs of
    // a sweep: a prefix in a directory that does not exist, and a working
    // directory on a read-only file system (mounting needs root).
    Scratch s;
    s.copy_fixture("path3", "nodes.txt");
    s.copy_fixture("path3", "distances.txt");
    const std::vector<std::string> inputs = {"-nodeFile", (s.dir() / "nodes.txt").string(),
                                             "-conFile", (s.dir() / "distances.txt").string(),
                                             "-IIC"};
    const std::string stops =
        "): no result file could be written there, so this invocation "
        "stops.\n";
    {
        SCOPED_TRACE("missing directory");
        const std::vector<std::string> args = e2e::args_with(
            inputs, {"-prefix", "missing/run", "-confMultipleValues", "500", "1500", "500"});
        std::string out;
        EXPECT_EQ(run_in(s.dir(), args, out), 1);
        EXPECT_EQ(out,
                  "Error: Cannot create files in the directory missing (No such file or "
                  "directory" +
                      stops);
        EXPECT_EQ(s.entries(), (std::vector<std::string>{"distances.txt", "nodes.txt"}));
    }
    const fs::path ro = s.dir() / "ro";
    fs::create_directory(ro);
    if (mount("tmpfs", ro.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
        GTEST_SKIP() << "a read-only tmpfs cannot be mounted here (" << std::strerror(errno) << ")";
    SCOPED_TRACE("read-only file system");
    std::string out;
    EXPECT_EQ(run_in(ro, e2e::args_with(inputs, {"-confAdj", "1500"}), out), 1);
    EXPECT_EQ(out, "Error: Cannot create files in the directory " + fs::canonical(ro).string() +
                       " (Read-only file system" + stops);
    umount2(ro.c_str(), MNT_DETACH);
    EXPECT_EQ(s.entries(), (std::vector<std::string>{"distances.txt", "nodes.txt", "ro"}));
}

}  // namespace
