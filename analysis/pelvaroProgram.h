#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "analysis/linkScenario.h"
#include "analysis/scenarioShare.h"
#include "base/landscape.h"
#include "fast_scenarios/scenarioEngine.h"

// Whole seconds as " 1 days 2 hours 3 minutes 4", the form of the timing
// report and of the total processing time.
std::string duration_parts(int seconds);

// AL as the landscapes take it: truncated toward zero to a 64-bit whole
// number. The command line refuses what lies beyond; here it saturates.
std::int64_t al_as_int(float al);

// Whether new analysis objects evaluate node scenarios with the scenario
// engine. Cleared, every scenario goes through the reference copy-and-evaluate
// path: the tests and the benchmark compare the two.
inline bool scenario_engine_default = true;
// Node scenarios per engine batch; 0 sizes batches from the node and thread
// counts. Tests set it to reach batches of several lane groups on small
// landscapes.
inline int scenario_batch_lanes = 0;

// The analysis object of one run: settings, input arrays and every landscape.
// Plain data: writers and tests read the fields through the accessors.
// An empty vector stands for an array (or row) that was never reserved.
// The real type is the precision of every landscape; `pelvaroProgram` is the
// double form, the earlier revision's "-simple" runs the float form.
template <class real>
class pelvaroProgramT {
    static_assert(std::is_floating_point_v<real>);

public:
    std::unique_ptr<landscape<real>> landGlobal;
    std::vector<landscape<real>> landDel;  // n: without existing node i
    std::vector<landscape<real>> landAdd;  // m: with candidate c added
    // Link removal and change keep one value record per pair their loop
    // evaluates (link_handled), made once the pairs are read; link
    // improvement evaluates every pair j < i and keeps its record at
    // pair_slot(i, j).
    linkRecords landDelCon;                 // without link i-j
    std::vector<linkScenario> landConSure;  // link i-j of probability 1
    linkRecords landConDiff;                // link i-j at its fourth-column value
    // Evaluates node scenarios on every core with the reference's bits; null
    // when not in use. Off, every scenario is built and evaluated one by one.
    // Let go (release_engine) as soon as it serves nothing more: when it
    // declines or gives up, and after the scenarios.
    std::unique_ptr<scenarioEngine<real>> engine;
    bool useScenarioEngine = scenario_engine_default;
    // False once the engine was declined before the global landscape was built.
    bool engineStarts = true;
    // The job's ranks when the run is one of several processes; null in a
    // run of its own. Each rank evaluates its range of every family; rank 0
    // gathers the records and alone prints.
    scenarioShare* share = nullptr;
    // Whether the global p* rows are wanted after the run; without, the
    // engine keeps none. The run driver wants none: the maximum product
    // probabilities file takes them as the engine finds them.
    bool keepMaxProductRows = true;
    bool pmax_on_demand() const { return useScenarioEngine && engineStarts && !keepMaxProductRows; }
    // Likewise the nl rows: the engine takes IIC and H from its own.
    bool hops_on_demand() const { return useScenarioEngine && engineStarts; }
    // Where set, gets each p* row of the global landscape, sources in order,
    // from the engine's global solve. The rows it did not get (the engine
    // declined, or gave up midway) stay in the global landscape after the run.
    pmaxRowSink maxProductRows;

    float sizeTotalHabitat = 0.0f;  // existing nodes only, float sum in file order
    float sizeLandscapeArea = 0.0f;  // AL
    bool landscapeAreaFunction = false;
    int numNodes = 0;     // n: types 1 and -1
    int numNodesAdd = 0;  // m: candidates (type 0)
    int numLines = 0;     // n + m
    std::vector<int> labels;
    std::vector<int> labelsAdd;
    std::vector<float> attributes;
    std::vector<float> attributesAdd;
    std::vector<int> types;  // 1 evaluated, -1 kept but not evaluated
    // The pairs of existing nodes the connection file lists (a pair of a node
    // with itself included); an unlisted pair is infinitF (distances) or 0.
    pairRows connections;
    pairRows connectionsDiff;  // link change only: the same pairs, fourth column
    std::vector<std::vector<float>> connectionsAdd;  // m rows of n
    // Node index of each identifier, the first node that has it; the same
    // for candidates. Filled before the connection file is read.
    std::unordered_map<int, int> nodeIndex, nodeIndexAdd;
    int conRecords = 0;  // records of the connection file, once measured
    // Every input file is read once, on first use, and kept here by name
    // until the readers are done: a pipe or a FIFO gives its text only once,
    // and a file that grows while the run writes into it stays bounded. The
    // texts of pipes, FIFOs and devices are kept for the whole process
    // instead, so that every run of a sweep sees them.
    std::map<std::string, std::string> inputTexts;

