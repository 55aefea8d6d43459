/*
 * Checks how dataArg names its output files and fills prefix markers, and how the run driver
 * plans, counts and refuses threshold sweeps, and how it formats run durations. names lists each
 * name field by member pointer, with its base name and whether setPrefix puts the prefix in front
 * of it. sweep_runs sets up a record and collects the per-run copies that run_each_threshold
 * passes to its callback. runs_by_loop repeats the sweep's float loop one addition at a time as
 * the reference that sweep_run_count must match.
 */
#include "app/dataArg.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_driver.h"

namespace {

// field points to a string member of dataArg, so one table drives checks on every name field
// through d.*field.
struct NameField {
    std::string dataArg::*field;
    const char* base;
    bool prefixed;
};

// prefixed true means setPrefix writes prefix, underscore, base. false means the name keeps its
// base whatever the prefix is.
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

// A fresh record has an empty prefix and bare base names.
TEST(OutputNames, BareWithoutPrefixAndPrefixedOnlyWhereTheyMustBe) {
    dataArg d;
    EXPECT_EQ(d.prefix, "");
    for (const NameField& n : names) {
        SCOPED_TRACE(n.base);
        EXPECT_EQ(d.*n.field, n.base);
    }
    d.setPrefix("x");
    // Calling setPrefix twice still yields a single x_, so names are rebuilt from their bases
    // rather than from their current value.
    d.setPrefix("x");  // rebuilt from the base names: no x_x_
    for (const NameField& n : names) {
        SCOPED_TRACE(n.base);
        EXPECT_EQ(d.*n.field, n.prefixed ? std::string("x_") + n.base : std::string(n.base));
    }
}

// An explicit empty prefix differs from none: the prefixed names gain a leading underscore and the
// rest stay bare.
TEST(OutputNames, EmptyPrefixStillLeadsWithUnderscore) {
    dataArg d;
    d.setPrefix("");
    EXPECT_EQ(d.prefix, "");
    EXPECT_EQ(d.fileNodeImportances, "_node_importances.txt");
    EXPECT_EQ(d.fileEvents, "_execution_events.txt");
    EXPECT_EQ(d.fileOverall, "overall_indices.txt");
}

// setPrefix replaces _b+_ with _b_<confAdj>_ and _p+_ with _p_<confProbDist>_<confProbProb>_,
// using the values held at that call. Values are written with six significant digits in stream
// form, so 1000000 becomes 1e+06 and 0.00001 becomes 1e-05. Only the first occurrence of each
// marker is replaced.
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

// corregeix_prefixe adds _b_<confAdj>_ for binary indices such as IIC or H and _p_<dist>_<prob>_
// for PC or AWF, after any user prefix. NL, BCIIC and BCPC add none. A user prefix already holding
// _b_ keeps the binary marker out. With prefix run: run + _b_500_ + _p_500_0.5_ + _ +
// node_importances.txt.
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
        // Thresholds are set after setPrefix, so the markers added by corregeix_prefixe take 500
        // and 0.5, not the defaults.
        d.confAdj = d.confProbDist = 500;
        d.confProbProb = 0.5f;
        corregeix_prefixe(d);
        EXPECT_EQ(d.fileNodeImportances, c.node_file);
    }
}

// The runs a sweep makes: the threshold and the names each run receives.
// None when the sweep is refused.
std::vector<dataArg> sweep_runs(float min, float max, float step, void (*select)(dataArg&)) {
    // Each callback call receives one run's record. ran must be true exactly when at least one run
    // was collected.
    dataArg d;
    // The probability the _p_ marker carries. The sweep varies only the distance and confAdj.
    d.confProbProb = 0.5f;
    select(d);
    d.multipleValues = true;
    d.multiMin = min;
    d.multiMax = max;
    d.multiStep = step;
    std::vector<dataArg> runs;
    const bool ran = run_each_threshold(d, [&](dataArg r) { runs.push_back(r); });
    EXPECT_EQ(ran, !runs.empty());
    return runs;
}

// Values start at min and grow by step while below max, then one last run is made at max itself.
// 100 to 1000 by 300 gives 100, 400, 700, then 1000. Min above max gives one run at max. In each
// run, confAdj and confProbDist hold the same value.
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

