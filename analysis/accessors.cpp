/*
 * Formats the run summary and the per-index timing report as text, and gives the program's
 * read-only view of its inputs and results. Link and probability queries read the connections
 * matrix (or connectionsDiff) directly. Every index value, component number, betweenness value and
 * PC path counter is forwarded to the global landscape landGlobal, so landGlobal must be set
 * before any of these is called. valueOfBC and the path counters return a sentinel for nodes of
 * type -1. The global intra, direct and step parts are turned into percentages of the PCnum or
 * IICnum numerator.
 */
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "analysis/pelvaroProgram.h"
#include "analysis/percentage.h"
#include "base/indexTerms.h"
#include "base/reports.h"

namespace {

const float infinitF = FLT_MAX;  // no-link value of a distance
// Returned in place of a value for a node of type -1, or for a pair where either node has that
// type.
const float sentinel = -999999.0f;

// Link test of the connection matrices: strict on both sides, in float; NaN
// fails both comparisons and so is no link.
bool is_link_value(float v) { return 0.0f < v && v < infinitF; }

// Adds the unit and a newline so that each report line ends; e.g. 61 gives " 1 minutes 1
// seconds\n".
std::string time_parts(int s) { return duration_parts(s) + " seconds\n"; }

// Integer division truncates toward zero, e.g. 2,999,999 ticks give 2 whole seconds; the remainder
// is dropped before any halving in show_time_proces.
int whole_seconds(std::int64_t ticks) { return static_cast<int>(ticks / 1000000); }

}  // namespace

// Strict comparisons on purpose: 60 s stays 60 seconds, 3600 s becomes
// 60 minutes 0 seconds, 86400 s becomes 24 hours 0 seconds.
std::string duration_parts(int s) {
    // Each unit is split off only above its own size, so the remainder always ends up in s; e.g.
    // 3661 gives 1 hour, then 61 leaves 1 minute and 1 second: " 1 hours 1 minutes 1".
    int days = 0, hours = 0, minutes = 0;
    if (s > 86400) {
        days = s / 86400;
        s = s % 86400;
    }
    if (s > 3600) {
        hours = s / 3600;
        s = s % 3600;
    }
    if (s > 60) {
        minutes = s / 60;
        s = s % 60;
    }
    std::ostringstream out;
    if (days != 0) out << " " << days << " days";
    if (hours != 0) out << " " << hours << " hours";
    if (minutes != 0) out << " " << minutes << " minutes";
    // The seconds are always written, even when 0; every part begins with a space, which the
    // callers keep.
    out << " " << s;
    return out.str();
}

// ---- run summary and timing report ----------------------------------------

template <class real>
std::string pelvaroProgramT<real>::information_execution() const {
    std::ostringstream out;
    // The total counts existing nodes and candidates together; the split line follows only when
    // there are candidates.
    out << "Number of nodes to process: " << numNodes + numNodesAdd << "\n";
    if (numNodesAdd > 0)
        out << numNodes << " of these nodes already exist in the landscape, and the remaining "
            << numNodesAdd << " are candidates to be added in the landscape\n";
    // AL is reported only when a landscape-area function is set.
    if (landscapeAreaFunction)
        out << "Maximum landscape attribute (AL): " << sizeLandscapeArea << "\n";
    out << "Sum of the attributes of existing nodes: " << sizeTotalHabitat << "\n";
    if (binaryIndices) out << "Distance threshold (binary indices): " << confAdj << "\n";
    if (probabilisticIndices) {
        out << "Distance and probability (probabilistic indices): " << confProbDist << " "
            << confProbProb << "\n";
        // The PC mode is shown only with probabilistic indices; pcHeurAll takes precedence over
        // the pcHeur threshold.
        if (selPC) {
            if (pcHeurAll)
                out << "PC computed in the default mode: checking all paths (no connections "
                       "discarded)\n";
            else
                out << "Minimum direct and product probability considered for PC: " << pcHeur
                    << "\n";
        }
    }
    // The selected link analyses share one line, and the threshold or "checking all links" ends
    // it.
    if (linkRemoval) out << "link removal ";
    if (linkImprovement) out << " link improvement ";
    if (linkChange) out << "link change";
    // A maxValue of 0 counts as a threshold for the filter but not here.
    if (maxValue > 0)
        out << " with heuristic value threshold: " << maxValue << "\n";
    else if (linkRemoval || linkImprovement || linkChange)
        out << " checking all links\n";
    out << "Node file: " << nodeFile << "\n";
    out << "Connection file: " << conFile << "\n";
    return out.str();
}

