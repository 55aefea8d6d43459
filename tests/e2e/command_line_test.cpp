// The command line as the user meets it: help, counted errors, notices, and
// the exit status of each.

#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"
#include "tests/support/revision_skip.h"

namespace {

using e2e::Scratch;

// The exact text every help request prints, compared byte for byte after whatever messages the
// words produced first. The adjacent string literals join into one array, so one changed blank or
// line in the program's help text breaks every case of the help test.
const char kBanner[] =
    "Velmora GNU 2.7.3 - Command line version 1.0.92 (gcc) \n"
    "Usage:\n"
    "velmora -nodeFile nfile -conFile cfile [-*] [-t dist|prob|adj [all|notall]]\n"
    " [-confAdj value [-NL] [-NC] [-H] [-CCP] [-LCP] [-BC] [-BCIIC] [-IIC]]\n"
    " [-confProb distance prob [-F] [-AWF] [-BCPC] [-PC]] \n"
    " [-confMultipleValues min max step]  [onlyoverall]\n"
    " [-pcHeur <all> | value] [-nodetypes]  \n"
    " [-linkcentralityPC] [-removal [<maxValue> value]]\n"
    " [-improvement [<maxValue> value]] [-change] [-screenout]\n"
    " [-wcomp] [-wlinks] [-wprobdir] [-wprobmax] [-landArea area] [-prefix pname]\n"
    // After the usage: every option with its meaning, and where to read more.
    "\n"
    "Options:\n"
    "  -nodeFile FILE                    node file: one patch per line, identifier and attribute "
    "(area)\n"
    "  -conFile FILE                     connection file: one pair per line, two identifiers and a "
    "value\n"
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
    "  -F, -f                            flux: the sum of direct probabilities (probabilistic)\n"
    "  -AWF, -awf                        flux weighted by the attributes (probabilistic)\n"
    "  -PC, -pc                          probability of connectivity (probabilistic)\n"
    "  -BCPC, -bcpc                      betweenness weighted by PC (with -PC)\n"
    "  -A, -a                            each patch's share of the attribute, always computed\n"
    "  onlyoverall                       the overall indices only: no node or link importances\n"
    "  -nodetypes                        a third node-file column: 1 patch, -1 not evaluated, 0 "
    "candidate\n"
    "  -removal [maxValue VALUE]         importance of each link, removed (maxValue: pairs within "
    "VALUE)\n"
    "  -improvement [maxValue VALUE]     importance of each pair made a certain link (as "
    "-removal)\n"
    "  -change                           importance of each pair changed to the value of a fourth "
    "column\n"
    "  -landArea AL                      maximum landscape attribute (the study area): adds LCP, "
    "IIC, PC\n"
    "  -pcHeur all|VALUE                 PC paths: every one (all) or those above probability "
    "VALUE\n"
    "  -confMultipleValues MIN MAX STEP  one run per threshold from MIN to MAX by STEP\n"
    "  -prefix NAME                      NAME_ before per-run file names; _b+_, _p+_ take the "
    "thresholds\n"
    "  -*                                every node/connection file pair here (quote it in a "
    "shell: '-*')\n"
    "  -wcomp                            components.txt: the component of each patch (with -NC)\n"
    "  -wlinks                           links.txt: 1 or 0 for each pair (with a binary index)\n"
    "  -wprobdir                         direct_probabilities.txt (with a probabilistic index)\n"
    "  -wprobmax                         maximum_product_probabilities.txt (with -PC)\n"
    "  -linkcentralityPC                 usedlinksPC.txt: the use of each link by the best PC "
    "paths\n"
    "  -screenout                        progress on the screen, no execution_events.txt\n"
    "  -h, --help, -help, -?, /?         this help\n"
    "\n"
    "README.md, at the top of velmora's source tree, describes every option and file in full.\n"
    "scripts/gis_to_velmora.py turns a GIS or spreadsheet export (CSV) into the two input files.\n";

// Each way of asking for help prints the banner and exits with status 0, even when other words on
// the line would be an error. No file is left in the run's directory.
TEST(CommandLine, HelpPrintsBannerAndUsageAndSucceeds) {
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Empty when examining the words prints nothing; otherwise it is the text that comes
        // before the banner.
        std::string before;  // messages printed while the words are examined
    };
    // The cases show three things. Running with no words counts as a help request. An error found
    // while the words are examined is still printed, but the banner follows and the status stays
    // 0. '-*' does not start the multi-pair mode when help is also asked for. The message for
    // 'bogus' after -h differs from the one for a lone unknown word, because the program treats it
    // as a value of -h.
    const Case cases[] = {
        {"no words", {}, ""},
        {"-h", {"-h"}, ""},
        {"--help", {"--help"}, ""},
        {"-?", {"-?"}, ""},
        {"/?", {"/?"}, ""},
        {"help wins over a counted error",
         {"-IIC", "-help"},
         "\n -confAdj not defined: IIC needs the largest distance at which two patches are "
         "linked: -confAdj DISTANCE (for instance -confAdj 1000)\n"},
        {"help after an unknown word still reports it",
         {"-h", "bogus"},
         "\nArgument 'bogus' not valid (-h takes no value; velmora -h lists the options)\n"},
        {"help wins over the multi-pair mode", {"-*", "-h"}, ""},
    };
    // Each case gets a new Scratch, so the directory check at the end sees only what this one run
    // left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        e2e::RunResult r = s.run(c.args);
        // The whole output must equal the earlier messages followed by the banner, with nothing
        // after it.
        EXPECT_EQ(r.out, c.before + kBanner);
        EXPECT_EQ(r.status, 0);
        // An empty directory shows that a help request writes no result file and no events file.
        EXPECT_TRUE(s.entries().empty());
    }
}

