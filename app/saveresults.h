#pragma once

#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "app/saveresults_format.h"

template <class real>
class pelvaroProgramT;
using pelvaroProgram = pelvaroProgramT<double>;

// The result-file writers of one run. Each Action...Execute opens its file,
// hands the stream to the function that writes the rows and closes it; the
// analysis object is only read, through its accessors. A file that cannot be
// opened or written is reported on the standard output and marks the
// invocation as failed; the run goes on with the next writer. Every writer
// takes the analysis object of either precision (float and double forms).
class saveresults {
  public:
    // ---- importance files ----
    template <class real>
    static void ActionWriteTXTExecute(pelvaroProgramT<real>* p, std::string name);
    template <class real>
    static void ActionSaveTXTResConExecute(pelvaroProgramT<real>* p, std::string name);
    template <class real>
    static void ActionSaveTXTResConSureExecute(pelvaroProgramT<real>* p, std::string name);
    template <class real>
    static void ActionSaveTXTResConDiffExecute(pelvaroProgramT<real>* p, std::string name);

    // ---- overall and accumulating files ----
    template <class real>
    static void ActionSaveGlobResExecute(pelvaroProgramT<real>* p, std::string name);
    // Appends only when prefix is not empty.
    template <class real>
    static void ActionSaveAllGlobResExecute(pelvaroProgramT<real>* p, std::string name, std::string prefix,
                                            threshold confAdj, threshold confProbDist, float confProbProb);
    // Same, reading prefix, confAdj, confProbDist and confProbProb from a copy
    // of the run-options record, the two thresholds with its digits.
    template <class real, class Record>
    static void ActionSaveAllGlobResExecute(pelvaroProgramT<real>* p, std::string name, Record d) {
        ActionSaveAllGlobResExecute(p, name, d.prefix, threshold(d.confAdj, d.thresholdDigits),
                                    threshold(d.confProbDist, d.thresholdDigits), d.confProbProb);
    }

    // PC layout: distance and probability are confProbDist and confProbProb.
    template <class real>
    static void ActionWriteTXT_PC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                              std::string prefix, threshold distance, float probability,
                                              bool isDistance);
    template <class real>
    static void ActionWriteTXT_ResCon_PC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                     std::string prefix, threshold distance,
                                                     float probability, bool isDistance);
    template <class real>
    static void ActionWriteTXT_ResConSure_PC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                         std::string prefix, threshold distance,
                                                         float probability, bool isDistance);
    template <class real>
    static void ActionWriteTXT_ResConDiff_PC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                         std::string prefix, threshold distance,
                                                         float probability, bool isDistance);
    template <class real>
    static void ActionWriteTXT_EC_PC_Execute(pelvaroProgramT<real>* p, std::string name,
                                             std::string prefix, threshold distance, float probability,
                                             bool isDistance);

    // IIC layout.
    template <class real>
    static void ActionWriteTXT_IIC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                               std::string prefix, threshold confAdj, bool isDistance);
    template <class real>
    static void ActionWriteTXT_ResCon_IIC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                      std::string prefix, threshold confAdj,
                                                      bool isDistance);
    template <class real>
    static void ActionWriteTXT_ResConSure_IIC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                          std::string prefix, threshold confAdj,
                                                          bool isDistance);
    template <class real>
    static void ActionWriteTXT_ResConDiff_IIC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                          std::string prefix, threshold confAdj,
                                                          bool isDistance);
    template <class real>
    static void ActionWriteTXT_EC_IIC_Execute(pelvaroProgramT<real>* p, std::string name,
                                              std::string prefix, threshold confAdj, bool isDistance);

    // ---- graph files ----
    template <class real>
    static void ActionSaveCompTXTExecute(pelvaroProgramT<real>* p, std::string name);
    template <class real>
    static void ActionSaveAdjacenciesExecute(pelvaroProgramT<real>* p, std::string name);
    template <class real>
    static void ActionSaveProbabilitiesExecute(pelvaroProgramT<real>* p, std::string name);
    template <class real>
    static void ActionSaveProbMaxExecute(pelvaroProgramT<real>* p, std::string name);
    template <class real>
    static void ActionSaveUsedLinksPCExecute(pelvaroProgramT<real>* p, std::string name);
};

// ---- row writers: the whole content of one file, into any stream ----

// Which link-importance file: the pairs it lists and the operations it asks.
enum class linkFile { removal, improvement, change };

// False when values are missing from the rows: a block of a row that failed
// (memory, in practice) loses its remaining values.
template <class real>
bool write_node_importances(const pelvaroProgramT<real>& p, std::ostream& out);
template <class real>
void write_link_importances(const pelvaroProgramT<real>& p, linkFile file, std::ostream& out);
template <class real>
void write_overall_indices(const pelvaroProgramT<real>& p, std::ostream& out);
// The lines of write_overall_indices, each led by the prefix and thresholds.
template <class real>
void write_all_overall_indices(const pelvaroProgramT<real>& p, std::ostream& out,
                               const std::string& prefix, threshold confAdj,
                               threshold confProbDist, float confProbProb);
template <class real>
void write_components(const pelvaroProgramT<real>& p, std::ostream& out);
template <class real>
void write_links(const pelvaroProgramT<real>& p, std::ostream& out);
template <class real>
void write_direct_probabilities(const pelvaroProgramT<real>& p, std::ostream& out);
template <class real>
void write_max_product_probabilities(const pelvaroProgramT<real>& p, std::ostream& out);
template <class real>
void write_used_links_pc(const pelvaroProgramT<real>& p, std::ostream& out);

// ---- opening result files ----

// Opens name with mode; on failure prints "Error: Cannot write result file "
// and the name as a line on the standard output (past any redirection of the
// console stream), marks the invocation as failed and returns false.
bool open_result_file(std::ofstream& file, const std::string& name, std::ios::openmode mode);

// Closes a result file opened by open_result_file. When a write on the way
// failed (a full disk, say), the file is reported and the invocation marked
// as failed exactly as for a file that cannot be opened.
void close_result_file(std::ofstream& file, const std::string& name);

// Reports a result file written without some of its values as incomplete
// and marks the invocation as failed.
void report_incomplete(const std::string& name);

// Opens an accumulating file for appending. When the file did not exist (or
// could not be read), write_header writes its header line first; an existing
// file, even an empty one, gets none. Reports like open_result_file.
bool open_accumulating(std::ofstream& file, const std::string& name,
                       const std::function<void(std::ostream&)>& write_header);