// Runs use six significant digits unless another value of the same sweep would be written alike,
// in which case they use the fewest digits that tell them apart.
TEST(ThresholdSweep, ValuesWrittenAlikeGetTheFewestDigitsThatSetThemApart) {
    struct Case {
        const char* name;
        float min, max, step;
        std::vector<std::string> markers;  // the _b_ marker of each run
    };
    const Case cases[] = {
        // 0 + 0.01 five times in float is 0.049999997, still below 0.05; 0.05
        // reads back from "0.05" and keeps it, the other needs eight digits.
        {"accumulated value just below max",
         0,
         0.05f,
         0.01f,
         {"_b_0_", "_b_0.01_", "_b_0.02_", "_b_0.03_", "_b_0.04_", "_b_0.049999997_", "_b_0.05_"}},
        {"seven digits suffice",
         0.01f,
         0.1f,
         0.01f,
         {"_b_0.01_", "_b_0.02_", "_b_0.03_", "_b_0.04_", "_b_0.05_", "_b_0.06_", "_b_0.07_",
          "_b_0.08_", "_b_0.09_", "_b_0.09999999_", "_b_0.1_"}},
        {"exponent form: 1e+06 stays, its neighbours are written in full",
         1000000,
         1000003,
         1,
         {"_b_1e+06_", "_b_1000001_", "_b_1000002_", "_b_1000003_"}},
        {"none reads back from the shared text: all get the digits",
         1000000.1f,
         1000000.4f,
         0.1f,
         {"_b_1000000.1_", "_b_1000000.2_", "_b_1000000.4_"}},
        // Sweeps that six digits already write apart keep their names, the
        // float accumulation included (0.1 + 0.1 + 0.1 is 0.300000012).
        {"tenths", 0.1f, 0.5f, 0.1f, {"_b_0.1_", "_b_0.2_", "_b_0.3_", "_b_0.4_", "_b_0.5_"}},
        {"hundreds",
         100,
         1000,
         100,
         {"_b_100_", "_b_200_", "_b_300_", "_b_400_", "_b_500_", "_b_600_", "_b_700_", "_b_800_",
          "_b_900_", "_b_1000_"}},
        {"large values six digits tell apart",
         1000000,
         3000000,
         1000000,
         {"_b_1e+06_", "_b_2e+06_", "_b_3e+06_"}},
    };
    // The collected prefixes are only the markers, because the records start with no user prefix.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        for (const dataArg& r :
             sweep_runs(c.min, c.max, c.step, [](dataArg& d) { d.selIIC = true; })) {
            got.push_back(r.prefix);
        }
        EXPECT_EQ(got, c.markers);
    }
}

TEST(ThresholdSweep, ExtraDigitsReachBothMarkersButNotTheProbability) {
    // Min 0, max 0.05 and step 0.01 give seven runs. The sixth, at 0.049999997, needs eight
    // digits.
    std::vector<dataArg> runs = sweep_runs(0, 0.05f, 0.01f, [](dataArg& d) {
        d.selIIC = d.selPC = true;
        d.confProbProb = 0.3f;  // 0.300000012 in float: still written 0.3
    });
    ASSERT_EQ(runs.size(), 7u);
    EXPECT_LT(runs[5].confProbDist, 0.05f);
    // The eight digits reach both the binary marker and the probabilistic distance. The
    // probability 0.3 still prints as 0.3 with six digits.
    EXPECT_EQ(runs[5].thresholdDigits, 8);
    EXPECT_EQ(runs[5].fileNodeImportances,
              "_b_0.049999997__p_0.049999997_0.3__node_importances.txt");
    EXPECT_EQ(runs[6].thresholdDigits, 6);
    EXPECT_EQ(runs[6].fileEvents, "_b_0.05__p_0.05_0.3__execution_events.txt");
}

