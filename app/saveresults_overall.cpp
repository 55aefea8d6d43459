/*
 * Writes the overall index results of a network and appends the per-run summary lines of sweeps.
 * write_overall_lines decides which index lines exist and in which order. Both the plain overall
 * file and the all-runs file use it, differing only in the leaders that open each line. Each
 * summary action builds a summaryLead of header names and a row leader, and hands it with its keys
 * and values to append_summary, which sends a header line and one data row through
 * append_result_file. Threshold cells keep their own significant digits; other floating values go
 * out at six.
 */
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/pelvaroProgram.h"
#include "app/saveresults.h"
#include "app/saveresults_format.h"
#include "base/revision.h"

namespace {

using leader = std::function<void(tsv_row&)>;

// One line per selected overall value; binary-index lines (NL to IIC) take
// the binary leader, F, AWF and PC lines the probabilistic one.
template <class real>
void write_overall_lines(const pelvaroProgramT<real>& p, std::ostream& out, const leader& binary,
                         const leader& probabilistic) {
    // value is auto, so each index keeps its own type and cell overload; a type without one meets
    // the deleted template and does not compile. Example: with the binary leader, prefix r1,
    // confAdj 100 and no probabilistic distance, the NL line is r1, 100, NL and the value,
    // separated by tabs.
    auto line = [&out](const leader& lead, const char* key, auto value) {
        // tab_between, so overall lines end at the value with no trailing tab.
        tsv_row row(out, tsv_row::tab_between);
        // The leader writes onto the same row first, so its cells precede the key.
        lead(row);
        row.cell(key).cell(value).end();
    };
    // With the area function off, LCP, IIC and PC keep their num and EC lines but lose their plain
    // value line.
    const bool area = p.utilLandscapeAreaFunction();
    // The order is fixed: NL, NC, H, CCP, LCP, IIC, then F, AWF, PC. A line exists only when its
    // index was selected.
    if (p.solveNL()) line(binary, "NL", p.valueOfNL());
    if (p.solveNC()) line(binary, "NC", p.valueOfNC());
    if (p.solveH()) line(binary, "H", p.valueOfH());
    if (p.solveCCP()) line(binary, "CCP", p.valueOfCCP());
    if (p.solveLCP()) {
        line(binary, "LCPnum", p.valueOfLCPnum());
        if (area) line(binary, "LCP", p.valueOfLCP());
    }
    if (p.solveIIC()) {
        line(binary, "IICnum", p.valueOfIICnum());
        line(binary, "EC(IIC)", p.valueOfIICEC());
        if (area) line(binary, "IIC", p.valueOfIIC());
        // if constexpr drops these three lines at compile time when revision::no_global_parts is
        // set; the IIC block then has two or three lines.
        if constexpr (!revision::no_global_parts) {
            line(binary, "IICintra(%)", p.retorna_valor_de_iicIntraGlob());
            line(binary, "IICdirect(%)", p.retorna_valor_de_iicDirectGlob());
            line(binary, "IICstep(%)", p.retorna_valor_de_iicStepGlob());
        }
    }
    // From here on, the probabilistic leader opens each line.
    if (p.solveF()) line(probabilistic, "F", p.valueOfF());
    if (p.solveAWF()) line(probabilistic, "AWF", p.valueOfAWF());
    if (p.solvePC()) {
        line(probabilistic, "PCnum", p.valueOfPCnum());
        line(probabilistic, "EC(PC)", p.valueOfPCEC());
        if (area) line(probabilistic, "PC", p.valueOfPC());
        if constexpr (!revision::no_global_parts) {
            line(probabilistic, "PCintra(%)", p.retorna_valor_de_pcIntraGlob());
            line(probabilistic, "PCdirect(%)", p.retorna_valor_de_pcDirectGlob());
            line(probabilistic, "PCstep(%)", p.retorna_valor_de_pcStepGlob());
        }
    }
}

// The cells that open a summary line: header names and the row's prefix and
// thresholds.
struct summaryLead {
    // In each lead built here, header has as many names as row writes cells: three for PC, two for
    // IIC.
    std::vector<const char*> header;
    leader row;
};

// An empty prefix is shown as NA.
std::string shown_prefix(const std::string& prefix) { return prefix.empty() ? "NA" : prefix; }

// With isDistance false, both threshold cells are the int 0, whatever distance and probability
// hold.
summaryLead pc_lead(const std::string& prefix, threshold distance, float probability,
                    bool isDistance) {
    // Captured by value: the leader outlives this call inside the returned summaryLead, so it must
    // not refer to prefix or distance by reference.
    return {{"Prefix", "Distance", "Probability"}, [=](tsv_row& row) {
                // Example: an empty prefix with distance 500 and probability 0.5 opens the row
                // with NA, 500 and 0.5.
                row.cell(shown_prefix(prefix));
                if (isDistance)
                    row.cell(distance).cell(probability);
                else
                    row.cell(0).cell(0);
            }};
}

// Only the second header name changes with isDistance; the row writes confAdj under it in either
// case.
summaryLead iic_lead(const std::string& prefix, threshold confAdj, bool isDistance) {
    return {{"Prefix", isDistance ? "Distance" : "Probability"},
            [=](tsv_row& row) { row.cell(shown_prefix(prefix)).cell(confAdj); }};
}

// V is float for node sums and EC values, double for link sums: each is
// written at its own precision.
template <class V>
void append_summary(const std::string& name, const summaryLead& lead,
                    std::initializer_list<const char*> keys, std::initializer_list<V> values) {
    // The header line goes to the header stream and the data row to the text stream, both in the
    // tab_after_each shape, so each line ends with a tab before its newline.
    append_result_file(name, [&](std::ostream& header, std::ostream& text) {
        tsv_row head(header);
        // Lead names first, then one name per key, matching the lead cells and values of the row
        // below.
        for (const char* h : lead.header) head.cell(h);
        for (const char* k : keys) head.cell(k);
        head.end();
        tsv_row row(text);
        lead.row(row);
        // keys and values pair up by position only, and each action lists them in the same order.
        for (V v : values) row.cell(v);
        row.end();
    });
}

}  // namespace

