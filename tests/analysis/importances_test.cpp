// Arithmetic of the value accessors and of the node and link importances, on
// analysis objects whose landscape values are set by hand.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/pelvaroProgram.h"
#include "tests/support/revision_skip.h"
#include "tests/support/test_landscapes.h"

namespace {

// An analysis object with n existing nodes (type 1, attribute 1) and m
// candidates, its global and scenario landscapes default-built.
std::unique_ptr<pelvaroProgram> program(int n, int m = 0) {
    // Every test gets the same constructor arguments; the fields assigned below are the ones the
    // tests then set by hand.
    auto p = std::make_unique<pelvaroProgram>(
        false, true, false, false, false, false, false, false, false, false, false, false, false,
        false, false, false, "nodes.txt", "cons.txt", 0.5f, 1000.0f, 0.5f, 0.0f, false, false,
        false, false, false, false, -1.0f, false, 0.0f, false);
    p->numNodes = n;
    p->numNodesAdd = m;
    p->types.assign(n, 1);
    p->attributes.assign(n, 1.0f);
    p->attributesAdd.assign(m, 1.0f);
    p->labels.resize(n);
    // Labels run from 1, so node i carries label i + 1: with n = 3 the labels are 1, 2, 3.
    for (int i = 0; i < n; ++i) p->labels[i] = i + 1;
    p->connections = testing_support::no_pairs(n, 0.0f);
    p->landGlobal = std::make_unique<landscape<double>>();
    // There is one removal scenario per existing node and one addition scenario per candidate.
    // Kind 1 reads landDel and kind 2 reads landAdd at the given index, so these sizes follow n
    // and m.
    p->landDel.resize(n);
    p->landAdd.resize(m);
    return p;
}

// Runs f and returns what it printed on the standard output and, apart, on
// the console stream.
template <class F>
std::pair<std::string, std::string> outputs_of(F f) {
    // The string stream takes std::cout's buffer, so anything written through std::cout lands in
    // console. CaptureStdout meanwhile catches what reaches the process's standard output by other
    // routes, such as C stdio, and returns it as the first string.
    std::ostringstream console;
    std::streambuf* screen = std::cout.rdbuf(console.rdbuf());
    testing::internal::CaptureStdout();
    f();
    // std::cout gets its own buffer back before the capture is read, so later test output reaches
    // the screen again.
    std::cout.rdbuf(screen);
    return {testing::internal::GetCapturedStdout(), console.str()};
}

// ---- node importances --------------------------------------------------------

TEST(NodeDelta, KindTwoPCDividesFirstInFloat) {
    // The candidate's gain 4 - 3 is divided by 3 in float first: 1.0f / 3.0f = 0.333333343f, and
    // times 100 this rounds to 33.3333359f.
    auto p = program(1, 1);
    p->landGlobal->valuePCnum = 3.0;
    p->landAdd[0].valuePCnum = 4.0;
    EXPECT_EQ(p->valueOfDelta(2, "pc", 0), 33.3333359f);
    // Kind 1 evaluates in double: the same numbers give the other neighbour.
    p->landGlobal->valuePC = 3.0;
    p->landDel[0].valuePC = 2.0;
    // The loss (3 - 2) / 3 * 100 is 33.333... in double, narrowed to 33.3333321f, the float just
    // below the kind 2 result.
    EXPECT_EQ(p->valueOfDelta(1, "pc", 0), 33.3333321f);
}

TEST(NodeDelta, ConnectorShareClearedStrictlyBetweenMinusOneMillionthAndZero) {
    // With IIC_g = 1 the share is 100 * (float)fraction.
    const float atLimit = -1e-6f / 100;  // 100 * it is the float nearest -1e-6
    ASSERT_EQ(100.0f * atLimit, -1e-6f);
    const float belowLimit = std::nextafter(atLimit, -1.0f);
    ASSERT_LT(100.0f * belowLimit, -1e-6f);
    struct shareCase {
        const char* name;
        double fraction;
        float delta;
        float var;
    };
    // A fraction of -4e-9 gives a share of -4e-7, inside (-1e-6, 0), so delta and var are both
    // cleared. -2e-8 gives -2e-6, outside, so delta keeps 100 times the fraction and var keeps the
    // bare fraction. The boundary float is cleared and the one below it kept; 0 and 0.25 (giving
    // 25) pass unchanged.
    const shareCase cases[] = {
        {"-0.0000004", -4e-9, 0.0f, 0.0f},
        {"-0.000002", -2e-8, 100.0f * static_cast<float>(-2e-8), static_cast<float>(-2e-8)},
        {"float nearest -1e-6", atLimit, 0.0f, 0.0f},
        {"next float below", belowLimit, 100.0f * belowLimit, belowLimit},
        {"zero share", 0.0, 0.0f, 0.0f},
        {"positive share", 0.25, 25.0f, 0.25f},
    };
    for (const shareCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = program(1, 1);
        // With valueIIC, valuePC and valueIICnum at 1 the base divisor is 1. Each delta is then
        // 100 times the float fraction, for removal and for candidates alike.
        p->landGlobal->valueIIC = 1.0;
        p->landGlobal->valuePC = 1.0;
        p->landGlobal->valueIICnum = 1.0;
        p->landDel[0].fractionIICconnector = c.fraction;
        p->landDel[0].fractionPCconnector = c.fraction;
        p->landAdd[0].fractionIICconnector = c.fraction;
        EXPECT_EQ(p->valueOfDelta(1, "iicconnector", 0), c.delta);
        EXPECT_EQ(p->valueOfVar(1, "iicconnectorvar", 0), c.var);
        EXPECT_EQ(p->valueOfDelta(1, "pcconnector", 0), c.delta);
        EXPECT_EQ(p->valueOfVar(1, "pcconnectorvar", 0), c.var);
        EXPECT_EQ(p->valueOfDelta(2, "iicconnector", 0), c.delta);
        EXPECT_EQ(p->valueOfVar(2, "iicconnectorvar", 0), c.var);
    }
}

TEST(NodeDelta, ConnectorIsZeroWhereSelectedBetweennessIsZero) {
    auto p = program(2, 1);
    p->landGlobal->valueIIC = p->landGlobal->valuePC = 1.0;
    p->landGlobal->valuesBCIIC = {0.0f, 0.5f};
    p->landGlobal->valuesBCPC = {0.0f, 0.5f};
    for (int i = 0; i < 2; ++i) {
        p->landDel[i].fractionIICconnector = 0.25;
        p->landDel[i].fractionPCconnector = 0.25;
    }
    p->landAdd[0].fractionIICconnector = 0.25;
    p->landGlobal->valueIICnum = 1.0;
    // With the BC selections still off, node 0's zero betweenness is not consulted, and the share
    // 0.25 gives 25.
    EXPECT_EQ(p->valueOfDelta(1, "iicconnector", 0), 25.0f);  // not selected: no test
    // Once the selections are on, node 0, whose stored betweenness is 0, has both connector delta
    // and var forced to 0. Node 1, with 0.5, keeps 25 and 0.25.
    p->selBCIIC = p->selBCPC = true;
    EXPECT_EQ(p->valueOfDelta(1, "iicconnector", 0), 0.0f);
    EXPECT_EQ(p->valueOfVar(1, "iicconnectorvar", 0), 0.0f);
    EXPECT_EQ(p->valueOfDelta(1, "pcconnector", 0), 0.0f);
    EXPECT_EQ(p->valueOfVar(1, "pcconnectorvar", 0), 0.0f);
    EXPECT_EQ(p->valueOfDelta(1, "iicconnector", 1), 25.0f);
    EXPECT_EQ(p->valueOfVar(1, "pcconnectorvar", 1), 0.25f);
    EXPECT_EQ(p->valueOfDelta(2, "iicconnector", 0), 25.0f);  // candidates: no BC test
}

TEST(NodeDelta, BetweennessSharesOfTheNumerators) {
    auto p = program(1, 1);
    p->landGlobal->valuesBCPC = {2.0f};
    p->landGlobal->valuesBCIIC = {1.0f};
    p->landGlobal->valuePCnum = 8.0;
    p->landGlobal->valueIICnum = 4.0;
    // 100 * 2 / 8 = 25 for bcpc and 100 * 1 / 4 = 25 for bciic; the var keys return the stored
    // betweenness itself.
    EXPECT_EQ(p->valueOfDelta(1, "bcpc", 0), 25.0f);
    EXPECT_EQ(p->valueOfDelta(1, "bciic", 0), 25.0f);
    EXPECT_EQ(p->valueOfVar(1, "bcpcvar", 0), 2.0f);
    EXPECT_EQ(p->valueOfVar(1, "bciicvar", 0), 1.0f);
    // Candidates have no betweenness entry and get 0 for both delta and var.
    for (const char* key : {"bcpc", "bciic"}) {
        EXPECT_EQ(p->valueOfDelta(2, key, 0), 0.0f);
        EXPECT_EQ(p->valueOfVar(2, std::string(key) + "var", 0), 0.0f);
    }
}

TEST(NodeDelta, ZeroBasesGiveZeroUnlessTheScenarioGains) {
    // Every global value, fraction and attribute 0, and so every scenario
    // value: nothing lost or gained is 0 for every key, never 0/0's NaN.
    const char* const keys[] = {"a",           "nl",   "nc",       "h",       "ccp",
                                "lcp",         "iic",  "iicintra", "iicflux", "iicconnector",
                                "f",           "awf",  "pc",       "pcintra", "pcflux",
                                "pcconnector", "bcpc", "bciic"};
    auto p = program(1, 1);
    // Zero attributes join the default zero landscapes, so every ratio these keys form is 0 over
    // 0.
    p->attributes = {0.0f};
    p->attributesAdd = {0.0f};
    p->landGlobal->valuesBCPC = p->landGlobal->valuesBCIIC = {0.0f};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        EXPECT_EQ(p->valueOfDelta(1, key, 0), 0.0f);
        EXPECT_EQ(p->valueOfDelta(2, key, 0), 0.0f);
    }

