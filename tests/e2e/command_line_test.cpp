// The command line as the user meets it: help, counted errors, notices, and
// the exit status of each.

#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"
#include "tests/support/revision_skip.h"

namespace {

using e2e::Scratch;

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
    " [-wcomp] [-wlinks] [-wprobdir] [-wprobmax] [-landArea area] [-prefix pname]\n";

TEST(CommandLine, HelpPrintsBannerAndUsageAndSucceeds) {
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string before;  // messages printed while the words are examined
    };
    const Case cases[] = {
        {"no words", {}, ""},
        {"-h", {"-h"}, ""},
        {"--help", {"--help"}, ""},
        {"-?", {"-?"}, ""},
        {"/?", {"/?"}, ""},
        {"help wins over a counted error", {"-IIC", "-help"}, "\n -confAdj not defined\n"},
        {"help after an unknown word still reports it",
         {"-h", "bogus"},
         "\nArgument 'bogus' not valid\n"},
        {"help wins over the multi-pair mode", {"-*", "-h"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        e2e::RunResult r = s.run(c.args);
        EXPECT_EQ(r.out, c.before + kBanner);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(s.entries().empty());
    }
}

TEST(CommandLine, CountedErrorsEndWithErrorMarkerAndStatusOne) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {"unknown word", {"bogus"}, "\nArgument 'bogus' not valid\n\nError\n"},
        {"-H selects H, which needs a threshold", {"-H"}, "\n -confAdj not defined\n\nError\n"},
        {"number after -removal without maxValue",
         {"-removal", "0.5"},
         "\nArgument '0.5' not valid\n\nError\n"},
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
         "needed)\n\n -confAdj not defined\n\nError\n"},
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
        {"PC without -confProb", {"-PC"}, "\n -confProb not defined\n\nError\n"},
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        e2e::RunResult r = s.run(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(s.entries().empty());
    }
}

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
        s.copy_fixture("path3", "nodes.txt");
        s.copy_fixture("path3", "distances.txt");
        std::vector<std::string> args = {"-nodeFile", "nodes.txt", "-conFile", "distances.txt",
                                         "-confAdj",  "1500",      "-IIC"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        e2e::RunResult r = s.run(args);
        EXPECT_EQ(r.out.substr(0, c.notice.size()), c.notice);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(s.exists("overall_indices.txt"));
        EXPECT_FALSE(s.exists("link_importances_removal.txt"));
        EXPECT_FALSE(s.exists("node_importances.txt"));
    }
}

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
    EXPECT_TRUE(s.exists("node_importances.txt"));
    EXPECT_FALSE(s.exists("components.txt"));
    EXPECT_FALSE(s.exists("maximum_product_probabilities.txt"));
}

}  // namespace
