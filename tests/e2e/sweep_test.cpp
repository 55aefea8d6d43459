// Threshold sweeps: the values run, the file names each run gets, and the
// accumulating files that collect one row per run.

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
        // The sixth value accumulates to just below 0.05 and is written 0.05 like the last.
        {"accumulated float steps",
         {"0", "0.05", "0.01"},
         {"0", "0.01", "0.02", "0.03", "0.04", "0.05", "0.05"}},
        {"last step overshoots the maximum", {"100", "1000", "300"}, {"100", "400", "700", "1000"}},
        {"minimum above maximum runs once at the maximum", {"1000", "500", "100"}, {"500"}},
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
            // line but the one at 0 gets the extra 0 column.
            const std::string lead = p + "\t" + v + (v == "0" ? "\t" : "\t0\t");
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

TEST(Sweep, WithoutMarkerIndexEveryRunUsesTheBareNames) {
    Scratch s;
    s.copy_fixture("path3", "nodes.txt");
    s.copy_fixture("path3", "distances.txt");
    e2e::RunResult r = s.run(sweep_args({"-NL", "-confMultipleValues", "100", "1000", "450"}));
    EXPECT_EQ(r.status, 0) << r.out;
    // The last run (1000) wins: both links count.
    s.expect_file("overall_indices.txt", "NL\t2\n");
    s.expect_file(
        "node_importances.txt",
        "Node\tdA\tvarA\tdNL\tvarNL\t\n1\t16.6667\t10\t50\t1\t\n2\t33.3333\t20\t100\t2\t\n"
        "3\t50\t30\t50\t1\t\n");
    EXPECT_FALSE(s.exists("results_all_overall_indices.txt"));
}

TEST(Sweep, ValueThatCannotGrowIsRefusedBeforeAnyRun) {
    const std::vector<std::vector<std::string>> sweeps = {{"100", "1000", "0"},
                                                          {"100", "1000", "-5"}};
    for (const auto& sw : sweeps) {
        SCOPED_TRACE(sw[2]);
        Scratch s;
        s.copy_fixture("path3", "nodes.txt");
        s.copy_fixture("path3", "distances.txt");
        e2e::RunResult r = s.run(sweep_args({"-IIC", "-confMultipleValues", sw[0], sw[1], sw[2]}));
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_FALSE(r.out.empty());
        EXPECT_FALSE(e2e::contains(r.out, "Executing the following command"));
        EXPECT_EQ(s.entries(), (std::vector<std::string>{"distances.txt", "nodes.txt"}));
    }
}

}  // namespace