template <class real>
void write_overall_indices(const pelvaroProgramT<real>& p, std::ostream& out) {
    // Empty leaders: each overall line is just the key and the value.
    const leader none = [](tsv_row&) {};
    write_overall_lines(p, out, none, none);
}

template <class real>
void write_all_overall_indices(const pelvaroProgramT<real>& p, std::ostream& out,
                               const std::string& prefix, threshold confAdj,
                               threshold confProbDist, float confProbProb) {
    // The extra 0 makes binary lines as wide as the probabilistic ones
    // whenever a distance for the probabilistic indices is set.
    const leader binary = [&](tsv_row& row) {
        // prefix is written as given, with no NA; ActionSaveAllGlobResExecute returns before an
        // empty prefix gets here.
        row.cell(prefix).cell(confAdj);
        // Example: with confProbDist 500, a binary line is prefix, confAdj, 0, key and value, five
        // cells like a probabilistic line; with confProbDist 0 it has four.
        if (confProbDist.value != 0) row.cell(0);
    };
    // Capture by reference is enough: both leaders are used only within this call.
    const leader probabilistic = [&](tsv_row& row) {
        row.cell(prefix).cell(confProbDist).cell(confProbProb);
    };
    write_overall_lines(p, out, binary, probabilistic);
}

template <class real>
void saveresults::ActionSaveGlobResExecute(pelvaroProgramT<real>* p, std::string name) {
    // The writer has no result of its own, so success is always reported.
    write_result_file(name, [p](std::ostream& out) {
        write_overall_indices(*p, out);
        return true;
    });
}

template <class real>
void saveresults::ActionSaveAllGlobResExecute(pelvaroProgramT<real>* p, std::string name,
                                              std::string prefix, threshold confAdj,
                                              threshold confProbDist, float confProbProb) {
    // An empty prefix writes nothing: append_result_file is not called.
    if (prefix.empty()) return;
    // Only the text stream is used, so this action writes no header line.
    append_result_file(name, [&](std::ostream&, std::ostream& text) {
        write_all_overall_indices(*p, text, prefix, confAdj, confProbDist, confProbProb);
    });
}

template <class real>
void saveresults::ActionWriteTXT_PC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                std::string prefix, threshold distance,
                                                float probability, bool isDistance) {
    // Node sums go out as float, the four values in the order of their keys.
    append_summary<float>(name, pc_lead(prefix, distance, probability, isDistance),
                          {"Sum_dPC", "Sum_dPCintra", "Sum_dPCflux", "Sum_dPCconnector"},
                          {p->valueOfSumdPC(), p->valueOfSumdPCintra(), p->valueOfSumdPCflux(),
                           p->valueOfSumdPCconnector()});
}

