// The job over MPI: compiled in the -DVELMORA_MPI=ON build only.
#include <fcntl.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/reports.h"
#include "ranks/bitsProbe.h"
#include "ranks/costSplit.h"
#include "ranks/gatherRounds.h"
#include "ranks/rankJob.h"

namespace {

// What a launcher sets in the environment of the processes it starts
// (Open MPI, MPICH's Hydra, PMIx and PMI-2 as srun gives them). Without any,
// the process was started by hand and runs alone, without MPI_Init: exactly
// the default build's run.
bool started_by_launcher() {
    const char* names[] = {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_RANK", "PMI_RANK",
                           "MPI_LOCALNRANKS"};
    for (const char* name : names)
        if (std::getenv(name) != nullptr) return true;
    return false;
}

// Test hook: the rank named here aborts at the start of its first scenario
// family, as a crash would.
int env_rank(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr || *v == '\0' ? -1 : std::atoi(v);
}

// Test hook: "RANK:LABEL" makes every reservation labelled LABEL fail on
// rank RANK, so that it alone takes the slower way.
void fail_reservations_on_this_rank(int rank) {
    const char* v = std::getenv("VELMORA_TEST_RESERVATIONS_FAIL");
    if (v == nullptr) return;
    const std::string text(v);
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || std::atoi(text.substr(0, colon).c_str()) != rank) return;
    pvr::fail_reservations_labelled(text.substr(colon + 1));
}

// The most bytes one round of a gather carries from all ranks together.
// Test hook: VELMORA_TEST_GATHER_ROUND sets another, so that a small job
// takes many rounds (every rank must have the same: the digest checks it).
std::int64_t gather_round_bytes() {
    const char* v = std::getenv("VELMORA_TEST_GATHER_ROUND");
    if (v != nullptr && *v != '\0') {
        char* end = nullptr;
        const long long bytes = std::strtoll(v, &end, 10);
        if (*end == '\0' && bytes > 0) return bytes;
    }
    return std::int64_t{1} << 30;
}

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The crash line, made before any crash: a signal handler may only write it.
char crash_line[512];
std::size_t crash_length = 0;

void on_crash(int signal) {
    ssize_t ignored = ::write(STDERR_FILENO, crash_line, crash_length);
    (void)ignored;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Adds the wall time of a collective call to the rank's waiting time.
class waiting {
  public:
    explicit waiting(double& total) : total_(total), start_(seconds_now()) {}
    ~waiting() { total_ += seconds_now() - start_; }
    waiting(const waiting&) = delete;
    waiting& operator=(const waiting&) = delete;

  private:
    double& total_;
    double start_;
};

// Waits for a nonblocking collective call, asleep between looks: a rank that
// is done waits for the slowest one without taking a processor from it (a
// blocking call would spin on one, and ranks often share a machine's cores).
void idle_until_done(MPI_Request& request) {
    const timespec pause{0, 1000000};  // 1 ms: nothing beside a run's minutes
    for (int done = 0;;) {
        MPI_Test(&request, &done, MPI_STATUS_IGNORE);
        if (done) return;
        nanosleep(&pause, nullptr);
    }
}

// Any process still in the job when it exits without finish() (a run stopped
// with std::exit) ends the whole job: the others would wait for it forever.
void leave_at_exit() {
    int initialized = 0, finalized = 0;
    MPI_Initialized(&initialized);
    MPI_Finalized(&finalized);
    if (!initialized || finalized) return;
    if (rankJob::current().ranks() > 1) MPI_Abort(MPI_COMM_WORLD, 1);
    MPI_Finalize();
}

}  // namespace

rankJob& rankJob::current() {
    static rankJob job;
    return job;
}

rankJob& rankJob::start(int& argc, char**& argv) {
    rankJob& job = current();
    if (job.joined_ || !started_by_launcher()) return job;
    MPI_Init(&argc, &argv);
    job.joined_ = true;
    // A failed call, a lost peer among them, ends the job rather than leave
    // the others waiting.
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_ARE_FATAL);
    MPI_Comm_rank(MPI_COMM_WORLD, &job.rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &job.ranks_);
    char name[MPI_MAX_PROCESSOR_NAME] = {};
    int length = 0;
    MPI_Get_processor_name(name, &length);
    job.host_.assign(name, static_cast<std::size_t>(length));
    std::atexit(leave_at_exit);
    if (job.ranks_ == 1) return job;
    fail_reservations_on_this_rank(job.rank_);

    const std::string line = "Error: rank " + std::to_string(job.rank_) + " (" + job.host_ +
                             ") ended abnormally; the whole run stops and writes no result "
                             "file.\n";
    crash_length = std::min(line.size(), sizeof crash_line);
    std::memcpy(crash_line, line.data(), crash_length);
    for (int s : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(s, on_crash);

    if (job.rank_ != 0) {
        std::fflush(stdout);
        const int nowhere = ::open("/dev/null", O_WRONLY);
        if (nowhere >= 0) {
            ::dup2(nowhere, STDOUT_FILENO);
            ::close(nowhere);
        }
    }
    return job;
}

