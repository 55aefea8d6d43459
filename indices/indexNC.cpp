/*
 * A DFS component search labels every node and stores the component count in value_.
 */
#include "indices/indexNC.h"

#include "searches/algDFS.h"

indexNC::indexNC(int n) : value_(0), n_(n) {}

void indexNC::generate(std::vector<int>& componentId, const edgesListArray& edgesList) {
    algDFS(n_).components_search(edgesList, componentId, value_);
}