// A counted error prints its message or messages, then a blank line and "Error", and exits with
// status 1 before anything is written into the directory.
TEST(CommandLine, CountedErrorsEndWithErrorMarkerAndStatusOne) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // The whole expected output, compared exactly, so the messages are kept verbatim as the
        // program prints them.
        std::string out;
    };
    // Several cases print more than one message. With '-confprob', the refused option and each of
    // its two values get a message of their own. 1e39 lies above the largest float (about 3.4e38),
    // so it is refused and -NL then reports -confAdj as missing. The two maxValue cases differ
    // only by a final period. -confProb given before '-t prob' is refused, which makes the order
    // of the words part of the test.
    const Case cases[] = {
        {"unknown word",
         {"bogus"},
         "\nArgument 'bogus' not valid (it is no option, nor a value of the word before it; "
         "velmora -h lists the options)\n\nError\n"},
        {"-H selects H, which needs a threshold",
         {"-H"},
         "\n -confAdj not defined: H needs the largest distance at which two patches are linked: "
         "-confAdj DISTANCE (for instance -confAdj 1000)\n\nError\n"},
        {"number after -removal without maxValue",
         {"-removal", "1000"},
         "\nArgument '1000' not valid (a number after -removal needs maxValue before it: "
         "-removal maxValue 1000)\n\nError\n"},
        {"an option word in another case",
         {"-confprob", "1000", "0.5"},
         "\nArgument '-confprob' not valid (did you mean -confProb? Option words are "
         "case-sensitive)\n"
         "\nArgument '1000' not valid (a value of -confprob, which is refused above)\n"
         "\nArgument '0.5' not valid (a value of -confprob, which is refused above)\n\nError\n"},
        {"-removal maxValue at the end",
         {"-removal", "maxValue"},
         "maxValue is not defined\n\nError\n"},
        {"-improvement maxValue at the end",
         {"-improvement", "maxValue"},
         "maxValue is not defined.\n\nError\n"},
        {"missing prefix name", {"-prefix"}, "No prefix defined after -prefix\n\nError\n"},
        {"-confAdj under binary links",
         {"-t", "adj", "-confAdj", "5"},
         "No threshold can be defined with -confAdj after -t adj: binary links are read from "
         "the connection file\n\nError\n"},
        {"threshold that does not fit a float",
         {"-confAdj", "1e39", "-NL"},
         "\nArgument '1e39' not valid as a value of -confAdj (a finite number is "
         "needed)\n\n -confAdj not defined: NL needs the largest distance at which two patches "
         "are linked: -confAdj DISTANCE (for instance -confAdj 1000)\n\nError\n"},
        {"connection type all",
         {"-t", "all"},
         "\nArgument 'all' not valid as connexion type\n\nError\n"},
        {"missing node file name", {"-nodeFile"}, "No nodes file defined\n\nError\n"},
        {"missing connection file name", {"-conFile"}, "No connections file is defined\n\nError\n"},
        {"probabilistic index on adjacency",
         {"-t", "adj", "-PC"},
         "\n With adjacent input, is not possible calculate probabilistic indexs\n\nError\n"},
        {"-confProb given before the probability type",
         {"-confProb", "100", "0.5", "-t", "prob", "-PC"},
         "\n With Prob connections, is not necessary define -confProb \n\nError\n"},
        {"PC without -confProb",
         {"-PC"},
         "\n -confProb not defined: PC needs the direct probability of two patches at a given "
         "distance: -confProb DISTANCE PROBABILITY (for instance -confProb 1000 0.5, probability "
         "0.5 at 1000)\n\nError\n"},
        {"BCIIC without IIC",
         {"-BCIIC", "-confAdj", "5"},
         "\n To calculate BCIIC you also have to select IIC.\n\nError\n"},
        {"BCPC without PC",
         {"-BCPC", "-confProb", "100", "0.5"},
         "\n To calculate BCPC you also have to select PC.\n\nError\n"},
        {"-pcHeur without PC",
         {"-pcHeur", "0.2"},
         "\n -pcHeur not active. PC not selected.\n\nError\n"},
        {"short sweep",
         {"-confMultipleValues", "1", "2"},
         "-confMultipleValues needs three values (min max step): step is missing\n\nError\n"},
        {"threshold given as 0",
         {"-confAdj", "0", "-IIC"},
         "\nArgument '0' not valid as a value of -confAdj (a distance threshold above 0 is "
         "needed)\n\nError\n"},
        {"probability given as 0",
         {"-confProb", "1000", "0", "-PC"},
         "\nArgument '0' not valid as a value of -confProb (a probability above 0 and at most 1 "
         "is needed)\n\nError\n"},
    };
    // The same loop as the help test, but every case must end with status 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        e2e::RunResult r = s.run(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 1);
        // Even an error found late, such as a missing -confProb, must stop the run before it
        // creates any file.
        EXPECT_TRUE(s.entries().empty());
    }
}

