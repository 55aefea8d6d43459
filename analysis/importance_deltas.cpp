/*
 * Computes the importance of single nodes and of links as percentage changes of the connectivity
 * indices, by comparing the global landscape landGlobal with a scenario landscape. Kind 1 measures
 * the loss when existing node i is removed (landDel[i]); any other kind measures the gain when
 * candidate i is added (landAdd[i]). A string key picks the index: valueOfDelta returns the
 * percentage and valueOfVar the raw difference or share, and the connector keys of valueOfVar call
 * valueOfDelta first. Link importances go through link_delta, which gates each pair by family
 * before reading the removal, improvement or change scenario, and link_sum adds them over pairs of
 * type-1 nodes.
 */
#include <cstdio>
#include <string>
#include <utility>

#include "analysis/pelvaroProgram.h"
#include "analysis/percentage.h"
#include "base/reports.h"
#include "base/revision.h"

namespace {

const float sentinel = -999999.0f;  // a node (or pair) with a node of type -1
// Returned by valueOfDelta for a key not in keyTable, and after a switch that found no matching
// case.
const float unknownDelta = -503.0f;

// One id per key of keyTable; valueOfDelta and valueOfVar each switch on it for both kinds, so a
// new key needs an entry here, in the table and in all four switches.
enum class nodeKey {
    a,
    nl,
    nc,
    h,
    ccp,
    lcp,
    iic,
    iicintra,
    iicflux,
    iicconnector,
    f,
    awf,
    pc,
    pcintra,
    pcflux,
    pcconnector,
    bcpc,
    bciic
};

// The index keys of both keyed operations; a variation key is one of these
// followed by "var". Exact, case-sensitive comparison of the whole string.
struct keyEntry {
    const char* key;
    nodeKey id;
};
// Searched linearly by find_key; because the keys are distinct, the order of the entries does not
// change the result.
const keyEntry keyTable[] = {
    {"a", nodeKey::a},
    {"nl", nodeKey::nl},
    {"nc", nodeKey::nc},
    {"h", nodeKey::h},
    {"ccp", nodeKey::ccp},
    {"lcp", nodeKey::lcp},
    {"iic", nodeKey::iic},
    {"iicintra", nodeKey::iicintra},
    {"iicflux", nodeKey::iicflux},
    {"iicconnector", nodeKey::iicconnector},
    {"f", nodeKey::f},
    {"awf", nodeKey::awf},
    {"pc", nodeKey::pc},
    {"pcintra", nodeKey::pcintra},
    {"pcflux", nodeKey::pcflux},
    {"pcconnector", nodeKey::pcconnector},
    {"bcpc", nodeKey::bcpc},
    {"bciic", nodeKey::bciic},
};

// Unknown keys: valueOfDelta answers -503 silently, valueOfVar answers 0
// after mostra_errors(2).
bool find_key(const std::string& key, nodeKey& id) {
    // The first exact match wins; on failure id is left unchanged, and callers must not read it
    // then.
    for (const keyEntry& e : keyTable) {
        if (key == e.key) {
            id = e.id;
            return true;
        }
    }
    return false;
}

bool find_var_key(const std::string& key, nodeKey& id) {
    static const std::string suffix = "var";
    // Strips a trailing "var" and looks up the rest: "pcintravar" finds pcintra, while "pc" (too
    // short) and "iicVar" (wrong case) fail.
    if (key.size() < suffix.size() || key.compare(key.size() - 3, 3, suffix) != 0) return false;
    return find_key(key.substr(0, key.size() - 3), id);
}

// ---- evaluation forms; the precision of every step is part of the result ----

// S: (P - Q) * 100 / B, all in float.
float form_S(float P, float Q, float B) {
    // e.g. P 10, Q 8, B 10: the change is 2, times 100 gives 200, and over 10 gives 20.
    if (nothing_over_nothing(P - Q, B)) return 0.0f;
    return (P - Q) * 100.0f / B;
}

// D: the same in double, narrowed at the end.
float form_D(double P, double Q, double B) {
    // e.g. P 1.0, Q 0.75, B 1.0 give 25, and only the final quotient is narrowed.
    if (nothing_over_nothing(P - Q, B)) return 0.0f;
    return static_cast<float>((P - Q) * 100.0 / B);
}

// I: int difference, then double; no test of B.
float form_I(int P, int Q, int B) {
    // e.g. NC 5 in the global landscape and 3 in the scenario: (5 - 3) * 100 / 5 = 40.
    if (nothing_over_nothing(P - Q, B)) return 0.0f;
    return static_cast<float>(static_cast<double>(P - Q) * 100.0 / static_cast<double>(B));
}

// L: numerator narrowed, float denominator tested for 0.
float form_L(int P, int Q, int B) {
    // The numerator is rounded to float before the test, so the result is a float division; any B
    // of 0 gives 0, whatever the change.
    const float num = static_cast<float>(static_cast<double>(P - Q) * 100.0);
    const float den = static_cast<float>(B);
    if (den == 0.0f) return 0.0f;
    return num / den;
}

// G: float product, base tested for 0.
float form_G(float P, float Q, float B) {
    // Only a zero base is tested; a zero change over a nonzero base gives 0 through the division
    // itself.
    const float product = (P - Q) * 100.0f;
    if (B == 0.0f) return 0.0f;
    return product / B;
}

// R: each value narrowed, the division before the factor 100, in float.
float form_R(double P, double Q, double B) {
    // Dividing first means that, e.g., P 3, Q 2, B 3 give (1/3) * 100 in float, whose last digits
    // can differ from 100/3.
    const float p = static_cast<float>(P);
    const float q = static_cast<float>(Q);
    const float b = static_cast<float>(B);
    if (nothing_over_nothing(p - q, b)) return 0.0f;
    return ((p - q) / b) * 100.0f;
}

// F: a share of the base: the fraction narrowed, widened back, divided in
// double and narrowed again; the factor 100 in float.
float form_F(double frac, double B) {
    // The same narrowed fraction feeds both the test and the division; e.g. frac 0.5 and B 2 give
    // 0.25, then 25.
    if (nothing_over_nothing(static_cast<double>(static_cast<float>(frac)), B)) return 0.0f;
    const float q = static_cast<float>(static_cast<double>(static_cast<float>(frac)) / B);
    return 100.0f * q;
}

// Clears a share strictly between -1e-6 (double) and 0: rounding noise.
float connector_rule(float v) {
    // e.g. -5e-7 becomes 0, while -2e-6 and every positive value stay; NaN fails v < 0 and passes
    // through.
    if (v < 0.0f && static_cast<double>(v) > -1e-6) return 0.0f;
    return v;
}

// Kind-1 keys measured against the LCP, IIC or PC ratio of the global
// landscape (its value divided by AL squared).
bool measured_against_area(nodeKey id) {
    // In kind 1, area_ratios_void() clears only these keys; a, nl, nc, h, ccp, f, awf, bcpc and
    // bciic are computed as usual.
    switch (id) {
        case nodeKey::lcp:
        case nodeKey::iic:
        case nodeKey::iicintra:
        case nodeKey::iicflux:
        case nodeKey::iicconnector:
        case nodeKey::pc:
        case nodeKey::pcintra:
        case nodeKey::pcflux:
        case nodeKey::pcconnector:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- node importances -------------------------------------------------------

template <class real>
float pelvaroProgramT<real>::valueOfDelta(int kind, std::string key, int i) const {
    // j is passed as -1, and the four-argument form ignores it.
    return valueOfDelta(kind, std::move(key), i, -1);
}

template <class real>
float pelvaroProgramT<real>::valueOfDelta(int kind, std::string key, int i, int /*j*/) const {
    // The type check applies to kind 1 only; any other kind reads landAdd[i] whatever the node's
    // type.
    if (kind == 1 && types[i] == -1) return sentinel;
    nodeKey id;
    // An unknown key returns before any landscape is read.
    if (!find_key(key, id)) return unknownDelta;

    const landscape<real>& g = *landGlobal;
    if (kind == 1) {
        // Those ratios are all 0 then: report no loss rather than 0/0.
        if (area_ratios_void() && measured_against_area(id)) return 0.0f;
        // s is the scenario built without node i; each loss is the global value minus the scenario
        // value, over the global value.
        const landscape<real>& s = landDel[i];
        switch (id) {
            case nodeKey::a:
                // e.g. an attribute of 5 in a total habitat of 20 gives 25; this share does not
                // depend on the scenario.
                if (nothing_over_nothing(attributes[i], sizeTotalHabitat)) return 0.0f;
                return 100.0f * attributes[i] / sizeTotalHabitat;
            case nodeKey::nl:
                // NL and NC use the integer forms: the change is an exact int difference, and only
                // the percentage is rounded.
                return form_L(g.value_index_NL(), s.value_index_NL(), g.value_index_NL());
            case nodeKey::nc:
                return form_I(g.value_index_NC(), s.value_index_NC(), g.value_index_NC());
            case nodeKey::h:
                return form_G(g.value_index_H(), s.value_index_H(), g.value_index_H());
            case nodeKey::ccp:
                return form_S(g.value_index_CCP(), s.value_index_CCP(), g.value_index_CCP());
            case nodeKey::lcp:
                return form_D(g.value_index_LCP(), s.value_index_LCP(), g.value_index_LCP());
            case nodeKey::iic:
                return form_D(g.value_index_IIC(), s.value_index_IIC(), g.value_index_IIC());
            case nodeKey::iicintra:
                // The intra and flux shares come from the scenario alone and are scaled by the
                // global IIC.
                return form_F(s.retorna_iicintra(), g.value_index_IIC());
            case nodeKey::iicflux:
                return form_F(s.retorna_iicflux(), g.value_index_IIC());
            case nodeKey::iicconnector:
                // When BCIIC is solved, a node whose BCIIC is 0 gets 0 before its share is read;
                // otherwise connector_rule clears any rounding noise.
                if (solveBCIIC() && valueOfBCIIC(i) == 0.0f) return 0.0f;
                return connector_rule(form_F(s.retorna_iicconnector(), g.value_index_IIC()));
            case nodeKey::f:
                return form_S(g.value_index_F(), s.value_index_F(), g.value_index_F());
            case nodeKey::awf:
                return form_S(g.value_index_AWF(), s.value_index_AWF(), g.value_index_AWF());
            case nodeKey::pc:
                return form_D(g.value_index_PC(), s.value_index_PC(), g.value_index_PC());
            case nodeKey::pcintra:
                return form_F(s.retorna_pcintra(), g.value_index_PC());
            case nodeKey::pcflux:
                return form_F(s.retorna_pcflux(), g.value_index_PC());
            case nodeKey::pcconnector:
                if (solveBCPC() && valueOfBCPC(i) == 0.0f) return 0.0f;
                return connector_rule(form_F(s.retorna_pcconnector(), g.value_index_PC()));
            case nodeKey::bcpc:
                // The node's BCPC as a share of the global PCnum; bciic is handled the same way
                // against IICnum.
                return form_F(valueOfBCPC(i), g.value_index_PCnum());
            case nodeKey::bciic:
                return form_F(valueOfBCIIC(i), g.value_index_IICnum());
        }
        // Every nodeKey returns inside the switch above, so control reaches this line for no table
        // key.
        return unknownDelta;
    }

    // Kind 2: gains, related to the global numerators.
    const landscape<real>& s = landAdd[i];
    // Gains are scenario minus global, so each form's first two arguments are swapped relative to
    // kind 1; LCP, IIC and PC use the numerators, not the ratios, and there is no area_ratios_void
    // or solveBC test here.
    switch (id) {
        case nodeKey::a:
            // A candidate's attribute comes from attributesAdd and is measured against the habitat
            // of the existing nodes.
            if (nothing_over_nothing(attributesAdd[i], sizeTotalHabitat)) return 0.0f;
            return 100.0f * attributesAdd[i] / sizeTotalHabitat;
        case nodeKey::nl:
            return form_L(s.value_index_NL(), g.value_index_NL(), g.value_index_NL());
        case nodeKey::nc:
            return form_I(s.value_index_NC(), g.value_index_NC(), g.value_index_NC());
        case nodeKey::h:
            return form_G(s.value_index_H(), g.value_index_H(), g.value_index_H());
        case nodeKey::ccp:
            return form_S(s.value_index_CCP(), g.value_index_CCP(), g.value_index_CCP());
        case nodeKey::lcp:
            return form_D(s.value_index_LCPnum(), g.value_index_LCPnum(), g.value_index_LCPnum());
        case nodeKey::iic:
            return form_D(s.value_index_IICnum(), g.value_index_IICnum(), g.value_index_IICnum());
        case nodeKey::iicintra:
            return form_F(s.retorna_iicintra(), g.value_index_IICnum());
        case nodeKey::iicflux:
            return form_F(s.retorna_iicflux(), g.value_index_IICnum());
        case nodeKey::iicconnector:
            return connector_rule(form_F(s.retorna_iicconnector(), g.value_index_IICnum()));
        case nodeKey::f:
            return form_S(s.value_index_F(), g.value_index_F(), g.value_index_F());
        case nodeKey::awf:
            return form_S(s.value_index_AWF(), g.value_index_AWF(), g.value_index_AWF());
        case nodeKey::pc:
            // Among the kind-2 keys, only PC uses form_R, which divides before the factor 100, in
            // float.
            return form_R(s.value_index_PCnum(), g.value_index_PCnum(), g.value_index_PCnum());
        case nodeKey::pcintra:
            return form_F(s.retorna_pcintra(), g.value_index_PCnum());
        case nodeKey::pcflux:
            return form_F(s.retorna_pcflux(), g.value_index_PCnum());
        case nodeKey::pcconnector:
            return connector_rule(form_F(s.retorna_pcconnector(), g.value_index_PCnum()));
        case nodeKey::bcpc:
        // Both betweenness keys give 0 for a candidate.
        case nodeKey::bciic:
            return 0.0f;
    }
    return unknownDelta;
}

template <class real>
float pelvaroProgramT<real>::valueOfVar(int kind, std::string key, int i) const {
    return valueOfVar(kind, std::move(key), i, -1);
}

template <class real>
float pelvaroProgramT<real>::valueOfVar(int kind, std::string key, int i, int /*j*/) const {
    // Same type check and kind split as valueOfDelta.
    if (kind == 1 && types[i] == -1) return sentinel;
    nodeKey id;
    // The key must end in "var"; the rest is looked up in the same table as valueOfDelta.
    if (!find_var_key(key, id)) {
        if constexpr (revision::no_global_parts) {
            // The earlier revision writes the line itself and returns its own sentinel.
            pvr::message_line("Error: There is an error in var results.");
            return -1111111106560.0f;
        }
        // mostra_errors(2) writes the var-results error line before the 0 is returned.
        mostra_errors(2);
        return 0.0f;
    }

    const landscape<real>& g = *landGlobal;
    if (kind == 1) {
        const landscape<real>& s = landDel[i];
        // Kind 1 gives the loss as global minus scenario, subtracted before narrowing; a returns
        // the node's attribute, and the intra, flux and connector keys return the scenario's raw
        // share.
        switch (id) {
            case nodeKey::a:
                return attributes[i];
            case nodeKey::nl:
                return static_cast<float>(g.value_index_NL() - s.value_index_NL());
            case nodeKey::nc:
                return static_cast<float>(g.value_index_NC() - s.value_index_NC());
            case nodeKey::h:
                return g.value_index_H() - s.value_index_H();
            case nodeKey::ccp:
                return g.value_index_CCP() - s.value_index_CCP();
            case nodeKey::lcp:
                return static_cast<float>(g.value_index_LCP() - s.value_index_LCP());
            case nodeKey::iic:
                return static_cast<float>(g.value_index_IIC() - s.value_index_IIC());
            case nodeKey::iicintra:
                return static_cast<float>(s.retorna_iicintra());
            case nodeKey::iicflux:
                return static_cast<float>(s.retorna_iicflux());
            case nodeKey::iicconnector:
                // Follows its delta: a cleared or zero share gives 0 (NaN is not 0).
                if (valueOfDelta(1, "iicconnector", i) == 0.0f) return 0.0f;
                return static_cast<float>(s.retorna_iicconnector());
            case nodeKey::f:
                return g.value_index_F() - s.value_index_F();
            case nodeKey::awf:
                return g.value_index_AWF() - s.value_index_AWF();
            case nodeKey::pc:
                return static_cast<float>(g.value_index_PC() - s.value_index_PC());
            case nodeKey::pcintra:
                return static_cast<float>(s.retorna_pcintra());
            case nodeKey::pcflux:
                return static_cast<float>(s.retorna_pcflux());
            case nodeKey::pcconnector:
                // Same rule as iicconnector, through the PC delta.
                if (valueOfDelta(1, "pcconnector", i) == 0.0f) return 0.0f;
                return static_cast<float>(s.retorna_pcconnector());
            case nodeKey::bcpc:
                // Betweenness values come back as stored, with no scaling.
                return valueOfBCPC(i);
            case nodeKey::bciic:
                return valueOfBCIIC(i);
        }
        return 0.0f;
    }

    // Kind 2: each value narrowed first, then subtracted in float.
    const landscape<real>& s = landAdd[i];
    switch (id) {
        case nodeKey::a:
            // a returns the candidate's own attribute.
            return attributesAdd[i];
        case nodeKey::nl:
            return static_cast<float>(s.value_index_NL()) - static_cast<float>(g.value_index_NL());
        case nodeKey::nc:
            return static_cast<float>(s.value_index_NC()) - static_cast<float>(g.value_index_NC());
        case nodeKey::h:
            return s.value_index_H() - g.value_index_H();
        case nodeKey::ccp:
            return s.value_index_CCP() - g.value_index_CCP();
        case nodeKey::lcp:
            return static_cast<float>(s.value_index_LCPnum()) -
                   static_cast<float>(g.value_index_LCPnum());
        case nodeKey::iic:
            return static_cast<float>(s.value_index_IICnum()) -
                   static_cast<float>(g.value_index_IICnum());
        case nodeKey::iicintra:
            return static_cast<float>(s.retorna_iicintra());
        case nodeKey::iicflux:
            return static_cast<float>(s.retorna_iicflux());
        case nodeKey::iicconnector:
            // The kind-2 delta has no BCIIC test, so only a zero share, or one cleared by
            // connector_rule, gives 0 here.
            if (valueOfDelta(2, "iicconnector", i) == 0.0f) return 0.0f;
            return static_cast<float>(s.retorna_iicconnector());
        case nodeKey::f:
            return s.value_index_F() - g.value_index_F();
        case nodeKey::awf:
            return s.value_index_AWF() - g.value_index_AWF();
        case nodeKey::pc:
            return static_cast<float>(s.value_index_PCnum()) -
                   static_cast<float>(g.value_index_PCnum());
        case nodeKey::pcintra:
            return static_cast<float>(s.retorna_pcintra());
        case nodeKey::pcflux:
            return static_cast<float>(s.retorna_pcflux());
        case nodeKey::pcconnector:
            if (valueOfDelta(2, "pcconnector", i) == 0.0f) return 0.0f;
            return static_cast<float>(s.retorna_pcconnector());
        case nodeKey::bcpc:
        case nodeKey::bciic:
            return 0.0f;
    }
    return 0.0f;
}

template <class real>
float pelvaroProgramT<real>::node_sum(const char* key) const {
    float sum = 0.0f;  // float on purpose: the written digits depend on this rounding
    // Only existing nodes 0..numNodes-1 of type 1 contribute, each with its kind-1 delta, so the
    // sentinel of a type -1 node never enters the sum.
    for (int i = 0; i < numNodes; ++i) {
        if (types[i] == 1) sum += valueOfDelta(1, key, i);
    }
    return sum;
}

template <class real>
float pelvaroProgramT<real>::valueOfSumdIIC() const { return node_sum("iic"); }
template <class real>
float pelvaroProgramT<real>::valueOfSumdIICintra() const { return node_sum("iicintra"); }
template <class real>
float pelvaroProgramT<real>::valueOfSumdIICflux() const { return node_sum("iicflux"); }
template <class real>
float pelvaroProgramT<real>::valueOfSumdIICconnector() const { return node_sum("iicconnector"); }
template <class real>
float pelvaroProgramT<real>::valueOfSumdPC() const { return node_sum("pc"); }
template <class real>
float pelvaroProgramT<real>::valueOfSumdPCintra() const { return node_sum("pcintra"); }
template <class real>
float pelvaroProgramT<real>::valueOfSumdPCflux() const { return node_sum("pcflux"); }
template <class real>
float pelvaroProgramT<real>::valueOfSumdPCconnector() const { return node_sum("pcconnector"); }

// ---- link importances -------------------------------------------------------

// The gates let through exactly the pairs whose scenario the driver
// evaluated; any other slot holds no value and must not be read.
template <class real>
float pelvaroProgramT<real>::link_delta(linkFamily family, linkIndex x, int i, int j) const {
    // Either endpoint of type -1 gives the sentinel before any gate is checked.
    if (types[i] == -1 || types[j] == -1) return sentinel;
    const linkScenario* s = nullptr;
    switch (family) {
        case linkFamily::removal:
            // Removal needs a link in connections and a pair that passes passes_max_value;
            // otherwise the result is 0.
            if (!inicialitzada_aresta_connexions(i, j)) return 0.0f;
            if (!passes_max_value(i, j)) return 0.0f;
            s = landDelCon.find(i, j);
            break;
        case linkFamily::improvement:
            if (!passes_max_value(i, j)) return 0.0f;
            // Improvement reads a fixed slot through pair_slot, so s is never null for this
            // family.
            s = &landConSure[pair_slot(i, j)];
            break;
        case linkFamily::change:
            // Change needs a link in connectionsDiff; there is no maxValue test.
            if (!inicialitzada_aresta_connexionsDiff(i, j)) return 0.0f;
            s = landConDiff.find(i, j);
            break;
    }
    if (s == nullptr) return 0.0f;  // no record: never evaluated, as a closed gate

    if ((x == linkIndex::LCP || x == linkIndex::IIC || x == linkIndex::PC) && area_ratios_void())
        return 0.0f;  // ratios all 0: no loss rather than 0/0
    const landscape<real>& g = *landGlobal;
    // Each value as its form leaves it: 0 for nothing over nothing (as H and
    // NL have always done), else the quotient.
    auto share = [](auto change, auto base, auto quotient) {
        // The quotient lambda runs only when the pair is not nothing over nothing, so no 0/0
        // division takes place.
        return nothing_over_nothing(change, base) ? 0.0f : static_cast<float>(quotient());
    };
    switch (x) {
        case linkIndex::CCP: {
            // CCP, F and AWF take the change in float; e.g. global 4 and scenario 3 give 1 * 100 /
            // 4 = 25.
            const float change = g.value_index_CCP() - s->value_index_CCP();
            return share(change, g.value_index_CCP(),
                         [&] { return change * 100.0f / g.value_index_CCP(); });
        }
        case linkIndex::F: {
            const float change = g.value_index_F() - s->value_index_F();
            return share(change, g.value_index_F(),
                         [&] { return change * 100.0f / g.value_index_F(); });
        }
        case linkIndex::AWF: {
            const float change = g.value_index_AWF() - s->value_index_AWF();
            return share(change, g.value_index_AWF(),
                         [&] { return change * 100.0f / g.value_index_AWF(); });
        }
        case linkIndex::H:
            // H tests only its base: a zero base gives 0, whatever the change.
            if (g.value_index_H() == 0.0f) return 0.0f;
            return (g.value_index_H() - s->value_index_H()) * 100.0f / g.value_index_H();
        case linkIndex::LCP: {
            // LCP, IIC and PC take the change in double and narrow only the quotient.
            const double change = g.value_index_LCP() - s->value_index_LCP();
            return share(change, g.value_index_LCP(),
                         [&] { return change * 100.0 / g.value_index_LCP(); });
        }
        case linkIndex::IIC: {
            const double change = g.value_index_IIC() - s->value_index_IIC();
            return share(change, g.value_index_IIC(),
                         [&] { return change * 100.0 / g.value_index_IIC(); });
        }
        case linkIndex::PC: {
            const double change = g.value_index_PC() - s->value_index_PC();
            return share(change, g.value_index_PC(),
                         [&] { return change * 100.0 / g.value_index_PC(); });
        }
        case linkIndex::NC: {
            // e.g. NC 4 globally and 5 in the scenario give -1 * 100 / 4 = -25.
            const int change = g.value_index_NC() - s->value_index_NC();
            return share(change, g.value_index_NC(), [&] {
                return static_cast<double>(change) * 100.0 /
                       static_cast<double>(g.value_index_NC());
            });
        }
        case linkIndex::NL: {
            // Same steps as form_L: the numerator is narrowed to float, then divided by the float
            // base.
            const float num = static_cast<float>(
                static_cast<double>(g.value_index_NL() - s->value_index_NL()) * 100.0);
            const float den = static_cast<float>(g.value_index_NL());
            if (den == 0.0f) return 0.0f;
            return num / den;
        }
    }
    // Every linkIndex returns inside the switch above.
    return 0.0f;
}

// Removal and change visit their records only: every other pair adds 0.0f,
// which leaves the sum as it is (a sum that starts at +0 never becomes -0).
template <class real>
double pelvaroProgramT<real>::link_sum(linkFamily family, linkIndex x) const {
    double sum = 0.0;
    // Only pairs of two type-1 nodes count; their float deltas are widened and summed in double.
    auto add = [&](int i, int j) {
        if (types[i] == 1 && types[j] == 1) sum += static_cast<double>(link_delta(family, x, i, j));
    };
    for (int i = 0; i < numNodes; ++i) {
        switch (family) {
            case linkFamily::removal:
                // Removal and change walk only the records in row i, through each_in_row.
                landDelCon.each_in_row(i, [&](int j) { add(i, j); });
                break;
            case linkFamily::improvement:
                // Improvement visits each pair with j < i, so each unordered pair is visited once
                // and no node is paired with itself.
                for (int j = 0; j < i; ++j) add(i, j);
                break;
            case linkFamily::change:
                landConDiff.each_in_row(i, [&](int j) { add(i, j); });
                break;
        }
    }
    return sum;
}

// Removal wrappers, one per index, reading scenarios from landDelCon.
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConCCP(int i, int j) const {
    return link_delta(linkFamily::removal, linkIndex::CCP, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConLCP(int i, int j) const {
    return link_delta(linkFamily::removal, linkIndex::LCP, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConIIC(int i, int j) const {
    return link_delta(linkFamily::removal, linkIndex::IIC, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConNC(int i, int j) const {
    return link_delta(linkFamily::removal, linkIndex::NC, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConNL(int i, int j) const {
    return link_delta(linkFamily::removal, linkIndex::NL, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConH(int i, int j) const {
    return link_delta(linkFamily::removal, linkIndex::H, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConF(int i, int j) const {
    return link_delta(linkFamily::removal, linkIndex::F, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConAWF(int i, int j) const {
    return link_delta(linkFamily::removal, linkIndex::AWF, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConPC(int i, int j) const {
    return link_delta(linkFamily::removal, linkIndex::PC, i, j);
}

// Improvement wrappers, reading scenarios from landConSure by pair slot.
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConSureCCP(int i, int j) const {
    return link_delta(linkFamily::improvement, linkIndex::CCP, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConSureLCP(int i, int j) const {
    return link_delta(linkFamily::improvement, linkIndex::LCP, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConSureIIC(int i, int j) const {
    return link_delta(linkFamily::improvement, linkIndex::IIC, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConSureNC(int i, int j) const {
    return link_delta(linkFamily::improvement, linkIndex::NC, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConSureNL(int i, int j) const {
    return link_delta(linkFamily::improvement, linkIndex::NL, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConSureH(int i, int j) const {
    return link_delta(linkFamily::improvement, linkIndex::H, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConSureF(int i, int j) const {
    return link_delta(linkFamily::improvement, linkIndex::F, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConSureAWF(int i, int j) const {
    return link_delta(linkFamily::improvement, linkIndex::AWF, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConSurePC(int i, int j) const {
    return link_delta(linkFamily::improvement, linkIndex::PC, i, j);
}

// Change wrappers, reading scenarios from landConDiff.
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConDiffCCP(int i, int j) const {
    return link_delta(linkFamily::change, linkIndex::CCP, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConDiffLCP(int i, int j) const {
    return link_delta(linkFamily::change, linkIndex::LCP, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConDiffIIC(int i, int j) const {
    return link_delta(linkFamily::change, linkIndex::IIC, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConDiffNC(int i, int j) const {
    return link_delta(linkFamily::change, linkIndex::NC, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConDiffNL(int i, int j) const {
    return link_delta(linkFamily::change, linkIndex::NL, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConDiffH(int i, int j) const {
    return link_delta(linkFamily::change, linkIndex::H, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConDiffF(int i, int j) const {
    return link_delta(linkFamily::change, linkIndex::F, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConDiffAWF(int i, int j) const {
    return link_delta(linkFamily::change, linkIndex::AWF, i, j);
}
template <class real>
float pelvaroProgramT<real>::valueOfDeltaConDiffPC(int i, int j) const {
    return link_delta(linkFamily::change, linkIndex::PC, i, j);
}

// Totals over pairs, for IIC and PC only, in each of the three families.
template <class real>
double pelvaroProgramT<real>::valueOfConSumdIIC() const {
    return link_sum(linkFamily::removal, linkIndex::IIC);
}
template <class real>
double pelvaroProgramT<real>::valueOfConSumdPC() const {
    return link_sum(linkFamily::removal, linkIndex::PC);
}
template <class real>
double pelvaroProgramT<real>::valueOfConSureSumdIIC() const {
    return link_sum(linkFamily::improvement, linkIndex::IIC);
}
template <class real>
double pelvaroProgramT<real>::valueOfConSureSumdPC() const {
    return link_sum(linkFamily::improvement, linkIndex::PC);
}
template <class real>
double pelvaroProgramT<real>::valueOfConDiffSumdIIC() const {
    return link_sum(linkFamily::change, linkIndex::IIC);
}
template <class real>
double pelvaroProgramT<real>::valueOfConDiffSumdPC() const {
    return link_sum(linkFamily::change, linkIndex::PC);
}

// Explicit instantiation emits these member definitions for both float and double as real.
template class pelvaroProgramT<float>;
template class pelvaroProgramT<double>;