    bool selA = false, selCCP = false, selLCP = false, selIIC = false, selNC = false,
         selNL = false, selH = false, selF = false, selAWF = false, selPC = false,
         selBC = false, selBCPC = false, selBCIIC = false;
    bool binaryIndices = false;
    bool probabilisticIndices = false;
    bool linkRemoval = false;
    bool linkImprovement = false;
    float maxValue = -1.0f;
    bool linkChange = false;
    bool distType = false, probType = false, adjType = false;
    std::string nodeFile, conFile;
    float confAdj = 0.0f;
    float confProbProb = 0.0f;  // p0
    float confProbDist = 0.0f;  // d0
    float pcHeur = 0.0f;
    bool pcHeurAll = false;
    bool bcCopy = false;
    bool onlyOverall = false;
    bool allPairs = false;
    bool nodeTypes = false;
    bool linkCentralityPC = false;
    std::int64_t timeNL = 0, timeNC = 0, timeH = 0, timeCCP = 0, timeLCP = 0, timeIIC = 0,
                 timeHIIC = 0, timeF = 0, timeAWF = 0, timePC = 0, timeBC = 0, timeBCPC = 0,
                 timeBCIIC = 0;

    // Note: d0 (confProbDist) comes before p0 (confProbProb) here.
    pelvaroProgramT(bool distType, bool probType, bool adjType, bool selA, bool selCCP,
                   bool selLCP, bool selIIC, bool selNC, bool selNL, bool selH, bool selF,
                   bool selAWF, bool selPC, bool selBC, bool selBCPC, bool selBCIIC,
                   std::string nodeFile, std::string conFile, float confAdj, float confProbDist,
                   float confProbProb, float pcHeur, bool pcHeurAll, bool onlyOverall,
                   bool allPairs, bool nodeTypes, bool linkRemoval, bool linkImprovement,
                   float maxValue, bool linkChange, float landscapeArea, bool linkCentralityPC);
    ~pelvaroProgramT() = default;
    pelvaroProgramT(const pelvaroProgramT&) = delete;
    pelvaroProgramT& operator=(const pelvaroProgramT&) = delete;

    // First match in node-file order; index is -1 when absent.
    bool exist_nodes(int id, int& index) const;
    bool exist_nodesAdd(int id, int& index) const;

    // ---- settings and file-shape checks ----
    int initial_check();
    // The text of the named input file, read into inputTexts on first use;
    // null when it cannot be opened.
    const std::string* input_text(const std::string& name);
    // Measures whole lines of a file; prints and counts each column mismatch,
    // naming the file as the node file or the connection file.
    int verifyFile(std::string name, int& columns, int& lines, bool node_file);
    // Faults of an input file that its column count would only hide: a
    // directory, UTF-16 text, a first line that is no record (a header), the
    // node file's stream given again as the connection file. Prints one line
    // and returns 1, else 0; a file that cannot be opened is left to verifyFile.
    int check_file_start(const std::string& name, bool node_file);
    // What the first line of a file of the wrong width holds, as a sentence
    // that follows a column-count message on its line.
    std::string first_line_columns(const std::string& name, bool node_file, int columns);