    // A candidate that brings what the landscape lacks: +inf, except dNL and
    // dH, which answer 0 for any change over a zero base.
    p->attributesAdd = {2.0f};
    // Only the candidate's scenario gets values while the global landscape stays 0, so each
    // positive gain over a zero base is expected as +inf.
    landscape<double>& s = p->landAdd[0];
    s.valueNL = 2;
    s.valueH = 1.0f;
    s.valueCCP = s.valueF = s.valueAWF = 0.5f;
    s.valueLCPnum = s.valueIICnum = s.valuePCnum = 3.0;
    s.fractionIICintra = s.fractionIICflux = s.fractionPCintra = s.fractionPCflux = 1.0;
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* key;
        float delta;
    };
    const Case gains[] = {{"a", inf},     {"nl", 0},    {"h", 0},          {"ccp", inf},
                          {"lcp", inf},   {"iic", inf}, {"iicintra", inf}, {"iicflux", inf},
                          {"f", inf},     {"awf", inf}, {"pc", inf},       {"pcintra", inf},
                          {"pcflux", inf}};
    for (const Case& c : gains) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(p->valueOfDelta(2, c.key, 0), c.delta);
    }
    // nlvar is the bare difference 2 - 0 = 2, even where the nl delta answers 0.
    EXPECT_EQ(p->valueOfVar(2, "nlvar", 0), 2.0f);
}

