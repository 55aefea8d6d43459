/*
 * Labels connected components, flooding each with an explicit stack from its lowest unlabelled
 * node through the edgesList neighbour pointers.
 */
#include "searches/algDFS.h"

#include <stack>

algDFS::algDFS(int n) : n(n) {}

void algDFS::components_search(const edgesListArray& edgesList, std::vector<int>& comp,
                               int& count) const {
    count = 0;
    if (n <= 0) return;  // no node 0 to start from
    for (int i = 0; i < n; ++i) comp[i] = -1;
    int start = 0;
    while (start < n) {
        comp[start] = count;
        std::stack<int> stack;
        stack.push(start);
        while (!stack.empty()) {
            const int u = stack.top();
            stack.pop();
            for (int v : *edgesList[u]) {
                // Labelling when pushed, not when popped, keeps a node from entering the stack
                // twice.
                if (comp[v] == -1) {
                    comp[v] = count;
                    stack.push(v);
                }
            }
        }
        // start only moves forward, so the scan for the next start is linear overall.
        ++count;
        while (start < n && comp[start] != -1) ++start;
    }
}
