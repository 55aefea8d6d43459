#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>

#include "analysis/memory_budget.h"
#include "analysis/pelvaroProgram.h"
#include "base/cpuClock.h"
#include "base/indexTerms.h"
#include "base/progressMeter.h"
#include "base/revision.h"
#include "base/workers.h"
#include "indices/fragments.h"
#include "indices/indexPC.h"

namespace {

// Adds the processor time of one timed step to its total.
using timed = addsTicks<process_ticks>;

// Percentage of a finished row of a link loop: rows 0..i hold i(i+1)/2 pairs.
// With fewer than two nodes there is no pair: the loop is complete.
std::int64_t link_row_percentage(int i, int n) {
    const std::int64_t pairs = static_cast<std::int64_t>(n) * (n - 1) / 2;
    if (pairs <= 0) return 100;
    const std::int64_t done = static_cast<std::int64_t>(i) * (i + 1) / 2;
    return done * 100 / pairs;
}

}  // namespace

// A value beyond the 64-bit range (or NaN) would make the conversion
// undefined; it saturates instead. Below 2^31 the result converts back to the
// float an int gave.
std::int64_t al_as_int(float al) {
    if (al >= -9223372036854775808.0f && al < 9223372036854775808.0f)
        return static_cast<std::int64_t>(al);
    return al < 0.0f ? std::numeric_limits<std::int64_t>::min()
                     : std::numeric_limits<std::int64_t>::max();
}

template <class real>
void pelvaroProgramT<real>::generacio_indexos() {
    std::ostringstream list;
    if (selNL) list << " NL";
    if (selNC) list << " NC";
    if (selH) list << " H";
    if (selCCP) list << " CCP";
    if (selLCP) list << " LCP";
    if (selIIC) list << " IIC";
    if (selBC) list << " BC";
    if (selF) list << " F";
    if (selAWF) list << " AWF";
    if (selPC) list << " PC";
    if (selBCPC) list << " BCPC";
    if (selBCIIC) list << " BCIIC";
    std::cout << "Processed indices:" << list.str() << "\n";

    std::time_t now = std::time(nullptr);
    std::cout << "Indices processing started at: " << std::asctime(std::localtime(&now));
    if constexpr (revision::direct_output) std::cout << "\n";

    std::cout << "Processing overall landscape indices\n";
    progress::stage("global indices", 0);
    generate_landscape_global();
    if constexpr (!revision::direct_output) std::cout << std::endl;

    if (!onlyOverall) {
        const int n = numNodes;
        node_removal_loop();
        candidate_loop();

        if (linkImportances1Solved()) {
            link_loop(linkFamily::removal);
            if (selPC) {
                float maxDPC = 0.0f;
                float sumDPC = 0.0f;  // float on purpose: the written digits show its rounding
                for (int i = 0; i < n; ++i) {
                    landDelCon.each_in_row(i, [&](int j) {
                        const float d = valueOfDeltaConPC(i, j);
                        if (d > maxDPC) maxDPC = d;
                        sumDPC += d;
                    });
                }
                std::ostringstream tobrazel;
                tobrazel << std::fixed << std::setprecision(17);
                // The earlier revision's labels, misspelling included.
                tobrazel << (revision::direct_output ? "Max PC for Tobarzel: "
                                                     : "Max dPC for Tobrazel: ")
                         << static_cast<double>(maxDPC) << "\n"
                         << (revision::direct_output ? "Total PC for Tobrazel: "
                                                     : "Total Sum dPC for Tobrazel: ")
                         << static_cast<double>(sumDPC) << "\n";
                std::cout << tobrazel.str() << std::endl;
            }
        }

        if (linkImportances2Solved()) link_loop(linkFamily::improvement);
        if (linkImportances3Solved()) link_loop(linkFamily::change);
    }

    release_engine();
    std::cout << "Execution ended" << std::endl;
}

template <class real>
void pelvaroProgramT<real>::release_engine() {
    if (!engine) return;
    // Processor time of the engine's threads, by index family.
    const familyTimes t = engine->times();
    timeNL += t.nl;
    timeNC += t.nc;
    timeH += t.h;
    timeCCP += t.ccp;
    timeLCP += t.lcp;
    timeIIC += t.iic;
    timeHIIC += t.hiic;
    timeF += t.f;
    timeAWF += t.awf;
    timePC += t.pc;
    engine.reset();
    // The slower way or the writers come next: the room the engine freed at
    // the top of the heap goes back to the system at once.
    workers::give_back_freed();
}

template <class real>
void pelvaroProgramT<real>::print_node_progress(int i) {
    std::cout << "Processing importance of node with ID " << labels[i]
              << (revision::direct_output ? "     " : "") << std::endl;
    std::cout << (static_cast<std::int64_t>(i) + 1) * 100 / numNodes << "% completed" << std::endl;
    progress::step(static_cast<std::int64_t>(i) + 1);
}

template <class real>
void pelvaroProgramT<real>::print_candidate_progress(int c) {
    std::cout << "Processing importances of added nodes with ID " << labelsAdd[c] << std::endl;
    std::cout << (static_cast<std::int64_t>(c) + 1) * 100 / numNodesAdd << "% completed"
              << std::endl;
    progress::step(static_cast<std::int64_t>(c) + 1);
}

template <class real>
void pelvaroProgramT<real>::print_scenario_pc_progress(int nodes) {
    if (!revision::pc_progress_everywhere || !selPC) return;
    for (int s = 0; s < nodes; ++s) print_pc_progress(s, nodes);
}