// Lines come in a fixed order: when both H and IIC are selected they print together right after
// NC; otherwise IIC prints after LCP.
template <class real>
std::string pelvaroProgramT<real>::show_time_proces() const {
    std::string out = "Processing time for indices:\n";
    if (selNL) out += "NL: " + time_parts(whole_seconds(timeNL));
    if (selNC) out += "NC: " + time_parts(whole_seconds(timeNC));
    if (selH && selIIC) {
        // One shared total for the combined pass, halved after the conversion.
        const std::string half = time_parts(whole_seconds(timeHIIC) / 2);
        // e.g. 7 whole seconds show as 3 seconds on both the H line and the IIC line.
        out += "H: " + half;
        out += "IIC: " + half;
    }
    if (selH && !selIIC) out += "H: " + time_parts(whole_seconds(timeH));
    if (selCCP) out += "CCP: " + time_parts(whole_seconds(timeCCP));
    if (selLCP) out += "LCP: " + time_parts(whole_seconds(timeLCP));
    if (selIIC && !selH) out += "IIC: " + time_parts(whole_seconds(timeIIC));
    if (selF) out += "F: " + time_parts(whole_seconds(timeF));
    if (selAWF) out += "AWF: " + time_parts(whole_seconds(timeAWF));
    if (selPC) out += "PC: " + time_parts(whole_seconds(timePC));
    if (selBC) out += "BC: " + time_parts(whole_seconds(timeBC));
    if (selBCIIC) out += "BC_IIC: " + time_parts(whole_seconds(timeBCIIC));
    if (selBCPC) out += "BC_PC: " + time_parts(whole_seconds(timeBCPC));
    return out;
}

// ---- connection matrix -----------------------------------------------------

template <class real>
bool pelvaroProgramT<real>::inicialitzada_aresta_connexions(int i, int j) const {
    // Touching patches: a listed distance of 0 is a link (p = 1), the
    // strongest one. A 0 probability or 0/1 value, and a new value of 0 for
    // -change, stay no link.
    const float v = connections.at(i, j);
    if (distType && v == 0.0f) return true;
    return is_link_value(v);
}

// connectionsDiff is the matrix that the change family tests in link_delta; 0, negative values,
// infinitF and NaN all count as no link, and there is no exception for distance 0.
template <class real>
bool pelvaroProgramT<real>::inicialitzada_aresta_connexionsDiff(int i, int j) const {
    return is_link_value(connectionsDiff.at(i, j));
}

template <class real>
int pelvaroProgramT<real>::isAdjacent(int i, int j) const {
    // links_at decides using confAdj, the distance threshold printed for binary indices; the
    // answer is reported as 1 or 0.
    const float v = connections.at(i, j);
    // Neither distances nor probabilities: 0/1 links.
    return links_at(v, distType, probType, true, confAdj) ? 1 : 0;
}

template <class real>
float pelvaroProgramT<real>::valueOfProbability(int i, int j) const {
    // A distance is turned into a probability with a constant derived from the configured
    // probability and distance; probability input is returned as listed, and any other input type
    // gives 0.
    const float v = connections.at(i, j);
    // The same steps as the landscape's own probability rows.
    if (distType) return probability_from_distance(v, distance_constant(confProbProb, confProbDist));
    if (probType) return v;
    return 0.0f;
}

template <class real>
float pelvaroProgramT<real>::valueOfProbabilityMaximum(int i, int j) const {
    // Maximum product probabilities exist only for PC runs; otherwise an error line is printed and
    // 0 returned.
    if (!selPC) {
        pvr::message_line("Error!: Cannot acces to the maximum product probability values");
        return 0.0f;
    }
    return landGlobal->valueOfProbabilityMaximum(i, j);
}

// ---- values of the global landscape ----------------------------------------

template <class real>
float pelvaroProgramT<real>::valueOfCCP() const { return landGlobal->value_index_CCP(); }
template <class real>
float pelvaroProgramT<real>::valueOfH() const { return landGlobal->value_index_H(); }
template <class real>
float pelvaroProgramT<real>::valueOfF() const { return landGlobal->value_index_F(); }
template <class real>
float pelvaroProgramT<real>::valueOfAWF() const { return landGlobal->value_index_AWF(); }
// These accessors narrow the landscape's value to float with an explicit cast; the percentage
// accessors below widen it back, so this float rounding reaches their results.
template <class real>
float pelvaroProgramT<real>::valueOfLCP() const {
    return static_cast<float>(landGlobal->value_index_LCP());
}
template <class real>
float pelvaroProgramT<real>::valueOfLCPnum() const {
    return static_cast<float>(landGlobal->value_index_LCPnum());
}
template <class real>
float pelvaroProgramT<real>::valueOfIIC() const {
    return static_cast<float>(landGlobal->value_index_IIC());
}
template <class real>
float pelvaroProgramT<real>::valueOfIICnum() const {
    return static_cast<float>(landGlobal->value_index_IICnum());
}
template <class real>
float pelvaroProgramT<real>::valueOfIICEC() const {
    return static_cast<float>(landGlobal->value_index_IICEC());
}
template <class real>
float pelvaroProgramT<real>::valueOfPC() const { return static_cast<float>(landGlobal->value_index_PC()); }
template <class real>
float pelvaroProgramT<real>::valueOfPCnum() const {
    return static_cast<float>(landGlobal->value_index_PCnum());
}
template <class real>
float pelvaroProgramT<real>::valueOfPCEC() const {
    return static_cast<float>(landGlobal->value_index_PCEC());
}
template <class real>
float pelvaroProgramT<real>::valueOfNC() const { return static_cast<float>(landGlobal->value_index_NC()); }
template <class real>
float pelvaroProgramT<real>::valueOfNL() const { return static_cast<float>(landGlobal->value_index_NL()); }

