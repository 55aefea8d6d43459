#pragma once

#include <cstdint>
#include <vector>

// How one run's scenarios are shared among the processes of a job (ranks/
// holds the one over MPI). Every process makes the same calls in the same
// order. Each evaluates its own contiguous range of every family, whole: no
// scenario's sum is split. Rank 0 computes the overall indices, gathers every
// record, and alone prints and writes.
class scenarioShare {
  public:
    virtual ~scenarioShare() = default;
    virtual int rank() const = 0;
    virtual int ranks() const = 0;
    // Every rank's range over items 0..costs.size()-1 by their estimated
    // cost, rank 0 also carrying `lead_extra` (its work on the overall
    // indices): ranks() + 1 bounds, rank r owning [bounds[r], bounds[r + 1]).
    // Each rank computes them from the same costs, without waiting for the
    // others.
    virtual std::vector<int> bounds(const std::vector<double>& costs, double lead_extra) = 0;
    // Every rank's bytes one after another in rank order, on rank 0; empty
    // on the others. `expected` holds each rank's byte count as rank 0's
    // bounds give it: a rank that sends another count ends the job.
    virtual std::vector<char> gather(const std::vector<char>& mine,
                                     const std::vector<std::int64_t>& expected) = 0;
    // Rank 0's values, on every rank.
    virtual void broadcast(std::vector<double>& values) = 0;
};
