#pragma once

#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/pairRows.h"
#include "base/tessella.h"

// Link use of a pair with no stored p. A best path steps over such a pair
// only after a negative length (p above 1, which the loader refuses).
struct unstoredStep {
    int count = 0;
    float sum = 0.0f, weighted = 0.0f;
};
using unstoredSteps = std::map<std::pair<int, int>, unstoredStep>;  // by (i, j)

// The habitat network of one scenario with every index value computed on it.
// Empty vectors stand for arrays that are not reserved (or already released).
template <class T>
class landscape {
    static_assert(std::is_floating_point_v<T>, "landscape is instantiated over a real type");

public:
    // ---- fields -------------------------------------------------------------
    int n = 0;
    std::vector<tessella> nodes;
    int numLinks = 0;
    float sizeTotalHabitat = 0.0f;   // AT
    float sizeLandscapeArea = 0.0f;  // AL
    std::vector<int> componentId;
    int numComponents = 0;
    float pcHeur = 0.0f;
    bool pcHeurAll = false;
    float valueCCP = 0.0f;
    double valueLCP = 0.0;
    double valueLCPnum = 0.0;
    T valueIIC = 0;
    T valueIICnum = 0;
    T valueIICEC = 0;
    int valueNC = 0;
    int valueNL = 0;
    float valueH = 0.0f;
    float valueF = 0.0f;
    float valueAWF = 0.0f;
    T valuePC = 0;
    T valuePCnum = 0;
    T valuePCEC = 0;
    double fractionPCintra = 0.0, fractionPCconnector = 0.0, fractionPCflux = 0.0;
    double fractionIICintra = 0.0, fractionIICconnector = 0.0, fractionIICflux = 0.0;
    double pcIntraGlob = 0.0, pcDirectGlob = 0.0, pcStepGlob = 0.0;
    double iicIntraGlob = 0.0, iicDirectGlob = 0.0, iicStepGlob = 0.0;
    std::vector<float> valuesBC;
    std::vector<float> valuesBCPC;
    std::vector<float> valuesBCIIC;
    // Link-use counters (arestes: links), on the pairs of the p lists only:
    // [i][e] counts the steps nodes[i].pto[e] -> i of best paths, the sums
    // add their p* and a_s p* a_t. Rows are as long as the p lists.
    std::vector<std::vector<int>> arestes_minPath;
    std::vector<std::vector<float>> arestes_suma_minPath;
    std::vector<std::vector<float>> arestes_suma_ponderada_minPath;
    unstoredSteps arestes_unstored;  // the same for steps (j -> i) over unstored pairs
    bool isGlobal = false;
    // The p* rows are reserved when a computation fills them, not with the
    // landscape: where the scenario engine computes PC, nothing may need them.
    bool pmaxOnDemand = false;
    // Whether the nl rows are reserved: only IIC and H read them, and at n
    // squared ints they would keep large landscapes from loading at all.
    bool hopRows = false;
    // As pmaxOnDemand, for the nl rows: where the scenario engine takes IIC
    // and H from its own rows, create_land reserves none and the computations
    // that fill them reserve them first.
    bool hopsOnDemand = false;

    // ---- construction and release (landscape_build.cpp) ---------------------
    landscape() = default;

