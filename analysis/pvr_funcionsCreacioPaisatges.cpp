/*
 * Evaluates a connectivity landscape and the scenarios derived from it. generate_landscape_global
 * builds landGlobal and computes the selected indices on it, and it must run first because every
 * scenario is copied from landGlobal. The scenarios are one per removed node, one per added
 * candidate, and one per node pair for each of three link cases: link removed, link made certain
 * and link changed. execute_indexs is the shared step: it runs each selected index on a landscape
 * and adds the processor time to that index's total. Node and candidate scenarios stay in landDel
 * and landAdd slots and get their fraction parts before their arrays are erased. Link scenarios
 * are built locally and kept only as linkScenario entries indexed by pair_slot.
 */
#include <cstdint>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "analysis/pelvaroProgram.h"
#include "graph/fragmentIIC.h"
#include "graph/fragmentPC.h"
#include "graph/revision.h"

namespace {

// Process-clock reading in microsecond ticks, the unit of the clock totals.
std::int64_t process_ticks() {
    // Multiplying before dividing keeps sub-tick precision, and the 64-bit product cannot
    // overflow. With CLOCKS_PER_SEC of 1000, a reading of 5 gives 5000 microseconds.
    return static_cast<std::int64_t>(std::clock()) * 1000000 /
           static_cast<std::int64_t>(CLOCKS_PER_SEC);
}

// Adds the processor time of one timed step to its total.
class timed {
  public:
    // The start is read at construction and the elapsed time is added at destruction. Declared
    // first in a block, it times everything else in that block.
    explicit timed(std::int64_t& total) : total_(total), start_(process_ticks()) {}
    ~timed() { total_ += process_ticks() - start_; }
    // A copy would add the same interval to the total a second time.
    timed(const timed&) = delete;
    timed& operator=(const timed&) = delete;

  private:
    std::int64_t& total_;
    std::int64_t start_;
};

// AL reaches the landscape as an int, truncated. A value beyond the int range
// (or NaN) would make the conversion undefined; it saturates instead, which
// keeps AL squared at the same float magnitude.
int al_as_int(float al) {
    // 2147483648.0f is exactly 2^31, and the largest float below it fits in an int. Conversion
    // truncates toward zero, so 3.9f gives 3 and -3.9f gives -3. NaN fails both comparisons.
    if (al >= -2147483648.0f && al < 2147483648.0f) return static_cast<int>(al);
    // INT_MIN is written as -2147483647 - 1 so that no literal exceeds the int range. NaN is not
    // below zero, so it saturates to INT_MAX.
    return al < 0.0f ? -2147483647 - 1 : 2147483647;
}

// Percentage of a finished row of a link loop: rows 0..i hold i(i+1)/2 pairs.
// With fewer than two nodes there is no pair: the loop is complete.
std::int64_t link_row_percentage(int i, int n) {
    // Worked example with n = 5: there are 10 pairs, and finishing row 2 covers 0+1+2 = 3 pairs,
    // which gives 30%. Finishing row 4 covers 10 pairs, which gives 100%.
    const std::int64_t pairs = static_cast<std::int64_t>(n) * (n - 1) / 2;
    if (pairs <= 0) return 100;
    const std::int64_t done = static_cast<std::int64_t>(i) * (i + 1) / 2;
    return done * 100 / pairs;
}

}  // namespace