// Runs of random sweeps write their values apart, and a value keeps six
// digits whenever no other value of its sweep is written like it.
TEST(ThresholdSweep, PlannedTextsAreDistinctOnRandomSweeps) {
    // A fixed seed makes the 300 trials the same on each run, and the trace reports it on failure.
    const unsigned seed = 20261215;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Writes a float with the given significant digits, as the markers do.
    auto text = [](float v, int digits) {
        std::ostringstream os;
        os.precision(digits);
        os << v;
        return os.str();
    };
    for (int trial = 0; trial < 300; ++trial) {
        // Ranges whose values share six digits often: large magnitudes and
        // steps of a few units in the last place.
        const float min = std::ldexp(std::uniform_real_distribution<float>(-1, 1)(random),
                                     std::uniform_int_distribution<int>(-30, 40)(random));
        // The float spacing at |min|. A step of 1 to 40 such units and up to 200 steps keep many
        // values alike at six digits.
        const float ulp = std::nextafter(std::fabs(min), INFINITY) - std::fabs(min);
        const float step = ulp * std::uniform_int_distribution<int>(1, 40)(random);
        const float max = min + step * std::uniform_int_distribution<int>(0, 200)(random);
        // Sweeps that never end have no plan to check, so they are skipped.
        if (sweep_never_ends(min, max, step)) continue;
        dataArg d;
        d.multipleValues = true;
        d.multiMin = min;
        d.multiMax = max;
        d.multiStep = step;
        const std::vector<sweepRun> plan = plan_sweep(d);
        // Counts how many planned values share each six-digit text. A count of 1 means the value
        // must keep 6 digits.
        std::map<std::string, int> six;
        for (const sweepRun& r : plan) ++six[text(r.value, 6)];
        std::set<std::string> written;
        for (const sweepRun& r : plan) {
            SCOPED_TRACE(text(min, 9) + " " + text(max, 9) + " " + text(step, 9));
            // insert returns false for a text already written, which would mean two runs share
            // their names.
            EXPECT_TRUE(written.insert(text(r.value, r.digits)).second) << text(r.value, 9);
            if (six[text(r.value, 6)] == 1) {
                EXPECT_EQ(r.digits, 6);
            }
        }
    }
}

TEST(ThresholdSweep, EachRunStartsFromTheUserPrefixAndNLAloneRunsNothing) {
    std::vector<dataArg> runs = sweep_runs(1, 3, 1, [](dataArg& d) {
        d.selIIC = true;
        d.setPrefix("u");
    });
    // Runs at 1, 2 and 3 each start from the user prefix u before their marker.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].prefix, "u_b_1_");
    EXPECT_EQ(runs[2].prefix, "u_b_3_");
    EXPECT_EQ(runs[2].fileEvents, "u_b_3__execution_events.txt");

    // NL adds no marker: every run would write the same files.
    testing::internal::CaptureStdout();
    // With NL alone, the sweep makes no run and prints one error naming the first two values that
    // would collide and the shared file name.
    EXPECT_TRUE(sweep_runs(1, 3, 1, [](dataArg& d) { d.selNL = true; }).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: The sweep was not run: its runs at 1 and 2 would both write "
              "node_importances.txt (none of the selected indices puts the threshold into the "
              "file names)\n");
}

// A marker of -prefix is filled when the word is read; a sweep fills it
// again for each run, with the digits that set the runs apart.
TEST(ThresholdSweep, MarkersOfTheUserPrefixTakeEachRunsThresholds) {
    // A -prefix marker is filled once at parse time, then filled again for each run with that
    // run's threshold and digits.
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::vector<std::string> prefixes;  // one per run
    };
    const Case cases[] = {
        {"binary marker given after a threshold",
         {"-confAdj", "5", "-IIC", "-PC", "-confProb", "1000", "0.5", "-prefix", "run_b+_",
          "-confMultipleValues", "500", "700", "200"},
         {"run_b_500__p_500_0.5_", "run_b_700__p_700_0.5_"}},
        {"probability marker given before -confProb",
         {"-prefix", "r_p+_x", "-PC", "-confProb", "1000", "0.5", "-confMultipleValues", "500",
          "700", "200"},
         {"r_p_500_0.5_x", "r_p_700_0.5_x"}},
        {"only the first marker",
         {"-prefix", "a_b+__b+_", "-IIC", "-confMultipleValues", "1", "2", "1"},
         {"a_b_1__b+_", "a_b_2__b+_"}},
        {"values six digits write alike",
         {"-prefix", "r_b+_", "-IIC", "-confMultipleValues", "1000000", "1000001", "1"},
         {"r_b_1e+06_", "r_b_1000001_"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "velmora");
        dataArg d;
        // The parse must succeed before the sweep is driven, or the per-run checks would be
        // meaningless.
        ASSERT_EQ(parse_command_line(words, d), 0);
        std::vector<std::string> got;
        EXPECT_TRUE(run_each_threshold(d, [&](dataArg r) {
            // Each run's file names follow its own prefix.
            EXPECT_EQ(r.fileNodeImportances, r.prefix + "_node_importances.txt");
            got.push_back(r.prefix);
        }));
        EXPECT_EQ(got, c.prefixes);
    }
}

