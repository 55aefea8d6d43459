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
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/revision.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/e2e_util.h"
#include "tests/support/revision_skip.h"

namespace {

namespace fs = e2e::fs;
using e2e::child;
using e2e::heldFifo;
using e2e::Scratch;
using e2e::spawn;
using e2e::wait_for;
using e2e::wait_until;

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
    // The first run holds its lock while it waits to write its events.
    heldFifo events(s.dir() / "execution_events.txt", true);
    ASSERT_TRUE(events.ready());
    const child first = spawn(s.dir(), with_events(kPath3), false);
    ASSERT_TRUE(
        wait_until([&] { return e2e::holds_flock(first.pid, s.dir() / ".velmora.lock"); }, 30));

    e2e::RunResult second = s.run(with_events(kPath3));
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out,
              "Error: Another run holds the lock .velmora.lock on these result files; this "
              "invocation stops. Wait for that run to end or give another -prefix.\n");
    // Another prefix shares the directory meanwhile.
    e2e::RunResult other = s.run(with_events(e2e::args_with(kPath3, {"-prefix", "other"})));
    EXPECT_EQ(other.status, 0) << other.out;

    const std::string text = events.drain();
    EXPECT_EQ(wait_for(first), 0);
    if (!revision::direct_output) {
        // The events are the first run's own.
        EXPECT_EQ(text.rfind("Executing the following command: " +
                                 e2e::echoed_command(with_events(kPath3)) + "\n",
                             0),
                  0u)
            << text;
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
    std::unique_ptr<heldFifo> events;
    if (earlier) {
        ASSERT_EQ(mkfifo((s.dir() / "nodes.txt").c_str(), 0600), 0);
    } else {
        s.copy_fixture("path3", "nodes.txt");
        events = std::make_unique<heldFifo>(s.dir() / "execution_events.txt", true);
        ASSERT_TRUE(events->ready());
    }
    const child run = spawn(s.dir(), kPath3, true);
    const std::string first_line =
        earlier ? "Execution started at: " : "Executing the following command: ";
    const std::string got = e2e::read_until(run, first_line, 30);
    EXPECT_TRUE(e2e::contains(got, first_line)) << got;
    EXPECT_TRUE(e2e::still_running(run));
    if (earlier) {
        kill(run.pid, SIGKILL);
        wait_for(run);
        return;
    }
    events->drain();
    const std::string rest = e2e::read_until(run, "seconds\n", 60);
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
    out = e2e::read_rest(c);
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

// A chain of n patches 500 m apart: links.txt lists every pair (about 10
// bytes a line) and the events file holds a progress line or two per patch,
// enough to fill a pipe of one page from 120 patches on.
void write_chain(const Scratch& s, int n) {
    std::ostringstream nodes, cons;
    for (int i = 1; i <= n; ++i) {
        nodes << i << "\t" << i % 7 + 1 << "\n";
        if (i > 1) cons << i - 1 << "\t" << i << "\t500\n";
    }
    s.write("nodes.txt", nodes.str());
    s.write("distances.txt", cons.str());
}

const std::vector<std::string> kChain = {"-nodeFile", "nodes.txt", "-conFile", "distances.txt",
                                         "-confAdj",  "1000",      "-IIC",     "-wlinks"};

TEST(ResultFiles, AReaderThatGoesAwayFailsThatFileAndNotTheRun) {
    // The reader of a FIFO under a result name or the events name closes it
    // while the run writes: the file is reported, the run goes on to its end
    // and lets its lock go.
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        const char* fifo;
        int status;
        std::string line;
    };
    const Case cases[] = {
        {"links.txt", 1, "Error: Cannot write result file links.txt (Broken pipe).\n"},
        {"execution_events.txt", 0,
         "Warning: The events file execution_events.txt could not be written whole (Broken "
         "pipe): it stops after "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fifo);
        Scratch s;
        write_chain(s, 150);
        heldFifo fifo(s.dir() / c.fifo, false);
        ASSERT_TRUE(fifo.ready());
        const child run = spawn(s.dir(), kChain, true);
        ASSERT_TRUE(wait_until([&] { return fifo.full(); }, 30));
        fifo.close_reader();
        const std::string out = e2e::read_rest(run);
        EXPECT_EQ(wait_for(run), c.status) << out;
        EXPECT_TRUE(e2e::contains(out, c.line)) << out;
        EXPECT_TRUE(e2e::contains(out, "Total processing time:")) << out;
        EXPECT_FALSE(s.exists(".velmora.lock"));
        EXPECT_TRUE(s.exists("node_importances.txt"));
    }
}

