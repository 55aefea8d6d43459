#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "base/landscape.h"
#include "fast_scenarios/scenarioGraph.h"
#include "fast_scenarios/scenarioSweep.h"

// The indices a scenario is evaluated on, as the analysis selects them.
struct scenarioSelection {
    bool nl = false, nc = false, h = false, ccp = false, lcp = false, iic = false, f = false,
         awf = false, pc = false;
    bool binary = false, probabilistic = false;
};

// How an added node's connection values become links and probabilities, as
// the scenario copy reads them.
struct connectionSettings {
    bool distanceType = false, probabilityType = false, linkType = false;
    float threshold = 0.0f;  // binary links
    float p0 = 0.0f, d0 = 0.0f;
};

// Processor time per index family, in process-clock microseconds, spent by the
// engine on all its threads (the same totals as the timing report's).
struct familyTimes {
    std::int64_t nl = 0, nc = 0, h = 0, ccp = 0, lcp = 0, iic = 0, hiic = 0, f = 0, awf = 0,
                 pc = 0;
    void add(const familyTimes& o);
};

// One link scenario: pair (i, j), j < i, with its binary link and its
// direct probability after the change, as the scenario's copy sets them.
struct linkEdit {
    int i = 0, j = 0;
    bool was_linked = false;  // in the global landscape's neighbour lists
    bool linked = false;
    float p = 0.0f;
    // +1: the binary link comes, -1: it goes, 0: no change.
    int binary_change() const { return linked == was_linked ? 0 : linked ? 1 : -1; }
};

enum class scenarioFamily { removal, candidate, link };

// Takes the global landscape's p* row of each source as the global solve
// finds it, sources in order; the row lives until the call returns.
using pmaxRowSink = std::function<void(int source, const float* pmax)>;

// A candidate patch as its scenario adds it: index n of the scenario.
struct candidateNode {
    float attribute = 0.0f;
    int id = 0;
    const std::vector<float>* connections = nullptr;  // one value per existing node
};

// Scenarios evaluated together by one thread.
constexpr int kMaxBatch = 128;

// Test hook: while set, the engine searches every scenario row whose PC
// distances it repaired again with the reference search, and counts the
// rows whose p* differ in any bit.
inline bool scenario_check_rows = false;
// Test hook: sources per block of rows when positive (0: sized by memory).
inline int scenario_block_sources = 0;
inline std::atomic<long> scenario_rows_differing{0};

// Evaluates scenarios (an existing node removed, a candidate added, one
// pair's link removed, made certain or changed) from one solve of the global
// landscape, on all threads, with the reference's bits: every index value and
// fraction equals what the reference evaluation of the scenario's own
// landscape copy gives.
//
// How it stays exact:
//  - Link counts (IIC, H) are integers: a removed node or link changes a
//    source's row only below it in the breadth-first levels, an added node or
//    link only where it shortens a count; both are repaired exactly.
//  - PC distances: the reference search settles a node whose float-rounded
//    distance is least, so it may settle one slightly above the true least.
//    It cannot where no step into a node is shorter than a few float
//    spacings at the node's distance (the guard), nor where, at every node a
//    shorter step reaches (a fragile node: touching patches, p = 1), an
//    offer that rounds to the node's float without being its least length
//    comes after a best predecessor has given the node its own
//    (scenarioEngine.cpp proves when). Where either holds, its result is
//    the least rounded path length, which any exact method gives: the engine
//    finds it over the steps a least path can take (least_path_steps),
//    repairs rows below the change only, and checks the condition on what
//    the change touched. Where it fails, the row
//    is searched again with the reference search itself. Over floats the scan
//    compares the distances themselves and always settles the least: any
//    step, zero-length ones too, will do; but a step can vanish in a float
//    sum, and a best predecessor may then sit at the same distance as the
//    node it serves.
//  - Every sum runs in the reference's order, one running total per scenario
//    (fast_scenarios/scenarioSweep.h).
// The engine declines (the caller runs the reference) where the reference's
// searches would not settle as its heap does (negative or NaN lengths, or
// paths too long), and where its rows would not fit in memory. Its own
// reservations print no report: where one fails, the engine releases what it
// holds, out_of_memory() turns true, and the caller runs the reference.
template <class real>
class scenarioEngine {
    static_assert(std::is_floating_point_v<real>,
                  "scenarioEngine is instantiated over a real type");