// The one line that says the scenarios go the slower way for want of memory:
// declined up front (ran_out false) or after a failed reservation.
template <class real>
void pelvaroProgramT<real>::note_engine_memory(double needed, double available, bool ran_out) {
    const auto [needs, has] = memory_budget::format_bytes_apart(needed, available);
    // In pieces, each short enough to need no reservation: the note comes
    // where memory may be short.
    std::cout << "Note: the fast scenario computation " << (ran_out ? "ran out of memory (it " : "")
              << "needs about " << needs << " and " << has << " are available"
              << (ran_out ? ")" : "")
              << ": the scenarios are computed the slower way, with the same results." << std::endl;
}

// After a failed reservation of the engine: it has released what it held;
// what it needed is set against what the slower way now has.
template <class real>
void pelvaroProgramT<real>::note_engine_ran_out() {
    note_engine_memory(engine->bytes_needed(), memory_budget::available_bytes(), true);
}

template <class real>
void pelvaroProgramT<real>::node_removal_loop() {
    progress::stage("node removal", numNodes);
    const itemRange own =
        own_range(numNodes, [&] { return removal_costs(); }, lead_extra_cost());
    const int from = engine_node_removals(own);
    if (from < own.last) global_here();
    // The slower way's fractions read the global p* and nl rows, which the
    // engine does not keep.
    if (from < own.last && selPC && !landGlobal->has_pmax_rows()) landGlobal->fill_pmax_rows();
    if (from < own.last && selIIC && !landGlobal->has_nl_rows()) landGlobal->fill_nl_rows();
    for (int i = from; i < own.last; ++i) {
        if (types[i] == 1) generate_landscape_deleting(i);
        print_node_progress(i);
    }
    if (!share) return;
    gather_node_records(landDel, own);
    // The other ranks' nodes, in order, once their records are here.
    if (!leads()) return;
    removal_parts_from_lead(own);
    for (int i = own.last; i < numNodes; ++i) {
        if (types[i] == 1) print_scenario_pc_progress(numNodes - 1);
        print_node_progress(i);
    }
}

template <class real>
void pelvaroProgramT<real>::candidate_loop() {
    if (numNodesAdd == 0) return;
    progress::stage("candidate nodes", numNodesAdd);
    share_global_numerators();
    const itemRange own = own_range(numNodesAdd, [&] { return candidate_costs(); });
    const int from = engine_candidates(own);
    if (from < own.last) global_here();
    for (int c = from; c < own.last; ++c) {
        generate_landscape_adding(c);
        print_candidate_progress(c);
    }
    if (!share) return;
    gather_node_records(landAdd, own);
    if (!leads()) return;
    for (int c = own.last; c < numNodesAdd; ++c) {
        print_scenario_pc_progress(numNodes + 1);
        print_candidate_progress(c);
    }
}

template <class real>
typename pelvaroProgramT<real>::itemRange pelvaroProgramT<real>::own_range(
    int count, const std::function<std::vector<double>()>& costs, double lead_extra) {
    if (!share) return {0, count};
    familyBounds = share->bounds(costs(), lead_extra);
    return {familyBounds[share->rank()], familyBounds[share->rank() + 1]};
}

// slot_of(item): the first record of an item (one past the last for the
// item count), so that each rank's range of items is a range of records.
template <class real>
template <class Record, class Slot>
void pelvaroProgramT<real>::gather_records(std::vector<Record>& records, itemRange own,
                                           Slot slot_of) {
    static_assert(std::is_trivially_copyable_v<Record>);
    const std::size_t first = slot_of(own.first), last = slot_of(own.last);
    std::vector<char> mine((last - first) * sizeof(Record));
    if (!mine.empty()) std::memcpy(mine.data(), &records[first], mine.size());
    std::vector<std::int64_t> expected(familyBounds.size() - 1);
    for (std::size_t r = 0; r + 1 < familyBounds.size(); ++r)
        expected[r] = static_cast<std::int64_t>(
            (slot_of(familyBounds[r + 1]) - slot_of(familyBounds[r])) * sizeof(Record));
    const std::vector<char> all = share->gather(mine, expected);
    // The ranges are contiguous and in rank order: together, every record.
    if (leads() && !all.empty()) std::memcpy(records.data(), all.data(), all.size());
}

template <class real>
void pelvaroProgramT<real>::gather_node_records(std::vector<landscape<real>>& lands,
                                                itemRange own) {
    std::vector<nodeScenario> records(lands.size());
    for (int i = own.first; i < own.last; ++i) records[i] = nodeScenario::of(lands[i]);
    gather_records(records, own, [](int item) { return static_cast<std::size_t>(item); });
    if (!leads()) return;
    for (std::size_t i = 0; i < lands.size(); ++i) {
        if (static_cast<int>(i) < own.first || static_cast<int>(i) >= own.last)
            records[i].into(lands[i]);
    }
}