    // ---- loading stage ----
    int load_data();
    int create_arrays();
    // Bytes the run needs at its peak for n existing and m candidate nodes
    // (and conRecords pairs read) with the selected options: the pairs read
    // and their rows, the candidates' rows, the global landscape's rows, one
    // scenario landscape at a time, the PC search matrix and the link
    // records. A lower bound (small arrays are left out), so a run refused
    // for it could not have finished. Extend it with every new array that
    // grows with n squared.
    double memory_needed(double n, double m) const;
    int verifyNodesNoExist(std::string name);
    int initialize_arrays_nodes();
    int initialize_arrays_connections();
    // The link removal and change records, one per pair each loop evaluates:
    // after the pairs and the node types are read. Prints and counts a
    // reservation that fails.
    int create_link_records();
    // Prints and counts one error when the attributes could take a selected
    // index beyond the float range.
    int check_attribute_magnitudes() const;

    // ---- analysis driver, scenarios, accessors, importances, summary (engineer F) ----

    // Driver and scenarios (scenario_landscapes.cpp). Progress goes
    // to std::cout, the console stream that the run driver redirects.
    void generacio_indexos();
    void generate_landscape_global();
    // global is true only for landGlobal: it alone gets the global parts.
    void execute_indexs(landscape<real>* L, bool global);
    // PC of the global landscape with its p* rows and, in the current
    // revision, its intra, direct and step parts.
    void global_pc_values();
    void generate_landscape_deleting(int i);
    void generate_landscape_adding(int c);
    // Link scenarios (j < i) are built in a temporary landscape; only the
    // values of an evaluated one are kept, in the pair's record. Removal and
    // change are called for pairs with a record only.
    void generate_landscape_deleting_connection(int i, int j);
    void generate_landscape_connection_sure(int i, int j);
    void generate_landscape_connection_diff(int i, int j);
    void execute_fragments_Del(int i);
    void execute_fragments_Add(int c);
    void execute_fragmentsIIC_Del(int i);
    void execute_fragmentsPC_Del(int i);
    void execute_fragmentsIIC_Add(int c);
    void execute_fragmentsPC_Add(int c);
    // The node-removal and candidate loops with their progress lines; the
    // engine's forms evaluate on every core and print in the same order.
    void node_removal_loop();
    void candidate_loop();
    // Items [first, last) of a family: this rank's range, or all of them.
    struct itemRange {
        int first = 0, last = 0;
    };
    bool leads() const { return share == nullptr || share->rank() == 0; }
    // A rank other than the first leaves the overall indices to rank 0 while
    // its engine serves it: the scenarios read only the searches the engine
    // repeats for them, the few overall values they need come from rank 0,
    // and rank 0 sets the removal fractions that read its overall solve.
    bool globalElsewhere = false;
    // The overall indices on this rank after all: its scenarios go the
    // slower way, which reads them.
    void global_here();
    // Rank 0's work on the overall indices, in the units of removal_costs.
    double lead_extra_cost() const;
    // Rank 0: the intra and flux fractions of the other ranks' removals.
    void removal_parts_from_lead(itemRange own);
    // Rank 0's overall numerators, which candidate scenarios continue.
    void share_global_numerators();
    void scenario_pc_rows();
    bool engine_keeps_pc_rows();
    // The work of an overall search per node and link, in terms added.
    static constexpr double kLeadSearchWeight = 3.0;
    // This rank's range of the family's `count` items, split by the costs
    // estimated (only in a job of several ranks).
    itemRange own_range(int count, const std::function<std::vector<double>()>& costs,
                        double lead_extra = 0.0);
    // The estimated work of each scenario of a family, for the split.
    std::vector<double> removal_costs() const;
    std::vector<double> candidate_costs() const;
    // Brings records [own.first, own.last) of every rank to rank 0's array.
    template <class Record, class Slot>
    void gather_records(std::vector<Record>& records, itemRange own, Slot slot_of);
    // Each rank's range of the family being gathered, by the bounds.
    std::vector<int> familyBounds;
    void gather_node_records(std::vector<landscape<real>>& lands, itemRange own);
    // The engine's forms evaluate the items of `own` and return the first
    // one they did not finish (own.last when all, own.first when they
    // decline); the loops go on from there.
    int engine_node_removals(itemRange own);
    int engine_candidates(itemRange own);
    bool engine_family_fits(int scenarios, int batches);
    // Whether the engine is to start at all (under an address-space limit,
    // where all it will hold fits with kEngineSlack to spare); where not, the
    // note says so.
    bool engine_admitted();
    scenarioSelection engine_selection() const;
    double largest_engine_family() const;
    // Room the engine leaves beyond its estimate: what its freed memory may
    // still hold apart once it is let go.
    static constexpr double kEngineSlack = 64 * 1024;
    int engine_gave_up(int printed);
    bool engine_prepared();
    // Frees all the engine holds, its processor time added to the totals:
    // the reference path and the writers that follow get its room.
    void release_engine();
    bool engine_global_hops(bool with_iic, bool with_h);
    void iic_global_parts(bool by_engine);
    // The console line that says the scenarios take the slower way for want
    // of memory.
    void note_engine_memory(double needed, double available, bool ran_out);
    void note_engine_ran_out();
    int scenario_batch_size(int scenarios) const;
    void print_node_progress(int i);
    void print_candidate_progress(int c);
    // The per-source PC progress that the earlier revision prints for every
    // scenario landscape of `nodes` nodes.
    void print_scenario_pc_progress(int nodes);
    // The maxValue filter of the link-removal and link-improvement options.
    bool passes_max_value(int i, int j) const;
    // An AL in use but below 1 reaches the landscapes as 0: their LCP, IIC and
    // PC ratios are then 0, and so is every loss or share measured against them.
    bool area_ratios_void() const;