  public:
    // global: evaluated or about to be; its node records, p lists and neighbour
    // lists stay in place while the engine lives. The engine runs on as many
    // of `threads` as the address space has room for now
    // (workers::within_room). Raises std::bad_alloc, unreported.
    scenarioEngine(landscape<real>& global, const scenarioSelection& sel,
                   const connectionSettings& con, int threads);
    ~scenarioEngine();

    // ---- the global landscape (scenarioEngine.cpp) -----------------------------
    // PC with its numerator and every p* row, as generate_index_PC (progress
    // texts included, in order). keep_rows keeps what the scenarios need.
    // rows, where set, gets every p* row in turn. False when declined:
    // nothing was written, or where the solve gave up midway, the rows
    // before the one it stopped at went to rows.
    bool global_pc(bool progress, bool keep_rows, const pmaxRowSink& rows = {});
    // The engine's own PC rows when the global PC came from another search
    // (the link-use counters); false when declined.
    bool solve_pc_rows();
    // Memory one block of rows takes: distances, p*, search trees, link
    // counts, for as many sources as block_sources().
    double row_bytes() const {
        return static_cast<double>(block_sources()) * n_ * pair_bytes(sel_.pc, hops());
    }
    static double row_bytes(int n, bool pc, bool hops) {
        return static_cast<double>(block_sources(n, pc, hops)) * n * pair_bytes(pc, hops);
    }
    // Memory the scenarios need: a block of rows, and every thread's scratch.
    // The scratch is an estimate per node: a row's shared terms (up to three
    // chains) and override masks, the lanes' changed terms, a candidate
    // batch's columns and rows, and some twenty arrays of one value each. The
    // figure is the one the notes have always printed, from when a row's
    // overrides took a table of kLanes values per chain: it still covers
    // the smaller scratch of today with room to spare.
    double bytes_needed() const { return bytes_needed(n_, threads_, sel_.pc, hops()); }
    static double bytes_needed(int n, int threads, bool pc, bool hops) {
        const double per_node = 6 * (kLanes * sizeof(double) + sizeof(std::uint32_t)) +
                                kLanes * 4 * sizeof(double) + 20 * sizeof(double);
        return row_bytes(n, pc, hops) + threads * (n + 1.0) * per_node;
    }
    // IIC (with_iic) and H (with_h), as generate_index_IIC, generate_index_H
    // or generate_index_H_IIC; into the landscape's nl rows where it keeps
    // them, else a block of rows at a time. With IIC, every node's removal
    // flux and nl_kk are kept, and with fractions the direct and step parts
    // of the global fractions are set, as CalculaIICDirectGlob and
    // CalculaIICStepGlob would. False when its scratch did not fit: nothing
    // was written.
    bool global_hops(bool with_iic, bool with_h, bool fractions);
    // A reservation of the engine failed: it holds no rows, serves nothing
    // more, and the reference path is to finish the run.
    bool out_of_memory() const { return out_of_memory_; }
    // Whether global_pc and solve_pc_rows would search (memory allowing).
    bool solves_pc() const { return !out_of_memory_ && sel_.pc && steps_.heap_exact; }

