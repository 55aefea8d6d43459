#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/scenarioShare.h"
#include "ranks/inputDigest.h"

// The processes of one velmora job. Built with MPI (-DVELMORA_MPI=ON) and
// started by a launcher (mpirun, mpiexec, srun), every process is a rank of
// MPI_COMM_WORLD; otherwise, and in the default build, the process is the
// job's one rank and nothing here communicates.
class rankJob final : public scenarioShare {
  public:
    // Joins the job once, at start-up. A rank other than 0 sends its standard
    // output nowhere: rank 0 alone prints. A rank that crashes says so on its
    // standard error, naming itself, and the launcher ends the job.
    static rankJob& start(int& argc, char**& argv);
    static rankJob& current();

    int rank() const override { return rank_; }
    int ranks() const override { return ranks_; }
    bool leads() const { return rank_ == 0; }
    std::vector<int> bounds(const std::vector<double>& costs, double lead_extra) override;
    std::vector<char> gather(const std::vector<char>& mine,
                             const std::vector<std::int64_t>& expected) override;
    void broadcast(std::vector<double>& values) override;

    // Compares every rank's exp and log checksum with rank 0's; where one
    // differs, rank 0 prints the line naming the ranks and hosts and every
    // rank gets false: the run must not start.
    bool same_bits();
    // Compares every rank's digest of its command line, settings and input
    // files with rank 0's; where one differs, rank 0 prints the line naming
    // the first such rank, its host and what differs, and every rank gets
    // false: the run must not start.
    bool same_inputs(const inputDigest& mine);
    // Whether every rank got ready (read its input); rank 0 names those that
    // did not. Every rank gets the same answer.
    bool all_ready(bool ready);
    // Every rank's busy seconds (its own, less the time it waited for the
    // others to gather), on rank 0; empty on the others.
    std::vector<double> busy_seconds(double elapsed);
    // Ends the whole job with a non-zero status after `message` on standard
    // error: a fatal error of one rank must not leave the others waiting.
    [[noreturn]] void fail(const std::string& message);
    // Leaves the job at the normal end of the process.
    void finish();
    std::string host() const { return host_; }

  private:
    rankJob() = default;
    // Every rank's host, on rank 0; a collective call.
    std::vector<std::string> gather_hosts() const;
    int rank_ = 0;
    int ranks_ = 1;
    bool joined_ = false;
    double waited_ = 0.0;  // seconds spent in collective calls
    std::string host_;
};