// sweep_never_ends is true only when the value stops growing below max. Zero or negative steps do
// this. So do steps lost in rounding: adding 1 to 1e8 gives 1e8 back, and from 0 the value stalls
// at 2^24, where adding 1 rounds back to even. An infinite max does too. A NaN step or max is
// reported as ending, matching the loop, which stops on the first false comparison.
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

// The driver's loop, one float addition at a time; 0 where the value stops
// growing below max.
std::uint64_t runs_by_loop(float min, float max, float step) {
    // Starts at 1 for the run at min. Each addition made while below max counts one more run,
    // including the one that reaches or passes max. For example, 100 to 1000 by 100 gives 10.
    std::uint64_t runs = 1;
    for (float v = min; max > v; ++runs) {
        const float next = v + step;
        // Covers zero, negative and NaN steps and additions lost in rounding alike: the sweep
        // would never end, so 0 is returned.
        if (!(next > v)) return 0;
        v = next;
    }
    return runs;
}

// sweep_run_count must equal runs_by_loop for each case, including ties to even, subnormal steps,
// huge magnitudes and a step larger than the range.
TEST(ThresholdSweep, RunCountMatchesTheFloatLoop) {
    const float tiny = std::numeric_limits<float>::denorm_min();
    struct Case {
        const char* name;
        float min, max, step;
    };
    const Case cases[] = {
        {"ordinary", 100, 1000, 100},
        {"min at max", 10, 10, 1},
        {"min above max", 1000, 500, 100},
        {"from a large negative value across zero", -2147483649.0f, 0.604286f, 684.662f},
        {"up to 2^32 in steps of 1000", 1000, 4294967296.0f, 1000},
        // 1.5 units in the last place at 2^23: every sum is a tie.
        {"ties to even from an odd start", 8388609, 16777216, 1.5f},
        {"ties to even from an even start", 8388608, 16777000, 1.5f},
        {"three quarters of a unit in the last place, up to where it is lost", 4194304, 8388608,
         0.375f},
        {"half a unit in the last place is lost", 4194304, 8388608, 0.25f},
        {"lost in rounding on the way", 0, 1e9f, 1},
        {"across subnormals", -1e-38f, 1e-38f, tiny * 3},
        {"from the largest magnitudes", -3.0e38f, 3.0e38f, 1.1e32f},
        {"a step larger than the range", 0, 1, 1e30f},
        {"negative range", -1000, -1, 0.1f},
        {"exactly the limit", 1, 10000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sweep_run_count(c.min, c.max, c.step), runs_by_loop(c.min, c.max, c.step));
    }
    // The count the parser reports in its limit message.
    EXPECT_EQ(sweep_run_count(-2147483649.0f, 0.604286f, 684.662f), 3230491u);
    // 1 to 10000 by 1 makes exactly the allowed number of runs.
    EXPECT_EQ(sweep_run_count(1, 10000, 1), sweep_run_limit);

    const unsigned seed = 17;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int trial = 0; trial < 2000; ++trial) {
        // Exponents from -140 to 120 reach subnormals and values near the float limit. The step
        // exponent -149 reaches down to the smallest subnormal.
        const float min = std::ldexp(std::uniform_real_distribution<float>(-1, 1)(random),
                                     std::uniform_int_distribution<int>(-140, 120)(random));
        const float max = min + std::ldexp(std::uniform_real_distribution<float>(0, 1)(random),
                                           std::uniform_int_distribution<int>(-140, 120)(random));
        const float step = std::ldexp(std::uniform_real_distribution<float>(0, 1)(random),
                                      std::uniform_int_distribution<int>(-149, 120)(random));
        // An infinite max is skipped, since the loop could not reach it.
        if (!std::isfinite(max)) continue;
        const std::uint64_t counted = sweep_run_count(min, max, step);
        // Keeps the loop below short; a sweep that never ends stops it early.
        if (counted > 3000000 || (counted == 0 && (max - min) / step > 3e6f)) continue;
        EXPECT_EQ(counted, runs_by_loop(min, max, step))
            << std::hexfloat << min << " " << max << " " << step;
    }
    // Steps of a few units in the last place across a power of two, where
    // the spacing of the floats halves or doubles on the way.
    for (int trial = 0; trial < 3000; ++trial) {
        // Steps of a fraction of a unit up to a dozen units, placed next to a power of two, test
        // the count where float spacing changes.
        const float power = std::ldexp(1.0f, std::uniform_int_distribution<int>(-130, 120)(random));
        const float ulp = std::nextafter(power, INFINITY) - power;
        const float below = ulp * std::uniform_int_distribution<int>(1, 4000)(random);
        const bool upward = std::uniform_int_distribution<int>(0, 1)(random) == 1;
        // Upward the magnitude grows past the power, downward it shrinks past it.
        const float min = upward ? power - below / 2 : -(power + below);
        const float step = ulp * std::uniform_real_distribution<float>(0.3f, 12)(random);
        const float max = min + step * std::uniform_int_distribution<int>(0, 12000)(random);
        EXPECT_EQ(sweep_run_count(min, max, step), runs_by_loop(min, max, step))
            << std::hexfloat << min << " " << max << " " << step;
    }
}

