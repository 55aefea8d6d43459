#pragma once

#include <vector>

#include "searches/algBFS.h"

class algDFS {
  public:
    explicit algDFS(int n);

    // Labels the components 0, 1, ... in the order of their lowest node index
    // and sets count to their number. comp must hold at least n entries.
    // With n = 0, count is 0 and nothing is touched.
    void components_search(const edgesListArray& edgesList, std::vector<int>& comp,
                           int& count) const;

  private:
    int n;
};
