#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/landscape.h"

// The index values of one evaluated link scenario. Link options keep only
// these, one record per evaluated pair j < i, instead of a whole landscape per
// cell of an n-by-n array.
struct linkScenario {
    double valueLCP = 0.0;
    double valueLCPnum = 0.0;
    double valueIIC = 0.0;
    double valueIICnum = 0.0;
    double valueIICEC = 0.0;
    // The 4-byte values side by side: no padding between doubles.
    int valueNC = 0;
    int valueNL = 0;
    float valueCCP = 0.0f;
    float valueH = 0.0f;
    float valueF = 0.0f;
    float valueAWF = 0.0f;
    double valuePC = 0.0;
    double valuePCnum = 0.0;
    double valuePCEC = 0.0;

    template <class real>
    static linkScenario of(const landscape<real>& land) {
        linkScenario s;
        s.valueCCP = land.valueCCP;
        s.valueLCP = land.valueLCP;
        s.valueLCPnum = land.valueLCPnum;
        s.valueIIC = land.valueIIC;
        s.valueIICnum = land.valueIICnum;
        s.valueIICEC = land.valueIICEC;
        s.valueNC = land.valueNC;
        s.valueNL = land.valueNL;
        s.valueH = land.valueH;
        s.valueF = land.valueF;
        s.valueAWF = land.valueAWF;
        s.valuePC = land.valuePC;
        s.valuePCnum = land.valuePCnum;
        s.valuePCEC = land.valuePCEC;
        return s;
    }

    float value_index_CCP() const { return valueCCP; }
    double value_index_LCP() const { return valueLCP; }
    double value_index_LCPnum() const { return valueLCPnum; }
    double value_index_IIC() const { return valueIIC; }
    double value_index_IICnum() const { return valueIICnum; }
    double value_index_IICEC() const { return valueIICEC; }
    int value_index_NC() const { return valueNC; }
    int value_index_NL() const { return valueNL; }
    float value_index_H() const { return valueH; }
    float value_index_F() const { return valueF; }
    float value_index_AWF() const { return valueAWF; }
    double value_index_PC() const { return valuePC; }
    double value_index_PCnum() const { return valuePCnum; }
    double value_index_PCEC() const { return valuePCEC; }
};

// The values and fractions of one node or candidate scenario: what the
// importance deltas read of its landscape, as a plain record that the ranks
// of a job exchange byte for byte. A float landscape's values go through
// double and back unchanged.
struct nodeScenario {
    linkScenario values;
    double iicIntra = 0.0, iicFlux = 0.0, iicConnector = 0.0;
    double pcIntra = 0.0, pcFlux = 0.0, pcConnector = 0.0;

    template <class real>
    static nodeScenario of(const landscape<real>& land) {
        nodeScenario s;
        s.values = linkScenario::of(land);
        s.iicIntra = land.fractionIICintra;
        s.iicFlux = land.fractionIICflux;
        s.iicConnector = land.fractionIICconnector;
        s.pcIntra = land.fractionPCintra;
        s.pcFlux = land.fractionPCflux;
        s.pcConnector = land.fractionPCconnector;
        return s;
    }

    template <class real>
    void into(landscape<real>& land) const {
        land.valueCCP = values.valueCCP;
        land.valueLCP = values.valueLCP;
        land.valueLCPnum = values.valueLCPnum;
        land.valueIIC = static_cast<real>(values.valueIIC);
        land.valueIICnum = static_cast<real>(values.valueIICnum);
        land.valueIICEC = static_cast<real>(values.valueIICEC);
        land.valueNC = values.valueNC;
        land.valueNL = values.valueNL;
        land.valueH = values.valueH;
        land.valueF = values.valueF;
        land.valueAWF = values.valueAWF;
        land.valuePC = static_cast<real>(values.valuePC);
        land.valuePCnum = static_cast<real>(values.valuePCnum);
        land.valuePCEC = static_cast<real>(values.valuePCEC);
        land.fractionIICintra = iicIntra;
        land.fractionIICflux = iicFlux;
        land.fractionIICconnector = iicConnector;
        land.fractionPCintra = pcIntra;
        land.fractionPCflux = pcFlux;
        land.fractionPCconnector = pcConnector;
    }
};

// The records of the pairs one link loop evaluates, in compressed rows as
// pairRows holds the listed pairs: row i holds the pairs (i, j), j < i, in
// ascending j, the order the loop visits them. Memory grows with the
// evaluated links, not with n squared.
struct linkRecords {
    std::vector<std::int64_t> begin;  // row starts, one more than the rows
    std::vector<int> to;              // j of each pair
    std::vector<linkScenario> values;

    std::size_t size() const { return values.size(); }

    // The record of pair (i, j), j < i; null when the loop does not evaluate it.
    const linkScenario* find(int i, int j) const {
        if (begin.empty()) return nullptr;
        const int* first = to.data() + begin[i];
        const int* last = to.data() + begin[i + 1];
        const int* it = std::lower_bound(first, last, j);
        return it != last && *it == j ? &values[static_cast<std::size_t>(it - to.data())] : nullptr;
    }
    linkScenario* find(int i, int j) {
        return const_cast<linkScenario*>(std::as_const(*this).find(i, j));
    }

    // f(j) for the pairs (i, j) of row i, in ascending j.
    template <class F>
    void each_in_row(int i, F f) const {
        if (begin.empty()) return;
        for (std::int64_t e = begin[i]; e < begin[i + 1]; ++e) f(to[e]);
    }
};

// Slot of the unordered pair (i, j), j < i, in a link-option array.
inline std::size_t pair_slot(int i, int j) {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(i - 1) / 2 +
           static_cast<std::size_t>(j);
}