TEST(NodeDelta, AttributeShareOfExistingTotal) {
    auto p = program(2, 1);
    p->attributes = {10.0f, 30.0f};
    p->attributesAdd = {20.0f};
    p->sizeTotalHabitat = 40.0f;
    // Node 1's 30 of the total 40 gives 75 percent. The candidate's 20 / 40 gives 50, since
    // sizeTotalHabitat is not raised by the candidate's own 20. The var keys return the attribute
    // itself.
    EXPECT_EQ(p->valueOfDelta(1, "a", 1), 75.0f);
    EXPECT_EQ(p->valueOfDelta(2, "a", 0), 50.0f);  // the candidate is not in the total
    EXPECT_EQ(p->valueOfVar(1, "avar", 1), 30.0f);
    EXPECT_EQ(p->valueOfVar(2, "avar", 0), 20.0f);
}

TEST(NodeDelta, RemovalAndAdditionSigns) {
    auto p = program(1, 1);
    p->landGlobal->valueNC = 2;
    p->landDel[0].valueNC = 3;  // removal splits a component
    p->landAdd[0].valueNC = 1;  // the candidate joins two
    p->landGlobal->valueCCP = 0.5f;
    p->landDel[0].valueCCP = 0.25f;
    p->landAdd[0].valueCCP = 0.75f;
    // Removal takes (global - scenario) / global: (2 - 3) / 2 * 100 = -50, and var is 2 - 3 = -1.
    // Addition takes (scenario - global) / global: (1 - 2) / 2 * 100 = -50.
    EXPECT_EQ(p->valueOfDelta(1, "nc", 0), -50.0f);
    EXPECT_EQ(p->valueOfVar(1, "ncvar", 0), -1.0f);
    EXPECT_EQ(p->valueOfDelta(2, "nc", 0), -50.0f);
    // For CCP, removal gives (0.5 - 0.25) / 0.5 * 100 = 50 and the candidate gives (0.75 - 0.5) /
    // 0.5 * 100 = 50, with a var of 0.25.
    EXPECT_EQ(p->valueOfDelta(1, "ccp", 0), 50.0f);
    EXPECT_EQ(p->valueOfDelta(2, "ccp", 0), 50.0f);
    EXPECT_EQ(p->valueOfVar(2, "ccpvar", 0), 0.25f);
}

