// Input values that would otherwise give wrong numbers with exit status 0:
// pairs that are not listed, attributes whose sums leave the float range,
// values that make a probability outside [0, 1], and an AL that falls below
// the sum of the attributes once used as a whole number.

#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"
#include "tests/support/revision_skip.h"

namespace {

using e2e::Scratch;

// Every test writes its inputs as nodes.txt and cons.txt in a fresh scratch directory, so each run
// starts from these two file options; e2e::args_with combines them with the given options.
std::vector<std::string> files_and(std::initializer_list<std::string> options) {
    return e2e::args_with({"-nodeFile", "nodes.txt", "-conFile", "cons.txt"}, options);
}

// The node-type word, and the run output on the screen (the earlier revision
// writes it there anyway).
const std::string kTypes = revision::earlier_options ? "-add" : "-nodetypes";
// The vector is taken by value, so the caller's list stays as it was. Only the current revision
// needs -screenout, because the earlier one already writes to the screen. The message checks on
// r.out in the tests below rely on this.
std::vector<std::string> on_screen(std::vector<std::string> args) {
    if (!revision::earlier_options) args.push_back("-screenout");
    return args;
}

// No result file holds an infinity or a NaN.
void expect_finite_results(const Scratch& s) {
    // The two input files and the events file are skipped because they are not results. Any other
    // file fails on a plain substring match of "inf" or "nan" anywhere in its text.
    for (const std::string& name : s.entries()) {
        if (name == "nodes.txt" || name == "cons.txt" || name == "execution_events.txt") continue;
        const std::string text = s.read(name);
        EXPECT_FALSE(e2e::contains(text, "inf") || e2e::contains(text, "nan")) << name << ":\n"
                                                                               << text;
    }
}

// All four cases expect the same three files: the decay settings (p0, d0, or an inf distance) must
// not change pairs that have no finite listed distance.
TEST(AbsentPairs, HaveNoLinkWhateverTheDecay) {
    // Three patches of 10, only 1-2 listed. Whatever the decay, the listed
    // pair has p = 1 here and the other two none: F 2, AWF 2 * 100, PCnum
    // 3 * 100 + 2 * 100. Without patch 1 (or 2): 200, dPC 60 (intra 20,
    // flux 40); without patch 3: 400, dPC 20.
    struct Case {
        const char* name;
        std::string cons;
        std::string d0, p0;
    };
    const Case cases[] = {
        {"p0 = 1: no decay at all", "1 2 500\n", "1000", "1"},
        {"p0 that rounds to 1 in single precision", "1 2 500\n", "1000", "0.99999999"},
        {"d0 so large that the no-link value would give p = 0.09", "1 2 500\n", "1e38", "0.5"},
        {"a pair listed at distance inf, with p0 = 1", "1 2 500\n3 1 inf\n", "1000", "1"},
    };
    // Each case gets its own Scratch, so result files from one case cannot satisfy the checks of
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        // Three patches of 10 sum to 30, so each dA is 10 / 30 * 100 = 33.3333 and each varA is
        // 10.
        s.write("nodes.txt", "1 10\n2 10\n3 10\n");
        s.write("cons.txt", c.cons);
        e2e::RunResult r =
            s.run(files_and({"-confProb", c.d0, c.p0, "-F", "-AWF", "-PC", "-wprobdir"}));
        EXPECT_EQ(r.status, 0) << r.out;
        // The earlier revision writes no global parts.
        s.expect_file(
            "overall_indices.txt",
            std::string("F\t2\nAWF\t200\nPCnum\t500\nEC(PC)\t22.3607\n") +
                (revision::no_global_parts ? ""
                                           : "PCintra(%)\t60\nPCdirect(%)\t40\nPCstep(%)\t0\n"));
        // Unlisted or inf pairs appear with probability 0, not with the value the decay formula
        // would give.
        s.expect_file("direct_probabilities.txt", "2\t1\t1\n3\t1\t0\n3\t2\t0\n");
        s.expect_file("node_importances.txt",
                      "Node\tdA\tvarA\tdF\tvarF\tdAWF\tvarAWF\tdPC\tdPCintra\tdPCflux\t"
                      "dPCconnector\tvarPC\tvarPCintra\tvarPCflux\tvarPCconnector\t\n"
                      "1\t33.3333\t10\t100\t2\t100\t200\t60\t20\t40\t0\t300\t100\t200\t0\t\n"
                      "2\t33.3333\t10\t100\t2\t100\t200\t60\t20\t40\t0\t300\t100\t200\t0\t\n"
                      "3\t33.3333\t10\t0\t0\t0\t0\t20\t20\t0\t0\t100\t100\t0\t0\t\n");
    }
}

