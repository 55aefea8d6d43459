#pragma once

#include "searches/algBFS.h"

// H: half the sum of 1/nl_ij over ordered reachable pairs i != j.
class indexH {
  public:
    explicit indexH(int n);
    void generate(const edgesListArray& edgesList);
    float value() const { return value_; }

  private:
    float value_;
    int n_;
};