    // ---- scenarios (scenarioValues.cpp) -----------------------------------------
    // Sizes the per-thread scratch (prepare_scenarios and the global solves
    // do it too); false when it did not fit.
    bool reserve_scratch();
    // Sizes the per-thread scratch and the sums the scenarios continue; call
    // before the first scenario. False when the scratch did not fit.
    bool prepare_scenarios();
    // Whether removal scenarios, candidate c's scenario or link scenario e can
    // be evaluated here.
    bool serves_removals() const;
    bool serves_candidate(const candidateNode& c) const;
    bool serves_link(const linkEdit& e) const;
    // Evaluates every batch of one family into its out[i]: every selected
    // index value (and for node scenarios the IIC and PC fractions), as the
    // reference's scenario evaluation and fraction step leave them; out[i]
    // holds values only, no node records. The sources stream in blocks: each
    // block's rows are searched once, then every batch adds them to its
    // running totals, so each total still takes row s, then row s + 1, and
    // only one block of rows lives at a time. The values are written at the
    // end: before_finish(b) may point batch b's out at its storage then, and
    // finished(b) runs once they are complete (both on any thread). May raise
    // std::bad_alloc, unreported; the caller then calls give_up() and
    // finishes with the reference path.
    //   removal:   ks, removed nodes ascending, at most kMaxBatch;
    //   candidate: cs, at most kLanes, each added as node n;
    //   link:      edits, pairs, at most kMaxBatch.
    struct batch {
        const int* ks = nullptr;
        const candidateNode* cs = nullptr;
        const linkEdit* edits = nullptr;
        int count = 0;
        landscape<real>* out[kMaxBatch] = {};
    };
    void evaluate_batches(scenarioFamily family, std::vector<batch>& batches,
                          const std::function<void(int)>& before_finish,
                          const std::function<void(int)>& finished);
    // Sources per block of rows: rows of up to this many sources live at once.
    int block_sources() const;
    // Memory evaluate_batches takes for `scenarios` scenarios in `batches`
    // batches beyond what the engine holds now: every batch's running sums
    // and values live until the last block.
    double family_bytes(int scenarios, int batches) const;
    // Memory an engine holds at most over a run on n nodes whose p lists
    // hold `steps` entries, before it is made: its search graphs, a block of
    // rows as the address-space room `room` allows (negative: no limit), the
    // scratch of `threads` threads, and a family of `scenarios` scenarios.
    static double run_bytes(int n, double steps, const scenarioSelection& sel, int threads,
                            double room, double scenarios);

    // After a failed reservation: releases everything the engine holds
    // (rows and scratch; the timing totals stay) and serves nothing more.
    void give_up();

    // This process solves no overall landscape (a rank of a job other than
    // the first): a removal scenario's intra and flux fractions, which read
    // that solve alone, are left 0 for rank 0 to set from its own.
    void leave_global_parts() { global_elsewhere_ = true; }
    // Removed node k's intra and flux fractions of PC and IIC, as its
    // scenario takes them from the overall solve.
    double removal_pc_intra(int k) const;
    double removal_pc_flux(int k) const;
    double removal_iic_intra(int k) const;
    double removal_iic_flux(int k) const;

    // Threads the engine runs on, and the processor time it spent per family.
    int threads() const { return threads_; }
    familyTimes times() const;

  private:
    // What a batch carries from one block of sources to the next (its lanes'
    // running totals, a candidate's links and columns); a thread takes it
    // into its worker while it works on the batch.
    struct batchLanes;
    struct worker;
    worker& scratch(int w);
    // A step of a batch: its start, the rows of sources [first, last), or its end.
    struct step {
        enum kind { begin, rows, finish } what = begin;
        int first = 0, last = 0;
    };

    landscape<real>& g_;
    scenarioSelection sel_;
    connectionSettings con_;
    int n_;
    int threads_;
    std::vector<std::unique_ptr<worker>> workers_;
    bool out_of_memory_ = false;
    bool global_elsewhere_ = false;
    familyTimes given_up_times_;  // of the scratch released by give_up