TEST(ResultFiles, AnEventsFileCutShortIsSaidWithItsLimit) {
    // Under ulimit -f the events file takes what fits and the screen says
    // why it ends there; at 0 an earlier events file is emptied, and said so.
    SKIP_IN_EARLIER_REVISION();
    for (rlim_t limit : {rlim_t{512}, rlim_t{0}}) {
        SCOPED_TRACE(limit);
        Scratch s;
        s.copy_fixture("path3", "nodes.txt");
        s.copy_fixture("path3", "distances.txt");
        s.write("execution_events.txt", std::string(600, 'e'));
        std::string out;
        // At 0 no result file fits either.
        EXPECT_EQ(run_in(s.dir(), kPath3, out, limit), limit == 0 ? 1 : 0) << out;
        const std::string bytes = std::to_string(limit);
        EXPECT_TRUE(e2e::contains(
            out,
            "Progress of the calculations is being written to file execution_events.txt\n"
            "Warning: The events file execution_events.txt could not be written whole (File "
            "too large, over the file-size limit of " +
                bytes + " bytes set by ulimit -f): it stops after " + bytes +
                " bytes, and the rest of the progress of the calculations is lost.\n"))
            << out;
        const std::string events = s.read("execution_events.txt");
        EXPECT_EQ(events.size(), limit);
        EXPECT_EQ(events.rfind("Executing the following command: ", 0),
                  limit ? 0u : std::string::npos);
    }
}

TEST(ResultFiles, ADanglingSymbolicLinkIsNamedAsSuch) {
    // ls shows the name, so "No such file or directory" alone would mislead.
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        const char* name;
        const char* to;
        std::string line;
    };
    const Case cases[] = {
        {"links.txt", "nowhere/links.txt",
         "Error: Cannot write result file links.txt (it is a symbolic link to nowhere/links.txt, "
         "whose directory does not exist).\n"},
        {"results_all_EC(IIC).txt", "../gone/ec.txt",
         "Error: Cannot append to result file results_all_EC(IIC).txt (it is a symbolic link to "
         "../gone/ec.txt, whose directory does not exist): this run's lines were not added.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        s.copy_fixture("path3", "nodes.txt");
        s.copy_fixture("path3", "distances.txt");
        fs::create_symlink(c.to, s.dir() / c.name);
        const e2e::RunResult r = s.run(e2e::args_with(kPath3, {"-wlinks"}));
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_TRUE(e2e::contains(r.out, c.line)) << r.out;
        EXPECT_EQ(fs::read_symlink(s.dir() / c.name), c.to);
    }
}

TEST(ResultFiles, NamesTooLongStopTheInvocationBeforeComputing) {
    // Every name of every run is checked first: one line names the longest,
    // and no file is made or changed (overall_indices.txt, the summaries).
    SKIP_IN_EARLIER_REVISION();
    const std::string x222(222, 'x'), x225(225, 'x'), x241(241, 'x'), x242(242, 'x');
    std::string deep;
    while (deep.size() < 4080) deep += "d/";
    struct Case {
        const char* name;
        std::vector<std::string> more;
        std::string line;
    };
    const std::string stops =
        ", so this invocation stops before computing anything. Give a shorter -prefix.\n";
    const Case cases[] = {
        {"the longest result name (-wprobmax)",
         {"-prefix", x222, "-confProb", "1000", "0.5", "-PC", "-wprobmax"},
         "Error: The file name " + x222 +
             "_maximum_product_probabilities.txt is too long: it holds 256 bytes, over the limit "
             "of 255 bytes for a file name" +
             stops},
        {"the first of two of the same length",
         {"-prefix", x241},
         "Error: The file name " + x241 +
             "_node_importances.txt is too long: it holds 262 bytes, over the limit of 255 bytes "
             "for a file name" +
             stops},
        {"the lock, with no other prefixed name",
         {"-prefix", x242, "-screenout", "onlyoverall"},
         "Error: The file name ." + x242 +
             "_velmora.lock is too long: it holds 256 bytes, over the limit of 255 bytes for a "
             "file name" +
             stops},
        {"a later run of a sweep",
         {"-prefix", x225, "-confMultipleValues", "1", "100000", "99999"},
         "Error: The file name " + x225 +
             "_b_100000__node_importances.txt is too long: it holds 256 bytes, over the limit of "
             "255 bytes for a file name" +
             stops},
        {"a path",
         {"-prefix", deep + "p"},
         "Error: The file name " + deep +
             "p_node_importances.txt is too long: it holds 4102 bytes, over the limit of 4095 "
             "bytes for a path" +
             stops},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        s.copy_fixture("path3", "nodes.txt");
        s.copy_fixture("path3", "distances.txt");
        s.write("overall_indices.txt", "earlier run\n");
        std::vector<std::string> args = kPath3;
        args.insert(args.end(), c.more.begin(), c.more.end());
        const e2e::RunResult r = s.run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.line);
        EXPECT_EQ(s.entries(),
                  (std::vector<std::string>{"distances.txt", "nodes.txt", "overall_indices.txt"}));
        s.expect_file("overall_indices.txt", "earlier run\n");
    }
}

TEST(ResultFiles, ARunThatCannotTakeItsLockSaysSo) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    s.copy_fixture("path3", "nodes.txt");
    s.copy_fixture("path3", "distances.txt");
    s.mkdir(".velmora.lock");
    const e2e::RunResult r = s.run(kPath3);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind("Warning: The lock .velmora.lock cannot be taken (Is a directory): this "
                          "run goes on unlocked, so another run started meanwhile with the same "
                          "result names could mix its files with this one's.\n",
                          0),
              0u)
        << r.out;
    EXPECT_TRUE(s.exists("node_importances.txt"));
}

}  // namespace