    // Run summary and timing report (accessors.cpp); print nothing.
    std::string information_execution() const;
    std::string show_time_proces() const;

    // Value accessors (accessors.cpp). Indices are trusted.
    int numberNodes() const { return numNodes; }
    int numberNodesAdd() const { return numNodesAdd; }
    int valueOfLabel(int i) const { return labels[i]; }
    int valueOfLabelAdd(int c) const { return labelsAdd[c]; }
    bool solveA() const { return selA; }
    bool solveCCP() const { return selCCP; }
    bool solveLCP() const { return selLCP; }
    bool solveIIC() const { return selIIC; }
    bool solveNC() const { return selNC; }
    bool solveNL() const { return selNL; }
    bool solveH() const { return selH; }
    bool solveBC() const { return selBC; }
    bool solveBCPC() const { return selBCPC; }
    bool solveBCIIC() const { return selBCIIC; }
    bool solveF() const { return selF; }
    bool solveAWF() const { return selAWF; }
    bool solvePC() const { return selPC; }
    bool linkImportances1Solved() const { return linkRemoval; }
    bool linkImportances2Solved() const { return linkImprovement; }
    bool linkImportances3Solved() const { return linkChange; }
    bool utilLandscapeAreaFunction() const { return landscapeAreaFunction; }
    bool inicialitzada_aresta_connexions(int i, int j) const;
    bool inicialitzada_aresta_connexionsDiff(int i, int j) const;
    int isAdjacent(int i, int j) const;
    float valueOfProbability(int i, int j) const;
    // Without PC prints a message on the standard output and returns 0.
    float valueOfProbabilityMaximum(int i, int j) const;
    float valueOfCCP() const;
    float valueOfH() const;
    float valueOfF() const;
    float valueOfAWF() const;
    float valueOfLCP() const;
    float valueOfLCPnum() const;
    float valueOfIIC() const;
    float valueOfIICnum() const;
    float valueOfIICEC() const;
    float valueOfPC() const;
    float valueOfPCnum() const;
    float valueOfPCEC() const;
    float valueOfNC() const;
    float valueOfNL() const;
    int valueOfComponent(int i) const;
    float valueOfBC(int i) const;
    float valueOfBCPC(int i) const;
    float valueOfBCIIC(int i) const;
    int valueOfAresta_minPath(int i, int j) const;
    float valueOfAresta_suma_minPath(int i, int j) const;
    float valueOfAresta_suma_ponderada_minPath(int i, int j) const;
    double retorna_valor_de_pcIntraGlob() const;
    double retorna_valor_de_pcDirectGlob() const;
    double retorna_valor_de_pcStepGlob() const;
    double retorna_valor_de_iicIntraGlob() const;
    double retorna_valor_de_iicDirectGlob() const;
    double retorna_valor_de_iicStepGlob() const;
    // Writes on the standard output, never on the console stream.
    void mostra_errors(int code) const;