TEST(NodeVar, CandidateNumeratorsNarrowedBeforeSubtracting) {
    auto p = program(1, 1);
    // Floats near 1e8 are 8 apart, so 1e8 + 1 narrows to 1e8 and every candidate var here comes
    // out 0.
    p->landGlobal->valuePCnum = p->landGlobal->valueIICnum = p->landGlobal->valueLCPnum = 1e8;
    p->landAdd[0].valuePCnum = p->landAdd[0].valueIICnum = p->landAdd[0].valueLCPnum = 1e8 + 1;
    for (const char* key : {"pcvar", "iicvar", "lcpvar"}) EXPECT_EQ(p->valueOfVar(2, key, 0), 0.0f);
    // Removal subtracts in double first.
    p->landGlobal->valuePC = 1e8 + 1;
    // Subtracted in double, 1e8 + 1 minus 1e8 is exactly 1 before narrowing.
    p->landDel[0].valuePC = 1e8;
    EXPECT_EQ(p->valueOfVar(1, "pcvar", 0), 1.0f);
}

TEST(NodeDelta, NodeOfTypeMinusOneGivesSentinelSilently) {
    auto p = program(2);
    p->types[1] = -1;
    // The loop covers delta, var with and without the suffix, and mis-cased or unknown keys. For a
    // type -1 node every one gives -999999, so the type decides before the key does, and nothing
    // reaches either stream.
    auto out = outputs_of([&] {
        for (const char* key : {"a", "pc", "nl", "PC", "nonsense"}) {
            EXPECT_EQ(p->valueOfDelta(1, key, 1), -999999.0f);
            EXPECT_EQ(p->valueOfVar(1, std::string(key) + "var", 1), -999999.0f);
            EXPECT_EQ(p->valueOfVar(1, key, 1), -999999.0f);
        }
    });
    EXPECT_EQ(out.first, "");
    EXPECT_EQ(out.second, "");
}

