#pragma once

#include <vector>

// One node of a landscape. An empty row stands for a row never reserved.
struct tessella {
    float size = 0.0f;             // the node's attribute a_i
    int id = 0;                    // identifier from the node file; labels output only
    std::vector<int> neighbours;   // linked node indices, in insertion order: decides search order and ties
    std::vector<int> nl;           // nl_ij: links on a shortest path from this node
    std::vector<float> p;          // p_ij: direct probabilities
    std::vector<float> p_maxim_product;  // p*_ij: maximum-product probabilities
};
