/*
 * Builds the node records of a landscape, either from the loader's pair rows (create_land) or as a
 * copy of another landscape with one change for a scenario. Every builder sets ids, sizes, AT and
 * AL first, then the binary neighbour lists when binary is set, then the probability lists (pto,
 * p) and zeroed p* rows when probabilistic is set. The nl and p* rows are only reserved here;
 * later index computations fill them. The copies only read src, take its PC settings and hopRows,
 * and, when a node is removed, shift every index above it down by one.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "base/indexTerms.h"
#include "base/landscape.h"
#include "base/reports.h"

namespace {

// Test hooks of the text-raising row guards; they never reach the output.
const char* const kNlRowsHook = "landscape_nl_rows";
const char* const kProbRowsHook = "landscape_p_rows";

// A local alias of links_at, so every builder decides a link exactly as the shared index
// arithmetic does.
bool links(float v, bool distanceType, bool probabilityType, bool linkType, float threshold) {
    return links_at(v, distanceType, probabilityType, linkType, threshold);
}

// Removes only the first occurrence; a value that is absent leaves the list unchanged.
void erase_first(std::vector<int>& list, int value) {
    auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end()) list.erase(it);
}

bool contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Common first steps of every copy: records, n, PC settings.
template <class T>
void start_copy(landscape<T>& l, const landscape<T>& src, int n, const char* nodes_label) {
    // n is the copy's node count: src->n - 1, src->n or src->n + 1, depending on the copy.
    l.nodes = pvr::labelled_array<tessella>(static_cast<std::size_t>(n), nodes_label);
    l.n = n;
    l.pcHeur = src.pcHeur;
    l.pcHeurAll = src.pcHeurAll;
}

// Copies id and size of every source node and AT, AL (the unchanged-node copies).
template <class T>
void copy_node_values(landscape<T>& l, const landscape<T>& src) {
    for (int i = 0; i < l.n; ++i) {
        l.nodes[i].id = src.nodes[i].id;
        l.nodes[i].size = src.nodes[i].size;
    }
    // AT and AL are taken as they stand, since these copies keep every node's size.
    l.sizeTotalHabitat = src.sizeTotalHabitat;
    l.sizeLandscapeArea = src.sizeLandscapeArea;
}

// Every p_maxim_product entry starts at 0: the PC computation fills them.
template <class T>
void reserve_copy_probability_rows(landscape<T>& l, const char* label) {
    // Rows are as wide as the copy's n, not src's.
    for (int i = 0; i < l.n; ++i)
        l.nodes[i].p_maxim_product =
            pvr::labelled_array<float>(static_cast<std::size_t>(l.n), label, 0.0f);
}

template <class T>
void copy_lists(landscape<T>& l, const landscape<T>& src) {
    // Whole lists are copied; the caller then edits the one changed pair.
    for (int i = 0; i < l.n; ++i) l.nodes[i].neighbours = src.nodes[i].neighbours;
}

template <class T>
void copy_probability_rows(landscape<T>& l, const landscape<T>& src) {
    // Runs over src->n rows: in the adding copy the new node's lists start empty and are filled
    // afterwards.
    for (int i = 0; i < src.n; ++i) {
        l.nodes[i].pto = src.nodes[i].pto;
        l.nodes[i].p = src.nodes[i].p;
    }
}

// Whether a probability must be stored: every unstored pair reads +0.
bool stored(float p) { return !(p == 0.0f && !std::signbit(p)); }

// Appends p_ij to both nodes' lists; called in ascending (i, j) order, j < i,
// with each node's own entry appended once its lower pairs are in, so every
// list stays ascending.
void add_pair(std::vector<tessella>& nodes, int i, int j, float p) {
    // No checks here; the caller's order is what keeps the lists ascending.
    nodes[i].pto.push_back(j);
    nodes[i].p.push_back(p);
    nodes[j].pto.push_back(i);
    nodes[j].p.push_back(p);
}

}  // namespace

template <class T>
void landscape<T>::create_land(const std::vector<float>& attributes, const std::vector<int>& ids,
                               const pairRows& connections, int n, std::int64_t AL, bool binary,
                               bool probabilistic, bool distanceType, bool probabilityType,
                               bool linkType, float threshold, float p0, float d0, float pcHeur,
                               bool pcHeurAll, bool hops) {
    nodes = pvr::labelled_array<tessella>(static_cast<std::size_t>(n), "landscape_nodes_1");
    this->n = n;
    this->pcHeur = pcHeur;
    this->pcHeurAll = pcHeurAll;
    sizeTotalHabitat = 0.0f;
    numLinks = 0;
    for (int i = 0; i < n; ++i) {
        nodes[i].id = ids[i];
        nodes[i].size = attributes[i];
        // The float sum in node order; the copies add in the same order, so an unchanged node set
        // gives the same AT.
        sizeTotalHabitat = sizeTotalHabitat + attributes[i];  // float, node order
    }
    // AL is narrowed from an int64 to a float, so large areas round: 16777217 becomes 16777216.
    sizeLandscapeArea = static_cast<float>(AL);

    if (binary) {
        // hopRows records the request even when hopsOnDemand defers the reservation, so the copies
        // later reserve as this source would.
        hopRows = hops;
        if (hops && !hopsOnDemand) reserve_nl_rows();
        numLinks = 0;
        // An unlisted pair links too where its value passes the threshold
        // (a threshold at the largest float, or a probability threshold of 0).
        const bool every =
            links(connections.absent, distanceType, probabilityType, linkType, threshold);
        // j before i: every list comes out ascending (lower neighbours are
        // appended while scanning row i, higher ones by the later rows).
        for (int i = 0; i < n; ++i) {
            // every makes each_below visit the unlisted pairs below i too, with the absent value,
            // since they pass the threshold as well.
            connections.each_below(i, every, [&](int j, float v) {
                if (!links(v, distanceType, probabilityType, linkType, threshold)) return;
                nodes[i].neighbours.push_back(j);
                nodes[j].neighbours.push_back(i);
                ++numLinks;
            });
        }
    }

    if (probabilistic) {
        // The p* rows are reserved even for link-type data, which gets no p lists.
        if (!pmaxOnDemand) reserve_pmax_rows();
        if (distanceType || probabilityType) {
            const float k = distance_constant(p0, d0);
            auto probability = [&](float v) {
                return distanceType ? probability_from_distance(v, k) : v;
            };
            // Unlisted pairs are stored too should their probability not be +0.
            const bool every = stored(probability(connections.absent));
            for (int i = 0; i < n; ++i) {
                connections.each_below(
                    i, every, [&](int j, float v) { add_pair(nodes, i, j, probability(v)); });
                // The self entry p_ii = 1 goes after row i's lower pairs and before the higher
                // ones, which later rows append through add_pair.
                nodes[i].pto.push_back(i);
                nodes[i].p.push_back(1.0f);
            }
        }
    }
}

template <class T>
void landscape<T>::reserve_pmax_rows() {
    // Only empty rows are reserved, so a second call keeps the rows already filled.
    for (int i = 0; i < n; ++i)
        if (nodes[i].p_maxim_product.empty())
            nodes[i].p_maxim_product = pvr::text_guarded_array<float>(
                static_cast<std::size_t>(n), pvr::kRowsReservationText, kProbRowsHook, 0.0f);
}

template <class T>
void landscape<T>::reserve_nl_rows() {
    for (int i = 0; i < n; ++i)
        if (nodes[i].nl.empty())
            nodes[i].nl = pvr::text_guarded_array<int>(static_cast<std::size_t>(n),
                                                       pvr::kRowsReservationText, kNlRowsHook);
}

template <class T>
void landscape<T>::erase_arrays() {
    // swap, not clear(): the memory must go back now, not with the object.
    std::vector<tessella>().swap(nodes);
    std::vector<int>().swap(componentId);
}

template <class T>
void landscape<T>::create_land_with_copy_deleting_one(const landscape* src, int k, bool binary,
                                                      bool probabilistic) {
    start_copy(*this, *src, src->n - 1, "landscape_nodes_2");
    sizeTotalHabitat = 0.0f;
    // s walks the source and i the copy: i equals s below k and s - 1 above it.
    for (int s = 0, i = 0; s < src->n; ++s) {
        if (s == k) continue;
        nodes[i].id = src->nodes[s].id;
        nodes[i].size = src->nodes[s].size;
        sizeTotalHabitat = sizeTotalHabitat + src->nodes[s].size;  // float, node order
        ++i;
    }
    sizeLandscapeArea = src->sizeLandscapeArea;

    if (binary) {
        hopRows = src->hopRows;
        if (hopRows) reserve_nl_rows();
        const std::vector<int>& removed = src->nodes[k].neighbours;
        // Each link of k is counted once in numLinks, so removing k takes away its degree.
        numLinks = src->numLinks - static_cast<int>(removed.size());
        for (int s = 0, i = 0; s < src->n; ++s) {
            if (s == k) continue;
            nodes[i++].neighbours = src->nodes[s].neighbours;
        }
        // Here v is still a source index, shifted to find the copy's row; k is erased before the
        // renumbering below, while it still appears as k.
        for (int v : removed) erase_first(nodes[v > k ? v - 1 : v].neighbours, k);
        // Shifting every index above k down by one keeps the order of each list.
        for (int i = 0; i < n; ++i)
            for (int& e : nodes[i].neighbours)
                if (e > k) --e;
    }

    if (probabilistic) {
        reserve_copy_probability_rows(*this, "landscape_nodes[]_p_p_maxim_product_1");
        for (int s = 0, i = 0; s < src->n; ++s) {
            if (s == k) continue;
            const tessella& from = src->nodes[s];
            tessella& to = nodes[i++];
            to.pto.reserve(from.pto.size());
            to.p.reserve(from.p.size());
            for (std::size_t e = 0; e < from.pto.size(); ++e) {
                const int t = from.pto[e];
                // k's own row was skipped above; this drops the other nodes' entries for k.
                if (t == k) continue;
                to.pto.push_back(t > k ? t - 1 : t);
                to.p.push_back(from.p[e]);
            }
        }
    }
}

template <class T>
void landscape<T>::create_land_with_copy_deleting_one_connection(const landscape* src, int i, int j,
                                                                 bool binary, bool probabilistic) {
    start_copy(*this, *src, src->n, "landscape_nodes_3");
    copy_node_values(*this, *src);

    if (binary) {
        hopRows = src->hopRows;
        if (hopRows) reserve_nl_rows();
        numLinks = src->numLinks;
        copy_lists(*this, *src);
        // Erased from i's list regardless; numLinks drops only when j's list held i.
        erase_first(nodes[i].neighbours, j);
        std::vector<int>& list_j = nodes[j].neighbours;
        auto it = std::find(list_j.begin(), list_j.end(), i);
        if (it != list_j.end()) {
            list_j.erase(it);
            --numLinks;
        }
    }

    if (probabilistic) {
        reserve_copy_probability_rows(*this, "landscape_nodes[]_p_p_maxim_product_2");
        copy_probability_rows(*this, *src);
        // An unstored pair already reads 0.
        if (stored(nodes[i].p_to(j))) {
            nodes[i].set_p(j, 0.0f);
            nodes[j].set_p(i, 0.0f);
        }
    }
}

template <class T>
void landscape<T>::create_land_with_copy_adding_one(float attribute, int id,
                                                    const std::vector<float>& connections,
                                                    bool binary, bool probabilistic,
                                                    bool distanceType, bool probabilityType,
                                                    bool linkType, float threshold, float p0,
                                                    float d0, const landscape* src) {
    // The added node takes the highest index, so appending it keeps every existing list ascending.
    const int m = src->n;  // index of the added node
    start_copy(*this, *src, m + 1, "landscape_nodes_4");
    sizeTotalHabitat = 0.0f;
    for (int i = 0; i < m; ++i) {
        nodes[i].id = src->nodes[i].id;
        nodes[i].size = src->nodes[i].size;
        sizeTotalHabitat = sizeTotalHabitat + src->nodes[i].size;  // float, node order
    }
    nodes[m].id = id;
    nodes[m].size = attribute;
    sizeTotalHabitat = sizeTotalHabitat + attribute;
    sizeLandscapeArea = src->sizeLandscapeArea;
    // AL grows to AT when the added habitat exceeds it: AL 100 and AT 120 give AL 120.
    if (sizeTotalHabitat > sizeLandscapeArea) sizeLandscapeArea = sizeTotalHabitat;

    if (binary) {
        hopRows = src->hopRows;
        if (hopRows) reserve_nl_rows();
        numLinks = src->numLinks;
        // The new node's list starts empty and gains one entry per link found below.
        for (int i = 0; i < m; ++i) nodes[i].neighbours = src->nodes[i].neighbours;
        for (int e = 0; e < m; ++e) {
            if (!links(connections[e], distanceType, probabilityType, linkType, threshold))
                continue;
            nodes[e].neighbours.push_back(m);
            nodes[m].neighbours.push_back(e);
            ++numLinks;
        }
    }

    if (probabilistic) {
        reserve_copy_probability_rows(*this, "landscape_nodes[]_p_p_maxim_product_3");
        copy_probability_rows(*this, *src);
        if (distanceType || probabilityType) {
            const float k = distance_constant(p0, d0);
            for (int e = 0; e < m; ++e) {
                const float p =
                    distanceType ? probability_from_distance(connections[e], k) : connections[e];
                // add_pair(m, e): e < m goes into m's list in ascending order, and m, larger than
                // any entry already there, goes last in e's list.
                if (stored(p)) add_pair(nodes, m, e, p);
            }
            // The self entry comes last, after all lower pairs, since m is the highest index.
            nodes[m].pto.push_back(m);
            nodes[m].p.push_back(1.0f);
        }
    }
}

template <class T>
void landscape<T>::create_land_with_copy_with_one_connection_sure(const landscape* src, int i,
                                                                  int j, bool binary,
                                                                  bool probabilistic) {
    start_copy(*this, *src, src->n, "landscape_nodes_5");
    copy_node_values(*this, *src);

    if (binary) {
        hopRows = src->hopRows;
        if (hopRows) reserve_nl_rows();
        numLinks = src->numLinks;
        copy_lists(*this, *src);
        // The link is added only when absent, so numLinks never counts it twice.
        if (!contains(nodes[i].neighbours, j)) {
            nodes[i].neighbours.push_back(j);
            nodes[j].neighbours.push_back(i);
            ++numLinks;
        }
    }

    if (probabilistic) {
        reserve_copy_probability_rows(*this, "landscape_nodes_p_p_maxim_product_4");
        copy_probability_rows(*this, *src);
        // The pair is made certain in both directions, whatever its stored value was.
        nodes[i].set_p(j, 1.0f);
        nodes[j].set_p(i, 1.0f);
    }
}

template <class T>
void landscape<T>::create_land_with_copy_with_one_connection_Diff(
    const landscape* src, int i, int j, float value, bool binary, bool probabilistic,
    bool distanceType, bool probabilityType, bool linkType, float threshold, float p0, float d0,
    float /*pcHeur*/, bool /*pcHeurAll*/) {
    start_copy(*this, *src, src->n, "landscape_nodes_6");
    copy_node_values(*this, *src);

    if (binary) {
        hopRows = src->hopRows;
        if (hopRows) reserve_nl_rows();
        numLinks = src->numLinks;
        copy_lists(*this, *src);
        // Only a change of state edits the lists: linked and present, or neither, leaves them and
        // numLinks as in src.
        const bool linked = links(value, distanceType, probabilityType, linkType, threshold);
        const bool present = contains(nodes[i].neighbours, j);
        if (linked && !present) {
            nodes[i].neighbours.push_back(j);
            nodes[j].neighbours.push_back(i);
            ++numLinks;
        } else if (present && !linked) {
            erase_first(nodes[i].neighbours, j);
            erase_first(nodes[j].neighbours, i);
            --numLinks;
        }
    }

    if (probabilistic) {
        reserve_copy_probability_rows(*this, "landscape_nodes_p_p_maxim_product_5");
        copy_probability_rows(*this, *src);
        if (distanceType || probabilityType) {
            const float p =
                distanceType ? probability_from_distance(value, distance_constant(p0, d0)) : value;
            // The write is skipped only when both the new and the old value read +0, since nothing
            // would change.
            if (stored(p) || stored(nodes[i].p_to(j))) {
                nodes[i].set_p(j, p);
                nodes[j].set_p(i, p);
            }
        }
    }
}

// Explicit instantiations for the two real types that the static_assert accepts.
template class landscape<float>;
template class landscape<double>;