// Component number of node i as the global landscape numbers it; the node type is not checked.
template <class real>
int pelvaroProgramT<real>::valueOfComponent(int i) const { return landGlobal->whichComponent(i); }

// A node of type -1 gets the sentinel instead of a betweenness value; valueOfBCPC and valueOfBCIIC
// do no such check.
template <class real>
float pelvaroProgramT<real>::valueOfBC(int i) const {
    if (types[i] == -1) return sentinel;
    return landGlobal->value_index_BC(i);
}
template <class real>
float pelvaroProgramT<real>::valueOfBCPC(int i) const { return landGlobal->value_index_BCPC(i); }
template <class real>
float pelvaroProgramT<real>::valueOfBCIIC(int i) const { return landGlobal->value_index_BCIIC(i); }

// ---- link-use counters of the PC paths -------------------------------------

template <class real>
int pelvaroProgramT<real>::valueOfAresta_minPath(int i, int j) const {
    // The same literal as sentinel but as an int, because this counter is an integer.
    if (types[i] == -1 || types[j] == -1) return -999999;
    return landGlobal->retorna_aresta_minPath(i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfAresta_suma_minPath(int i, int j) const {
    if (types[i] == -1 || types[j] == -1) return sentinel;
    return landGlobal->retorna_aresta_suma_minPath(i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfAresta_suma_ponderada_minPath(int i, int j) const {
    if (types[i] == -1 || types[j] == -1) return sentinel;
    return landGlobal->retorna_aresta_suma_ponderada_minPath(i, j);
}

// ---- global parts as percentages -------------------------------------------
// The numerator is the float accessor widened back, and the division comes
// before the factor 100: the last digits depend on both.

template <class real>
double pelvaroProgramT<real>::retorna_valor_de_pcIntraGlob() const {
    // e.g. a part of 0.2 and a PCnum of 0.8 give 25; nothing over nothing gives 0 instead of a
    // division.
    const double part = landGlobal->valor_de_pcIntraGlob();
    const double whole = static_cast<double>(valueOfPCnum());
    if (nothing_over_nothing(part, whole)) return 0.0;
    return (part / whole) * 100;
}
template <class real>
double pelvaroProgramT<real>::retorna_valor_de_pcDirectGlob() const {
    const double part = landGlobal->valor_de_pcDirectGlob();
    const double whole = static_cast<double>(valueOfPCnum());
    if (nothing_over_nothing(part, whole)) return 0.0;
    return (part / whole) * 100;
}
template <class real>
double pelvaroProgramT<real>::retorna_valor_de_pcStepGlob() const {
    const double part = landGlobal->valor_de_pcStepGlob();
    const double whole = static_cast<double>(valueOfPCnum());
    if (nothing_over_nothing(part, whole)) return 0.0;
    return (part / whole) * 100;
}
template <class real>
double pelvaroProgramT<real>::retorna_valor_de_iicIntraGlob() const {
    const double part = landGlobal->valor_de_iicIntraGlob();
    const double whole = static_cast<double>(valueOfIICnum());
    if (nothing_over_nothing(part, whole)) return 0.0;
    return (part / whole) * 100;
}
template <class real>
double pelvaroProgramT<real>::retorna_valor_de_iicDirectGlob() const {
    const double part = landGlobal->valor_de_iicDirectGlob();
    const double whole = static_cast<double>(valueOfIICnum());
    if (nothing_over_nothing(part, whole)) return 0.0;
    return (part / whole) * 100;
}
template <class real>
double pelvaroProgramT<real>::retorna_valor_de_iicStepGlob() const {
    const double part = landGlobal->valor_de_iicStepGlob();
    const double whole = static_cast<double>(valueOfIICnum());
    if (nothing_over_nothing(part, whole)) return 0.0;
    return (part / whole) * 100;
}

// ---- messages --------------------------------------------------------------

template <class real>
void pelvaroProgramT<real>::mostra_errors(int code) const {
    // Any other code prints nothing.
    if (code == 1)
        pvr::message_line("Error: There is an error in delta results");
    else if (code == 2)
        pvr::message_line("Error: There is an error in var results.");
}

// Explicit instantiation emits these member definitions for both float and double as real.
template class pelvaroProgramT<float>;
template class pelvaroProgramT<double>;