std::vector<int> rankJob::bounds(const std::vector<double>& costs, double lead_extra) {
    if (rank_ == env_rank("VELMORA_TEST_ABORT_RANK")) std::abort();
    // The same costs give the same bounds on every rank (their bits are
    // checked at start-up); gather() checks what each rank then sends.
    return split_by_cost(costs, ranks_, lead_extra);
}

std::vector<char> rankJob::gather(const std::vector<char>& mine,
                                  const std::vector<std::int64_t>& expected) {
    if (ranks_ == 1) return mine;
    waiting w(waited_);
    // Sizes first, then rounds of at most 1 GiB in all (a count of
    // MPI_Gatherv is an int, and so is every displacement into a round).
    const std::int64_t share = gather_share(ranks_, gather_round_bytes());
    const std::int64_t size = static_cast<std::int64_t>(mine.size());
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(ranks_));
    MPI_Request r;
    MPI_Igather(&size, 1, MPI_INT64_T, sizes.data(), 1, MPI_INT64_T, 0, MPI_COMM_WORLD, &r);
    idle_until_done(r);
    std::int64_t largest = size;
    MPI_Iallreduce(&size, &largest, 1, MPI_INT64_T, MPI_MAX, MPI_COMM_WORLD, &r);
    idle_until_done(r);
    if (rank_ == 0) {
        for (int q = 0; q < ranks_; ++q)
            if (sizes[q] != expected[q])
                fail("Error: rank " + std::to_string(q) + " evaluated another range of scenarios "
                     "than rank 0 gave it (" + std::to_string(sizes[q]) + " bytes of records, not " +
                     std::to_string(expected[q]) + "); the whole run stops and writes no result "
                     "file.");
    }
    std::vector<char> all;
    std::vector<std::int64_t> at(static_cast<std::size_t>(ranks_), 0);
    if (rank_ == 0) {
        std::int64_t total = 0;
        for (int r = 0; r < ranks_; ++r) {
            at[r] = total;
            total += sizes[r];
        }
        all.resize(static_cast<std::size_t>(total));
    }
    std::vector<int> counts(static_cast<std::size_t>(ranks_)), displs(counts.size());
    for (std::int64_t done = 0; done < largest; done += share) {
        const int count = static_cast<int>(std::clamp<std::int64_t>(size - done, 0, share));
        // Each round lands in a buffer of its own: the ranks' pieces of one
        // round are not adjacent in the whole.
        std::vector<char> round;
        if (rank_ == 0) {
            int sum = 0;
            for (int r = 0; r < ranks_; ++r) {
                counts[r] = static_cast<int>(std::clamp<std::int64_t>(sizes[r] - done, 0, share));
                displs[r] = sum;
                sum += counts[r];
            }
            round.resize(static_cast<std::size_t>(sum));
        }
        MPI_Igatherv(mine.data() + std::min(done, size), count, MPI_BYTE, round.data(),
                     counts.data(), displs.data(), MPI_BYTE, 0, MPI_COMM_WORLD, &r);
        idle_until_done(r);
        if (rank_ == 0) {
            for (int r = 0; r < ranks_; ++r)
                std::copy(round.begin() + displs[r], round.begin() + displs[r] + counts[r],
                          all.begin() + at[r] + done);
        }
    }
    return all;
}

void rankJob::broadcast(std::vector<double>& values) {
    if (ranks_ == 1) return;
    waiting w(waited_);
    MPI_Request r;
    MPI_Ibcast(values.data(), static_cast<int>(values.size()), MPI_DOUBLE, 0, MPI_COMM_WORLD, &r);
    idle_until_done(r);
}

