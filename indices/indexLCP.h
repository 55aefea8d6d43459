#pragma once

#include <vector>

// LCP: sum over components of (component attribute / AL)^2, with its
// numerator (the sum of squared component attributes).
class indexLCP {
  public:
    explicit indexLCP(int n);
    // With AL == 0 the quotient is not formed and LCP stays 0.
    void generate(int nComponents, const std::vector<int>& componentId,
                  const std::vector<float>& sizes, float AL);
    double value() const { return value_; }
    double valueIndexNumerator() const { return numerator_; }

  private:
    double value_;
    double numerator_;
    int n_;
};
