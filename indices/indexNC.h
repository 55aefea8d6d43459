#pragma once

#include <vector>

#include "searches/algBFS.h"

// NC: number of components.
class indexNC {
  public:
    explicit indexNC(int n);
    // Writes the component number of each node into componentId (n entries).
    void generate(std::vector<int>& componentId, const edgesListArray& edgesList);
    int value() const { return value_; }

  private:
    int value_;
    int n_;
};
