// The job of the build without MPI: one rank, nothing to exchange.
#include <cstdio>
#include <cstdlib>

#include "ranks/rankJob.h"

// Never starts MPI: the process keeps the defaults of rank 0 of one rank and an empty host.
rankJob& rankJob::start(int&, char**&) { return current(); }

rankJob& rankJob::current() {
    static rankJob job;
    return job;
}

// The one rank takes every scenario, so 5 costs give bounds {0, 5}; lead_extra changes nothing.
std::vector<int> rankJob::bounds(const std::vector<double>& costs, double) {
    return {0, static_cast<int>(costs.size())};
}

std::vector<char> rankJob::gather(const std::vector<char>& mine,
                                  const std::vector<std::int64_t>&) {
    return mine;
}

void rankJob::broadcast(std::vector<double>&) {}

bool rankJob::same_bits() { return true; }

bool rankJob::same_inputs(const inputDigest&) { return true; }

bool rankJob::all_ready(bool ready) { return ready; }

// No collective call is ever waited for, so all of elapsed counts as busy.
std::vector<double> rankJob::busy_seconds(double elapsed) { return {elapsed}; }

// No other rank waits for this one, so exiting with status 1 is enough.
void rankJob::fail(const std::string& message) {
    std::fputs((message + "\n").c_str(), stderr);
    std::exit(1);
}

void rankJob::finish() {}
