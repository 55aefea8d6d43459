// The earlier revision (the macOS build): its option set, its direct screen
// output with and without "-noout", and the lines and files it never writes.
// Run only in that build; the current revision's tests cover the other.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/revision.h"
#include "tests/e2e/e2e_util.h"

namespace {

using e2e::contains;
using e2e::Scratch;

// Runs the earlier revision end to end in a Scratch directory and checks its exit status, its
// screen text and the files it leaves behind. Most tests copy the path3 fixture with put_path3,
// start from kPath3 and append one option per case, so they share that fixture's overall values
// (IICnum 2400, PCnum 2350). Every test opens with ONLY_IN_EARLIER_REVISION, which calls
// GTEST_SKIP unless revision::macos is true; it must stay the first statement so nothing runs
// before the skip. The last two tests compare -double against -simple, first word by word, then on
// a case built to exceed float precision.
#define ONLY_IN_EARLIER_REVISION() \
    if (!revision::macos) GTEST_SKIP() << "earlier revision only"

// Binary threshold 1500 for IIC, and a direct probability of 0.5 at distance 1000 for PC; the
// ninth word, 0.5, belongs to -confProb, which takes two values.
const std::vector<std::string> kPath3 = {"-nodeFile", "nodes.txt",  "-conFile", "distances.txt",
                                         "-confAdj",  "1500",       "-confProb", "1000",
                                         "0.5",       "-IIC",       "-PC"};

// Both inputs come from the same fixture so that their node identifiers agree; the file names are
// the ones kPath3 passes.
void put_path3(const Scratch& s) {
    s.copy_fixture("path3", "nodes.txt");
    s.copy_fixture("path3", "distances.txt");
}

// With no arguments at all, the banner, the nine-line usage and the option list are compared
// exactly, and the status is 0 rather than an error. Any change to a help line has to be repeated
// here.
TEST(EarlierRevision, BannerAndNineLineUsage) {
    ONLY_IN_EARLIER_REVISION();
    Scratch s;
    const e2e::RunResult r = s.run({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.out,
        "Velmora GNU 2.7.1 - Command line version 1.0.53 (g++Mac64 bits) \n"
        "Usage:\n"
        "velmora -nodeFile nfile -conFile cfile [-*] [-t dist|prob|adj [all|notall]]\n"
        " [-confAdj value [-NL] [-NC] [-H] [-CCP] [-LCP] [-BC] [-BCIIC] [-IIC]]\n"
        " [-confProb distance prob [-F] [-AWF] [-BCPC] [-PC]] \n"
        " [-confMultipleValues min max step]  [onlyoverall]\n"
        " [-pcHeur <all> | value] [-add] [-removal [<maxValue> value]] \n"
        " [-improvement [<maxValue> value]] [-change]  [-double] [-simple] [-noout]\n"
        " [-wcomp] [-wlinks] [-wprobdir] [-wprobmax] [-landArea area] [-prefix pname]\n"
        // Then its own options, each with its meaning.
        "\n"
        "Options:\n"
        "  -nodeFile FILE                    node file: one patch per line, identifier and "
        "attribute (area)\n"
        "  -conFile FILE                     connection file: one pair per line, two identifiers "
        "and a value\n"
        "  -t dist|prob|adj [all|notall]     distances (default), probabilities or 0/1 links; all: "
        "every pair\n"
        "  -conFileType dist|prob|adj [all|notall]  the same as -t\n"
        "  -confAdj VALUE                    a link up to this distance, or from this probability "
        "(binary)\n"
        "  -confProb DISTANCE PROBABILITY    the direct probability PROBABILITY at DISTANCE "
        "(probabilistic)\n"
        "  -NL, -nl                          number of links (binary)\n"
        "  -NC, -nc                          number of components (binary)\n"
        "  -H                                Harary index (binary)\n"
        "  -CCP, -ccp                        class coincidence probability (binary)\n"
        "  -LCP, -lcp                        landscape coincidence probability (binary)\n"
        "  -IIC, -iic                        integral index of connectivity (binary)\n"
        "  -BC, -bc                          betweenness centrality (binary)\n"
        "  -BCIIC, -bciic                    betweenness weighted by IIC (with -IIC)\n"
        "  -F, -f                            flux: the sum of direct probabilities "
        "(probabilistic)\n"
        "  -AWF, -awf                        flux weighted by the attributes (probabilistic)\n"
        "  -PC, -pc                          probability of connectivity (probabilistic)\n"
        "  -BCPC, -bcpc                      betweenness weighted by PC (with -PC)\n"
        "  -A, -a                            each patch's share of the attribute, always computed\n"
        "  onlyoverall                       the overall indices only: no node or link "
        "importances\n"
        "  -add                              a third node-file column: 1 patch, 0 candidate to "
        "add\n"
        "  -removal [maxValue VALUE]         importance of each link, removed (maxValue: pairs "
        "within VALUE)\n"
        "  -improvement [maxValue VALUE]     importance of each pair made a certain link (as "
        "-removal)\n"
        "  -change                           importance of each pair changed to the value of a "
        "fourth column\n"
        "  -landArea AL                      maximum landscape attribute (the study area): adds "
        "LCP, IIC, PC\n"
        "  -pcHeur all|VALUE                 PC paths: every one (all) or those above probability "
        "VALUE\n"
        "  -confMultipleValues MIN MAX STEP  one run per threshold from MIN to MAX by STEP\n"
        "  -prefix NAME                      NAME_ before per-run file names; _b+_, _p+_ take the "
        "thresholds\n"
        "  -*                                every node/connection file pair here (quote it in a "
        "shell: '-*')\n"
        "  -wcomp                            components.txt: the component of each patch (with "
        "-NC)\n"
        "  -wlinks                           links.txt: 1 or 0 for each pair (with a binary "
        "index)\n"
        "  -wprobdir                         direct_probabilities.txt (with a probabilistic "
        "index)\n"
        "  -wprobmax                         maximum_product_probabilities.txt (with -PC)\n"
        "  -noout                            the whole output of each run into "
        "execution_events.txt\n"
        "  -double                           the runs in double precision (the default)\n"
        "  -simple                           the runs in single precision\n"
        "  -h, --help, -help, -?, /?         this help\n"
        "\n"
        "README.md, at the top of velmora's source tree, describes every option and file in full.\n"
        "scripts/gis_to_velmora.py turns a GIS or spreadsheet export (CSV) into the two input "
        "files.\n");
}

// Each current-revision option word is appended to an otherwise valid command. The earlier
// revision rejects it as unknown with status 1, names the word twice in the message, and writes no
// overall file.
TEST(EarlierRevision, CurrentRevisionOptionsAreUnknownWords) {
    ONLY_IN_EARLIER_REVISION();
    struct Case {
        const char* word;
    };
    for (const Case c : {Case{"-nodetypes"}, Case{"-linkcentralityPC"}, Case{"-screenout"}}) {
        SCOPED_TRACE(c.word);
        Scratch s;
        put_path3(s);
        std::vector<std::string> args = kPath3;
        args.push_back(c.word);
        const e2e::RunResult r = s.run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, std::string("\nArgument '") + c.word + "' not valid (there is no option " +
                             c.word + "; velmora -h lists them)\n\nError\n");
        EXPECT_FALSE(s.exists("overall_indices.txt"));
    }
}

// With -IIC but no -PC, -pcHeur all is refused with status 1 and a single line of explanation.
TEST(EarlierRevision, CheckFourAlsoRefusesHeurAllWithoutPC) {
    ONLY_IN_EARLIER_REVISION();
    Scratch s;
    put_path3(s);
    const e2e::RunResult r = s.run({"-nodeFile", "nodes.txt", "-conFile", "distances.txt",
                                    "-confAdj", "1500", "-IIC", "-pcHeur", "all"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\n -pcHeur not active. PC not selected.\n\nError\n");
}

// Without -noout, progress is printed directly, with no "Executing the following command" echo
// before the start time. Percentages are truncated: node 2 of 3 shows 66% (2/3 = 0.667). Each of
// the three scenario blocks, one per removed node, counts over the 2 nodes left, showing 0% and
// then 50%.
TEST(EarlierRevision, ProgressGoesStraightToTheScreenWithoutEcho) {
    ONLY_IN_EARLIER_REVISION();
    Scratch s;
    put_path3(s);
    const e2e::RunResult r = s.run(kPath3);
    EXPECT_EQ(r.status, 0);
    // mask is relied on to replace clock times, second counts and the directory with <TIME>, # and
    // <DIR>, so only the fixed text is compared.
    EXPECT_EQ(e2e::mask(r.out),
              "Execution started at: <TIME>\n\n"
              "Number of nodes to process: 3\n"
              "Sum of the attributes of existing nodes: 60\n"
              "Distance threshold (binary indices): 1500\n"
              "Distance and probability (probabilistic indices): 1000 0.5\n"
              "Minimum direct and product probability considered for PC: 0\n"
              "Node file: nodes.txt\n"
              "Connection file: distances.txt\n\n"
              "Processed indices: IIC PC\n"
              "Indices processing started at: <TIME>\n\n"
              "Processing overall landscape indices\n"
              // Every landscape prints its PC progress, scenarios included.
              "Processing node number 0 of 3 (0%)\rProcessing node number 1 of 3 (33%)\r"
              "Processing node number 2 of 3 (66%)\r"
              "Processing node number 0 of 2 (0%)\rProcessing node number 1 of 2 (50%)\r"
              "Processing importance of node with ID 1     \n33% completed\n"
              "Processing node number 0 of 2 (0%)\rProcessing node number 1 of 2 (50%)\r"
              "Processing importance of node with ID 2     \n66% completed\n"
              "Processing node number 0 of 2 (0%)\rProcessing node number 1 of 2 (50%)\r"
              "Processing importance of node with ID 3     \n100% completed\n"
              "Execution ended\n"
              "Processing time for indices:\n"
              "IIC: # seconds\n"
              "PC: # seconds\n\n\n"
              "Execution ended at: <TIME>\n\n"
              "Total processing time:  # seconds\n"
              "Result files written to: <DIR>\n");
    // Output to the screen leaves no events file behind.
    EXPECT_FALSE(s.exists("execution_events.txt"));
}

// The first run, without -noout, supplies the reference screen text. The second run, with -noout,
// must print nothing and leave an events file whose masked text equals that reference, so the
// stale line planted beforehand has been replaced, not appended to.
TEST(EarlierRevision, NooutSendsTheWholeRunOutputToTheEventsFile) {
    ONLY_IN_EARLIER_REVISION();
    Scratch screen;
    put_path3(screen);
    const e2e::RunResult shown = screen.run(kPath3);

    Scratch s;
    put_path3(s);
    s.write("execution_events.txt", "stale text that must go\n");
    std::vector<std::string> args = kPath3;
    args.push_back("-noout");
    const e2e::RunResult r = s.run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(e2e::mask(s.read("execution_events.txt")), e2e::mask(shown.out));

    // A prefix names the events file like the other per-run files.
    Scratch p;
    put_path3(p);
    // args already holds -noout here, so this run also prints nothing, and its events file takes
    // the run_ prefix.
    args.insert(args.end(), {"-prefix", "run"});
    EXPECT_EQ(p.run(args).out, "");
    EXPECT_TRUE(p.exists("run_execution_events.txt"));
}

// With -prefix a, overall_indices.txt is still read under its plain name. Neither it nor
// results_all_overall_indices.txt may carry the intra, direct or step percentage lines.
TEST(EarlierRevision, OverallFilesHaveNoGlobalPartLines) {
    ONLY_IN_EARLIER_REVISION();
    Scratch s;
    put_path3(s);
    std::vector<std::string> args = kPath3;
    args.insert(args.end(), {"-prefix", "a"});
    // ASSERT rather than EXPECT, because a failed run leaves no files to read. Each EC below is
    // the square root of its numerator: 48.9898 squared is about 2400, and 48.4768 squared is
    // about 2350.
    ASSERT_EQ(s.run(args).status, 0);
    // The values of the path3 fixture's own overall file; no intra, direct
    // or step percentages follow them.
    s.expect_file("overall_indices.txt",
                  "IICnum\t2400\nEC(IIC)\t48.9898\nPCnum\t2350\nEC(PC)\t48.4768\n");
    const std::string all = s.read("results_all_overall_indices.txt");
    EXPECT_FALSE(contains(all, "intra(%)"));
    EXPECT_FALSE(contains(all, "direct(%)"));
    EXPECT_FALSE(contains(all, "step(%)"));
    EXPECT_TRUE(contains(all, "PCnum\t2350"));
    // entries() lists the scratch directory; no file name there may contain usedlinksPC.
    for (const std::string& name : s.entries()) {
        EXPECT_FALSE(contains(name, "usedlinksPC")) << name;
    }
}

// -add reads a third node column holding 1 for a patch or 0 for a candidate, and a candidate's
// addition is scored after the existing nodes. A value other than 0 or 1, or a non-integer
// identifier, stops the run with status 1 before node_importances.txt is written.
TEST(EarlierRevision, AddMarksCandidatesAndRefusesTypeMinusOne) {
    ONLY_IN_EARLIER_REVISION();
    struct Case {
        const char* name;
        const char* nodes;
        const char* message;  // empty: the run succeeds
    };
    const std::string minus_one =
        "Error: A value different from 0 or 1 has been found in line 2 of the node file "
        "nodes.txt (third column): \"-1\".\n";
    const std::string fractional =
        "Error: A non-integer node ID value has been found in line 3 of the node file nodes.txt "
        "(first column): \"3.5\". Node IDs are whole numbers: scripts/gis_to_velmora.py numbers "
        "the patches of a table whose identifiers are names, codes or larger numbers.\n";
    const Case cases[] = {
        {"candidate", "1 10 1\n2 20 1\n3 30 0\n", ""},
        {"type -1", "1 10 1\n2 20 -1\n3 30 1\n", minus_one.c_str()},
        {"fractional identifier", "1 10 1\n2 20 1\n3.5 30 1\n", fractional.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        s.write("nodes.txt", c.nodes);
        s.copy_fixture("path3", "distances.txt");
        std::vector<std::string> args = kPath3;
        args.push_back("-add");
        const e2e::RunResult r = s.run(args);
        // An empty message marks the one case that must succeed; testing the first character
        // avoids building a string.
        if (*c.message == '\0') {
            EXPECT_EQ(r.status, 0) << r.out;
            // Node 3 is a candidate: two existing rows, then its addition row.
            const std::string rows = s.read("node_importances.txt");
            // Matching "\n3\t" finds node 3 at the start of a row other than the first, so the
            // header line cannot satisfy it.
            EXPECT_TRUE(contains(rows, "\n3\t")) << rows;
            EXPECT_TRUE(contains(r.out, "Processing importances of added nodes with ID 3\n"));
        } else {
            EXPECT_EQ(r.status, 1);
            // Only the presence of the message is required, so other output around it does not
            // matter.
            EXPECT_TRUE(contains(r.out, c.message)) << r.out;
            EXPECT_FALSE(s.exists("node_importances.txt"));
        }
    }
}

// Both precision words are accepted with status 0, and on path3 they give overall values that are
// identical at the six digits written.
TEST(EarlierRevision, DoubleAndSimpleAreAcceptedPrecisionWords) {
    ONLY_IN_EARLIER_REVISION();
    for (const char* word : {"-double", "-simple"}) {
        SCOPED_TRACE(word);
        Scratch s;
        put_path3(s);
        std::vector<std::string> args = kPath3;
        args.push_back(word);
        const e2e::RunResult r = s.run(args);
        EXPECT_EQ(r.status, 0) << r.out;
        s.expect_file("overall_indices.txt",
                      "IICnum\t2400\nEC(IIC)\t48.9898\nPCnum\t2350\nEC(PC)\t48.4768\n");
    }
}

// The words of a result file, tab and line separated, in order.
std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    // operator>> skips any whitespace, so tabs, blanks and newlines all separate words and no
    // empty word is produced; a cell containing a blank would become two words.
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Equal text, or numbers that agree to single precision as written (six
// significant digits, the last one allowed to flip).
bool same_to_single_precision(const std::string& a, const std::string& b) {
    // Identical text passes at once, which covers labels such as PCnum and header names.
    if (a == b) return true;
    char* end_a = nullptr;
    char* end_b = nullptr;
    const double x = std::strtod(a.c_str(), &end_a);
    const double y = std::strtod(b.c_str(), &end_b);
    // Both strings must parse to their very end, so a label that differs, or a number followed by
    // text, fails.
    if (*end_a != '\0' || *end_b != '\0') return false;
    // The tolerance is 1e-5 relative to the larger magnitude. For example, 48.9898 against 48.9899
    // differs by 1e-4, within 4.9e-4, and passes. 0 against 1e-6 gives 1e-6 against a limit of
    // 1e-11 and fails.
    return std::fabs(x - y) <= 1e-5 * std::max(std::fabs(x), std::fabs(y));
}

TEST(EarlierRevision, SimpleAgreesWithDoubleToSinglePrecision) {
    ONLY_IN_EARLIER_REVISION();
    // Five more options are added so that the comparison covers the flux, betweenness and
    // link-importance files as well as the IIC/PC results.
    std::vector<std::string> args = kPath3;
    // Numerators only: with -landArea a connector share that is 0 in double
    // keeps float noise (about 1e-6), which no relative tolerance accepts.
    args.insert(args.end(), {"-F", "-AWF", "-BCPC", "-removal", "-improvement"});
    // files[0] holds the -double run and files[1] the -simple run, each keyed by file name in
    // sorted order.
    std::map<std::string, std::string> files[2];
    const char* words[2] = {"-double", "-simple"};
    for (int k = 0; k < 2; ++k) {
        Scratch s;
        put_path3(s);
        std::vector<std::string> a = args;
        a.push_back(words[k]);
        ASSERT_EQ(s.run(a).status, 0) << words[k];
        // The two inputs and the events file are skipped, so only result files are compared.
        for (const std::string& name : s.entries())
            if (name != "nodes.txt" && name != "distances.txt" && name != "execution_events.txt")
                files[k][name] = s.read(name);
    }
    // Equal sizes, together with the per-name lookup in the loop below, make the two runs' file
    // sets identical.
    ASSERT_EQ(files[0].size(), files[1].size());
    // These four files must be present, so the comparison cannot pass on an empty or reduced file
    // set.
    for (const char* name : {"node_importances.txt", "link_importances_removal.txt",
                             "link_importances_improvement.txt", "overall_indices.txt"})
        ASSERT_EQ(files[0].count(name), 1u) << name;
    for (const auto& [name, text] : files[0]) {
        SCOPED_TRACE(name);
        ASSERT_EQ(files[1].count(name), 1u);
        const std::vector<std::string> d = words_of(text);
        const std::vector<std::string> f = words_of(files[1][name]);
        // Word counts are checked first because the pairwise loop indexes f with d's indices.
        ASSERT_EQ(d.size(), f.size());
        for (std::size_t i = 0; i < d.size(); ++i)
            EXPECT_TRUE(same_to_single_precision(d[i], f[i])) << d[i] << " vs " << f[i];
    }
}

// Node 1 alone gives 4096^2 = 2^24; node 2 (a = 1, practically unlinked)
// brings the numerators to 2^24 + 1, which a float cannot hold. In single
// precision removing node 2 therefore loses nothing, while its intra
// fraction, kept in double either way, is the same in both runs.
TEST(EarlierRevision, SimpleLosesWhatSinglePrecisionCannotHold) {
    ONLY_IN_EARLIER_REVISION();
    struct Case {
        const char* word;
        const char* dIIC;
        const char* varIIC;
        const char* dPC;
        const char* varPC;
    };
    // In double, dIIC is 100 * 1 / (2^24 + 1), about 5.96046e-06 percent, and removing node 2
    // lowers the numerator by 1 (varIIC 1). In single precision, 2^24 + 1 rounds to 2^24, so both
    // read 0.
    const Case cases[] = {
        {"-double", "5.96046e-06", "1", "5.96046e-06", "1"},
        {"-simple", "0", "0", "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Scratch s;
        // Node 1 has attribute 4096 and node 2 has attribute 1. Their only pair lies at 100000,
        // far beyond the binary threshold of 1500.
        s.write("nodes.txt", "1 4096\n2 1\n");
        s.write("distances.txt", "1 2 100000\n");
        const e2e::RunResult r = s.run({"-nodeFile", "nodes.txt", "-conFile", "distances.txt",
                                        "-confAdj", "1500", "-confProb", "1000", "0.5", "-IIC",
                                        "-PC", c.word});
        // ASSERT, because without a successful run there is no table to index. The overall file
        // then shows 2^24 = 16777216 as 1.67772e+07, with its square root 4096 as EC.
        ASSERT_EQ(r.status, 0) << r.out;
        std::istringstream rows(s.read("node_importances.txt"));
        std::string line;
        std::vector<std::vector<std::string>> table;
        while (std::getline(rows, line)) table.push_back(words_of(line));
        // One header row and one row per node, so table[2] is the row of the second node listed.
        ASSERT_EQ(table.size(), 3u);
        // Looks a column up by its header name in node 2's row. A missing column returns marker
        // text, so the failing EXPECT shows which name was absent.
        auto cell = [&](const std::string& column) -> std::string {
            const auto& header = table[0];
            const auto at = std::find(header.begin(), header.end(), column);
            if (at == header.end()) return "<no column " + column + ">";
            return table[2][at - header.begin()];
        };
        EXPECT_EQ(table[2][0], "2");
        EXPECT_EQ(cell("dIIC"), c.dIIC);
        EXPECT_EQ(cell("varIIC"), c.varIIC);
        EXPECT_EQ(cell("dPC"), c.dPC);
        EXPECT_EQ(cell("varPC"), c.varPC);
        EXPECT_EQ(cell("dIICintra"), "5.96046e-06");
        EXPECT_EQ(cell("dPCintra"), "5.96046e-06");
        // The global numerators are written in float either way.
        s.expect_file("overall_indices.txt",
                      "IICnum\t1.67772e+07\nEC(IIC)\t4096\nPCnum\t1.67772e+07\nEC(PC)\t4096\n");
    }
}

}  // namespace