bool rankJob::same_bits() {
    if (ranks_ == 1) return true;
    std::uint64_t sum = exp_log_checksum();
    if (rank_ == env_rank("VELMORA_TEST_PROBE_RANK")) sum ^= 1u;
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(ranks_));
    MPI_Gather(&sum, 1, MPI_UINT64_T, sums.data(), 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
    const std::vector<std::string> hosts = gather_hosts();
    int same = 1;
    if (rank_ == 0) {
        const std::string line = probe_mismatch_line(sums, hosts);
        if (!line.empty()) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            same = 0;
        }
    }
    MPI_Bcast(&same, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return same != 0;
}

std::vector<std::string> rankJob::gather_hosts() const {
    char name[MPI_MAX_PROCESSOR_NAME] = {};
    std::strncpy(name, host_.c_str(), sizeof name - 1);
    std::vector<char> names(static_cast<std::size_t>(ranks_) * MPI_MAX_PROCESSOR_NAME);
    MPI_Gather(name, MPI_MAX_PROCESSOR_NAME, MPI_CHAR, names.data(), MPI_MAX_PROCESSOR_NAME,
               MPI_CHAR, 0, MPI_COMM_WORLD);
    std::vector<std::string> hosts;
    if (rank_ == 0)
        for (int r = 0; r < ranks_; ++r) hosts.emplace_back(&names[r * MPI_MAX_PROCESSOR_NAME]);
    return hosts;
}

bool rankJob::same_inputs(const inputDigest& digest) {
    if (ranks_ == 1) return true;
    // Some bytes a file and a setting: far below an int's range.
    const std::string mine = serialize(digest);
    int size = static_cast<int>(mine.size());
    std::vector<int> sizes(static_cast<std::size_t>(ranks_)), displs(sizes.size());
    MPI_Gather(&size, 1, MPI_INT, sizes.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    std::string all;
    if (rank_ == 0) {
        int total = 0;
        for (int r = 0; r < ranks_; ++r) {
            displs[r] = total;
            total += sizes[r];
        }
        all.resize(static_cast<std::size_t>(total));
    }
    MPI_Gatherv(mine.data(), size, MPI_BYTE, all.data(), sizes.data(), displs.data(), MPI_BYTE, 0,
                MPI_COMM_WORLD);
    const std::vector<std::string> hosts = gather_hosts();
    int same = 1;
    if (rank_ == 0) {
        std::vector<inputDigest> digests;
        for (int r = 0; r < ranks_; ++r)
            digests.push_back(deserialize(all.substr(static_cast<std::size_t>(displs[r]),
                                                     static_cast<std::size_t>(sizes[r]))));
        const std::string line = digest_mismatch_line(digests, hosts);
        if (!line.empty()) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            same = 0;
        }
    }
    MPI_Bcast(&same, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return same != 0;
}

bool rankJob::all_ready(bool ready) {
    if (ranks_ == 1) return ready;
    int mine = ready ? 1 : 0;
    std::vector<int> all(static_cast<std::size_t>(ranks_));
    MPI_Request r;
    MPI_Igather(&mine, 1, MPI_INT, all.data(), 1, MPI_INT, 0, MPI_COMM_WORLD, &r);
    idle_until_done(r);
    int go = mine;
    if (rank_ == 0 && ready) {
        std::string missing;
        int count = 0;
        for (int r = 1; r < ranks_; ++r)
            if (all[r] == 0) missing += (count++ == 0 ? "" : ", ") + std::to_string(r);
        if (count > 0) {
            std::printf("Error: %s %s could not load the run's input, so this run stops.\n",
                        count == 1 ? "rank" : "ranks", missing.c_str());
            std::fflush(stdout);
            go = 0;
        }
    }
    MPI_Ibcast(&go, 1, MPI_INT, 0, MPI_COMM_WORLD, &r);
    idle_until_done(r);
    return go != 0;
}

std::vector<double> rankJob::busy_seconds(double elapsed) {
    const double busy = elapsed - waited_;
    waited_ = 0.0;
    if (ranks_ == 1) return {busy};
    std::vector<double> all(rank_ == 0 ? static_cast<std::size_t>(ranks_) : 0);
    MPI_Request r;
    MPI_Igather(&busy, 1, MPI_DOUBLE, all.data(), 1, MPI_DOUBLE, 0, MPI_COMM_WORLD, &r);
    idle_until_done(r);
    return all;
}

void rankJob::fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    if (joined_ && ranks_ > 1) MPI_Abort(MPI_COMM_WORLD, 1);
    std::exit(1);
}

void rankJob::finish() {
    if (!joined_) return;
    int finalized = 0;
    MPI_Finalized(&finalized);
    if (!finalized) MPI_Finalize();
}
