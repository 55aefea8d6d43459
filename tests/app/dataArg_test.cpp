#include "app/dataArg.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/run_driver.h"

namespace {

struct NameField {
    std::string dataArg::*field;
    const char* base;
    bool prefixed;
};

const NameField names[] = {
    {&dataArg::fileNodeImportances, "node_importances.txt", true},
    {&dataArg::fileNodeImportancesSumPC, "node_importances_sum_PC.txt", false},
    {&dataArg::fileNodeImportancesSumIIC, "node_importances_sum_IIC.txt", false},
    {&dataArg::fileLinkRemoval, "link_importances_removal.txt", true},
    {&dataArg::fileLinkRemovalSumPC, "link_importances_removal_sum_PC.txt", false},
    {&dataArg::fileLinkRemovalSumIIC, "link_importances_removal_sum_IIC.txt", false},
    {&dataArg::fileLinkImprovement, "link_importances_improvement.txt", true},
    {&dataArg::fileLinkImprovementSumPC, "link_importances_improvement_sum_PC.txt", false},
    {&dataArg::fileLinkImprovementSumIIC, "link_importances_improvement_sum_IIC.txt", false},
    {&dataArg::fileLinkChange, "link_importances_change.txt", true},
    {&dataArg::fileLinkChangeSumPC, "link_importances_change_sum_PC.txt", false},
    {&dataArg::fileLinkChangeSumIIC, "link_importances_change_sum_IIC.txt", false},
    {&dataArg::fileECPC, "results_all_EC(PC).txt", false},
    {&dataArg::fileECIIC, "results_all_EC(IIC).txt", false},
    {&dataArg::fileOverall, "overall_indices.txt", false},
    {&dataArg::fileAllOverall, "results_all_overall_indices.txt", false},
    {&dataArg::fileComponents, "components.txt", true},
    {&dataArg::fileLinks, "links.txt", true},
    {&dataArg::fileDirectProbabilities, "direct_probabilities.txt", true},
    {&dataArg::fileMaxProductProbabilities, "maximum_product_probabilities.txt", true},
    {&dataArg::fileEvents, "execution_events.txt", true},
    {&dataArg::fileUsedLinksPC, "usedlinksPC.txt", true},
};

TEST(OutputNames, BareWithoutPrefixAndPrefixedOnlyWhereTheyMustBe) {
    dataArg d;
    EXPECT_EQ(d.prefix, "");
    for (const NameField& n : names) {
        SCOPED_TRACE(n.base);
        EXPECT_EQ(d.*n.field, n.base);
    }
    d.setPrefix("x");
    d.setPrefix("x");  // rebuilt from the base names: no x_x_
    for (const NameField& n : names) {
        SCOPED_TRACE(n.base);
        EXPECT_EQ(d.*n.field, n.prefixed ? std::string("x_") + n.base : std::string(n.base));
    }
}

TEST(OutputNames, EmptyPrefixStillLeadsWithUnderscore) {
    dataArg d;
    d.setPrefix("");
    EXPECT_EQ(d.prefix, "");
    EXPECT_EQ(d.fileNodeImportances, "_node_importances.txt");
    EXPECT_EQ(d.fileEvents, "_execution_events.txt");
    EXPECT_EQ(d.fileOverall, "overall_indices.txt");
}

TEST(PrefixMarkers, FilledWithTheThresholdsHeldAtTheCall) {
    struct Case {
        const char* name;
        const char* prefix;
        float confAdj, dist, prob;
        const char* expected;
    };
    const Case cases[] = {
        {"binary marker", "a_b+_", 250, 0, 0, "a_b_250_"},
        {"threshold not given yet", "a_b+_", 0, 0, 0, "a_b_0_"},
        {"large value in exponent form", "_b+_", 1000000, 0, 0, "_b_1e+06_"},
        {"small value in exponent form", "_b+_", 0.00001f, 0, 0, "_b_1e-05_"},
        {"probabilistic marker", "r_p+_", 0, 1000, 0.5f, "r_p_1000_0.5_"},
        {"both markers", "_b+__p+_", 3, 1000, 0.5f, "_b_3__p_1000_0.5_"},
        {"only the first marker", "_b+_x_b+_", 7, 0, 0, "_b_7_x_b+_"},
        {"no marker", "plain", 7, 8, 0.5f, "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dataArg d;
        d.confAdj = c.confAdj;
        d.confProbDist = c.dist;
        d.confProbProb = c.prob;
        d.setPrefix(c.prefix);
        EXPECT_EQ(d.prefix, c.expected);
        EXPECT_EQ(d.fileNodeImportances, std::string(c.expected) + "_node_importances.txt");
    }
}

TEST(PrefixMarkers, CorregeixAddsMarkersForTheListedIndicesOnly) {
    struct Case {
        const char* name;
        void (*select)(dataArg&);
        const char* user_prefix;  // nullptr: no -prefix
        const char* node_file;
    };
    const Case cases[] = {
        {"IIC and PC with a user prefix", [](dataArg& d) { d.selIIC = d.selPC = true; }, "run",
         "run_b_500__p_500_0.5__node_importances.txt"},
        {"IIC and PC without prefix", [](dataArg& d) { d.selIIC = d.selPC = true; }, nullptr,
         "_b_500__p_500_0.5__node_importances.txt"},
        {"NL alone gets no marker", [](dataArg& d) { d.selNL = true; }, nullptr,
         "node_importances.txt"},
        {"BCIIC and BCPC alone get none", [](dataArg& d) { d.selBCIIC = d.selBCPC = true; },
         nullptr, "node_importances.txt"},
        {"H counts as binary", [](dataArg& d) { d.selH = true; }, nullptr,
         "_b_500__node_importances.txt"},
        {"AWF counts as probabilistic", [](dataArg& d) { d.selAWF = true; }, nullptr,
         "_p_500_0.5__node_importances.txt"},
        {"user prefix holding _b_ suppresses the marker", [](dataArg& d) { d.selIIC = true; },
         "a_b_c", "a_b_c_node_importances.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dataArg d;
        c.select(d);
        if (c.user_prefix != nullptr) d.setPrefix(c.user_prefix);
        d.confAdj = d.confProbDist = 500;
        d.confProbProb = 0.5f;
        corregeix_prefixe(d);
        EXPECT_EQ(d.fileNodeImportances, c.node_file);
    }
}

// The runs a sweep makes: the threshold and the names each run receives.
std::vector<dataArg> sweep_runs(float min, float max, float step, void (*select)(dataArg&)) {
    dataArg d;
    select(d);
    d.multipleValues = true;
    d.multiMin = min;
    d.multiMax = max;
    d.multiStep = step;
    d.confProbProb = 0.5f;
    std::vector<dataArg> runs;
    run_each_threshold(d, [&](dataArg r) { runs.push_back(r); });
    return runs;
}

TEST(ThresholdSweep, RunsFromMinInStepsThenOnceAtMax) {
    struct Case {
        const char* name;
        float min, max, step;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"100 to 1000 by 100", 100, 1000, 100, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
        {"100 to 1000 by 300", 100, 1000, 300, {100, 400, 700, 1000}},
        {"min above max: one run at max", 1000, 500, 100, {500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> got;
        for (const dataArg& r :
             sweep_runs(c.min, c.max, c.step, [](dataArg& d) { d.selPC = true; })) {
            EXPECT_EQ(r.confAdj, r.confProbDist);
            got.push_back(r.confAdj);
        }
        EXPECT_EQ(got, c.values);
    }
}

TEST(ThresholdSweep, AccumulatedValueBelowMaxWritesLikeMaxAndSharesItsNames) {
    // 0 + 0.01 five times in float is 0.049999997, still below 0.05: seven
    // runs, the last two both named after 0.05.
    std::vector<dataArg> runs = sweep_runs(0, 0.05f, 0.01f, [](dataArg& d) { d.selPC = true; });
    std::vector<std::string> got;
    for (const dataArg& r : runs) got.push_back(r.fileNodeImportances);
    const std::vector<std::string> expected = {
        "_p_0_0.5__node_importances.txt",    "_p_0.01_0.5__node_importances.txt",
        "_p_0.02_0.5__node_importances.txt", "_p_0.03_0.5__node_importances.txt",
        "_p_0.04_0.5__node_importances.txt", "_p_0.05_0.5__node_importances.txt",
        "_p_0.05_0.5__node_importances.txt"};
    EXPECT_EQ(got, expected);
    EXPECT_LT(runs[5].confProbDist, 0.05f);
    EXPECT_EQ(runs[6].confProbDist, 0.05f);
}

TEST(ThresholdSweep, EachRunStartsFromTheUserPrefixAndNLAloneKeepsOneName) {
    std::vector<dataArg> runs = sweep_runs(1, 3, 1, [](dataArg& d) {
        d.selIIC = true;
        d.setPrefix("u");
    });
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].prefix, "u_b_1_");
    EXPECT_EQ(runs[2].prefix, "u_b_3_");
    EXPECT_EQ(runs[2].fileEvents, "u_b_3__execution_events.txt");

    for (const dataArg& r : sweep_runs(1, 3, 1, [](dataArg& d) { d.selNL = true; })) {
        EXPECT_EQ(r.fileNodeImportances, "node_importances.txt");
    }
}

TEST(ThresholdSweep, RefusedWhenTheValueCannotGrowToMax) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float min, max, step;
        bool never_ends;
    };
    const Case cases[] = {
        {"ordinary sweep", 0, 1000, 100, false},
        {"zero step", 0, 10, 0, true},
        {"negative step", 0, 10, -1, true},
        {"step lost in rounding at the start", 1e8f, 2e8f, 1, true},
        {"step lost in rounding on the way (at 2^24)", 0, 1e9f, 1, true},
        {"no room to grow: min at max", 10, 10, 0, false},
        {"min above max", 10, 0, -1, false},
        {"infinite max", 0, inf, 1e30f, true},
        {"infinite step reaches max", 0, 10, inf, false},
        {"NaN step ends the driver's loop", 0, 10, nan, false},
        {"NaN max ends it at once", 0, nan, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sweep_never_ends(c.min, c.max, c.step), c.never_ends);
    }
}

TEST(RunDuration, PartsWithStrictComparisons) {
    struct Case {
        double seconds;
        const char* parts;
    };
    const Case cases[] = {
        {0, " 0"},
        {59, " 59"},
        {60, " 60"},
        {61, " 1 minutes 1"},
        {3600, " 60 minutes 0"},
        {3661, " 1 hours 1 minutes 1"},
        {86400, " 24 hours 0"},
        {90061, " 1 days 1 hours 1 minutes 1"},
        {172800.9, " 2 days 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(duration_parts(c.seconds), c.parts);
    }
}

}  // namespace