    // Node importances (importance_deltas.cpp). kind 1: removal of existing
    // node i; kind 2: addition of candidate i. j is not read.
    float valueOfDelta(int kind, std::string key, int i) const;
    float valueOfDelta(int kind, std::string key, int i, int j) const;
    float valueOfVar(int kind, std::string key, int i) const;
    float valueOfVar(int kind, std::string key, int i, int j) const;
    float valueOfSumdIIC() const;
    float valueOfSumdIICintra() const;
    float valueOfSumdIICflux() const;
    float valueOfSumdIICconnector() const;
    float valueOfSumdPC() const;
    float valueOfSumdPCintra() const;
    float valueOfSumdPCflux() const;
    float valueOfSumdPCconnector() const;

    // Link importances (importance_deltas.cpp), j < i.
    float valueOfDeltaConCCP(int i, int j) const;
    float valueOfDeltaConLCP(int i, int j) const;
    float valueOfDeltaConIIC(int i, int j) const;
    float valueOfDeltaConNC(int i, int j) const;
    float valueOfDeltaConNL(int i, int j) const;
    float valueOfDeltaConH(int i, int j) const;
    float valueOfDeltaConF(int i, int j) const;
    float valueOfDeltaConAWF(int i, int j) const;
    float valueOfDeltaConPC(int i, int j) const;
    float valueOfDeltaConSureCCP(int i, int j) const;
    float valueOfDeltaConSureLCP(int i, int j) const;
    float valueOfDeltaConSureIIC(int i, int j) const;
    float valueOfDeltaConSureNC(int i, int j) const;
    float valueOfDeltaConSureNL(int i, int j) const;
    float valueOfDeltaConSureH(int i, int j) const;
    float valueOfDeltaConSureF(int i, int j) const;
    float valueOfDeltaConSureAWF(int i, int j) const;
    float valueOfDeltaConSurePC(int i, int j) const;
    float valueOfDeltaConDiffCCP(int i, int j) const;
    float valueOfDeltaConDiffLCP(int i, int j) const;
    float valueOfDeltaConDiffIIC(int i, int j) const;
    float valueOfDeltaConDiffNC(int i, int j) const;
    float valueOfDeltaConDiffNL(int i, int j) const;
    float valueOfDeltaConDiffH(int i, int j) const;
    float valueOfDeltaConDiffF(int i, int j) const;
    float valueOfDeltaConDiffAWF(int i, int j) const;
    float valueOfDeltaConDiffPC(int i, int j) const;
    double valueOfConSumdIIC() const;
    double valueOfConSureSumdIIC() const;
    double valueOfConDiffSumdIIC() const;
    double valueOfConSumdPC() const;
    double valueOfConSureSumdPC() const;
    double valueOfConDiffSumdPC() const;
    enum class linkFamily { removal, improvement, change };
    // The link loops: every pair j < i of each row, with the row's progress
    // lines; the engine's form evaluates on every core.
    bool link_handled(linkFamily family, int i, int j) const;
    void link_loop(linkFamily family);
    int engine_links(linkFamily family, itemRange own);  // the first row not finished
    // A row's estimated work: its pairs of the family.
    std::vector<double> link_row_costs(linkFamily family) const;
    void print_link_row(linkFamily family, int i, bool done);
    linkEdit link_edit(linkFamily family, int i, int j) const;
    enum class linkIndex { CCP, LCP, IIC, NC, NL, H, F, AWF, PC };
    float link_delta(linkFamily family, linkIndex x, int i, int j) const;
    double link_sum(linkFamily family, linkIndex x) const;
    float node_sum(const char* key) const;
};

extern template class pelvaroProgramT<float>;
extern template class pelvaroProgramT<double>;
using pelvaroProgram = pelvaroProgramT<double>;