TEST(AbsentPairs, CandidateReachesOnlyItsListedPairs) {
    // Candidate 4 is listed with patch 1 only: added, {1, 2, 4} all at p* = 1
    // and 3 alone, PCnum 9 * 100 + 100 = 1000, a gain of 500 over 500.
    Scratch s;
    // The third column is the node type: 1 marks the existing patches and 0 marks candidate 4.
    s.write("nodes.txt", "1 10 1\n2 10 1\n3 10 1\n4 10 0\n");
    s.write("cons.txt", "1 2 500\n4 1 500\n");
    // The row for 4 has no F or AWF columns because only -PC is asked for.
    e2e::RunResult r = s.run(files_and({kTypes, "-confProb", "1000", "1", "-PC"}));
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string rows = s.read("node_importances.txt");
    // For the candidate, dA is 10 over the 30 of the existing patches. Without it, PCnum is (10 +
    // 10)^2 + 10^2 = 500; with it, 30^2 + 10^2 = 1000, so dPC = 500 / 500 * 100 = 100.
    EXPECT_TRUE(e2e::contains(rows, "\n4\t33.3333\t10\t100\t20\t80\t0\t500\t100\t400\t0\t\n"))
        << rows;
}

TEST(LargeAttributes, AreRefusedWhereAnIndexWouldLeaveTheFloatRange) {
    // Two patches at distance 0 (p = 1, one link) reach each bound exactly:
    // PCnum = (a + b)^2, IICnum = a^2 + b^2 + ab, AWF = 2ab. An empty message
    // is a run that must work, with the line given in overall_indices.txt.
    const std::string head = "Error: The node attributes are too large for the computation: ";
    const std::string tail =
        " makes values beyond the single-precision range (3.40282e+38). Please express them in "
        "larger units (hectares instead of square metres, for example).\n";
    struct Case {
        const char* name;
        std::string nodes, cons;
        std::vector<std::string> options;
        // The refusal line is matched as a substring of the standard output, so the text before
        // and after it is free.
        std::string message;          // the refusal line, or "" for a run that works
        std::string overall;          // a line of overall_indices.txt when it works
        bool type_minus_one = false;  // a node of type -1, which the earlier revision lacks
    };
    // Worked bounds against 3.40282e38: PC beyond gives (2e19)^2 = 4e38; IIC beyond gives 3 *
    // 1.21e38 = 3.63e38; AWF gives 2 * 2e18 * 2e18 = 8e36, which stays within, but dAWF's 100 *
    // 8e36 = 8e38 does not; dA gives 100 * 1e37 = 1e39.
    const Case cases[] = {
        {"one attribute of 1e20",
         "1 1e20\n2 10\n3 10\n",
         "1 2 500\n2 3 500\n",
         {"-confAdj", "1000", "-IIC", "-confProb", "1000", "0.5", "-PC"},
         head + "their sum (1e+20)" + tail,
         ""},
        {"PC just within: (2 * 9e18)^2 = 3.24e38",
         "1 9e18\n2 9e18\n",
         "1 2 0\n",
         {"-confProb", "1000", "0.5", "-PC"},
         "",
         "PCnum\t3.24e+38\n"},
        {"PC beyond: (2 * 1e19)^2",
         "1 1e19\n2 1e19\n",
         "1 2 0\n",
         {"-confProb", "1000", "0.5", "-PC"},
         head + "their sum (2e+19)" + tail,
         ""},
        {"IIC halves the pair terms: 3e38 from the same patches",
         "1 1e19\n2 1e19\n",
         "1 2 0\n",
         {"-confAdj", "1000", "-IIC"},
         "",
         "IICnum\t3e+38\n"},
        {"IIC beyond",
         "1 1.1e19\n2 1.1e19\n",
         "1 2 0\n",
         {"-confAdj", "1000", "-IIC"},
         head + "their sum (2.2e+19)" + tail,
         ""},
        {"CCP squares the sum itself",
         "1 1e19\n2 1e19\n",
         "1 2 0\n",
         {"-confAdj", "1000", "-CCP"},
         head + "their sum (2e+19)" + tail,
         ""},
        {"AWF alone, overall only",
         "1 2e18\n2 2e18\n",
         "1 2 0\n",
         {"-confProb", "1000", "0.5", "-AWF", "onlyoverall"},
         "",
         "AWF\t8e+36\n"},
        {"dAWF multiplies a loss of 8e36 by 100",
         "1 2e18\n2 2e18\n",
         "1 2 0\n",
         {"-confProb", "1000", "0.5", "-AWF"},
         head + "their sum (4e+18)" + tail,
         ""},
        {"dA multiplies an attribute by 100",
         "1 1e37\n2 10\n",
         "1 2 0\n",
         {"-confAdj", "1000", "-NL", "-A"},
         head + "the largest of them (1e+37)" + tail,
         ""},
        {"indices that use no attribute, overall only (dA would use their sum)",
         "1 3e38\n2 3e38\n",
         "1 2 0\n",
         {"-confAdj", "1000", "-confProb", "1000", "0.5", "-NL", "-NC", "-H", "-F", "onlyoverall"},
         "",
         "F\t2\n"},
        {"the same with node importances",
         "1 3e38\n2 3e38\n",
         "1 2 0\n",
         {"-confAdj", "1000", "-confProb", "1000", "0.5", "-NL", "-NC", "-H", "-F"},
         head + "their sum (6e+38)" + tail,
         ""},
        {"a candidate",
         "1 10 1\n2 10 1\n3 1e20 0\n",
         "1 2 0\n3 1 0\n",
         {kTypes, "-confProb", "1000", "0.5", "-PC"},
         head + "their sum with candidate node ID 3 (1e+20)" + tail,
         ""},
        {"a candidate left out of an overall-only run",
         "1 10 1\n2 10 1\n3 1e20 0\n",
         "1 2 0\n3 1 0\n",
         {kTypes, "-confProb", "1000", "0.5", "-PC", "onlyoverall"},
         "",
         "PCnum\t400\n"},
        {"a node of type -1 has no dA of its own",
         "1 1e37 -1\n2 10 1\n3 10 1\n",
         "1 2 0\n",
         {kTypes, "-confAdj", "1000", "-NL"},
         "",
         "NL\t1\n",
         true},
    };
    for (const Case& c : cases) {
        // Revisions without excluded nodes cannot read type -1, so the case flagged for it is
        // skipped there.
        if (c.type_minus_one && revision::no_excluded_nodes) continue;
        SCOPED_TRACE(c.name);
        Scratch s;
        s.write("nodes.txt", c.nodes);
        s.write("cons.txt", c.cons);
        // The options come after the two file options, in the order the case lists them.
        std::vector<std::string> args = files_and({});
        args.insert(args.end(), c.options.begin(), c.options.end());
        e2e::RunResult r = s.run(args);
        // A run that is allowed must finish with status 0, write the expected overall line, and
        // write no infinity or NaN anywhere in its results.
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_TRUE(e2e::contains(s.read("overall_indices.txt"), c.overall));
            expect_finite_results(s);
        } else {
            // A refusal must exit with status 1 and leave neither overall_indices.txt nor
            // node_importances.txt, so the check has to happen before any result file is written.
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_TRUE(e2e::contains(r.out, c.message)) << r.out;
            EXPECT_FALSE(s.exists("overall_indices.txt"));
            EXPECT_FALSE(s.exists("node_importances.txt"));
        }
    }
}