// The per-run files of a sweep's runs: a threshold in no name makes every run
// write over the one before, so the sweep is refused before its first run.
TEST(ThresholdSweep, RunsThatWouldShareFileNamesAreRefused) {
    // sweep_name_clash takes the record and its plan and returns the error text, or an empty
    // string when each run writes its own files.
    struct Case {
        const char* name;
        void (*set)(dataArg&);
        const char* clash;  // "" when every run writes files of its own
    };
    const Case cases[] = {
        {"IIC: each run its marker", [](dataArg& d) { d.selIIC = true; }, ""},
        {"NL alone", [](dataArg& d) { d.selNL = true; },
         "Error: The sweep was not run: its runs at 100 and 200 would both write "
         "node_importances.txt (none of the selected indices puts the threshold into the file "
         "names)"},
        {"NL alone, events file only",
         [](dataArg& d) {
             d.selNL = true;
             d.writeNodeImportances = false;
             d.writeEvents = true;  // off by default in the earlier revision
         },
         "Error: The sweep was not run: its runs at 100 and 200 would both write "
         "execution_events.txt (none of the selected indices puts the threshold into the file "
         "names)"},
        {"NL alone writing no per-run file",
         [](dataArg& d) {
             d.selNL = true;
             d.writeNodeImportances = d.writeEvents = false;
         },
         ""},
        {"marker given with -prefix is filled again for each run",
         [](dataArg& d) {
             d.selIIC = true;
             // prefixAsGiven keeps the unfilled marker text, which lets each run fill _b+_ again
             // instead of sharing one name.
             d.prefixAsGiven = "run_b+_";  // as -prefix leaves it
             d.setPrefix("run_b+_");
         },
         ""},
        {"prefix holding both markers' texts",
         [](dataArg& d) {
             d.selIIC = d.selPC = true;
             d.writeEvents = false;
             d.writeLinks = true;
             d.setPrefix("a_b_c_p_d");
         },
         "Error: The sweep was not run: its runs at 100 and 200 would both write "
         "a_b_c_p_d_node_importances.txt (the prefix a_b_c_p_d holds _b_ and _p_, which keeps "
         "the threshold out of the file names)"},
        {"prefix holding _b_, the probabilistic marker still added",
         [](dataArg& d) {
             d.selIIC = d.selPC = true;
             d.setPrefix("a_b_c");
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dataArg d;
        c.set(d);
        d.multipleValues = true;
        d.multiMin = 100;
        d.multiMax = 300;
        d.multiStep = 100;
        d.confProbProb = 0.5f;
        // Runs at 100, 200 and 300 are planned, so a clash names the first two.
        EXPECT_EQ(sweep_name_clash(d, plan_sweep(d)), c.clash);
    }
}

// A larger unit appears only when the seconds strictly exceed it: 60 stays 60 seconds, 3600 is 60
// minutes 0 and 86400 is 24 hours 0. The fraction is dropped, so 172800.9 gives 2 days 0.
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
