#pragma once

#include <vector>

// How one run's scenarios are shared among the processes of a job (ranks/
// holds the one over MPI). Every process makes the same calls in the same
// order. Each evaluates its own contiguous range of every family, whole: no
// scenario's sum is split. Rank 0 gathers every record, and alone prints and
// writes.
class scenarioShare {
  public:
    virtual ~scenarioShare() = default;
    virtual int rank() const = 0;
    virtual int ranks() const = 0;
    // Every rank's range over items 0..costs.size()-1 by their estimated
    // cost: ranks() + 1 bounds, rank r owning [bounds[r], bounds[r + 1]).
    // The same bounds on every rank (rank 0's).
    virtual std::vector<int> bounds(const std::vector<double>& costs) = 0;
    // Every rank's bytes one after another in rank order, on rank 0; empty
    // on the others.
    virtual std::vector<char> gather(const std::vector<char>& mine) = 0;
};
