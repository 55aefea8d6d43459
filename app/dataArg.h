#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/revision.h"

// The run-options record: everything one run takes from the command line.
// Copied by value into every run, so a run never changes the caller's record.
class dataArg {
  public:
    // Every command-line word followed by one blank, quoted where a shell
    // would read it otherwise, so that the echo can be run again.
    std::string command;
    // Exactly one of the three connection types is true.
    bool distType = true;
    bool probType = false;
    bool adjType = false;
    bool selA = true;
    bool selCCP = false, selLCP = false, selIIC = false, selNC = false, selNL = false, selH = false,
         selF = false, selAWF = false, selPC = false, selBC = false, selBCIIC = false,
         selBCPC = false;
    std::string nodeFile;  // in the multi-pair mode first the name pattern
    std::string conFile;
    float confAdj = 0.0f;
    float confProbDist = 0.0f;
    float confProbProb = 0.0f;
    float pcHeur = 0.0f;  // 0: no minimum probability
    // The earlier revision searches links with p > 0 unless "-pcHeur all".
    bool pcHeurAll = !revision::earlier_options;
    bool onlyOverall = false;
    bool allPairs = false;
    bool nodeTypes = false;  // "-add" in the earlier revision
    bool linkRemoval = false;
    bool linkImprovement = false;
    float maxValue = -1.0f;  // -1: every link
    bool linkChange = false;
    float landArea = 0.0f;  // 0: not given
    float help = 0.0f;

    // Names marked (p) get the prefix; the others are shared by every run.
    std::string fileNodeImportances = "node_importances.txt";  // (p)
    std::string fileNodeImportancesSumPC = "node_importances_sum_PC.txt";
    std::string fileNodeImportancesSumIIC = "node_importances_sum_IIC.txt";
    std::string fileLinkRemoval = "link_importances_removal.txt";  // (p)
    std::string fileLinkRemovalSumPC = "link_importances_removal_sum_PC.txt";
    std::string fileLinkRemovalSumIIC = "link_importances_removal_sum_IIC.txt";
    std::string fileLinkImprovement = "link_importances_improvement.txt";  // (p)
    std::string fileLinkImprovementSumPC = "link_importances_improvement_sum_PC.txt";
    std::string fileLinkImprovementSumIIC = "link_importances_improvement_sum_IIC.txt";
    std::string fileLinkChange = "link_importances_change.txt";  // (p)
    std::string fileLinkChangeSumPC = "link_importances_change_sum_PC.txt";
    std::string fileLinkChangeSumIIC = "link_importances_change_sum_IIC.txt";
    std::string fileECPC = "results_all_EC(PC).txt";
    std::string fileECIIC = "results_all_EC(IIC).txt";
    std::string fileOverall = "overall_indices.txt";
    std::string fileAllOverall = "results_all_overall_indices.txt";
    std::string fileComponents = "components.txt";                                  // (p)
    std::string fileLinks = "links.txt";                                            // (p)
    std::string fileDirectProbabilities = "direct_probabilities.txt";               // (p)
    std::string fileMaxProductProbabilities = "maximum_product_probabilities.txt";  // (p)
    std::string fileEvents = "execution_events.txt";                                // (p)
    std::string prefix;
    // The prefix as -prefix gave it (and -* extended it), markers unfilled.
    std::string prefixAsGiven;
    std::string fileUsedLinksPC = "usedlinksPC.txt";  // (p)

    bool writeNodeImportances = true;
    bool writeLinkRemoval = false;
    bool writeLinkImprovement = false;
    bool writeLinkChange = false;
    bool writeComponents = false;
    bool writeLinks = false;
    bool writeDirectProbabilities = false;
    bool writeMaxProductProbabilities = false;
    // false: progress stays on the screen. The earlier revision's "-noout"
    // sets it, so there it starts false.
    bool writeEvents = !revision::direct_output;
    bool multiPair = false;
    bool multipleValues = false;  // threshold sweep
    float multiMin = 0.0f;
    float multiMax = 0.0f;
    float multiStep = 0.0f;
    // Significant digits of confAdj and confProbDist in the prefix markers
    // and in the summary files' threshold cells. A sweep raises it only for
    // the runs whose value six digits would write like another run's.
    int thresholdDigits = 6;
    bool linkCentralityPC = false;
    // "-simple" in the earlier revision: the run is computed in single precision.
    bool simple = false;

    // Sets the prefix, fills its threshold markers and rebuilds the prefixed
    // names from their base names, so repeated calls never stack prefixes.
    void setPrefix(std::string p);
    // Replaces the first "_b+_" and the first "_p+_" with the thresholds
    // held now; the values given later on the command line do not reach them.
    void actualitzaPrefix();
};

// The most runs one threshold sweep may make.
constexpr std::uint64_t sweep_run_limit = 10000;

// Adds the threshold markers a sweep run needs (actualitza: update,
// corregeix: correct). Called before each run of a sweep.
void corregeix_prefixe(dataArg& d);

// The number of runs of a threshold sweep, counted as the driver steps it
// in single precision (min, min + step, ... while below max, then max); 0
// when the value stops growing below max (a step of 0 or less, or one lost
// in rounding at some value on the way).
std::uint64_t sweep_run_count(float min, float max, float step);

// True when a threshold sweep starting below its maximum could never reach
// it: sweep_run_count is 0.
bool sweep_never_ends(float min, float max, float step);

// One run of a sweep: its threshold and the significant digits it is
// written with in names and summary rows.
struct sweepRun {
    float value;
    int digits;
};

// The runs of d's sweep in order, decided before the first. Values that six
// digits write alike get more, the fewest that write every value of the sweep
// apart; a value that reads back from its six-digit text keeps it.
// Precondition: the sweep passed the command-line checks (it ends within
// sweep_run_limit runs).
std::vector<sweepRun> plan_sweep(const dataArg& d);

// The record of one run of d's sweep: the threshold set, the markers added.
dataArg sweep_run_record(const dataArg& d, const sweepRun& r);

// Empty when every run of the plan writes files of its own; otherwise the
// refusal, naming two runs' values and a file they would both write.
std::string sweep_name_clash(const dataArg& d, const std::vector<sweepRun>& plan);

// The files named from the prefix that a run of d writes: the writers of
// write_results and the events file of run_once. A per-run file missing here
// could be written over by the next run of a sweep unnoticed.
std::vector<std::string> per_run_files(const dataArg& d);

// A tab, line break or carriage return in a word that leads the rows of the
// tab-separated summary files (a prefix, a file pair's ending) would add a
// column or a row. Returns the first one's description, to be followed by
// "the rows of the ...": "a tab, which would add a column to", or null when
// word holds none. shown gets word with each such character escaped (\t).
const char* row_breaking_character(const std::string& word, std::string& shown);

// Fills d from the command line (words[0] is the command name) and runs the
// checks that follow the last word. Messages go straight to the standard
// output as they are found. Returns the number of counted errors.
int parse_command_line(const std::vector<std::string>& words, dataArg& d);

// The banner and usage text.
void print_usage();