template <class real>
void saveresults::ActionWriteTXT_ResCon_PC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                       std::string prefix, threshold distance,
                                                       float probability, bool isDistance) {
    // Link sums go out as double: one key and one value after the three lead cells.
    append_summary<double>(name, pc_lead(prefix, distance, probability, isDistance),
                           {"links_removal_sum_dPC"}, {p->valueOfConSumdPC()});
}

template <class real>
void saveresults::ActionWriteTXT_ResConSure_PC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                           std::string prefix, threshold distance,
                                                           float probability, bool isDistance) {
    append_summary<double>(name, pc_lead(prefix, distance, probability, isDistance),
                           {"link_improvement_sum_dPC"}, {p->valueOfConSureSumdPC()});
}

template <class real>
void saveresults::ActionWriteTXT_ResConDiff_PC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                           std::string prefix, threshold distance,
                                                           float probability, bool isDistance) {
    append_summary<double>(name, pc_lead(prefix, distance, probability, isDistance),
                           {"link_change_sum_dPC"}, {p->valueOfConDiffSumdPC()});
}

template <class real>
void saveresults::ActionWriteTXT_EC_PC_Execute(pelvaroProgramT<real>* p, std::string name,
                                               std::string prefix, threshold distance,
                                               float probability, bool isDistance) {
    // EC(PC) is a float like the node sums.
    append_summary<float>(name, pc_lead(prefix, distance, probability, isDistance), {"EC(PC)"},
                          {p->valueOfPCEC()});
}

template <class real>
void saveresults::ActionWriteTXT_IIC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                 std::string prefix, threshold confAdj,
                                                 bool isDistance) {
    // IIC summaries have a two-cell lead: the prefix, and confAdj under Distance or Probability.
    append_summary<float>(name, iic_lead(prefix, confAdj, isDistance),
                          {"Sum_dIIC", "Sum_dIICintra", "Sum_dIICflux", "Sum_dIICconnector"},
                          {p->valueOfSumdIIC(), p->valueOfSumdIICintra(), p->valueOfSumdIICflux(),
                           p->valueOfSumdIICconnector()});
}

template <class real>
void saveresults::ActionWriteTXT_ResCon_IIC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                        std::string prefix, threshold confAdj,
                                                        bool isDistance) {
    append_summary<double>(name, iic_lead(prefix, confAdj, isDistance), {"links_removal_sum_dIIC"},
                           {p->valueOfConSumdIIC()});
}

template <class real>
void saveresults::ActionWriteTXT_ResConSure_IIC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                            std::string prefix, threshold confAdj,
                                                            bool isDistance) {
    append_summary<double>(name, iic_lead(prefix, confAdj, isDistance),
                           {"link_improvement_sum_dIIC"}, {p->valueOfConSureSumdIIC()});
}

template <class real>
void saveresults::ActionWriteTXT_ResConDiff_IIC_Sum_Execute(pelvaroProgramT<real>* p, std::string name,
                                                            std::string prefix, threshold confAdj,
                                                            bool isDistance) {
    append_summary<double>(name, iic_lead(prefix, confAdj, isDistance), {"link_change_sum_dIIC"},
                           {p->valueOfConDiffSumdIIC()});
}

template <class real>
void saveresults::ActionWriteTXT_EC_IIC_Execute(pelvaroProgramT<real>* p, std::string name,
                                                std::string prefix, threshold confAdj,
                                                bool isDistance) {
    append_summary<float>(name, iic_lead(prefix, confAdj, isDistance), {"EC(IIC)"},
                          {p->valueOfIICEC()});
}