    // connections: the listed pairs of the n nodes; only j < i is read.
    // hops: reserve the nl rows with the binary indices (the copies do as
    // their source did).
    void create_land(const std::vector<float>& attributes, const std::vector<int>& ids,
                     const pairRows& connections, int n, std::int64_t AL, bool binary,
                     bool probabilistic, bool distanceType, bool probabilityType, bool linkType,
                     float threshold, float p0, float d0, float pcHeur, bool pcHeurAll,
                     bool hops = true);
    // Frees the node records and componentId; values and counts stay.
    void erase_arrays();
    // Reserves every p_maxim_product row (zeroed) unless they are; raises the
    // rows' reservation text on failure, as create_land does.
    void reserve_pmax_rows();
    // The p* rows filled by the PC computation, without its progress texts
    // and leaving every value as it is; for a landscape whose PC came from
    // elsewhere and whose rows were not kept.
    void fill_pmax_rows();
    bool has_pmax_rows() const { return n == 0 || !nodes[0].p_maxim_product.empty(); }
    // Reserves every nl row unless it is, as reserve_pmax_rows.
    void reserve_nl_rows();
    // The nl rows filled as IIC fills them, leaving every value as it is;
    // reserved first, raising the rows' reservation text on failure.
    void fill_nl_rows();
    bool has_nl_rows() const { return n == 0 || !nodes[0].nl.empty(); }

    // ---- scenario copies (landscape_build.cpp) ------------------------------
    // Each builds this (default-constructed) landscape from *src with one
    // change; src is only read. k, i, j are trusted node indices of src.
    void create_land_with_copy_deleting_one(const landscape* src, int k, bool binary,
                                            bool probabilistic);
    void create_land_with_copy_deleting_one_connection(const landscape* src, int i, int j,
                                                       bool binary, bool probabilistic);
    // connections: one value per node of src, in index order.
    void create_land_with_copy_adding_one(float attribute, int id,
                                          const std::vector<float>& connections, bool binary,
                                          bool probabilistic, bool distanceType,
                                          bool probabilityType, bool linkType, float threshold,
                                          float p0, float d0, const landscape* src);
    void create_land_with_copy_with_one_connection_sure(const landscape* src, int i, int j,
                                                        bool binary, bool probabilistic);
    // pcHeur and pcHeurAll are ignored: the PC settings come from src.
    void create_land_with_copy_with_one_connection_Diff(const landscape* src, int i, int j,
                                                        float value, bool binary,
                                                        bool probabilistic, bool distanceType,
                                                        bool probabilityType, bool linkType,
                                                        float threshold, float p0, float d0,
                                                        float pcHeur, bool pcHeurAll);

    // ---- plain accessors ----------------------------------------------------
    int numberNodes() const { return n; }
    float sizenode(int i) const { return nodes[i].size; }
    int nlnode(int i, int j) const { return nodes[i].nl[j]; }
    float valueOfSizeLanscapeArea() const { return sizeLandscapeArea; }
    float return_p_maxim_product(int i, int j) const { return nodes[i].p_maxim_product[j]; }
    float valueOfProbabilityMaximum(int i, int j) const { return nodes[i].p_maxim_product[j]; }
    int whichComponent(int i) const { return componentId[i]; }
    float value_index_CCP() const { return valueCCP; }
    double value_index_LCP() const { return valueLCP; }
    double value_index_LCPnum() const { return valueLCPnum; }
    T value_index_IIC() const { return valueIIC; }
    T value_index_IICnum() const { return valueIICnum; }
    T value_index_IICEC() const { return valueIICEC; }
    int value_index_NC() const { return valueNC; }
    int value_index_NL() const { return valueNL; }
    float value_index_H() const { return valueH; }
    float value_index_F() const { return valueF; }
    float value_index_AWF() const { return valueAWF; }
    T value_index_PC() const { return valuePC; }
    T value_index_PCnum() const { return valuePCnum; }
    T value_index_PCEC() const { return valuePCEC; }
    float value_index_BC(int i) const { return valuesBC[i]; }
    float value_index_BCPC(int i) const { return valuesBCPC[i]; }
    float value_index_BCIIC(int i) const { return valuesBCIIC[i]; }

    // ---- link-count and component indices (landscape_index.cpp) -------------
    // Each needs the node records (not after erase_arrays).
    void generate_index_NL();
    // Labels the components once (componentId, numComponents); later calls,
    // and CCP/LCP, reuse that labelling.
    void generate_index_NC();
    void generate_index_H();
    // Also leaves nl_ij in every node's nl row (read by the IIC fractions).
    void generate_index_IIC();
    // One search pass for both H and IIC; same values as the separate calls.
    void generate_index_H_IIC();
    void generate_index_IICEC();
    void generate_index_CCP();
    void generate_index_LCP();
    void generate_index_F();
    void generate_index_AWF();