// A removed node's work, per source: the row's sum over every target (n
// terms), and the repair of the node's subtree in the source's search tree,
// each node of it offered again by its links. The subtrees are measured in
// breadth-first trees of a sample of sources: the search trees of the
// scenarios are least-length trees, close enough for a split.
template <class real>
std::vector<double> pelvaroProgramT<real>::removal_costs() const {
    const int n = numNodes;
    std::vector<double> costs(static_cast<std::size_t>(n), 0.0);
    if (n == 0) return costs;
    const auto links = [&](int v) -> const std::vector<int>& {
        return probabilisticIndices ? landGlobal->nodes[v].pto : landGlobal->nodes[v].neighbours;
    };
    constexpr int kSample = 64;
    // A node repaired against one term added: measured jobs of four ranks
    // at 4,000 patches were no better balanced with more weight (4 left the
    // last rank a tenth slower than the rest), and no worse with none.
    constexpr double kRepairWeight = 1.0;
    const int sample = std::min(n, kSample);
    std::vector<double> below(static_cast<std::size_t>(n), 0.0);  // summed subtree sizes
    std::vector<int> order, parent(static_cast<std::size_t>(n));
    std::vector<double> size(static_cast<std::size_t>(n));
    for (int k = 0; k < sample; ++k) {
        const int s = static_cast<int>(static_cast<std::int64_t>(k) * n / sample);
        std::fill(parent.begin(), parent.end(), -2);
        order.assign(1, s);
        parent[s] = -1;
        for (std::size_t h = 0; h < order.size(); ++h)
            for (int v : links(order[h]))
                if (parent[v] == -2) {
                    parent[v] = order[h];
                    order.push_back(v);
                }
        for (int v : order) size[v] = 1.0;
        for (std::size_t h = order.size(); h-- > 1;) size[parent[order[h]]] += size[order[h]];
        for (int v : order) below[v] += size[v];
    }
    for (int i = 0; i < n; ++i) {
        if (types[i] != 1) continue;
        const double repaired = below[i] / sample * static_cast<double>(links(i).size());
        costs[i] = static_cast<double>(n) + kRepairWeight * repaired;
    }
    return costs;
}

template <class real>
std::vector<double> pelvaroProgramT<real>::candidate_costs() const {
    return std::vector<double>(static_cast<std::size_t>(numNodesAdd), 1.0);
}

template <class real>
std::vector<double> pelvaroProgramT<real>::link_row_costs(linkFamily family) const {
    std::vector<double> costs(static_cast<std::size_t>(numNodes), 0.0);
    for (int i = 0; i < numNodes; ++i)
        for (int j = 0; j < i; ++j)
            if (link_handled(family, i, j)) costs[i] += 1.0;
    return costs;
}

namespace {

// Prints the progress of items 0..count-1 in index order while workers finish
// them in any order: item i is ready once `pending[i]` pieces of it have
// finished, and each finished batch prints every item now ready in turn.
class inOrderProgress {
  public:
    inOrderProgress(std::vector<int> pending, std::function<void(int)> print)
        : pending_(std::move(pending)), print_(std::move(print)) {
        finished({});
    }
    void finished(const std::vector<int>& pieces) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i : pieces) --pending_[i];
        while (next_ < static_cast<int>(pending_.size()) && pending_[next_] == 0) print_(next_++);
    }
    // Items printed so far: 0..printed()-1, each complete.
    int printed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return next_;
    }

  private:
    std::mutex mutex_;
    std::vector<int> pending_;
    int next_ = 0;
    std::function<void(int)> print_;
};

}  // namespace

// Scenarios per engine batch: large enough that each source's rows serve
// many lanes, small enough for about four batches per thread.
template <class real>
int pelvaroProgramT<real>::scenario_batch_size(int scenarios) const {
    if (scenario_batch_lanes > 0) return std::min(scenario_batch_lanes, kMaxBatch);
    const int share = scenarios / (4 * engine->threads());
    return std::clamp((share + kLanes - 1) / kLanes * kLanes, kLanes, kMaxBatch);
}