TEST(NodeDelta, UnknownKeys) {
    SKIP_IN_EARLIER_REVISION();
    auto p = program(1, 1);
    // Keys match exactly. Upper case, a trailing space, the empty key and a var key passed to
    // valueOfDelta all give -503 for both kinds.
    for (const char* key : {"PC", "pc ", "", "pcvar", "var"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(p->valueOfDelta(1, key, 0), -503.0f);
        EXPECT_EQ(p->valueOfDelta(2, key, 0), -503.0f);
    }
    // valueOfVar treats a missing suffix, a doubled suffix and the bare suffix as unknown. It
    // returns 0 and prints the var error message.
    for (const char* key : {"PCvar", "pc", "var", "pcvarvar"}) {
        SCOPED_TRACE(key);
        float v = 1.0f;
        auto out = outputs_of([&] { v = p->valueOfVar(1, key, 0); });
        EXPECT_EQ(v, 0.0f);
        // Straight to the standard output, never into the console stream.
        EXPECT_EQ(out.first, "Error: There is an error in var results.\n");
        EXPECT_EQ(out.second, "");
    }
}

TEST(NodeSums, AddTypeOneDeltasInFloat) {
    auto p = program(3);
    // A node of type -1 is left out of the sums rather than adding -999999.
    p->types[1] = -1;
    p->landGlobal->valuePC = 3.0;
    p->landDel[0].valuePC = 2.0;
    p->landDel[2].valuePC = 1.0;
    p->landGlobal->valueIIC = 1.0;
    p->landDel[0].fractionIICconnector = -4e-9;  // cleared by the connector rule
    p->landDel[2].fractionIICconnector = 0.5;
    // Node 0 gives (3 - 2) / 3 * 100 = 33.3333321f and node 2 gives (3 - 1) / 3 * 100 =
    // 66.6666641f. The expected value adds them in float, starting from 0.
    EXPECT_EQ(p->valueOfSumdPC(), 0.0f + 33.3333321f + 66.6666641f);
    // Node 0's -4e-9 share is cleared, and node 2's 0.5 over valueIIC 1 gives 50.
    EXPECT_EQ(p->valueOfSumdIICconnector(), 50.0f);
    // With no nodes at all, the sum is 0.
    auto none = program(0);
    EXPECT_EQ(none->valueOfSumdPC(), 0.0f);
}

// ---- link importances ---------------------------------------------------------

// Three nodes; pairs (1,0), (2,0), (2,1) with the given connection values,
// and the records the three link loops keep for them.
std::unique_ptr<pelvaroProgram> linked(float v10, float v20, float v21) {
    auto p = program(3);
    testing_support::set_pair(p->connections, 1, 0, v10);
    testing_support::set_pair(p->connections, 2, 0, v20);
    testing_support::set_pair(p->connections, 2, 1, v21);
    // connectionsDiff starts as a copy, so change checks see the same values as removal unless a
    // test overwrites a pair.
    p->connectionsDiff = p->connections;
    // Both link families are on before create_link_records builds landDelCon and landConDiff,
    // which hold a record only for pairs whose gate opens. A return of 0 is expected.
    p->linkRemoval = p->linkChange = true;
    EXPECT_EQ(p->create_link_records(), 0);
    // landConSure holds one improvement scenario for each of the three pairs, indexed by
    // pair_slot.
    p->landConSure.resize(3);
    return p;
}

TEST(LinkDelta, ArithmeticOfEachIndex) {
    auto p = linked(0.5f, 0.5f, 0.5f);
    landscape<double>& g = *p->landGlobal;
    g.valueNC = 1;
    g.valueNL = 3;
    g.valueH = 2.5f;
    g.valueCCP = g.valueF = g.valueAWF = 0.5f;
    g.valueLCP = g.valueIIC = g.valuePC = 3.0;
    // find returns the record create_link_records made for pair (1,0); the writes below go into
    // it.
    linkScenario& s = *p->landDelCon.find(1, 0);
    s.valueNC = 2;
    s.valueNL = 2;
    s.valueH = 1.0f;
    s.valueCCP = s.valueF = s.valueAWF = 0.25f;
    s.valueLCP = s.valueIIC = s.valuePC = 2.0;
    // Each index is (global - scenario) / global * 100. NC: (1 - 2) / 1 = -100. NL: (3 - 2) / 3 =
    // 100/3. H: (2.5 - 1) / 2.5 = 60. CCP, F and AWF: (0.5 - 0.25) / 0.5 = 50.
    EXPECT_EQ(p->valueOfDeltaConNC(1, 0), -100.0f);
    EXPECT_EQ(p->valueOfDeltaConNL(1, 0), 100.0f / 3);
    EXPECT_EQ(p->valueOfDeltaConH(1, 0), 60.0f);
    EXPECT_EQ(p->valueOfDeltaConCCP(1, 0), 50.0f);
    EXPECT_EQ(p->valueOfDeltaConF(1, 0), 50.0f);
    EXPECT_EQ(p->valueOfDeltaConAWF(1, 0), 50.0f);
    EXPECT_EQ(p->valueOfDeltaConPC(1, 0), 33.3333321f);  // double, then narrowed
    EXPECT_EQ(p->valueOfDeltaConIIC(1, 0), 33.3333321f);
    EXPECT_EQ(p->valueOfDeltaConLCP(1, 0), 33.3333321f);
    // Zero NL and H bases answer 0 instead of dividing.
    g.valueNL = 0;
    g.valueH = 0.0f;
    EXPECT_EQ(p->valueOfDeltaConNL(1, 0), 0.0f);
    EXPECT_EQ(p->valueOfDeltaConH(1, 0), 0.0f);
}

TEST(LinkDelta, ZeroBasesGiveZeroUnlessTheScenarioGains) {
    // Every global value 0. Removing a link changes nothing: 0, not 0/0.
    // Improving it raises F, AWF, IIC and PC: +inf over their zero bases.
    auto p = linked(0.5f, 0.0f, 0.0f);
    p->selF = p->selAWF = p->selPC = p->selIIC = true;
    // Only F, AWF, IIC and PC get improved values; CCP, LCP and NC stay 0 over a 0 base and answer
    // 0.
    linkScenario& up = p->landConSure[pair_slot(1, 0)];
    up.valueF = up.valueAWF = 0.5f;
    up.valueIIC = up.valuePC = 2.0;
    const float inf = std::numeric_limits<float>::infinity();
    using P = pelvaroProgram;
    struct Case {
        const char* name;
        float (P::*removal)(int, int) const;
        float (P::*improvement)(int, int) const;
        float improved;
    };
    // Improvement also uses (global - scenario) / global. A gain over a zero base therefore shows
    // as -inf here: (0 - 2) / 0.
    const Case cases[] = {
        {"CCP", &P::valueOfDeltaConCCP, &P::valueOfDeltaConSureCCP, 0.0f},
        {"LCP", &P::valueOfDeltaConLCP, &P::valueOfDeltaConSureLCP, 0.0f},
        {"IIC", &P::valueOfDeltaConIIC, &P::valueOfDeltaConSureIIC, -inf},
        {"NC", &P::valueOfDeltaConNC, &P::valueOfDeltaConSureNC, 0.0f},
        {"F", &P::valueOfDeltaConF, &P::valueOfDeltaConSureF, -inf},
        {"AWF", &P::valueOfDeltaConAWF, &P::valueOfDeltaConSureAWF, -inf},
        {"PC", &P::valueOfDeltaConPC, &P::valueOfDeltaConSurePC, -inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Member pointers let one loop call each index's removal and improvement accessor.
        EXPECT_EQ((p.get()->*c.removal)(1, 0), 0.0f);
        EXPECT_EQ((p.get()->*c.improvement)(1, 0), c.improved);
    }
    // Every removal delta is 0, so both sums over pairs are 0.
    EXPECT_EQ(p->valueOfConSumdPC(), 0.0);
    EXPECT_EQ(p->valueOfConSumdIIC(), 0.0);
}

TEST(LinkDelta, GatesOfTheThreeFamilies) {
    struct gateCase {
        const char* name;
        bool distances, links;
        float maxValue;
        float v10;     // the pair's value in connections
        float diff10;  // and in connectionsDiff
        int type1;
        float removal, improvement, change;
    };
    // FLT_MAX marks the missing distance in the case of that name.
    const float inf = FLT_MAX;
    // A global PC of 4 and a scenario PC of 2 give 50 wherever the gate opens.
    const gateCase cases[] = {
        {"type -1", false, false, -1.0f, 0.5f, 0.5f, -1, -999999.0f, -999999.0f, -999999.0f},
        {"no threshold", false, false, -1.0f, 0.5f, 0.5f, 1, 50.0f, 50.0f, 50.0f},
        {"no link", false, false, -1.0f, 0.0f, 0.0f, 1, 0.0f, 50.0f, 0.0f},
        {"probability below maxValue", false, false, 0.6f, 0.5f, 0.5f, 1, 0.0f, 0.0f, 50.0f},
        {"probability at maxValue", false, false, 0.5f, 0.5f, 0.5f, 1, 50.0f, 50.0f, 50.0f},
        {"distance above maxValue", true, false, 100.0f, 150.0f, 150.0f, 1, 0.0f, 0.0f, 50.0f},
        {"missing distance", true, false, -1.0f, inf, inf, 1, 0.0f, 50.0f, 0.0f},
        {"binary links with maxValue", false, true, 0.5f, 1.0f, 1.0f, 1, 0.0f, 0.0f, 50.0f},
        {"NaN is no link", false, false, -1.0f, std::nanf(""), std::nanf(""), 1, 0.0f, 50.0f, 0.0f},
    };
    // Each 50 is (4 - 2) / 4 * 100. The cases show how the gates behave. A probability of 0.5
    // under a maxValue of 0.6 closes removal and improvement, yet change still opens. A missing
    // link or NaN closes removal and change but not improvement. A distance of 150 over a maxValue
    // of 100 acts like the low probability, and so do binary links with a maxValue.
    for (const gateCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = linked(c.v10, 0.0f, 0.0f);
        testing_support::set_pair(p->connectionsDiff, 1, 0, c.diff10);
        p->distType = c.distances;
        p->adjType = c.links;
        // Exactly one connection type is on; probabilities apply when neither distances nor links
        // are chosen.
        p->probType = !c.distances && !c.links;
        p->maxValue = c.maxValue;
        // Node 1 of type -1 overrides all three gates with -999999.
        p->types[1] = c.type1;
        p->landGlobal->valuePC = 4.0;
        // Removal and change keep a record exactly where their gate opens.
        ASSERT_EQ(p->create_link_records(), 0);
        EXPECT_EQ(p->landDelCon.find(1, 0) != nullptr, c.removal == 50.0f);
        EXPECT_EQ(p->landConDiff.find(1, 0) != nullptr, c.change == 50.0f);
        for (linkRecords* records : {&p->landDelCon, &p->landConDiff})
            if (linkScenario* s = records->find(1, 0)) s->valuePC = 2.0;
        p->landConSure[pair_slot(1, 0)].valuePC = 2.0;
        EXPECT_EQ(p->valueOfDeltaConPC(1, 0), c.removal);
        EXPECT_EQ(p->valueOfDeltaConSurePC(1, 0), c.improvement);
        EXPECT_EQ(p->valueOfDeltaConDiffPC(1, 0), c.change);
    }
}

TEST(LinkSums, DoubleTotalOverPairsOfTypeOneNodes) {
    auto p = linked(0.5f, 0.5f, 0.5f);
    p->landGlobal->valuePC = 3.0;
    p->landGlobal->valueIIC = 3.0;
    p->landDelCon.find(1, 0)->valuePC = 2.0;  // 33.3333321f
    p->landDelCon.find(2, 0)->valuePC = 1.0;  // 66.6666641f
    p->landDelCon.find(2, 1)->valuePC = 2.0;
    // Each pair's float delta is widened to double before adding, so the expected total is the
    // double sum of the three floats.
    const double expected = static_cast<double>(33.3333321f) + static_cast<double>(66.6666641f) +
                            static_cast<double>(33.3333321f);
    EXPECT_EQ(p->valueOfConSumdPC(), expected);
    p->types[2] = -1;  // its pairs are left out, not added as -999999
    EXPECT_EQ(p->valueOfConSumdPC(), static_cast<double>(33.3333321f));
    // Only pair (1,0) remains. Its improvement scenario, left at IIC 0 against a global 3, gives
    // (3 - 0) / 3 * 100 = 100.
    EXPECT_EQ(p->valueOfConSureSumdIIC(), 100.0);  // scenarios left at 0: 100 % each
}

// ---- value accessors ------------------------------------------------------------

TEST(Accessors, DirectProbabilityOfEachConnectionType) {
    // The pairs hold distances 1000, 2000 and FLT_MAX.
    auto p = linked(1000.0f, 2000.0f, FLT_MAX);
    p->distType = true;
    p->probType = false;
    // With program()'s settings the expected probabilities are 1 at distance 0, 0.5 at 1000, 0.25
    // at 2000 and 0 for FLT_MAX.
    EXPECT_EQ(p->valueOfProbability(1, 0), 0.5f);
    EXPECT_EQ(p->valueOfProbability(2, 0), 0.25f);
    EXPECT_EQ(p->valueOfProbability(2, 1), 0.0f);
    testing_support::set_pair(p->connections, 1, 0, 0.0f);
    EXPECT_EQ(p->valueOfProbability(1, 0), 1.0f);
    p->confProbProb = 1.0f;  // k = 0: every listed pair is certain, a missing one no link
    EXPECT_EQ(p->valueOfProbability(2, 0), 1.0f);
    EXPECT_EQ(p->valueOfProbability(2, 1), 0.0f);
    p->distType = false;
    p->probType = true;
    // Under probType the stored value comes back as it is, even 2000.
    EXPECT_EQ(p->valueOfProbability(2, 0), 2000.0f);
    p->probType = false;
    p->adjType = true;
    // Under adjType the stored 2000 gives 0.
    EXPECT_EQ(p->valueOfProbability(2, 0), 0.0f);
}

TEST(Accessors, LinkTestsAndAdjacency) {
    // A listed distance of 0 (touching patches, p = 1) is a link for link
    // removal; a 0 of the other types, and a new value of 0 for -change under
    // any type, are none.
    enum class type { dist, prob, adj };
    struct Case {
        type t;
        float value;
        bool removal;  // the value in connections
        bool change;   // the same value in connectionsDiff
        int adjacent;  // binary indices, threshold 100 (0.5 for probabilities)
    };
    const Case cases[] = {
        {type::dist, 0.0f, true, false, 1},   {type::dist, -0.0f, true, false, 1},
        {type::dist, 5.0f, true, true, 1},    {type::dist, 500.0f, true, true, 0},
        {type::dist, -1.0f, false, false, 1}, {type::dist, FLT_MAX, false, false, 0},
        {type::dist, NAN, false, false, 0},   {type::prob, 0.0f, false, false, 0},
        {type::prob, 0.75f, true, true, 1},   {type::adj, 0.0f, false, false, 0},
        {type::adj, 1.0f, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.t)) + ": " + std::to_string(c.value));
        // Pair (2,0) is FLT_MAX and (2,1) is 0; only pair (1,0) varies from case to case.
        auto p = linked(c.value, FLT_MAX, 0.0f);
        p->distType = c.t == type::dist;
        p->probType = c.t == type::prob;
        p->adjType = c.t == type::adj;
        // The adjacency threshold is 100 for distances and 0.5 otherwise. A distance of 5 is
        // adjacent and 500 is not; a probability of 0.75 is adjacent.
        p->confAdj = c.t == type::dist ? 100.0f : 0.5f;
        EXPECT_EQ(p->inicialitzada_aresta_connexions(1, 0), c.removal);
        // The link test answers the same for either order of the pair.
        EXPECT_EQ(p->inicialitzada_aresta_connexions(0, 1), c.removal);
        EXPECT_EQ(p->inicialitzada_aresta_connexionsDiff(1, 0), c.change);
        EXPECT_EQ(p->isAdjacent(1, 0), c.adjacent);
    }
}

