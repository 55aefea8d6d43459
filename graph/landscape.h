#pragma once

#include <type_traits>
#include <vector>

#include "graph/tessella.h"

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
    std::vector<std::vector<int>> arestes_minPath;  // arestes: links; [i][j] counts steps j -> i
    std::vector<std::vector<float>> arestes_suma_minPath;
    std::vector<std::vector<float>> arestes_suma_ponderada_minPath;
    bool isGlobal = false;

    // ---- construction and release (landscape_build.cpp) ---------------------
    landscape() = default;

    // connections: n rows of n values; only [i][j] with j < i is read.
    void create_land(const std::vector<float>& attributes, const std::vector<int>& ids,
                     const std::vector<std::vector<float>>& connections, int n, int AL, bool binary,
                     bool probabilistic, bool distanceType, bool probabilityType, bool linkType,
                     float threshold, float p0, float d0, float pcHeur, bool pcHeurAll);
    // Frees the node records and componentId; values and counts stay.
    void erase_arrays();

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

    // ---- betweenness (landscape_bc.cpp) -------------------------------------

    // ---- node fractions (landscape_fractions.cpp) ---------------------------

    // ---- PC, link-use counters, global parts (landscape_pc.cpp) -------------
};
