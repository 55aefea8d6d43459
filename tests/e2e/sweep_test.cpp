// Threshold sweeps: the values run, the file names each run gets, and the
// accumulating files that collect one row per run.

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"
#include "tests/support/revision_skip.h"

namespace {

using e2e::Scratch;

std::vector<std::string> sweep_args(std::vector<std::string> index_and_sweep) {
    std::vector<std::string> a = {"-nodeFile", "nodes.txt", "-conFile", "distances.txt"};
    a.insert(a.end(), index_and_sweep.begin(), index_and_sweep.end());
    return a;
}

// EC(IIC) of path3: no link below 1000 gives sqrt(1400); at 1000 the path gives sqrt(2400).
std::string ec_iic(const std::string& v) { return v == "1000" ? "48.9898" : "37.4166"; }

TEST(Sweep, RunsEachValueUnderItsOwnPrefix) {
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        const char* name;
        std::vector<std::string> sweep;
        std::vector<std::string> values;  // as written, one per run
    };
    const Case cases[] = {
        // The fifth value accumulates to just below 0.05: six digits would
        // write it like the last, so it gets the eight that set it apart.
        {"accumulated float steps",
         {"0.01", "0.05", "0.01"},
         {"0.01", "0.02", "0.03", "0.04", "0.049999997", "0.05"}},
        {"last step overshoots the maximum", {"100", "1000", "300"}, {"100", "400", "700", "1000"}},
        {"minimum at maximum runs once", {"500", "500", "100"}, {"500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        s.copy_fixture("path3", "nodes.txt");
        s.copy_fixture("path3", "distances.txt");
        e2e::RunResult r =
            s.run(sweep_args({"-IIC", "-confMultipleValues", c.sweep[0], c.sweep[1], c.sweep[2]}));
        EXPECT_EQ(r.status, 0) << r.out;
        std::string ec = "Prefix\tDistance\tEC(IIC)\t\n";
        std::string all;
        for (const std::string& v : c.values) {
            const std::string p = "_b_" + v + "_";
            EXPECT_TRUE(s.exists(p + "_node_importances.txt")) << p;
            EXPECT_TRUE(s.exists(p + "_execution_events.txt")) << p;
            ec += p + "\t" + v + "\t" + ec_iic(v) + "\t\n";
            // The sweep sets the probabilistic distance too, so every binary
            // line gets the extra 0 column.
            const std::string lead = p + "\t" + v + "\t0\t";
            const bool linked = v == "1000";
            all += lead + "IICnum\t" + (linked ? "2400" : "1400") + "\n" + lead + "EC(IIC)\t" +
                   ec_iic(v) + "\n" + lead + "IICintra(%)\t" + (linked ? "58.3333" : "100") + "\n" +
                   lead + "IICdirect(%)\t" + (linked ? "33.3333" : "0") + "\n" + lead +
                   "IICstep(%)\t" + (linked ? "8.33333" : "0") + "\n";
        }
        s.expect_file("results_all_EC(IIC).txt", ec);
        s.expect_file("results_all_overall_indices.txt", all);
        EXPECT_FALSE(s.exists("node_importances.txt"));
        size_t runs = 0;
        for (size_t at = 0;
             (at = r.out.find("Executing the following command: ", at)) != std::string::npos; ++at)
            ++runs;
        EXPECT_EQ(runs, c.values.size());
    }
}

// The case: 1000000 to 1000003 in steps of 1 wrote all four runs to
// the names of 1e+06. 1e+06 keeps its names; the others are written in full,
// in the names and in the threshold cells of every summary row alike.
TEST(Sweep, ValuesSixDigitsWriteAlikeGetFilesOfTheirOwn) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    s.copy_fixture("path3", "nodes.txt");
    s.copy_fixture("path3", "distances.txt");
    e2e::RunResult r = s.run(sweep_args({"-confProb", "1000000", "0.5", "-IIC", "-PC",
                                         "-confMultipleValues", "1000000", "1000003", "1"}));
    EXPECT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> values = {"1e+06", "1000001", "1000002", "1000003"};
    std::string ec_pc = "Prefix\tDistance\tProbability\tEC(PC)\t\n";
    std::string ec_iic = "Prefix\tDistance\tEC(IIC)\t\n";
    std::vector<std::string> expected = {"distances.txt",
                                         "node_importances_sum_IIC.txt",
                                         "node_importances_sum_PC.txt",
                                         "nodes.txt",
                                         "overall_indices.txt",
                                         "results_all_EC(IIC).txt",
                                         "results_all_EC(PC).txt",
                                         "results_all_overall_indices.txt"};
    for (const std::string& v : values) {
        const std::string p = "_b_" + v + "__p_" + v + "_0.5_";
        expected.push_back(p + "_execution_events.txt");
        expected.push_back(p + "_node_importances.txt");
        // Every pair is linked: IICnum = 1400 + 200 + 300 + 600 = 2500. With
        // p = 0.5^(d/1e6) (0.999307 at 1000), 1-3 is best through 2
        // (0.998614): PCnum = 1400 + 2 (800 * 0.999307 + 300 * 0.998614) = 3598.06.
        ec_pc += p + "\t" + v + "\t0.5\t59.9838\t\n";
        ec_iic += p + "\t" + v + "\t50\t\n";
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(s.entries(), expected);
    s.expect_file("results_all_EC(PC).txt", ec_pc);
    s.expect_file("results_all_EC(IIC).txt", ec_iic);
    const std::string all = s.read("results_all_overall_indices.txt");
    for (const std::string& v : values) {
        const std::string p = "_b_" + v + "__p_" + v + "_0.5_";
        EXPECT_TRUE(e2e::contains(all, p + "\t" + v + "\t0\tIICnum\t2500\n")) << v;
        EXPECT_TRUE(e2e::contains(all, p + "\t" + v + "\t0.5\tPCnum\t3598.06\n")) << v;
    }
}

// Each pair of the multi-pair mode plans its sweep from its own prefix: a
// pair whose name end holds "_b_" gets no threshold in its names and is
// refused, while the other pair's runs go on.
TEST(Sweep, MultiPairModeDecidesTheNamesOfEachPair) {
    SKIP_IN_EARLIER_REVISION();
    Scratch s;
    for (const char* end : {"_a.txt", "_b_x.txt"}) {
        s.copy_fixture("path3", "nodes.txt", std::string("nodes") + end);
        s.copy_fixture("path3", "distances.txt", std::string("dist") + end);
    }
    e2e::RunResult r = s.run({"-nodeFile", "nodes", "-conFile", "dist", "-IIC", "-*",
                              "-confMultipleValues", "1000000", "1000001", "1"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(e2e::contains(
        r.out,
        "Error: The sweep was not run: its runs at 1e+06 and 1000001 would both write "
        "_b_x.txt_node_importances.txt (the prefix _b_x.txt holds _b_, which keeps the threshold "
        "out of the file names)\n"))
        << r.out;
    s.expect_file("results_all_EC(IIC).txt",
                  "Prefix\tDistance\tEC(IIC)\t\n_a.txt_b_1e+06_\t1e+06\t50\t\n"
                  "_a.txt_b_1000001_\t1000001\t50\t\n");
    for (const char* name :
         {"_a.txt_b_1e+06__node_importances.txt", "_a.txt_b_1000001__node_importances.txt"}) {
        EXPECT_TRUE(s.exists(name)) << name;
    }
    EXPECT_FALSE(s.exists("_b_x.txt_node_importances.txt"));
}

// A threshold marker of -prefix is filled for each run of the sweep, in -*
// too, where the pair's name end follows it.
TEST(Sweep, MarkersOfTheUserPrefixNameEachRunByItsThreshold) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::vector<std::string> files;  // besides the inputs
        std::string ec_iic;
    };
    const std::string sums[] = {"node_importances_sum_IIC.txt", "node_importances_sum_PC.txt",
                                "overall_indices.txt",          "results_all_EC(IIC).txt",
                                "results_all_EC(PC).txt",       "results_all_overall_indices.txt"};
    const Case cases[] = {
        // No link at 500; at 1000 the path: IIC as in the path3 README.
        {"one pair",
         {"-nodeFile", "nodes.txt", "-conFile", "distances.txt", "-confAdj", "5", "-IIC", "-PC",
          "-confProb", "1000", "0.5", "-prefix", "run_b+_", "-confMultipleValues", "500", "1000",
          "500"},
         {"run_b_500__p_500_0.5__node_importances.txt",
          "run_b_1000__p_1000_0.5__node_importances.txt"},
         "Prefix\tDistance\tEC(IIC)\t\nrun_b_500__p_500_0.5_\t500\t37.4166\t\n"
         "run_b_1000__p_1000_0.5_\t1000\t48.9898\t\n"},
        {"-*",
         {"-nodeFile", "nodes", "-conFile", "dist", "-*", "-IIC", "-PC", "-confProb", "1000", "0.5",
          "-prefix", "run_b+_", "-confMultipleValues", "500", "1000", "500"},
         {"run_b_500__a.txt_p_500_0.5__node_importances.txt",
          "run_b_1000__a.txt_p_1000_0.5__node_importances.txt"},
         "Prefix\tDistance\tEC(IIC)\t\nrun_b_500__a.txt_p_500_0.5_\t500\t37.4166\t\n"
         "run_b_1000__a.txt_p_1000_0.5_\t1000\t48.9898\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        const bool pairs = c.words[1] == "nodes";
        s.copy_fixture("path3", "nodes.txt", pairs ? "nodes_a.txt" : "nodes.txt");
        s.copy_fixture("path3", "distances.txt", pairs ? "dist_a.txt" : "distances.txt");
        std::vector<std::string> words = c.words;
        // No events files: the earlier revision writes none by default.
        if (!revision::earlier_options) words.push_back("-screenout");
        e2e::RunResult r = s.run(words);
        EXPECT_EQ(r.status, 0) << r.out;
        std::vector<std::string> expected(std::begin(sums), std::end(sums));
        expected.insert(expected.end(), c.files.begin(), c.files.end());
        expected.push_back(pairs ? "nodes_a.txt" : "nodes.txt");
        expected.push_back(pairs ? "dist_a.txt" : "distances.txt");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(s.entries(), expected);
        s.expect_file("results_all_EC(IIC).txt", c.ec_iic);
    }
}

// Sweeps that cannot run stop before the first run, with exit status 1 and no
// file written.
TEST(Sweep, RefusedBeforeAnyRun) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::string out;
    };
    const Case cases[] = {
        {"zero step",
         {"-IIC", "-confMultipleValues", "100", "1000", "0"},
         "\n -confMultipleValues: the step never takes the value from min to max (it must be "
         "positive and large enough to change the value).\n\nError\n"},
        {"negative step",
         {"-IIC", "-confMultipleValues", "100", "1000", "-5"},
         "\n -confMultipleValues: the step never takes the value from min to max (it must be "
         "positive and large enough to change the value).\n\nError\n"},
        {"minimum above maximum",
         {"-IIC", "-confMultipleValues", "1500", "500", "100"},
         "-confMultipleValues 1500 500 100: min is above max (the values are min max step)\n"
         "\nError\n"},
        {"a run at threshold 0, as -confAdj 0 is refused",
         {"-IIC", "-confMultipleValues", "0", "500", "100"},
         "\n -confMultipleValues: the sweep would run at the threshold 0 (a distance threshold "
         "above 0 is needed).\n\nError\n"},
        {"binary links",
         {"-t", "adj", "-IIC", "-confMultipleValues", "100", "500", "100"},
         "\n No threshold sweep can be defined with -confMultipleValues and -t adj: binary links "
         "are read from the connection file\n\nError\n"},
        {"millions of runs",
         {"-IIC", "-confMultipleValues", "1000", "4294967296", "1000"},
         "\n -confMultipleValues: the sweep would make 4210135 runs, more than the 10000 allowed "
         "(use a larger step or a narrower range).\n\nError\n"},
        // NL puts no threshold into the names: every run would overwrite the last.
        {"NL alone",
         {"-NL", "-confMultipleValues", "100", "1000", "450"},
         "Error: The sweep was not run: its runs at 100 and 550 would both write "
         "node_importances.txt (none of the selected indices puts the threshold into the file "
         "names)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        s.copy_fixture("path3", "nodes.txt");
        s.copy_fixture("path3", "distances.txt");
        e2e::RunResult r = s.run(sweep_args(c.words));
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(s.entries(), (std::vector<std::string>{"distances.txt", "nodes.txt"}));
    }
}

}  // namespace