// onlyoverall together with a per-link or per-node option prints a notice but does not stop the
// run. The wording of the notice depends on which of the two words comes first.
TEST(CommandLine, OnlyOverallNoticesDoNotStopTheRun) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::string notice;
    };
    const Case cases[] = {
        {"removal before onlyoverall",
         {"-removal", "onlyoverall"},
         "No compatible link removal, link improvement and link change with onlyoverall "
         "execution\n"},
        {"removal after onlyoverall",
         {"onlyoverall", "-removal"},
         "No compatible execution link removal with onlyoverall\n"},
        {"BC before onlyoverall",
         {"-BC", "onlyoverall"},
         "When the onlyoverall option is selected, indices BC, BC(IIC), or BC(PC) will not be "
         "calculated \n"},
        {"BC after onlyoverall",
         {"onlyoverall", "-BC"},
         "When the onlyoverall option is selected, index BC will not be calculated\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        // The three-patch fixture, a threshold of 1500 and -IIC give each case a run that
        // succeeds. The case's words go after these base arguments, so "before" and "after" in the
        // case names describe the order of the case's own two words.
        s.copy_fixture("path3", "nodes.txt");
        s.copy_fixture("path3", "distances.txt");
        std::vector<std::string> args = {"-nodeFile", "nodes.txt", "-conFile", "distances.txt",
                                         "-confAdj",  "1500",      "-IIC"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        e2e::RunResult r = s.run(args);
        // Only the start of the output is compared: the notice must come first, and the run's
        // usual output follows it. If the output is shorter than the notice, substr returns all of
        // it and the comparison fails.
        EXPECT_EQ(r.out.substr(0, c.notice.size()), c.notice);
        // On failure, the run's output is shown with the status.
        EXPECT_EQ(r.status, 0) << r.out;
        // The overall indices are still written, but onlyoverall drops the removal and node
        // importance files, even though -removal or -BC asked for them.
        EXPECT_TRUE(s.exists("overall_indices.txt"));
        EXPECT_FALSE(s.exists("link_importances_removal.txt"));
        EXPECT_FALSE(s.exists("node_importances.txt"));
    }
}

// An output option whose index was not selected is dropped with a notice, and the rest of the run
// goes ahead unchanged.
TEST(CommandLine, OutputOptionWithoutItsIndexIsDroppedWithANotice) {
    Scratch s;
    s.copy_fixture("path3", "nodes.txt");
    s.copy_fixture("path3", "distances.txt");
    e2e::RunResult r = s.run({"-nodeFile", "nodes.txt", "-conFile", "distances.txt", "-confAdj",
                              "1500", "-IIC", "-wcomp", "-wprobmax"});
    const std::string notices =
        "\n The option -wcomp will only be used if the NC index is selected (-NC)\u201d.\n"
        "\n The option -wprobmax will only be used if the PC index has been selected.\n";
    EXPECT_EQ(r.out.substr(0, notices.size()), notices);
    EXPECT_EQ(r.status, 0) << r.out;
    // The node importances show that the IIC run itself went ahead; the two dropped options wrote
    // nothing.
    EXPECT_TRUE(s.exists("node_importances.txt"));
    EXPECT_FALSE(s.exists("components.txt"));
    EXPECT_FALSE(s.exists("maximum_product_probabilities.txt"));
}

}  // namespace