// Runs the whole evaluation in a fixed order: first the global landscape, then removed nodes,
// added candidates, and the three link cases. Only the global part runs when onlyOverall is set.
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

    // asctime's text already ends in a newline.
    std::time_t now = std::time(nullptr);
    std::cout << "Indices processing started at: " << std::asctime(std::localtime(&now));
    if constexpr (revision::direct_output) std::cout << "\n";

    std::cout << "Processing overall landscape indices\n";
    generate_landscape_global();
    if constexpr (!revision::direct_output) std::cout << std::endl;

    if (!onlyOverall) {
        const int n = numNodes;
        for (int i = 0; i < n; ++i) {
            // Only nodes of type 1 get a removal scenario, but progress is printed for every node.
            // The percentage cannot divide by zero because the loop runs only when n > 0.
            if (types[i] == 1) generate_landscape_deleting(i);
            std::cout << "Processing importance of node with ID " << labels[i]
                      << (revision::direct_output ? "     " : "") << std::endl;
            std::cout << (static_cast<std::int64_t>(i) + 1) * 100 / n << "% completed" << std::endl;
        }

        for (int c = 0; c < numNodesAdd; ++c) {
            generate_landscape_adding(c);
            std::cout << "Processing importances of added nodes with ID " << labelsAdd[c]
                      << std::endl;
            // Inside this loop numNodesAdd is at least 1, so the division is defined.
            std::cout << (static_cast<std::int64_t>(c) + 1) * 100 / numNodesAdd << "% completed"
                      << std::endl;
        }

        if (linkImportances1Solved()) {
            // The maximum starts at 0, so a negative delta is never reported as the maximum.
            float maxDPC = 0.0f;
            float sumDPC = 0.0f;  // float on purpose: the written digits show its rounding
            for (int i = 0; i < n; ++i) {
                std::cout << "Processing importances of Link Removal of node with ID " << labels[i]
                          << std::endl;
                for (int j = 0; j < i; ++j) {
                    // A pair is skipped if it fails the threshold, if either endpoint has type -1,
                    // or if its link was never initialised. The threshold is checked again inside
                    // the generator.
                    if (!passes_max_value(i, j) || types[i] == -1 || types[j] == -1 ||
                        !inicialitzada_aresta_connexions(i, j))
                        continue;
                    generate_landscape_deleting_connection(i, j);
                    if (selPC) {
                        const float d = valueOfDeltaConPC(i, j);
                        if (d > maxDPC) maxDPC = d;
                        sumDPC += d;
                    }
                }
                std::cout << link_row_percentage(i, n) << "% completed" << std::endl;
            }
            if (selPC) {
                std::ostringstream tobrazel;
                // The float totals are widened to double and printed with 17 fixed decimals.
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

        if (linkImportances2Solved()) {
            for (int i = 0; i < n; ++i) {
                std::cout << "Processing Link Improvement with probability=1 of node with ID "
                          << labels[i] << std::endl;
                for (int j = 0; j < i; ++j) {
                    // Only the endpoint types are checked here. The threshold is applied inside
                    // generate_landscape_connection_sure.
                    if (types[i] != -1 && types[j] != -1) generate_landscape_connection_sure(i, j);
                }
                std::cout << link_row_percentage(i, n) << "% completed" << std::endl;
            }
        }

        if (linkImportances3Solved()) {
            for (int i = 0; i < n; ++i) {
                std::cout << "Processing importances of Change with diff value of node with ID "
                          << labels[i] << std::endl;
                for (int j = 0; j < i; ++j) {
                    // A pair is evaluated only when it has an initialised changed value in
                    // connectionsDiff.
                    if (types[i] != -1 && types[j] != -1 &&
                        inicialitzada_aresta_connexionsDiff(i, j))
                        generate_landscape_connection_diff(i, j);
                }
                std::cout << link_row_percentage(i, n) << "% completed" << std::endl;
            }
        }
    }

    std::cout << "Execution ended" << std::endl;
}

template <class real>
bool pelvaroProgramT<real>::area_ratios_void() const {
    // Returns true when the area function is on and the area truncates to 0. For example, a
    // sizeLandscapeArea of 0.7 gives 0.
    return landscapeAreaFunction && al_as_int(sizeLandscapeArea) == 0;
}

template <class real>
bool pelvaroProgramT<real>::passes_max_value(int i, int j) const {
    const float v = connections[i][j];
    // The exact value -1 disables the threshold. For distances a link passes when it is at most
    // maxValue, so with a maxValue of 500 a distance of 300 passes. For probabilities a link
    // passes when it is at least maxValue.
    if (maxValue == -1.0f) return true;
    if (distType) return v <= maxValue;
    if (probType) return v >= maxValue;
    return false;  // binary links never pass a threshold
}

template <class real>
void pelvaroProgramT<real>::generate_landscape_global() {
    // The landscape area reaches the landscape saturated and truncated by al_as_int.
    landGlobal->create_land(attributes, labels, connections, numNodes, al_as_int(sizeLandscapeArea),
                            binaryIndices, probabilisticIndices, distType, probType, adjType,
                            confAdj, confProbProb, confProbDist, pcHeur, pcHeurAll);
    // Before any index: the PC computation prints its progress for the global only.
    // The earlier revision never marks it.
    if constexpr (!revision::no_global_parts) landGlobal->isGlobal = true;

    // Betweenness first, on the global landscape only.
    if (bcCopy) {
        timed t(timeBC);
        landGlobal->generate_index_BC();
    }
    if (selBCPC) {
        timed t(timeBCPC);
        landGlobal->generate_index_BCPC();
    }
    if (selBCIIC) {
        timed t(timeBCIIC);
        landGlobal->generate_index_BCIIC();
    }
    // The edge minimal paths are prepared before execute_indexs, because the global PC branch uses
    // them under the same two conditions.
    if (!revision::no_global_parts && linkCentralityPC) landGlobal->inicialitza_arestes_minPath();
    execute_indexs(landGlobal.get(), true);
}

template <class real>
void pelvaroProgramT<real>::execute_indexs(landscape<real>* L, bool global) {
    if (selNL) {
        timed t(timeNL);
        L->generate_index_NL();
    }
    if (selNC) {
        timed t(timeNC);
        L->generate_index_NC();
    }
    if (selH && selIIC) {
        timed t(timeHIIC);
        L->generate_index_H_IIC();
        L->generate_index_IICEC();
        if (global && !revision::no_global_parts) {
            landGlobal->CalculaIICIntraGlob();
            landGlobal->CalculaIICDirectGlob();
            landGlobal->CalculaIICStepGlob();
        }
    }
    if (selH && !selIIC) {
        timed t(timeH);
        L->generate_index_H();
    }
    if (selCCP) {
        timed t(timeCCP);
        L->generate_index_CCP();
    }
    if (selLCP) {
        timed t(timeLCP);
        L->generate_index_LCP();
    }
    if (selIIC && !selH) {
        timed t(timeIIC);
        L->generate_index_IIC();
        L->generate_index_IICEC();
        if (global && !revision::no_global_parts) {
            landGlobal->CalculaIICIntraGlob();
            landGlobal->CalculaIICDirectGlob();
            landGlobal->CalculaIICStepGlob();
        }
    }
    if (selF) {
        timed t(timeF);
        L->generate_index_F();
    }
    if (selAWF) {
        timed t(timeAWF);
        L->generate_index_AWF();
    }
    if (selPC) {
        timed t(timePC);
        // Only the global landscape can take the minimal-path route. Scenarios always use the
        // plain PC computation.
        if (global && !revision::no_global_parts) {
            if (linkCentralityPC)
                L->generate_index_PC_arestes_minPath();
            else
                L->generate_index_PC();
            landGlobal->CalculaPcIntraGlob();
            landGlobal->CalculaPcDirectGlob();
            landGlobal->CalculaPcStepGlob();
        } else {
            L->generate_index_PC();
        }
        L->generate_index_PCEC();
    }
}

template <class real>
void pelvaroProgramT<real>::generate_landscape_deleting(int i) {
    // The slot persists in landDel. Its arrays are released only after the indices and fractions
    // have been read from them.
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
    // The candidate's attributes, label and links are added to a copy of landGlobal.
    slot.create_land_with_copy_adding_one(
        attributesAdd[c], labelsAdd[c], connectionsAdd[c], binaryIndices, probabilisticIndices,
        distType, probType, adjType, confAdj, confProbProb, confProbDist, landGlobal.get());
    execute_indexs(&slot, false);
    execute_fragments_Add(c);
    slot.erase_arrays();
}

template <class real>
void pelvaroProgramT<real>::generate_landscape_deleting_connection(int i, int j) {
    // The landscape is a local object, so only its linkScenario summary outlives this call.
    landscape<real> land;
    land.create_land_with_copy_deleting_one_connection(landGlobal.get(), i, j, binaryIndices,
                                                       probabilisticIndices);
    if (!passes_max_value(i, j)) return;  // built, never evaluated: the slot stays unset
    execute_indexs(&land, false);
    landDelCon[pair_slot(i, j)] = linkScenario::of(land);
}

template <class real>
void pelvaroProgramT<real>::generate_landscape_connection_sure(int i, int j) {
    landscape<real> land;
    land.create_land_with_copy_with_one_connection_sure(landGlobal.get(), i, j, binaryIndices,
                                                        probabilisticIndices);
    // As with link removal, a pair that fails the threshold leaves its slot unset.
    if (!passes_max_value(i, j)) return;
    execute_indexs(&land, false);
    landConSure[pair_slot(i, j)] = linkScenario::of(land);
}

template <class real>
void pelvaroProgramT<real>::generate_landscape_connection_diff(int i, int j) {
    landscape<real> land;
    land.create_land_with_copy_with_one_connection_Diff(
        landGlobal.get(), i, j, connectionsDiff[i][j], binaryIndices, probabilisticIndices,
        distType, probType, adjType, confAdj, confProbProb, confProbDist, pcHeur, pcHeurAll);
    // Unlike the other two link cases, no threshold is applied here.
    execute_indexs(&land, false);
    landConDiff[pair_slot(i, j)] = linkScenario::of(land);
}

template <class real>
void pelvaroProgramT<real>::execute_fragments_Del(int i) {
    // Dispatches on the selections. The callees check their own flag again, so a direct call is
    // guarded as well.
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
    // The fragment compares landGlobal with the scenario in which node i is removed. Its intra,
    // flux and connector parts are stored in the slot.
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
    // The Add variants measure the parts contributed by the candidate at index numNodes.
    slot.assigna_pcintra(fr.intraAdd());
    slot.assigna_pcflux(fr.fluxAdd());
    slot.assigna_pcconnector(fr.connectorAdd());
}

// Explicit instantiation for float and double compiles these member definitions, so other
// translation units can link to them.
template class pelvaroProgramT<float>;
template class pelvaroProgramT<double>;