    // ---- betweenness (landscape_bc.cpp) -------------------------------------
    // Global landscape only. Each reserves its per-node array, which the
    // landscape keeps; BC(IIC) and BC(PC) print two progress lines per node on
    // std::cout.
    void generate_index_BC();
    void generate_index_BCPC();
    void generate_index_BCIIC();

    // ---- node fractions ------------------------------------------------------
    // Set by the fraction step of a node or candidate scenario; read only there.
    void assigna_iicintra(double v) { fractionIICintra = v; }
    void assigna_iicflux(double v) { fractionIICflux = v; }
    void assigna_iicconnector(double v) { fractionIICconnector = v; }
    void assigna_pcintra(double v) { fractionPCintra = v; }
    void assigna_pcflux(double v) { fractionPCflux = v; }
    void assigna_pcconnector(double v) { fractionPCconnector = v; }
    double retorna_iicintra() const { return fractionIICintra; }
    double retorna_iicflux() const { return fractionIICflux; }
    double retorna_iicconnector() const { return fractionIICconnector; }
    double retorna_pcintra() const { return fractionPCintra; }
    double retorna_pcflux() const { return fractionPCflux; }
    double retorna_pcconnector() const { return fractionPCconnector; }

    // ---- PC, link-use counters, global parts (landscape_pc.cpp) -------------
    // Fills every p_maxim_product row, valuePCnum and valuePC; needs the p rows.
    void generate_index_PC();
    // valuePCEC from valuePCnum: call after the PC computation.
    void generate_index_PCEC();
    // Sizes the three link-use arrays (n rows as long as the p lists,
    // zeroed); raises a pvr::reservation_text on failure.
    void inicialitza_arestes_minPath();
    // The PC computation with link-use counters; needs inicialitza_arestes_minPath.
    void generate_index_PC_arestes_minPath();
    // Sets the counts of pairs without a direct link (p <= 0, stored or
    // not) to -1; a count there was above 0 raises an alert.
    void rectifica_arestes_no_surten();
    // The counters of pair (i, j), once rectified: a pair with no stored p
    // reads -1, and sums of 0 unless a path stepped over it.
    int retorna_aresta_minPath(int i, int j) const;
    float retorna_aresta_suma_minPath(int i, int j) const;
    float retorna_aresta_suma_ponderada_minPath(int i, int j) const;
    // Global parts of the PC and IIC numerators. The PC step part needs PC
    // computed; the IIC direct and step parts need the nl rows of IIC.
    void CalculaPcIntraGlob();
    void CalculaPcDirectGlob();
    void CalculaPcStepGlob();
    // Row i's terms of the PC step part, added to pcStepGlob in target order
    // (pmax: row i of p*); CalculaPcStepGlob adds every row in order.
    void add_pc_step_row(int i, const float* pmax);
    void CalculaIICIntraGlob();
    void CalculaIICDirectGlob();
    void CalculaIICStepGlob();
    double valor_de_pcIntraGlob() const { return pcIntraGlob; }
    double valor_de_pcDirectGlob() const { return pcDirectGlob; }
    double valor_de_pcStepGlob() const { return pcStepGlob; }
    double valor_de_iicIntraGlob() const { return iicIntraGlob; }
    double valor_de_iicDirectGlob() const { return iicDirectGlob; }
    double valor_de_iicStepGlob() const { return iicStepGlob; }
};

// Sets IICnum to the running IIC sum left in valueIIC, and IIC to its share of
// AL squared (0 when AL squared is 0).
template <class T>
void finish_iic(landscape<T>& L);