    // PC: the search graph, and per source its distance and exp(-distance) rows.
    stepGraph<real> steps_;
    bool pc_rows_ = false;
    // The steps a least path can take: the global solve and the repairs walk
    // these (walk()); the reference search takes every step. Not with a
    // minimum probability, whose bound stops paths where the lengths alone
    // would not.
    stepGraph<real> kept_;
    bool pruned_ = false;
    double cap_ = 0;  // kept_ holds its promise for least lengths up to here
    // Per node: from this distance on, a step into the node may be shorter
    // than four float spacings (the node is fragile). Double rows only.
    std::vector<double> fragile_from_;
    // kept_'s steps into nodes that can be fragile, in compressed rows: what
    // a changed node offers them is all a repair must check beyond itself.
    struct fragileStep {
        int to;
        real length;
        double from;  // fragile_from_[to]
    };
    std::vector<std::int64_t> fragile_begin_;
    std::vector<fragileStep> fragile_steps_;
    // Per source: its row is the least rounded lengths, and the scan settles
    // each fragile node at its own (the check a repaired row continues).
    std::vector<char> exact_;
    std::vector<real> row_max_;  // largest finite distance per source
    bool hops() const { return sel_.iic || sel_.h; }
    // The rows of sources [block_first_, block_first_ + block_count_), each n
    // wide: what the scenarios read of the global landscape's searches.
    int block_first_ = 0, block_count_ = 0;
    mutable int block_ = 0;  // sources per block, once decided
    std::vector<real> dist_;
    std::vector<double> e_;
    std::vector<int> parent_;  // the node each search stepped from, -1 at the root
    // Bit v of row s: v has a strictly nearer best predecessor besides its parent.
    std::vector<std::uint64_t> several_;
    std::vector<int> hops_;  // link counts on a shortest path (IIC, H)
    // Each row's search tree as children lists: n + 1 starts, n children.
    std::vector<int> child_begin_, child_list_;
    std::size_t row_at(int s) const { return static_cast<std::size_t>(s - block_first_) * n_; }
    const real* dist_row(int s) const { return &dist_[row_at(s)]; }
    const double* e_row(int s) const { return &e_[row_at(s)]; }
    const int* parent_row(int s) const { return &parent_[row_at(s)]; }
    const int* hop_row(int s) const { return &hops_[row_at(s)]; }
    const int* child_begin_row(int s) const {
        return &child_begin_[static_cast<std::size_t>(s - block_first_) * (n_ + 1)];
    }
    const int* child_list_row(int s) const { return &child_list_[row_at(s)]; }
    static double pair_bytes(bool pc, bool hops) {
        return (pc ? sizeof(real) + sizeof(double) + 3 * sizeof(int) + 1.0 / 8 : 0.0) +
               (hops ? sizeof(int) : 0.0);
    }
    static int block_sources(int n, bool pc, bool hops);
    // The same, cut so that under an address-space limit (room >= 0) the
    // block leaves three quarters of the room to the rest.
    static int block_sources(int n, bool pc, bool hops, double room);
    // The part of family_bytes beyond the rows.
    static double lanes_bytes(int threads, double scenarios, double batches);
    // Searches the rows of sources [first, first + count) on every thread.
    void load_block(int first, int count);
    void reserve_rows(bool tree);
    void release_block();
    // The global landscape's row of source s: distances, p*, tree (pred may
    // be null); sets exact_[s] and row_max_[s].
    void search_row(worker& w, int s, real* d, double* er, int* pred);
    double pc_numerator_ = 0;
    // From the global solve, in the reference's order: each node's removal
    // flux sum (the pairs with one end at it) and its p*_kk; empty where the
    // global PC came from elsewhere (the landscape's p* rows serve then).
    std::vector<double> pc_flux_;
    std::vector<float> pc_self_;
    // The same from the global link counts: IIC's removal flux and nl_kk.
    std::vector<double> iic_flux_;
    std::vector<int> iic_self_;

    std::vector<float> sizes_;  // a_i
    double f_prefix_ = 0;       // F and AWF over the global pairs before doubling
    double awf_prefix_ = 0;
    // The neighbour lists in compressed rows, in their order: what the link
    // count repairs walk.
    std::vector<std::int64_t> link_begin_;
    std::vector<int> links_;

    // ---- global solve (scenarioEngine.cpp) ----
    // Searches every source, block by block, stores the p* rows in the
    // global landscape where it keeps them, hands each to rows and sums
    // the numerator.
    void solve_rows(bool progress, const pmaxRowSink& rows);
    // The global solve where write_global; keep: the scenarios will search
    // the rows again, block by block.
    bool try_solve(bool progress, bool keep, bool write_global, const pmaxRowSink& rows = {});
    // Sizes the per-thread scratch before any output, so that a failed
    // reservation leaves nothing half done.
    void prepare_workers();
    void release();
    void mark_several(const real* d, const int* parent, std::uint64_t* bits) const;
    bool guard_covers(real shortest, double distance) const;
    const stepGraph<real>& walk() const { return pruned_ ? kept_ : steps_; }
    static double fragile_from(double shortest_step);
    template <class Value>
    bool offers_settle(int v, const graphChange<real>& change, Value value) const;
    // The least rounded lengths from s over kept_, and a tree of best
    // predecessors (parent may be null).
    void least_search(worker& w, int s, real* dist, int* parent);
    // Whether the reference scan settles every fragile node of row d (the
    // global landscape's) at d.
    bool scan_settles_row(const real* d) const;
    // The same for a scenario's row: the global row s with the changed nodes
    // (w.list, new distances in w.cur; the added node at `added`); where the
    // global row passed, only what the change touched can fail.
    bool scan_settles_scenario(worker& w, const graphChange<real>& change, int s, real added);
    // Whether the reference scan of the scenario settles at the repaired row:
    // the guard, or the check above, within cap_.
    bool scan_agrees(worker& w, const graphChange<real>& change, int s, real shortest, real most,
                     real added);
    // The set pair's own offers, where no distance changes.
    bool link_offers_settle(const graphChange<real>& change, int s) const;
    float candidate_probability(const candidateNode& c, int e, float k) const;
    bool relaxes(double d) const { return !steps_.bounded || steps_.bound >= d; }
    bool several(int s, int v) const {
        const std::size_t words = (static_cast<std::size_t>(n_) + 63) / 64;
        const std::size_t row = static_cast<std::size_t>(s - block_first_) * words;
        return (several_[row + (v >> 6)] >> (v & 63)) & 1u;
    }