template <class real>
int pelvaroProgramT<real>::engine_node_removals(itemRange own) {
    if (!engine) return own.first;
    if (!engine->serves_removals()) {
        release_engine();
        return own.first;
    }
    if (!engine_prepared()) return own.first;
    const int n = numNodes;
    // Everything the batches need is made inside the try: memory running out
    // here too hands the scenarios to the reference path.
    std::unique_ptr<inOrderProgress> progress;
    try {
        // Batches of evaluated nodes, in node order. The lines of a node
        // without a scenario print as soon as every node before it is done.
        const int per_batch = scenario_batch_size(own.last - own.first);
        std::vector<std::vector<int>> batches;
        std::vector<int> lanes;
        for (int i = own.first; i < own.last; ++i) {
            if (types[i] == 1) {
                if (static_cast<int>(lanes.size()) == per_batch) {
                    batches.push_back(lanes);
                    lanes.clear();
                }
                lanes.push_back(i);
            }
        }
        if (!lanes.empty()) batches.push_back(lanes);
        int evaluated = 0;
        for (const std::vector<int>& b : batches) evaluated += static_cast<int>(b.size());
        if (!engine_family_fits(evaluated, static_cast<int>(batches.size()))) return own.first;
        // Nodes past the range wait for the records of the other ranks.
        std::vector<int> pending(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            pending[i] = i < own.first ? 0 : i >= own.last || types[i] == 1 ? 1 : 0;
        progress = std::make_unique<inOrderProgress>(pending, [&](int i) {
            if (i < own.first) return;
            if (types[i] == 1) print_scenario_pc_progress(n - 1);
            print_node_progress(i);
        });
        std::vector<typename scenarioEngine<real>::batch> work(batches.size());
        for (std::size_t b = 0; b < batches.size(); ++b) {
            const std::vector<int>& ks = batches[b];
            work[b].ks = ks.data();
            work[b].count = static_cast<int>(ks.size());
            for (std::size_t l = 0; l < ks.size(); ++l) work[b].out[l] = &landDel[ks[l]];
        }
        engine->evaluate_batches(
            scenarioFamily::removal, work, [](int) {},
            [&](int b) { progress->finished(batches[b]); });
    } catch (const std::bad_alloc&) {
        return engine_gave_up(progress ? progress->printed() : own.first);
    }
    return own.last;
}

// The engine's scratch for a scenario family; where it does not fit, the
// engine is let go and the reference path takes the family.
template <class real>
bool pelvaroProgramT<real>::engine_prepared() {
    if (engine->prepare_scenarios()) return true;
    note_engine_ran_out();
    release_engine();
    return false;
}

// Whether a family of `scenarios` in `batches` batches fits beside what the
// engine holds; where it does not, the one note says so and the reference
// path takes the family, before the engine reserves anything for it.
template <class real>
bool pelvaroProgramT<real>::engine_family_fits(int scenarios, int batches) {
    const double needed = engine->family_bytes(scenarios, batches);
    const double available = memory_budget::available_bytes();
    if (needed < available) return true;
    note_engine_memory(needed, available, false);
    release_engine();
    return false;
}

// Under an address-space limit the engine starts only where all it will hold
// over the run fits, with room to spare: memory it frees is not all whole
// again (the allocator keeps some of its small blocks cached, and the gaps
// between them), so an engine that declined or gave up midway would leave
// the slower way less room than it has without the engine.
template <class real>
bool pelvaroProgramT<real>::engine_admitted() {
    const double room = workers::address_space_room();
    if (room < 0) return true;
    // Every listed pair a step each way, and each node's own.
    const double steps = 2.0 * static_cast<double>(connections.to.size()) + numNodes;
    const double needed = scenarioEngine<real>::run_bytes(numNodes, steps, engine_selection(),
                                                          workers::within_room(workers::count()),
                                                          room, largest_engine_family()) +
                          kEngineSlack;
    const double available = memory_budget::available_bytes();
    if (needed < available) return true;
    if (!onlyOverall) note_engine_memory(needed, available, false);
    return false;
}

// The most scenarios one family of this run can hand the engine.
template <class real>
double pelvaroProgramT<real>::largest_engine_family() const {
    if (onlyOverall) return 0;
    double most = static_cast<double>(numNodesAdd);
    double evaluated = 0;
    for (int i = 0; i < numNodes; ++i) evaluated += types[i] == 1 ? 1 : 0;
    most = std::max(most, evaluated);
    if (linkRemoval) most = std::max(most, static_cast<double>(landDelCon.to.size()));
    if (linkChange) most = std::max(most, static_cast<double>(landConDiff.to.size()));
    if (linkImprovement) {
        double pairs = 0;
        for (int i = 0; i < numNodes; ++i)
            for (int j = 0; j < i; ++j)
                pairs += link_handled(linkFamily::improvement, i, j) ? 1 : 0;
        most = std::max(most, pairs);
    }
    return most;
}

// Memory ran out: the engine releases what it holds and the reference path
// goes on from the first item whose lines are not printed (every item before
// it is complete).
template <class real>
int pelvaroProgramT<real>::engine_gave_up(int printed) {
    engine->give_up();
    note_engine_ran_out();
    release_engine();
    return printed;
}

template <class real>
int pelvaroProgramT<real>::engine_candidates(itemRange own) {
    if (!engine || numNodesAdd == 0) return own.first;
    std::vector<candidateNode> cs;
    std::unique_ptr<inOrderProgress> progress;
    try {
        cs.resize(static_cast<std::size_t>(numNodesAdd));
        for (int c = 0; c < numNodesAdd; ++c) {
            cs[c] = candidateNode{attributesAdd[c], labelsAdd[c], &connectionsAdd[c]};
            if (!engine->serves_candidate(cs[c])) {
                release_engine();
                return own.first;
            }
        }
        if (!engine_prepared()) return own.first;
        const int count = own.last - own.first;
        const int batches = (count + kLanes - 1) / kLanes;
        if (!engine_family_fits(count, batches)) return own.first;
        // Candidates past the range wait for the records of the other ranks.
        std::vector<int> pending(static_cast<std::size_t>(numNodesAdd));
        for (int c = 0; c < numNodesAdd; ++c) pending[c] = c < own.first ? 0 : 1;
        progress = std::make_unique<inOrderProgress>(pending, [&](int c) {
            if (c < own.first) return;
            print_scenario_pc_progress(numNodes + 1);
            print_candidate_progress(c);
        });
        std::vector<typename scenarioEngine<real>::batch> work(static_cast<std::size_t>(batches));
        for (int b = 0; b < batches; ++b) {
            const int first = own.first + b * kLanes;
            work[b].cs = &cs[first];
            work[b].count = std::min(kLanes, own.last - first);
            for (int l = 0; l < work[b].count; ++l) work[b].out[l] = &landAdd[first + l];
        }
        engine->evaluate_batches(scenarioFamily::candidate, work, [](int) {}, [&](int b) {
            std::vector<int> done;
            for (int l = 0; l < work[b].count; ++l) done.push_back(own.first + b * kLanes + l);
            progress->finished(done);
        });
    } catch (const std::bad_alloc&) {
        return engine_gave_up(progress ? progress->printed() : own.first);
    }
    return own.last;
}

// The pairs a link loop evaluates. The improvement loop also builds, and
// leaves unevaluated, the copies of pairs that fail the maxValue filter.
template <class real>
bool pelvaroProgramT<real>::link_handled(linkFamily family, int i, int j) const {
    if (types[i] == -1 || types[j] == -1) return false;
    switch (family) {
        case linkFamily::removal:
            return passes_max_value(i, j) && inicialitzada_aresta_connexions(i, j);
        case linkFamily::improvement:
            return passes_max_value(i, j);
        case linkFamily::change:
            return inicialitzada_aresta_connexionsDiff(i, j);
    }
    return false;
}

template <class real>
void pelvaroProgramT<real>::link_loop(linkFamily family) {
    const int n = numNodes;
    progress::stage(family == linkFamily::removal       ? "link removal"
                    : family == linkFamily::improvement ? "link improvement"
                                                        : "link change",
                    static_cast<std::int64_t>(n) * (n - 1) / 2);
    // Whole rows to each rank: the pairs of consecutive rows take consecutive slots.
    const itemRange own = own_range(n, [&] { return link_row_costs(family); });
    const int from = engine_links(family, own);
    if (from < own.last) global_here();
    for (int i = from; i < own.last; ++i) {
        print_link_row(family, i, false);
        switch (family) {
            case linkFamily::removal:
                landDelCon.each_in_row(
                    i, [&](int j) { generate_landscape_deleting_connection(i, j); });
                break;
            case linkFamily::improvement:
                for (int j = 0; j < i; ++j)
                    if (types[i] != -1 && types[j] != -1) generate_landscape_connection_sure(i, j);
                break;
            case linkFamily::change:
                landConDiff.each_in_row(i,
                                        [&](int j) { generate_landscape_connection_diff(i, j); });
                break;
        }
        print_link_row(family, i, true);
    }
    if (!share) return;
    if (family == linkFamily::improvement) {
        gather_records(landConSure, own,
                       [&](int row) { return static_cast<std::size_t>(pair_slot(row, 0)); });
    } else {
        // A row's records follow the rows before it: a range of rows is a
        // range of records.
        linkRecords& records = family == linkFamily::removal ? landDelCon : landConDiff;
        gather_records(records.values, own, [&](int row) {
            return records.begin.empty() ? std::size_t{0}
                                         : static_cast<std::size_t>(records.begin[row]);
        });
    }
    if (!leads()) return;
    for (int i = own.last; i < n; ++i) {
        print_link_row(family, i, false);
        for (int j = 0; j < i; ++j)
            if (link_handled(family, i, j)) print_scenario_pc_progress(n);
        print_link_row(family, i, true);
    }
}

// A link loop row's text line (before its pairs) or percentage line (after).
template <class real>
void pelvaroProgramT<real>::print_link_row(linkFamily family, int i, bool done) {
    if (done) {
        std::cout << link_row_percentage(i, numNodes) << "% completed" << std::endl;
        progress::step(static_cast<std::int64_t>(i) * (i + 1) / 2);
        return;
    }
    switch (family) {
        case linkFamily::removal:
            std::cout << "Processing importances of Link Removal of node with ID ";
            break;
        case linkFamily::improvement:
            std::cout << "Processing Link Improvement with probability=1 of node with ID ";
            break;
        case linkFamily::change:
            std::cout << "Processing importances of Change with diff value of node with ID ";
            break;
    }
    std::cout << labels[i] << std::endl;
}

// The change a link scenario makes, as its copy makes it.
template <class real>
linkEdit pelvaroProgramT<real>::link_edit(linkFamily family, int i, int j) const {
    linkEdit e;
    e.i = i;
    e.j = j;
    const std::vector<int>& list = landGlobal->nodes[i].neighbours;
    e.was_linked = std::find(list.begin(), list.end(), j) != list.end();
    const float before = probabilisticIndices ? landGlobal->nodes[i].p_to(j) : 0.0f;
    switch (family) {
        case linkFamily::removal:
            e.linked = false;
            e.p = 0.0f;
            break;
        case linkFamily::improvement:
            e.linked = true;
            e.p = 1.0f;
            break;
        case linkFamily::change: {
            const float v = connectionsDiff.at(i, j);
            e.linked = links_at(v, distType, probType, adjType, confAdj);
            e.p = distType ? probability_from_distance(v, distance_constant(confProbProb,
                                                                            confProbDist))
                           : probType ? v : before;
            break;
        }
    }
    if (!binaryIndices) e.linked = e.was_linked;
    return e;
}

template <class real>
int pelvaroProgramT<real>::engine_links(linkFamily family, itemRange own) {
    if (!engine) return own.first;
    const int n = numNodes;
    linkRecords& records = family == linkFamily::removal ? landDelCon : landConDiff;
    auto slot = [&](const linkEdit& e) -> linkScenario& {
        if (family == linkFamily::improvement) return landConSure[pair_slot(e.i, e.j)];
        return *records.find(e.i, e.j);
    };
    // Everything the batches need is made inside the try: memory running out
    // here too hands the scenarios to the reference path.
    std::vector<linkEdit> edits;
    std::unique_ptr<inOrderProgress> progress;
    try {
        // Pairs per row; rows past the range wait for the other ranks' records.
        std::vector<int> pending(static_cast<std::size_t>(n), 0);
        for (int i = own.last; i < n; ++i) pending[i] = 1;
        bool served = true;
        auto add = [&](int i, int j) {
            edits.push_back(link_edit(family, i, j));
            served = engine->serves_link(edits.back());
            ++pending[i];
        };
        for (int i = own.first; i < own.last && served; ++i) {
            if (family == linkFamily::improvement) {
                for (int j = 0; j < i && served; ++j)
                    if (link_handled(family, i, j)) add(i, j);
            } else {
                records.each_in_row(i, [&](int j) {
                    if (served) add(i, j);
                });
            }
        }
        if (!served) {
            release_engine();
            return own.first;
        }
        if (!engine_prepared()) return own.first;
        const int pairs = static_cast<int>(edits.size());
        const int per_batch = scenario_batch_size(pairs);
        const int batches = (pairs + per_batch - 1) / per_batch;
        if (!engine_family_fits(pairs, batches)) return own.first;
        // A row's lines print once its pairs and every earlier row are done.
        progress = std::make_unique<inOrderProgress>(pending, [&, per_row = pending](int i) {
            if (i < own.first) return;
            print_link_row(family, i, false);
            for (int k = 0; k < per_row[i]; ++k) print_scenario_pc_progress(n);
            print_link_row(family, i, true);
        });
        std::vector<typename scenarioEngine<real>::batch> work(static_cast<std::size_t>(batches));
        for (int b = 0; b < batches; ++b) {
            const int first = b * per_batch;
            work[b].edits = &edits[first];
            work[b].count = std::min(per_batch, pairs - first);
        }
        // A batch's values live while it finishes, then only its records stay.
        std::vector<std::vector<landscape<real>>> values(static_cast<std::size_t>(batches));
        engine->evaluate_batches(
            scenarioFamily::link, work,
            [&](int b) {
                values[b].resize(static_cast<std::size_t>(work[b].count));
                for (int l = 0; l < work[b].count; ++l) work[b].out[l] = &values[b][l];
            },
            [&](int b) {
                const int first = b * per_batch;
                std::vector<int> rows;
                for (int l = 0; l < work[b].count; ++l) {
                    const linkEdit& e = edits[first + l];
                    slot(e) = linkScenario::of(values[b][l]);
                    rows.push_back(e.i);
                }
                std::vector<landscape<real>>().swap(values[b]);
                progress->finished(rows);
            });
    } catch (const std::bad_alloc&) {
        return engine_gave_up(progress ? progress->printed() : own.first);
    }
    return own.last;
}

template <class real>
bool pelvaroProgramT<real>::area_ratios_void() const {
    return landscapeAreaFunction && al_as_int(sizeLandscapeArea) == 0;
}

template <class real>
bool pelvaroProgramT<real>::passes_max_value(int i, int j) const {
    if (maxValue == -1.0f) return true;
    const float v = connections.at(i, j);
    if (distType) return v <= maxValue;
    if (probType) return v >= maxValue;
    return false;  // binary links never pass a threshold
}

template <class real>
scenarioSelection pelvaroProgramT<real>::engine_selection() const {
    scenarioSelection sel;
    sel.nl = selNL;
    sel.nc = selNC;
    sel.h = selH;
    sel.ccp = selCCP;
    sel.lcp = selLCP;
    sel.iic = selIIC;
    sel.f = selF;
    sel.awf = selAWF;
    sel.pc = selPC;
    sel.binary = binaryIndices;
    sel.probabilistic = probabilisticIndices;
    return sel;
}

template <class real>
void pelvaroProgramT<real>::generate_landscape_global() {
    // Decided before the landscape is built: without the engine it reserves
    // its rows there, as the reference computation does.
    engineStarts = useScenarioEngine && engine_admitted();
    landGlobal->pmaxOnDemand = pmax_on_demand();
    landGlobal->hopsOnDemand = hops_on_demand();
    landGlobal->create_land(attributes, labels, connections, numNodes, al_as_int(sizeLandscapeArea),
                            binaryIndices, probabilisticIndices, distType, probType, adjType,
                            confAdj, confProbProb, confProbDist, pcHeur, pcHeurAll, selIIC || selH);
    // Before any index: the PC computation prints its progress for the global only.
    // The earlier revision never marks it.
    if constexpr (!revision::no_global_parts) landGlobal->isGlobal = true;

    // Betweenness first, on the global landscape only. Its sums run over
    // every source and cannot be split: rank 0 alone computes it, as the
    // scenarios never read it.
    if (bcCopy && leads()) {
        timed t(timeBC);
        landGlobal->generate_index_BC();
    }
    if (selBCPC && leads()) {
        timed t(timeBCPC);
        landGlobal->generate_index_BCPC();
    }
    if (selBCIIC && leads()) {
        timed t(timeBCIIC);
        landGlobal->generate_index_BCIIC();
    }
    if (!revision::no_global_parts && linkCentralityPC) landGlobal->inicialitza_arestes_minPath();
    if (engineStarts) {
        const connectionSettings con{distType, probType, adjType, confAdj, confProbProb,
                                     confProbDist};
        try {
            engine = std::make_unique<scenarioEngine<real>>(*landGlobal, engine_selection(), con,
                                                            workers::count());
        } catch (const std::bad_alloc&) {
            engine.reset();
            workers::give_back_freed();
            if (!onlyOverall)
                note_engine_memory(
                    scenarioEngine<real>::bytes_needed(
                        numNodes, workers::within_room(workers::count()), selPC, selIIC || selH),
                    memory_budget::available_bytes(), true);
        }
    }
    // A rank other than the first leaves the overall indices to rank 0 while
    // its engine serves it.
    globalElsewhere = share && !leads() && engine && !onlyOverall;
    if (globalElsewhere) engine->leave_global_parts();
    execute_indexs(landGlobal.get(), true);
}

template <class real>
void pelvaroProgramT<real>::global_here() {
    if (!globalElsewhere) return;
    globalElsewhere = false;
    // By the slower way, as the scenarios of this rank now go: without the
    // engine, whose fractions were left to rank 0.
    release_engine();
    execute_indexs(landGlobal.get(), true);
}

// An overall solve takes, per source, a search over every node and link for
// PC and another for the link counts. Weighed against the removal costs
// (terms added per source), each node and link of a search counts as some
// three terms: with that weight rank 0 ended with the other ranks in jobs of
// four at 4,000 patches, where 0 left it the last by some 6 s of 38.
// The same on every rank, whatever its engine did: the bounds must agree.
template <class real>
double pelvaroProgramT<real>::lead_extra_cost() const {
    if (!share || !useScenarioEngine) return 0.0;
    double links = 0.0;
    for (int v = 0; v < numNodes; ++v)
        links += static_cast<double>(probabilisticIndices ? landGlobal->nodes[v].pto.size()
                                                          : landGlobal->nodes[v].neighbours.size());
    const double searches = (selPC ? 1.0 : 0.0) + (selIIC || selH ? 1.0 : 0.0);
    return kLeadSearchWeight * searches * (numNodes + links);
}

template <class real>
void pelvaroProgramT<real>::removal_parts_from_lead(itemRange own) {
    if (!engine) {
        if (selPC && !landGlobal->has_pmax_rows()) landGlobal->fill_pmax_rows();
        if (selIIC && !landGlobal->has_nl_rows()) landGlobal->fill_nl_rows();
    }
    for (int k = 0; k < numNodes; ++k) {
        if ((k >= own.first && k < own.last) || types[k] != 1) continue;
        landscape<real>& L = landDel[k];
        if (selIIC) {
            if (engine) {
                L.assigna_iicintra(engine->removal_iic_intra(k));
                L.assigna_iicflux(engine->removal_iic_flux(k));
            } else {
                fragmentIIC<real> fr(landGlobal.get(), &L, k);
                L.assigna_iicintra(fr.intra());
                L.assigna_iicflux(fr.flux());
            }
        }
        if (selPC) {
            if (engine) {
                L.assigna_pcintra(engine->removal_pc_intra(k));
                L.assigna_pcflux(engine->removal_pc_flux(k));
            } else {
                fragmentPC<real> fr(landGlobal.get(), &L, k);
                L.assigna_pcintra(fr.intra());
                L.assigna_pcflux(fr.flux());
            }
        }
    }
}

template <class real>
void pelvaroProgramT<real>::share_global_numerators() {
    if (!share) return;
    std::vector<double> values = {static_cast<double>(landGlobal->valuePCnum),
                                  static_cast<double>(landGlobal->valueIICnum)};
    share->broadcast(values);
    if (!globalElsewhere) return;
    landGlobal->valuePCnum = static_cast<real>(values[0]);
    landGlobal->valueIICnum = static_cast<real>(values[1]);
}

// The engine's PC rows for the scenarios, without the overall solve; where
// they do not fit, the overall indices are computed here after all.
template <class real>
void pelvaroProgramT<real>::scenario_pc_rows() {
    if (!engine_keeps_pc_rows() || !engine->solve_pc_rows()) global_here();
}

// Whether the engine's scratch and a block of PC rows fit, so that it can
// serve the scenarios; where they do not, a note says so (and where the
// scratch did not, the engine is let go).
template <class real>
bool pelvaroProgramT<real>::engine_keeps_pc_rows() {
    if (!engine || !engine->solves_pc()) return false;
    // The scratch first: the room measured for the rows is then what is
    // left beside it.
    if (!engine->reserve_scratch()) {
        note_engine_ran_out();
        release_engine();
        return false;
    }
    const double needed = engine->row_bytes();
    const double available = memory_budget::available_bytes();
    if (needed < available) return true;
    note_engine_memory(needed, available, false);
    return false;
}

template <class real>
void pelvaroProgramT<real>::global_pc_values() {
    const bool parts = !revision::no_global_parts;
    // The scenarios start from the global rows; where they would not fit in
    // memory, the scenarios go the reference's way, which needs less.
    const bool keep = !onlyOverall && engine_keeps_pc_rows();
    bool by_engine = false;
    if (parts && linkCentralityPC) {
        // Without rows to keep the engine serves no scenario: its room goes
        // to the reference's search.
        if (!keep) release_engine();
        landGlobal->generate_index_PC_arestes_minPath();
        // Declined, the scenarios are left to the reference.
        if (keep && !engine->solve_pc_rows() && engine->out_of_memory()) note_engine_ran_out();
    } else {
        // Writing the rows out is no part of PC's processor time.
        std::int64_t writing = 0;
        pmaxRowSink rows;
        if (maxProductRows) {
            rows = [&](int s, const float* pmax) {
                timed t(writing);
                maxProductRows(s, pmax);
            };
        }
        // The engine's solve also takes the step part of the fractions.
        by_engine = engine && engine->global_pc(true, keep, rows);
        timePC -= writing;
        if (!by_engine) {
            if (keep && engine->out_of_memory()) note_engine_ran_out();
            if (engine && !engine->serves_removals()) release_engine();
            landGlobal->generate_index_PC();
        }
    }
    if (engine && !engine->serves_removals()) release_engine();
    if (parts) {
        landGlobal->CalculaPcIntraGlob();
        landGlobal->CalculaPcDirectGlob();
        if (!by_engine) landGlobal->CalculaPcStepGlob();
    }
}

// The global link counts by the engine; false when the reference's search is
// to run instead (no engine, or its scratch did not fit).
template <class real>
bool pelvaroProgramT<real>::engine_global_hops(bool with_iic, bool with_h) {
    if (!engine) return false;
    if (engine->global_hops(with_iic, with_h, !revision::no_global_parts)) return true;
    if (!onlyOverall) note_engine_ran_out();
    release_engine();
    return false;
}

// The global IIC fractions' parts; the engine has taken the direct and step
// parts with its link counts.
template <class real>
void pelvaroProgramT<real>::iic_global_parts(bool by_engine) {
    if (revision::no_global_parts) return;
    landGlobal->CalculaIICIntraGlob();
    if (by_engine) return;
    landGlobal->CalculaIICDirectGlob();
    landGlobal->CalculaIICStepGlob();
}

template <class real>
void pelvaroProgramT<real>::execute_indexs(landscape<real>* L, bool global) {
    // Left to rank 0: IIC, H and PC of the overall landscape, whose solves
    // the scenarios repeat for themselves.
    const bool elsewhere = global && globalElsewhere;
    if (selNL) {
        timed t(timeNL);
        L->generate_index_NL();
    }
    if (selNC) {
        timed t(timeNC);
        L->generate_index_NC();
    }
    if (selH && selIIC && !elsewhere) {
        timed t(timeHIIC);
        const bool by_engine = global && engine_global_hops(true, true);
        if (!by_engine) L->generate_index_H_IIC();
        L->generate_index_IICEC();
        if (global) iic_global_parts(by_engine);
    }
    if (selH && !selIIC && !elsewhere) {
        timed t(timeH);
        if (!global || !engine_global_hops(false, true)) L->generate_index_H();
    }
    if (selCCP) {
        timed t(timeCCP);
        L->generate_index_CCP();
    }
    if (selLCP) {
        timed t(timeLCP);
        L->generate_index_LCP();
    }
    if (selIIC && !selH && !elsewhere) {
        timed t(timeIIC);
        const bool by_engine = global && engine_global_hops(true, false);
        if (!by_engine) L->generate_index_IIC();
        L->generate_index_IICEC();
        if (global) iic_global_parts(by_engine);
    }
    if (selF) {
        timed t(timeF);
        L->generate_index_F();
    }
    if (selAWF) {
        timed t(timeAWF);
        L->generate_index_AWF();
    }
    if (selPC && elsewhere) {
        scenario_pc_rows();
    } else if (selPC) {
        timed t(timePC);
        if (global)
            global_pc_values();
        else
            L->generate_index_PC();
        L->generate_index_PCEC();
    }
}

template <class real>
void pelvaroProgramT<real>::generate_landscape_deleting(int i) {
    landscape<real>& slot = landDel[i];
    slot.create_land_with_copy_deleting_one(landGlobal.get(), i, binaryIndices,
                                            probabilisticIndices);
    execute_indexs(&slot, false);
    // The fractions read the scenario's node records: before erase_arrays.
    execute_fragments_Del(i);
    slot.erase_arrays();
}

template <class real>
void pelvaroProgramT<real>::generate_landscape_adding(int c) {
    landscape<real>& slot = landAdd[c];
    slot.create_land_with_copy_adding_one(
        attributesAdd[c], labelsAdd[c], connectionsAdd[c], binaryIndices, probabilisticIndices,
        distType, probType, adjType, confAdj, confProbProb, confProbDist, landGlobal.get());
    execute_indexs(&slot, false);
    execute_fragments_Add(c);
    slot.erase_arrays();
}

template <class real>
void pelvaroProgramT<real>::generate_landscape_deleting_connection(int i, int j) {
    landscape<real> land;
    land.create_land_with_copy_deleting_one_connection(landGlobal.get(), i, j, binaryIndices,
                                                       probabilisticIndices);
    if (!passes_max_value(i, j)) return;  // built, never evaluated: no record
    execute_indexs(&land, false);
    *landDelCon.find(i, j) = linkScenario::of(land);
}

template <class real>
void pelvaroProgramT<real>::generate_landscape_connection_sure(int i, int j) {
    landscape<real> land;
    land.create_land_with_copy_with_one_connection_sure(landGlobal.get(), i, j, binaryIndices,
                                                        probabilisticIndices);
    if (!passes_max_value(i, j)) return;
    execute_indexs(&land, false);
    landConSure[pair_slot(i, j)] = linkScenario::of(land);
}

template <class real>
void pelvaroProgramT<real>::generate_landscape_connection_diff(int i, int j) {
    landscape<real> land;
    land.create_land_with_copy_with_one_connection_Diff(
        landGlobal.get(), i, j, connectionsDiff.at(i, j), binaryIndices, probabilisticIndices,
        distType, probType, adjType, confAdj, confProbProb, confProbDist, pcHeur, pcHeurAll);
    execute_indexs(&land, false);
    *landConDiff.find(i, j) = linkScenario::of(land);
}

template <class real>
void pelvaroProgramT<real>::execute_fragments_Del(int i) {
    if (selIIC) execute_fragmentsIIC_Del(i);
    if (selPC) execute_fragmentsPC_Del(i);
}

template <class real>
void pelvaroProgramT<real>::execute_fragments_Add(int c) {
    if (selIIC) execute_fragmentsIIC_Add(c);
    if (selPC) execute_fragmentsPC_Add(c);
}

template <class real>
void pelvaroProgramT<real>::execute_fragmentsIIC_Del(int i) {
    if (!selIIC) return;
    landscape<real>& slot = landDel[i];
    fragmentIIC<real> fr(landGlobal.get(), &slot, i);
    slot.assigna_iicintra(fr.intra());
    slot.assigna_iicflux(fr.flux());
    slot.assigna_iicconnector(fr.connector());
}

template <class real>
void pelvaroProgramT<real>::execute_fragmentsPC_Del(int i) {
    if (!selPC) return;
    landscape<real>& slot = landDel[i];
    fragmentPC<real> fr(landGlobal.get(), &slot, i);
    slot.assigna_pcintra(fr.intra());
    slot.assigna_pcflux(fr.flux());
    slot.assigna_pcconnector(fr.connector());
}

template <class real>
void pelvaroProgramT<real>::execute_fragmentsIIC_Add(int c) {
    if (!selIIC) return;
    landscape<real>& slot = landAdd[c];
    // The candidate is the last node of its scenario.
    fragmentIIC<real> fr(landGlobal.get(), &slot, numNodes);
    slot.assigna_iicintra(fr.intraAdd());
    slot.assigna_iicflux(fr.fluxAdd());
    slot.assigna_iicconnector(fr.connectorAdd());
}

template <class real>
void pelvaroProgramT<real>::execute_fragmentsPC_Add(int c) {
    if (!selPC) return;
    landscape<real>& slot = landAdd[c];
    fragmentPC<real> fr(landGlobal.get(), &slot, numNodes);
    slot.assigna_pcintra(fr.intraAdd());
    slot.assigna_pcflux(fr.fluxAdd());
    slot.assigna_pcconnector(fr.connectorAdd());
}

template class pelvaroProgramT<float>;
template class pelvaroProgramT<double>;
