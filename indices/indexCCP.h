#pragma once

#include <vector>

// CCP: sum over components of (component attribute / AT)^2.
class indexCCP {
  public:
    explicit indexCCP(int n);
    // With AT == 0 (no attribute anywhere) CCP is 0.
    void generate(int nComponents, const std::vector<int>& componentId,
                  const std::vector<float>& sizes, float AT);
    float value() const { return value_; }

  private:
    float value_;
    int n_;
};