    // ---- repairs of one source's row (scenarioRepair.cpp) ----
    // Each leaves the row's changed pairs in `out`.
    void pc_removal_row(worker& w, int k, int s, rowPatches& out);
    void pc_addition_row(worker& w, int lane, int s, rowPatches& out, double& column);
    void pc_longer_row(worker& w, const graphChange<real>& change, int s, rowPatches& out);
    void pc_shorter_row(worker& w, const graphChange<real>& change, int s, rowPatches& out);
    void hop_lost_row(worker& w, const hopChange& change, int s, rowPatches& out);
    void hop_addition_row(worker& w, int lane, int s, rowPatches& out, int& column);
    void hop_link_row(worker& w, int a, int b, int s, rowPatches& out);
    void rerun_row(worker& w, const graphChange<real>& change, int s, rowPatches& out,
                   double* column);
    void check_row(worker& w, const graphChange<real>& change, int s, const rowPatches& row,
                   const double* column);
    void tree_children(worker& w, int s);
    bool tree_subtree(worker& w, int s, int k, int root);
    void lost_by_predecessors(worker& w, int s, const graphChange<real>& change);
    bool repair_below(worker& w, int s, const graphChange<real>& change, int k, int root);
    void repair_lost(worker& w, int s, const graphChange<real>& change);
    void lower_from(worker& w, int s);
    void hop_lower_from(worker& w, int s, std::int64_t ep, int tail, rowPatches& out);
    void patch_changed(worker& w, const graphChange<real>& change, int s, real shortest, real added,
                       rowPatches& out, double* column);
    real pair_length(int i, int j) const;

    // ---- scenario values (scenarioValues.cpp) ----
    void removal_basics(worker& w, int k, landscape<real>& L);
    void candidate_lane(worker& w, int lane, const candidateNode& c);
    void candidate_basics(worker& w, int lane, const candidateNode& c, landscape<real>& L);
    void link_basics(worker& w, const linkEdit& e, landscape<real>& L);
    void component_indices(worker& w, landscape<real>& L, const hopChange& change, int lane);
    template <scenarioFamily F>
    void evaluate(worker& w, const int* ks, const linkEdit* edits, int count,
                  landscape<real>* const* out, step st);
    template <scenarioFamily F>
    void pc_sums(worker& w, const int* ks, const linkEdit* edits, int count,
                 landscape<real>* const* out, step st);
    template <scenarioFamily F>
    void pc_finish(worker& w, const int* ks, int count, landscape<real>* const* out);
    template <bool IIC, bool H, scenarioFamily F>
    void hop_sums(worker& w, const int* ks, const linkEdit* edits, int count,
                  landscape<real>* const* out, step st);
    template <scenarioFamily F>
    void fa_sums(worker& w, const int* ks, const linkEdit* edits, int count,
                 landscape<real>* const* out, step st);
    template <int C, unsigned ToFloat, class Cols, class BeginRow, class Repair, class Base,
              class Patch, class AfterRow>
    void sum_rows(worker& w, std::vector<laneGroup<C>>& groups, step st, const bool* patched,
                  Cols cols_of, BeginRow begin_row, Repair repair, Base base, Patch patch,
                  AfterRow after_row);
    // One step of batch b of family F.
    template <scenarioFamily F>
    void batch_step(worker& w, const batch& b, step st);
    void finish_pc(landscape<real>& L, double numerator) const;
    double pc_flux_removal(int k) const;
    double iic_flux_removal(int k) const;
};

extern template class scenarioEngine<float>;
extern template class scenarioEngine<double>;