// Both precisions: the float form serves the earlier revision's "-simple" runs.
template void write_overall_indices(const pelvaroProgramT<float>& p, std::ostream& out);
// Each declaration must match its template's parameters exactly; the float set runs to the EC(IIC)
// action, and the double set follows.
template void write_all_overall_indices(const pelvaroProgramT<float>& p, std::ostream& out, const std::string& prefix, threshold confAdj, threshold confProbDist, float confProbProb);
template void saveresults::ActionSaveGlobResExecute(pelvaroProgramT<float>* p, std::string name);
template void saveresults::ActionSaveAllGlobResExecute(pelvaroProgramT<float>* p, std::string name, std::string prefix, threshold confAdj, threshold confProbDist, float confProbProb);
template void saveresults::ActionWriteTXT_PC_Sum_Execute(pelvaroProgramT<float>* p, std::string name, std::string prefix, threshold distance, float probability, bool isDistance);
template void saveresults::ActionWriteTXT_ResCon_PC_Sum_Execute(pelvaroProgramT<float>* p, std::string name, std::string prefix, threshold distance, float probability, bool isDistance);
template void saveresults::ActionWriteTXT_ResConSure_PC_Sum_Execute(pelvaroProgramT<float>* p, std::string name, std::string prefix, threshold distance, float probability, bool isDistance);
template void saveresults::ActionWriteTXT_ResConDiff_PC_Sum_Execute(pelvaroProgramT<float>* p, std::string name, std::string prefix, threshold distance, float probability, bool isDistance);
template void saveresults::ActionWriteTXT_EC_PC_Execute(pelvaroProgramT<float>* p, std::string name, std::string prefix, threshold distance, float probability, bool isDistance);
template void saveresults::ActionWriteTXT_IIC_Sum_Execute(pelvaroProgramT<float>* p, std::string name, std::string prefix, threshold confAdj, bool isDistance);
template void saveresults::ActionWriteTXT_ResCon_IIC_Sum_Execute(pelvaroProgramT<float>* p, std::string name, std::string prefix, threshold confAdj, bool isDistance);
template void saveresults::ActionWriteTXT_ResConSure_IIC_Sum_Execute(pelvaroProgramT<float>* p, std::string name, std::string prefix, threshold confAdj, bool isDistance);
template void saveresults::ActionWriteTXT_ResConDiff_IIC_Sum_Execute(pelvaroProgramT<float>* p, std::string name, std::string prefix, threshold confAdj, bool isDistance);
template void saveresults::ActionWriteTXT_EC_IIC_Execute(pelvaroProgramT<float>* p, std::string name, std::string prefix, threshold confAdj, bool isDistance);
template void write_overall_indices(const pelvaroProgramT<double>& p, std::ostream& out);
template void write_all_overall_indices(const pelvaroProgramT<double>& p, std::ostream& out, const std::string& prefix, threshold confAdj, threshold confProbDist, float confProbProb);
template void saveresults::ActionSaveGlobResExecute(pelvaroProgramT<double>* p, std::string name);
template void saveresults::ActionSaveAllGlobResExecute(pelvaroProgramT<double>* p, std::string name, std::string prefix, threshold confAdj, threshold confProbDist, float confProbProb);
template void saveresults::ActionWriteTXT_PC_Sum_Execute(pelvaroProgramT<double>* p, std::string name, std::string prefix, threshold distance, float probability, bool isDistance);
template void saveresults::ActionWriteTXT_ResCon_PC_Sum_Execute(pelvaroProgramT<double>* p, std::string name, std::string prefix, threshold distance, float probability, bool isDistance);
template void saveresults::ActionWriteTXT_ResConSure_PC_Sum_Execute(pelvaroProgramT<double>* p, std::string name, std::string prefix, threshold distance, float probability, bool isDistance);
template void saveresults::ActionWriteTXT_ResConDiff_PC_Sum_Execute(pelvaroProgramT<double>* p, std::string name, std::string prefix, threshold distance, float probability, bool isDistance);
template void saveresults::ActionWriteTXT_EC_PC_Execute(pelvaroProgramT<double>* p, std::string name, std::string prefix, threshold distance, float probability, bool isDistance);
template void saveresults::ActionWriteTXT_IIC_Sum_Execute(pelvaroProgramT<double>* p, std::string name, std::string prefix, threshold confAdj, bool isDistance);
template void saveresults::ActionWriteTXT_ResCon_IIC_Sum_Execute(pelvaroProgramT<double>* p, std::string name, std::string prefix, threshold confAdj, bool isDistance);
template void saveresults::ActionWriteTXT_ResConSure_IIC_Sum_Execute(pelvaroProgramT<double>* p, std::string name, std::string prefix, threshold confAdj, bool isDistance);
template void saveresults::ActionWriteTXT_ResConDiff_IIC_Sum_Execute(pelvaroProgramT<double>* p, std::string name, std::string prefix, threshold confAdj, bool isDistance);
template void saveresults::ActionWriteTXT_EC_IIC_Execute(pelvaroProgramT<double>* p, std::string name, std::string prefix, threshold confAdj, bool isDistance);