// The expected status depends on whether the chosen indices form direct probabilities. -PC, -AWF,
// and -F with -confProb stop the run; adjacency-only indices such as -IIC or -NL only warn.
TEST(OutOfRangeProbabilities, StopTheRunWhereProbabilitiesAreFormed) {
    const std::string stops =
        " The run stops without results: this value would make a direct probability outside "
        "the range from 0 to 1.";
    const std::string goes_on = " The run goes on with the value as it stands.";
    const std::string distance_advice = " Distances are 0 or more: correct the file.\n";
    const std::string prob_advice = " Correct the file, or give -t dist if it holds distances.\n";
    auto distance = [](const char* lead, const char* column, const char* value) {
        return std::string(lead) +
               "A negative distance value has been found in line 1 of the connection file "
               "cons.txt (" +
               column + " column, nodes with IDs 1 and 2): \"" + value + "\".";
    };
    auto probability = [](const char* lead, const char* column, const char* value) {
        return std::string(lead) +
               "A probability value smaller than 0 or bigger than 1 has been found in line 1 of "
               "the connection file cons.txt (" +
               column + " column, nodes with IDs 1 and 2): \"" + value + "\".";
    };
    struct Case {
        const char* name;
        std::string cons;
        std::vector<std::string> options;
        int status;
        std::string report;
    };
    // Worked example for the first case: with d0 = 1000 and p0 = 0.5, distance -5 gives 0.5^(-5 /
    // 1000) = 2^0.005 = 1.00347, which is above 1.
    const Case cases[] = {
        {"distance -5 would give p = 1.00347",
         "1 2 -5\n2 3 100\n",
         {"-confProb", "1000", "0.5", "-PC"},
         1,
         distance("Error: ", "third", "-5") + stops + distance_advice},
        {"distance -200000, with binary indices too",
         "1 2 -200000\n2 3 100\n",
         {"-confAdj", "1000", "-IIC", "-confProb", "1000", "0.5", "-F"},
         1,
         distance("Error: ", "third", "-200000") + stops + distance_advice},
        {"changed distance below 0",
         "1 2 100 -1\n2 3 100 100\n",
         {"-confProb", "1000", "0.5", "-PC", "-change"},
         1,
         distance("Error: ", "fourth", "-1") + stops + distance_advice},
        {"probability 1.3",
         "1 2 1.3\n2 3 0.5\n",
         {"-t", "prob", "-AWF"},
         1,
         probability("Error: ", "third", "1.3") + stops + prob_advice},
        {"changed probability below 0",
         "1 2 0.5 -0.2\n2 3 0.5 0.5\n",
         {"-t", "prob", "-PC", "-change"},
         1,
         probability("Error: ", "fourth", "-0.2") + stops + prob_advice},
        // No probability is formed: the value only decides a link, as today.
        {"negative distance, binary indices only",
         "1 2 -5\n2 3 100\n",
         {"-confAdj", "1000", "-IIC"},
         0,
         distance("Warning: ", "third", "-5") + goes_on + distance_advice},
        {"probability 1.3, binary indices only",
         "1 2 1.3\n2 3 0.5\n",
         {"-t", "prob", "-confAdj", "0.5", "-NL"},
         0,
         probability("Warning: ", "third", "1.3") + goes_on + prob_advice},
        // A 0/1 file holds nothing else: the run stops whatever the indices.
        {"0/1 link value 2",
         "1 2 2\n2 3 1\n",
         {"-t", "adj", "-IIC"},
         1,
         "Error: A link value different from 0 or 1 has been found in line 1 of the connection "
         "file cons.txt (third column, nodes with IDs 1 and 2): \"2\". The run stops without "
         "results: with -t adj each value is 1 for a link or 0 for none. Correct the file, or "
         "give -t dist or -t prob if it holds distances or probabilities.\n"},
        {"the ends of the range", "1 2 0\n2 3 1\n", {"-t", "prob", "-PC"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        s.write("nodes.txt", "1 10\n2 10\n3 10\n");
        s.write("cons.txt", c.cons);
        // on_screen puts the reports on the standard output, where r.out can see them in both
        // revisions.
        std::vector<std::string> args = on_screen(files_and({}));
        args.insert(args.end(), c.options.begin(), c.options.end());
        e2e::RunResult r = s.run(args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_TRUE(e2e::contains(r.out, c.report)) << r.out;
        // A result file exists exactly when the run exits with 0, so the warning cases must still
        // write their results.
        EXPECT_EQ(s.exists("overall_indices.txt"), c.status == 0);
        if (c.status == 0) expect_finite_results(s);
    }
}

// AL is compared with the attribute sum only after being truncated to a whole number. Below the
// sum, only a warning is given and the run still exits with 0.
TEST(LandArea, IsComparedWithTheSumAsTheWholeNumberUsed) {
    // The attributes sum to 284.52; PCnum = 100.25^2 + 184.27^2 + 2 * 100.25 *
    // 184.27 * 0.5^5 = 45160.1, and PC over 285^2 is 0.555987. In square
    // metres, 1e9 and 2e9 sum to 3e9 and PCnum = 5e18 + 2 * 2e18 * 0.5^5 =
    // 5.125e18: over 1e10^2, PC is 0.05125.
    const std::string hectares = "1 100.25\n2 184.27\n";
    struct Case {
        const char* name;
        std::string nodes;
        std::string landArea;
        std::string warning;  // "" for none
        std::string pc;       // the PC line, "" when only the numerators are written
    };
    // The double space after "Error:" is part of the expected text.
    const std::string below =
        "Error:  Maximum landscape attribute (AL) is lower than the sum of node attributes.";
    const std::string numerators =
        "\n Only the numerators of the overall LCP, IIC and PC values will be computed.\n";
    // 284.9 becomes 284 and 284 stays 284, and both fall below 284.52. 285 does not, so PC =
    // 45160.1 / 81225 = 0.555987.
    const Case cases[] = {
        {"284.9 is used as 284", hectares, "284.9",
         below + " AL is used as a whole number: 284 for 284.9." + numerators, ""},
        {"284 itself", hectares, "284", below + numerators, ""},
        {"285 holds the sum", hectares, "285", "", "PC\t0.555987\n"},
        {"1e10 m2 holds 3e9 m2", "1 1e9\n2 2e9\n", "1e10", "", "PC\t0.05125\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        s.write("nodes.txt", c.nodes);
        // With d0 = 1000 and p0 = 0.5, a distance of 5000 gives p = 0.5^5 = 0.03125, the factor
        // used in the PCnum sums above.
        s.write("cons.txt", "1 2 5000\n");
        e2e::RunResult r = s.run(
            on_screen(files_and({"-confProb", "1000", "0.5", "-PC", "-landArea", c.landArea})));
        EXPECT_EQ(r.status, 0) << r.out;
        // The shared prefix must appear exactly when a warning is expected, so a case that should
        // stay quiet fails if any AL warning appears.
        EXPECT_EQ(e2e::contains(r.out, below), !c.warning.empty()) << r.out;
        if (!c.warning.empty()) {
            EXPECT_TRUE(e2e::contains(r.out, c.warning)) << r.out;
        }
        const std::string overall = s.read("overall_indices.txt");
        if (c.pc.empty()) {
            // The leading newline and the tab keep lines such as PCnum or EC(PC) from matching, so
            // only a PC ratio line counts.
            EXPECT_FALSE(e2e::contains(overall, "\nPC\t")) << overall;
        } else {
            EXPECT_TRUE(e2e::contains(overall, c.pc)) << overall;
        }
    }
}

}  // namespace
