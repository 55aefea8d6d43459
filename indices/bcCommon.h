#pragma once

#include <cfloat>
#include <cstddef>
#include <iostream>
#include <new>
#include <vector>

#include "base/progressMeter.h"
#include "base/workers.h"
#include "searches/pathDag.h"

// Helpers shared by indexBCIIC and indexBCPC.

// How BC(IIC) and BC(PC) find the paths through each node t: a node-priority
// search for every ordered pair (s, t), the reference, or one search per
// source s read for every t (pathDag), which gives the same bits.
enum class bcSearches { one_per_pair, one_per_source };
// The searches BC(IIC) and BC(PC) use unless told otherwise; the benchmark's
// reference build sets one search per pair.
inline bcSearches bc_searches_default = bcSearches::one_per_source;

// A path count as the float the betweenness sums use, widened. A count past
// the float range (only a double count can be) keeps its double value, so a
// share stays finite instead of inf / inf.
template <class Count>
double count_as_float(Count c) {
    const double wide = static_cast<double>(c);
    if (wide > static_cast<double>(FLT_MAX)) return wide;
    return static_cast<double>(static_cast<float>(c));
}

// The two progress lines printed before node t: "<text><id>" and the int
// percentage t*100/n (never 100). `index` names it on the terminal's meter.
inline void print_bc_progress(const char* text, const char* index, int id, int t, int n) {
    progress::part(index, t, n);
    std::cout << text << id << "\n"
              << static_cast<long long>(t) * 100 / n << " % completed" << std::endl;
}

// Runs search(k) on the workers for sources[0..count), each of which has a
// dag and a `linked` flag set to what search returns. A dag that ran out of
// link room gets more here, on the calling thread (so a failed reservation
// is reported once), and its search runs again.
template <class Source, class Search>
void search_sources(std::vector<Source>& sources, int count, int threads, const char* links_label,
                    Search&& search) {
    for (Source& source : sources) source.linked = false;
    for (;;) {
        workers::parallel_for(count, threads, [&](int, int k) {
            if (!sources[k].linked) sources[k].linked = search(k);
        });
        bool again = false;
        for (int k = 0; k < count; ++k) {
            if (sources[k].linked) continue;
            sources[k].dag.reserve_links(links_label);
            again = true;
        }
        if (!again) return;
    }
}

// Sources per block in the one-per-source computations: `asked` if positive,
// else 32 per thread. Each block costs two joins of the workers, where one
// thread held up elsewhere stalls the rest: 32 per thread keeps joins few
// while the block's paths stay small.
inline int bc_block(int n, int threads, int asked) {
    const int block = asked > 0 ? asked : 32 * threads;
    return n < block ? n : block;
}

// Adds the terms of the block's sources [first, last) to sums[t] for every t
// on the workers: term(source, s, j, through_j) for every j with paths from s
// through t. Per t the sources ascend and, per source, j ascends: the order of
// the per-pair loops. Each sums[t] is written by one thread only. Items are
// runs of t taken source by source, so one source's paths serve the whole run
// while they are in cache.
template <class Source, class Term>
void add_block_terms(std::vector<float>& sums, int n, int threads,
                     const std::vector<Source>& sources, int first, int last,
                     std::vector<throughScratch>& scratch, Term&& term) {
    constexpr int run = 16;
    workers::parallel_for((n + run - 1) / run, threads, [&](int worker, int item) {
        const int t_end = (item + 1) * run < n ? (item + 1) * run : n;
        for (int s = first; s < last; ++s) {
            const Source& source = sources[s - first];
            for (int t = item * run; t < t_end; ++t) {
                if (s == t) continue;
                // float on purpose: the written digits depend on this rounding.
                float sum = sums[t];
                source.dag.for_each_through(t, scratch[worker],
                                            [&](int j, pathDag::path_count through) {
                                                sum = sum + term(source, s, j, through);
                                            });
                sums[t] = sum;
            }
        }
    });
}

// The one-per-source computation of sums[t] for every t, in blocks of
// sources on the threads the address space has room for. Source reservations
// raise std::bad_alloc unreported: a block that does not fit is retried with
// half the sources, then with one thread, from its first source (sums hold
// exactly the earlier blocks' terms until add_block_terms starts). `printed`
// counts the nodes whose progress lines are out; print_line(t) prints node
// t's, each once, before its block is searched. False when one source on one
// thread does not fit, or when memory ran out while terms were being added:
// sums are then unusable and the caller computes every t again per pair,
// which needs the least memory, printing only the lines still missing.
//   reserve(source): sizes one Source; search(source, s): its paths from s
//   (as search_sources); term: as add_block_terms.
template <class Source, class Print, class Reserve, class Search, class Term>
bool sums_by_source_blocks(std::vector<float>& sums, int n, int asked_block, int& printed,
                           Print&& print_line, Reserve&& reserve, Search&& search, Term&& term,
                           const char* through_label, const char* sets_label,
                           const char* links_label) {
    int threads = workers::within_room(workers::count());
    int block = bc_block(n, threads, asked_block);
    std::vector<Source> sources;
    std::vector<throughScratch> scratch;
    for (int t = 0; t < n; ++t) sums[t] = 0.0f;
    for (int first = 0; first < n;) {
        const int last = first + block < n ? first + block : n;
        try {
            if (static_cast<int>(sources.size()) != block) {
                std::vector<Source>().swap(sources);
                std::vector<throughScratch>().swap(scratch);
                sources.resize(static_cast<std::size_t>(block));
                for (Source& source : sources) reserve(source);
                scratch.resize(static_cast<std::size_t>(threads));
                for (throughScratch& s : scratch) s.reserve(n, through_label, sets_label);
            }
            for (; printed < last; ++printed) print_line(printed);
            search_sources(sources, last - first, threads, links_label,
                           [&](int k) { return search(sources[k], first + k); });
        } catch (const std::bad_alloc&) {
            std::vector<Source>().swap(sources);
            std::vector<throughScratch>().swap(scratch);
            if (block > 1) {
                block /= 2;
            } else if (threads > 1) {
                threads = 1;
            } else {
                return false;
            }
            continue;
        }
        try {
            add_block_terms(sums, n, threads, sources, first, last, scratch, term);
        } catch (const std::bad_alloc&) {
            return false;
        }
        first = last;
    }
    return true;
}