TEST(Accessors, MessagesGoToTheStandardOutput) {
    auto p = program(2);
    float v = 1.0f;
    auto out = outputs_of([&] {
        // The maximum product probability accessor returns 0 and prints its error.
        v = p->valueOfProbabilityMaximum(1, 0);
        p->mostra_errors(1);
        p->mostra_errors(2);
        // Codes 1, 2 and 3 print the three messages in call order. All of them reach the standard
        // output and none go through std::cout.
        p->mostra_errors(3);
    });
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(out.first,
              "Error!: Cannot acces to the maximum product probability values\n"
              "Error: There is an error in delta results\n"
              "Error: There is an error in var results.\n");
    EXPECT_EQ(out.second, "");
}

TEST(Accessors, NodeTypeSentinels) {
    auto p = program(2);
    p->types[1] = -1;
    p->landGlobal->valuesBC = {0.5f, 0.25f};
    p->landGlobal->valuesBCPC = {0.5f, 0.25f};
    EXPECT_EQ(p->valueOfBC(0), 0.5f);
    // valueOfBC answers -999999 for a node of type -1, while valueOfBCPC returns the stored 0.25.
    EXPECT_EQ(p->valueOfBC(1), -999999.0f);
    EXPECT_EQ(p->valueOfBCPC(1), 0.25f);  // stored value, no type test
    // The min path accessors give -999999 for any pair that touches node 1, in either order;
    // valueOfAresta_minPath returns an int.
    EXPECT_EQ(p->valueOfAresta_minPath(1, 0), -999999);
    EXPECT_EQ(p->valueOfAresta_suma_minPath(0, 1), -999999.0f);
    EXPECT_EQ(p->valueOfAresta_suma_ponderada_minPath(1, 0), -999999.0f);
}

TEST(Accessors, GlobalPartsUseTheNarrowedNumerator) {
    auto p = program(1);
    p->landGlobal->valuePCnum = 1.0 / 3;
    p->landGlobal->pcIntraGlob = 0.1;
    // 1/3 narrowed to float and widened again is 0.3333333432674408, not 1/3. The accessor divides
    // by that value, and the EXPECT_NE shows the two formulas differ at double precision.
    const double narrowed = static_cast<double>(static_cast<float>(1.0 / 3));
    EXPECT_EQ(p->retorna_valor_de_pcIntraGlob(), (0.1 / narrowed) * 100);
    EXPECT_NE(p->retorna_valor_de_pcIntraGlob(), 0.1 * 100 / (1.0 / 3));
}

}  // namespace
