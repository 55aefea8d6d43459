/*
 * Checks the command-line parser end to end. Each case puts the program word in front of the given
 * words and calls parse_command_line on a fresh dataArg while stdout is captured. It then compares
 * the returned error count, the exact printed text and fields of the record. The cases cover the
 * echoed command and its shell quoting, help words, accepted combinations, counted errors, numeric
 * words, thresholds and sweeps, -prefix checks and markers, onlyoverall, and output options that
 * lack their index. Messages are compared byte for byte, including leading newlines, trailing
 * spaces and punctuation, so a change of wording in the parser must be made here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dataArg.h"
#include "tests/support/revision_skip.h"

namespace {

// Outcome of one parse: the record the parser filled, the count it returned, and everything it
// wrote to stdout during the call.
struct Parsed {
    dataArg d;
    // The parser's return value; the tests read 0 as accepted and any value above 0 as refused.
    int errors;
    std::string printed;
};

// Parses "velmora" followed by words, capturing what the parser prints.
Parsed parse(std::vector<std::string> words) {
    // The program word goes first, as in argv. It also leads the echoed command, so -NL -confAdj 5
    // is echoed as "velmora -NL -confAdj 5 ".
    words.insert(words.begin(), "velmora");
    Parsed p;
    // Capture starts just before the call and is read right after it, so printed holds only what
    // this one parse wrote.
    testing::internal::CaptureStdout();
    p.errors = parse_command_line(words, p.d);
    p.printed = testing::internal::GetCapturedStdout();
    return p;
}

// With the program word alone, help is set, no error is counted and nothing is printed. The second
// check shows that command joins each word followed by one space, the last one included.
TEST(OptionParsing, NoWordsAsksForHelpAndKeepsTheCommand) {
    SKIP_IN_EARLIER_REVISION();
    Parsed p = parse({});
    EXPECT_NE(p.d.help, 0);
    EXPECT_EQ(p.errors, 0);
    EXPECT_EQ(p.printed, "");
    EXPECT_EQ(parse({"-NL", "-confAdj", "5"}).d.command, "velmora -NL -confAdj 5 ");
}

// The echo must run again when pasted into a POSIX shell: a word that a
// shell would split, expand or act on is single-quoted.
TEST(OptionParsing, CommandQuotesWordsAShellWouldReadOtherwise) {
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        const char* word;
        const char* echoed;
    };
    // Words made only of letters, digits and characters such as . _ - / , + : @ % are echoed bare.
    // Any other word is wrapped in single quotes, and each quote inside it becomes '\'' (close,
    // escaped quote, reopen). The empty word becomes '' so that it keeps its place. For example,
    // it's.txt becomes 'it'\''s.txt', and a word of two quotes becomes ''\'''\'''.
    const Case cases[] = {
        {"nodes_v2-final.txt", "nodes_v2-final.txt"},
        {"../data/dist,a+b:c@d%.txt", "../data/dist,a+b:c@d%.txt"},
        {"n\xC5\x93uds.txt", "n\xC5\x93uds.txt"},  // UTF-8 letters are no shell characters
        {"my nodes.txt", "'my nodes.txt'"},
        {"tab\there", "'tab\there'"},
        {"it's.txt", "'it'\\''s.txt'"},
        {"''", "''\\'''\\'''"},
        {"", "''"},
        {"-*", "'-*'"},
        {"$HOME", "'$HOME'"},
        {"a;b|c&d", "'a;b|c&d'"},
        {"~user", "'~user'"},
        {"x=1", "'x=1'"},
        {"\"quoted\"", "'\"quoted\"'"},
        {"back\\slash", "'back\\slash'"},
    };
    // SCOPED_TRACE names the failing word, because every case runs in one test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // The word is given as the value of -prefix. The echo shows it after the option, with the
        // trailing space each echoed word gets.
        EXPECT_EQ(parse({"-prefix", c.word}).d.command,
                  std::string("velmora -prefix ") + c.echoed + " ");
    }
}

// Each of the five help spellings sets help and leaves selH false. Only the capital -H selects the
// H index, and then help stays 0.
TEST(OptionParsing, HelpWordsDoNotSelectH) {
    for (const char* w : {"-h", "--help", "-help", "-?", "/?"}) {
        SCOPED_TRACE(w);
        Parsed p = parse({w});
        EXPECT_NE(p.d.help, 0);
        EXPECT_FALSE(p.d.selH);
    }
    // -H needs a threshold like the other binary indices, so -confAdj 5 is given to keep the parse
    // free of errors.
    Parsed p = parse({"-H", "-confAdj", "5"});
    EXPECT_EQ(p.d.help, 0);
    EXPECT_TRUE(p.d.selH);
}

// Help does not stop the check of other words: -bogus is still counted as an error and its message
// is still printed in full.
TEST(OptionParsing, HelpDoesNotSilenceMessagesOfOtherWords) {
    Parsed p = parse({"-h", "-bogus"});
    EXPECT_NE(p.d.help, 0);
    EXPECT_GT(p.errors, 0);
    EXPECT_EQ(p.printed,
              "\nArgument '-bogus' not valid (there is no option -bogus; velmora -h lists them)\n");
}

// Each case must return 0 errors and print nothing, and its holds function must accept the
// resulting record.
TEST(OptionParsing, AcceptedCombinationsSetTheRecordSilently) {
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        const char* name;
        std::vector<std::string> words;
        // The holds functions are captureless lambdas turned into function pointers, so the cases
        // fit in a plain array of aggregates.
        bool (*holds)(const dataArg&);
    };
    const Case cases[] = {
        {"upper and lower case selections",
         {"-confAdj", "5", "-iic", "-CCP", "-lcp", "-NC", "-nl", "-bc", "-BCIIC"},
         [](const dataArg& d) {
             // Index words are accepted in lower and upper case here (-iic, -lcp, -nl, -bc, -CCP).
             // The option word -confprob is refused further down for its case. -H is not among
             // these words, so selH must stay false.
             return d.selIIC && d.selCCP && d.selLCP && d.selNC && d.selNL && d.selBC &&
                    d.selBCIIC && !d.selH && d.confAdj == 5;
         }},
        {"probabilistic selections with -confProb",
         {"-confProb", "1000", "0.5", "-f", "-AWF", "-pc", "-bcpc"},
         [](const dataArg& d) {
             // -confProb takes a distance and then a probability. 0.5 is exact in float, so
             // comparing with 0.5f is exact.
             return d.selF && d.selAWF && d.selPC && d.selBCPC && d.confProbDist == 1000 &&
                    d.confProbProb == 0.5f;
         }},
        {"sweep values as the very first words",
         {"-confMultipleValues", "100", "1000", "100", "-NL"},
         [](const dataArg& d) {
             // -confMultipleValues takes min, max and step in that order. With a sweep, NL is
             // accepted without -confAdj.
             return d.multipleValues && d.multiMin == 100 && d.multiMax == 1000 &&
                    d.multiStep == 100 && d.selNL;
         }},
        {"-removal maxValue number",
         {"-removal", "maxValue", "0.5"},
         [](const dataArg& d) {
             // -removal followed by maxValue and a number sets both removal flags and stores the
             // number in maxValue.
             return d.linkRemoval && d.writeLinkRemoval && d.maxValue == 0.5f;
         }},
        {"last maxValue wins",
         {"-removal", "maxValue", "3", "-improvement", "maxValue", "4"},
         [](const dataArg& d) { return d.linkImprovement && d.maxValue == 4; }},
        {"-t prob all",
         {"-t", "prob", "all"},
         [](const dataArg& d) { return d.probType && !d.distType && !d.adjType && d.allPairs; }},
        {"-t notall clears allPairs",
         {"-t", "dist", "all", "-conFileType", "adj", "notall"},
         [](const dataArg& d) { return d.adjType && !d.distType && !d.allPairs; }},
        {"-confAdj before -t adj",
         {"-confAdj", "5", "-t", "adj", "-NL"},
         [](const dataArg& d) { return d.adjType && d.confAdj == 5; }},
        {"a value word that spells an option is also that option",
         {"-nodeFile", "-PC", "-confProb", "1", "0.5"},
         [](const dataArg& d) { return d.nodeFile == "-PC" && d.selPC; }},
        {"-pcHeur all keeps pcHeur",
         {"-pcHeur", "all"},
         [](const dataArg& d) { return d.pcHeurAll && d.pcHeur == 0; }},
        {"-pcHeur value",
         {"-pcHeur", "0.01", "-PC", "-confProb", "1", "0.5"},
         [](const dataArg& d) { return !d.pcHeurAll && d.pcHeur == 0.01f; }},
        {"switches",
         {"-nodetypes", "-screenout", "-change", "-*", "-landArea", "50", "-a"},
         [](const dataArg& d) {
             // -screenout clears writeEvents, -change sets both change flags, -* sets multiPair,
             // -landArea takes a number and -a selects A.
             return d.nodeTypes && !d.writeEvents && d.linkChange && d.writeLinkChange &&
                    d.multiPair && d.landArea == 50 && d.selA;
         }},
    };
    // A name trace is used because cases differ in words, not in one key.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = parse(c.words);
        EXPECT_EQ(p.errors, 0);
        EXPECT_EQ(p.printed, "");
        EXPECT_TRUE(c.holds(p.d));
    }
}

// Each refused case must count at least one error, leave help at 0 and print exactly its text. The
// texts differ in small ways, such as a trailing period after -improvement but not after -removal.
// Whether a message starts with a newline also varies, and the comparison keeps both.
TEST(OptionParsing, CountedErrorsPrintTheirTextAtOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        const char* printed;
    };
    // Order matters in several cases. -confAdj after -t adj is refused, while the accepted cases
    // take it before. -confProb before -t prob is refused. With "-t all", all is refused as a
    // type, and the one printed line shows that the word is then accepted as the all-pairs word.
    const Case cases[] = {
        {"unknown word",
         {"-bogus"},
         "\nArgument '-bogus' not valid (there is no option -bogus; velmora -h lists them)\n"},
        {"number after -removal needs maxValue",
         {"-removal", "0.5"},
         "\nArgument '0.5' not valid (a number after -removal needs maxValue before it: -removal "
         "maxValue 0.5)\n"},
        {"-removal maxValue at the end", {"-removal", "maxValue"}, "maxValue is not defined\n"},
        {"-improvement maxValue at the end",
         {"-improvement", "maxValue"},
         "maxValue is not defined.\n"},
        {"type word missing", {"-t"}, "No connexion type is defined\n"},
        {"bad type, its word then passes",
         {"-t", "all"},
         "\nArgument 'all' not valid as connexion type\n"},
        {"-confAdj after -t adj",
         {"-t", "adj", "-confAdj", "5"},
         "No threshold can be defined with -confAdj after -t adj: binary links are read from "
         "the connection file\n"},
        {"-confAdj without value, distances",
         {"-confAdj"},
         "No distance value defined in adjacent indices -confAdj\n"},
        {"-confAdj without value, probabilities",
         {"-t", "prob", "-confAdj"},
         "No probability value defined in adjacent indices -confAdj\n"},
        {"-confProb under prob type",
         {"-t", "prob", "-confProb", "1", "0.5"},
         "Problems in definition of probabilistic indices -confProb\n"},
        {"-confMultipleValues short",
         {"-confMultipleValues", "1", "2"},
         "-confMultipleValues needs three values (min max step): step is missing\n"},
        {"-pcHeur without value", {"-pcHeur"}, "Problems in -pcHeur. Missed argument.\n"},
        {"-nodeFile without name", {"-nodeFile"}, "No nodes file defined\n"},
        {"-conFile without name", {"-conFile"}, "No connections file is defined\n"},
        {"-landArea without value", {"-landArea"}, "landArea is not defined\n"},
        {"-prefix without name", {"-prefix"}, "No prefix defined after -prefix\n"},
        {"binary index without threshold",
         {"-NL"},
         "\n -confAdj not defined: NL needs the largest distance at which two patches are linked: "
         "-confAdj DISTANCE (for instance -confAdj 1000)\n"},
        {"probabilistic index without -confProb",
         {"-PC"},
         "\n -confProb not defined: PC needs the direct probability of two patches at a given "
         "distance: -confProb DISTANCE PROBABILITY (for instance -confProb 1000 0.5, probability "
         "0.5 at 1000)\n"},
        {"-confProb given before -t prob",
         {"-confProb", "100", "0.5", "-t", "prob", "-PC"},
         "\n With Prob connections, is not necessary define -confProb \n"},
        {"probabilistic index with binary links",
         {"-t", "adj", "-PC"},
         "\n With adjacent input, is not possible calculate probabilistic indexs\n"},
        {"-pcHeur without PC", {"-pcHeur", "0.1"}, "\n -pcHeur not active. PC not selected.\n"},
        {"BCIIC without IIC",
         {"-confAdj", "5", "-BCIIC"},
         "\n To calculate BCIIC you also have to select IIC.\n"},
        {"BCPC without PC",
         {"-confProb", "1", "0.5", "-BCPC"},
         "\n To calculate BCPC you also have to select PC.\n"},
        {"sweep with zero step",
         {"-confMultipleValues", "0", "10", "0", "-NL"},
         "\n -confMultipleValues: the step never takes the value from min to max "
         "(it must be positive and large enough to change the value).\n"},
        {"sweep with a step lost in rounding",
         {"-confMultipleValues", "1e8", "2e8", "1", "-NL"},
         "\n -confMultipleValues: the step never takes the value from min to max "
         "(it must be positive and large enough to change the value).\n"},
    };
    // The cases share one loop, and the trace names the case that fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = parse(c.words);
        EXPECT_GT(p.errors, 0);
        EXPECT_EQ(p.d.help, 0);
        EXPECT_EQ(p.printed, c.printed);
    }
}

// A word that no option takes is refused with why, and with the word most
// likely meant; a missing threshold names the indices that need it and its form.
TEST(OptionParsing, RefusedWordsAndMissingThresholdsSayWhatToGive) {
    // These cases can print several lines, one for each refused word, followed by any
    // missing-threshold message after all words are read.
    struct Case {
        const char* name;
        std::vector<std::string> words;
        const char* printed;
    };
    // A misspelt option word refuses its own values one by one, and a word after them is refused
    // as belonging to nothing. A value after a switch is reported, and the switch still selects
    // its index, which then lacks -confAdj. Missing-threshold messages list the indices in a fixed
    // order (NC, IIC, BC; F, PC, BC(PC)), whatever order they were given in. Under -t prob the
    // example threshold is a probability.
    const Case cases[] = {
        {"a number after -improvement",
         {"-improvement", "1000"},
         "\nArgument '1000' not valid (a number after -improvement needs maxValue before it: "
         "-improvement maxValue 1000)\n"},
        {"maxValue after another option",
         {"-change", "maxValue", "5"},
         "\nArgument 'maxValue' not valid (maxValue and its number come right after -removal or "
         "-improvement: -removal maxValue VALUE)\n"},
        {"an option word in another case, its two values, and one more word",
         {"-confprob", "1000", "0.5", "extra"},
         "\nArgument '-confprob' not valid (did you mean -confProb? Option words are "
         "case-sensitive)\n"
         "\nArgument '1000' not valid (a value of -confprob, which is refused above)\n"
         "\nArgument '0.5' not valid (a value of -confprob, which is refused above)\n"
         "\nArgument 'extra' not valid (it is no option, nor a value of the word before it; "
         "velmora -h lists the options)\n"},
        {"two dashes", {"--NC"}, "\nArgument '--NC' not valid (did you mean -NC?)\n"},
        {"onlyoverall takes no dash",
         {"-onlyOverall"},
         "\nArgument '-onlyOverall' not valid (did you mean onlyoverall?)\n"},
        {"a value after a switch",
         {"-NC", "yes"},
         "\nArgument 'yes' not valid (-NC takes no value; velmora -h lists the options)\n"
         "\n -confAdj not defined: NC needs the largest distance at which two patches are "
         "linked: -confAdj DISTANCE (for instance -confAdj 1000)\n"},
        {"a second file name",
         {"-nodeFile", "a.txt", "b.txt"},
         "\nArgument 'b.txt' not valid (it is no option, nor a value of the word before it; "
         "velmora -h lists the options)\n"},
        {"binary indices under probabilities, listed in one order",
         {"-t", "prob", "-IIC", "-NC", "-BC"},
         "\n -confAdj not defined: NC, IIC and BC need the least probability at which two patches "
         "are linked: -confAdj PROBABILITY (for instance -confAdj 0.5)\n"},
        {"probabilistic indices",
         {"-BCPC", "-PC", "-F"},
         "\n -confProb not defined: F, PC and BC(PC) need the direct probability of two patches "
         "at a given distance: -confProb DISTANCE PROBABILITY (for instance -confProb 1000 0.5, "
         "probability 0.5 at 1000)\n"},
    };
    // Only the count being above 0 is checked, because several cases count more than one refused
    // word.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = parse(c.words);
        EXPECT_GT(p.errors, 0);
        EXPECT_EQ(p.printed, c.printed);
    }
}

// Thresholds given as 0 and sweeps that cannot run are refused while the
// words are read, each with one line naming the option and echoing what was
// given.
TEST(OptionParsing, ThresholdsAndSweepsThatCannotRunAreNamedWithTheirValues) {
    // The cases show that a threshold message follows the connexion type in force when all words
    // are read: -t prob given after -confAdj 0 still yields the probability wording. 1e-50 is
    // above 0 as a double but 0 as a float. With two -confAdj words, only the last one is judged,
    // so the earlier 0 draws no message. A sweep is refused when its run count passes 10000 or
    // when one of its thresholds would be 0.
    struct Case {
        const char* name;
        std::vector<std::string> words;
        const char* printed;
    };
    const Case cases[] = {
        {"distance threshold 0",
         {"-confAdj", "0", "-IIC"},
         "\nArgument '0' not valid as a value of -confAdj (a distance threshold above 0 is "
         "needed)\n"},
        {"probability threshold 0",
         {"-t", "prob", "-confAdj", "0.0", "-NC"},
         "\nArgument '0.0' not valid as a value of -confAdj (a probability threshold above 0 and "
         "at most 1 is needed)\n"},
        {"the type after the threshold decides",
         {"-confAdj", "0", "-t", "prob", "-NC"},
         "\nArgument '0' not valid as a value of -confAdj (a probability threshold above 0 and "
         "at most 1 is needed)\n"},
        {"threshold that is 0 only in single precision",
         {"-confAdj", "1e-50", "-IIC"},
         "\nArgument '1e-50' not valid as a value of -confAdj (a distance threshold above 0 is "
         "needed; 1e-50 is 0 in single precision)\n"},
        {"the last -confAdj counts",
         {"-confAdj", "0", "-confAdj", "x", "-IIC"},
         "\nArgument 'x' not valid as a value of -confAdj (a finite number is needed)\n"
         "\n -confAdj not defined: IIC needs the largest distance at which two patches are "
         "linked: -confAdj DISTANCE (for instance -confAdj 1000)\n"},
        {"-confProb distance 0",
         {"-confProb", "0", "0.5", "-PC"},
         "\nArgument '0' not valid as a value of -confProb (a distance above 0 is needed)\n"},
        {"-confProb probability 0",
         {"-confProb", "1000", "0", "-F"},
         "\nArgument '0' not valid as a value of -confProb (a probability above 0 and at most 1 "
         "is needed)\n"},
        {"-confProb both 0",
         {"-confProb", "-0", "0", "-AWF"},
         "\nArgument '-0' not valid as a value of -confProb (a distance above 0 is needed)\n"
         "\nArgument '0' not valid as a value of -confProb (a probability above 0 and at most 1 "
         "is needed)\n"},
        {"-confProb with an unreadable word",
         {"-confProb", "1000", "p", "-PC"},
         "\nArgument 'p' not valid as a value of -confProb (a finite number is needed)\n"
         "\n -confProb not defined: PC needs the direct probability of two patches at a given "
         "distance: -confProb DISTANCE PROBABILITY (for instance -confProb 1000 0.5, probability "
         "0.5 at 1000)\n"},
        {"sweep without values",
         {"-IIC", "-confMultipleValues"},
         "-confMultipleValues needs three values (min max step): min, max and step are "
         "missing\n"},
        {"sweep with one value",
         {"-IIC", "-confMultipleValues", "500"},
         "-confMultipleValues needs three values (min max step): max and step are missing\n"},
        {"sweep with two values",
         {"-IIC", "-confMultipleValues", "500", "1500"},
         "-confMultipleValues needs three values (min max step): step is missing\n"},
        {"sweep with min above max",
         {"-confMultipleValues", "1500", "500", "100", "-IIC"},
         "-confMultipleValues 1500 500 100: min is above max (the values are min max step)\n"},
        {"sweep with min above max only in single precision words",
         {"-confMultipleValues", "1e3", "999.9", "0.1", "-IIC"},
         "-confMultipleValues 1e3 999.9 0.1: min is above max (the values are min max step)\n"},
        {"sweep under binary links",
         {"-t", "adj", "-IIC", "-confMultipleValues", "100", "500", "100"},
         "\n No threshold sweep can be defined with -confMultipleValues and -t adj: binary links "
         "are read from the connection file\n"},
        {"sweep before -t adj",
         {"-confMultipleValues", "100", "500", "100", "-IIC", "-t", "adj"},
         "\n No threshold sweep can be defined with -confMultipleValues and -t adj: binary links "
         "are read from the connection file\n"},
        {"sweep of millions of runs, counted in float steps",
         {"-confMultipleValues", "-2147483649", "0.604286", "684.662", "-IIC"},
         "\n -confMultipleValues: the sweep would make 3230491 runs, more than the 10000 allowed "
         "(use a larger step or a narrower range).\n"},
        {"one run over the limit",
         {"-confMultipleValues", "1", "10001", "1", "-IIC"},
         "\n -confMultipleValues: the sweep would make 10001 runs, more than the 10000 allowed "
         "(use a larger step or a narrower range).\n"},
        // The sweep's threshold is refused where -confAdj 0 would be.
        {"sweep from 0",
         {"-confMultipleValues", "0", "500", "100", "-NL"},
         "\n -confMultipleValues: the sweep would run at the threshold 0 (a distance threshold "
         "above 0 is needed).\n"},
        {"sweep through 0, probabilities",
         {"-t", "prob", "-confMultipleValues", "-0.5", "0.5", "0.25", "-NC"},
         "\n -confMultipleValues: the sweep would run at the threshold 0 (a probability threshold "
         "above 0 and at most 1 is needed).\n"},
        {"sweep to 0",
         {"-confMultipleValues", "-100", "0", "50", "-IIC"},
         "\n -confMultipleValues: the sweep would run at the threshold 0 (a distance threshold "
         "above 0 is needed).\n"},
    };
    // Each refused sweep or threshold must count an error and print exactly its message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = parse(c.words);
        EXPECT_GT(p.errors, 0);
        EXPECT_EQ(p.printed, c.printed);
    }

    // Accepted: a 0 where no index needs the value or the sweep sets it, one
    // run at MIN = MAX, the type that stands last, and the limit itself.
    const std::vector<std::vector<std::string>> accepted = {
        {"-confAdj", "0", "-PC", "-confProb", "1000", "0.5"},
        {"-confAdj", "0", "-IIC", "-confMultipleValues", "100", "300", "100"},
        {"-confMultipleValues", "500", "500", "100", "-IIC"},
        {"-t", "adj", "-confMultipleValues", "1", "5", "1", "-t", "dist", "-IIC"},
        {"-confMultipleValues", "1", "10000", "1", "-IIC"},
        {"-confMultipleValues", "1000", "4294967296", "1000000", "-IIC"},
    };
    // These words must parse silently. -confAdj 0 is accepted when only PC needs a value, or when
    // a sweep supplies the threshold. MIN equal to MAX is one run. The last -t overrides an
    // earlier -t adj. 1 to 10000 by 1 is exactly 10000 runs. 1000 to 2^32 by a million is a few
    // thousand runs, under the limit.
    for (const std::vector<std::string>& words : accepted) {
        // Every accepted vector has at least five words, so the first three can name the case.
        SCOPED_TRACE(words[0] + " " + words[1] + " " + words[2]);
        Parsed p = parse(words);
        EXPECT_EQ(p.errors, 0);
        EXPECT_EQ(p.printed, "");
    }
}

// maxValue is used as the sink because the accepted cases show it takes any finite float without a
// range check. 1e-50 is accepted there and becomes 0, and the largest finite float is kept
// exactly.
TEST(OptionParsing, NumericValuesMustBeWholeFiniteFloats) {
    // Accepted: every C number that fills its word and stays finite as a float.
    struct Good {
        const char* word;
        float value;
    };
    // Hex floats, a leading or trailing dot and an explicit plus sign are all accepted, as C
    // number syntax allows.
    const Good good[] = {{"250", 250.0f},
                         {"+2.5e2", 250.0f},
                         {"0x1p-2", 0.25f},
                         {".5", 0.5f},
                         {"5.", 5.0f},
                         {"1e-50", 0.0f},
                         {"3.4028235e38", 3.4028235e38f}};
    for (const Good& g : good) {
        SCOPED_TRACE(g.word);
        Parsed p = parse({"-removal", "maxValue", g.word});
        EXPECT_EQ(p.errors, 0);
        EXPECT_EQ(p.printed, "");
        EXPECT_EQ(p.d.maxValue, g.value);
    }

    // Refused, each word through an option that reads it, naming both.
    struct Bad {
        std::vector<std::string> words;
        const char* option;
        const char* word;
    };
    // These words are refused: trailing letters, NaN and infinities, values finite as double but
    // out of float range (1e39, 1e308), an empty word, a decimal comma, and a space before or
    // after the digits.
    const Bad bad[] = {
        {{"-confAdj", "1000abc"}, "-confAdj", "1000abc"},
        {{"-confAdj", "nan"}, "-confAdj", "nan"},
        {{"-confAdj", "1e39"}, "-confAdj", "1e39"},
        {{"-confProb", "1e308", "0.5"}, "-confProb", "1e308"},
        {{"-confProb", "1000", "-inf"}, "-confProb", "-inf"},
        {{"-confMultipleValues", "nan", "1000", "100"}, "-confMultipleValues", "nan"},
        {{"-confMultipleValues", "1", "1000", ""}, "-confMultipleValues", ""},
        {{"-pcHeur", "infinity"}, "-pcHeur", "infinity"},
        {{"-removal", "maxValue", "0,5"}, "maxValue", "0,5"},
        {{"-landArea", " 5"}, "-landArea", " 5"},
        {{"-landArea", "5 "}, "-landArea", "5 "},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.word);
        // Later words can add more messages, such as a missing threshold, so only the first
        // message is compared.
        Parsed p = parse(b.words);
        EXPECT_GT(p.errors, 0);
        // The search for the second newline starts at 1 to skip the leading newline, so the
        // substring ends with the first message's own line break.
        EXPECT_EQ(p.printed.substr(0, p.printed.find('\n', 1) + 1),
                  std::string("\nArgument '") + b.word + "' not valid as a value of " + b.option +
                      " (a finite number is needed)\n");
    }
    // The value word is still examined as a word of its own: "-NL" is read
    // as a threshold (refused) and selects NL, which then has no threshold.
    Parsed p = parse({"-confAdj", "-NL"});
    // Two messages are expected: the refused value, then NL's missing threshold, because the value
    // word was not stored as confAdj.
    EXPECT_EQ(p.printed,
              "\nArgument '-NL' not valid as a value of -confAdj (a finite number is needed)\n"
              "\n -confAdj not defined: NL needs the largest distance at which two patches are "
              "linked: -confAdj DISTANCE (for instance -confAdj 1000)\n");
    // Being taken as a value does not stop -NL from also selecting NL.
    EXPECT_TRUE(p.d.selNL);
}

// AL is used as a 64-bit whole number: only what has none is refused. A word
// of digits is read exactly, any other as narrowed to single precision.
TEST(OptionParsing, LandAreaBeyondA64BitWholeNumberIsRefused) {
    // refused decides both the count (exactly 1 error) and the text: the long range message, or
    // nothing.
    struct Case {
        const char* word;
        bool refused;
    };
    const Case cases[] = {
        {"1e10", false},
        {"9.2e18", false},
        {"-9223372036854775808", false},  // -2^63 itself
        {"9223372036854775807", false},   // 2^63 - 1, though 2^63 once narrowed
        {"+09223372036854775807", false},
        {"9223372036854775808", true},   // 2^63
        {"-9223372036854775809", true},  // -2^63 once narrowed
        {"9.3e18", true},
        {"1e19", true},
        {"-1e19", true},
        {"3.4028235e38", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Parsed p = parse({"-landArea", c.word});
        // A refused -landArea counts exactly one error, and an accepted one counts none.
        EXPECT_EQ(p.errors, c.refused ? 1 : 0);
        EXPECT_EQ(p.printed,
                  c.refused ? std::string("\nArgument '") + c.word +
                                  "' not valid as a value of -landArea (AL is used as a 64-bit "
                                  "whole number, from -2^63 up to but not including 2^63, about "
                                  "9.22337e+18)\n"
                            : "");
    }
}

// The prefix leads the rows of the tab-separated summary files.
TEST(OptionParsing, PrefixHoldingATabOrALineBreakIsRefused) {
    // An empty printed text means the prefix is accepted as given.
    struct Case {
        const char* word;
        const char* printed;
    };
    // Control characters are written back in escaped form (\t, \n, \r). The third word holds a
    // carriage return, a line break and a tab, but only the carriage return is reported. Spaces,
    // commas and semicolons are accepted.
    const Case cases[] = {
        {"run\tb",
         "\nArgument 'run\\tb' not valid as a value of -prefix (it holds a tab, which would add a "
         "column to the rows of the tab-separated summary files that it leads)\n"},
        {"run\nb",
         "\nArgument 'run\\nb' not valid as a value of -prefix (it holds a line break, which would "
         "split the rows of the tab-separated summary files that it leads)\n"},
        {"a\r\n\tb",
         "\nArgument 'a\\r\\n\\tb' not valid as a value of -prefix (it holds a carriage return, "
         "which would split the rows of the tab-separated summary files that it leads)\n"},
        {"run b,c;d", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Parsed p = parse({"-prefix", c.word});
        EXPECT_EQ(p.printed, c.printed);
        // *c.printed is nonzero only when a message is expected, so it chooses between 1 error
        // with an empty prefix and 0 errors with the word kept.
        EXPECT_EQ(p.errors, *c.printed ? 1 : 0);
        EXPECT_EQ(p.d.prefix, *c.printed ? "" : c.word);
    }
}

// The two orders print different messages. With onlyoverall last, one combined line covers the
// link options and one covers the betweenness indices. With onlyoverall first, each later option
// prints its own line as it is read.
TEST(OptionParsing, OnlyOverallDropsLinkOptionsAndBetweennessInEitherOrder) {
    Parsed before = parse({"-confAdj", "5", "-removal", "-BC", "onlyoverall"});
    EXPECT_EQ(before.printed,
              "No compatible link removal, link improvement and link change with onlyoverall "
              "execution\n"
              "When the onlyoverall option is selected, indices BC, BC(IIC), or BC(PC) will not "
              "be calculated \n");
    Parsed after =
        parse({"onlyoverall", "-removal", "-BC", "-change", "-improvement", "-confAdj", "5"});
    EXPECT_EQ(after.printed,
              "No compatible execution link removal with onlyoverall\n"
              "When the onlyoverall option is selected, index BC will not be calculated\n"
              "No compatible execution link change with onlyoverall\n"
              "No compatible execution link improvement with onlyoverall\n");
    // Either order ends the same way: no error, onlyOverall set, every link flag and selBC
    // cleared, and node importances not written.
    for (const Parsed* p : {&before, &after}) {
        EXPECT_EQ(p->errors, 0);
        EXPECT_TRUE(p->d.onlyOverall);
        EXPECT_FALSE(p->d.linkRemoval || p->d.writeLinkRemoval || p->d.linkImprovement ||
                     p->d.writeLinkImprovement || p->d.linkChange || p->d.writeLinkChange);
        EXPECT_FALSE(p->d.selBC);
        EXPECT_FALSE(p->d.writeNodeImportances);
    }
}

// Each output option whose index is missing prints a notice but counts no error. All five output
// flags must end cleared, including -linkcentralityPC, which is also dropped when -pcHeur gives a
// value.
TEST(OptionParsing, OutputOptionsWithoutTheirIndexAreDroppedWithoutError) {
    SKIP_IN_EARLIER_REVISION();
    struct Case {
        const char* name;
        std::vector<std::string> words;
        const char* printed;
    };
    const Case cases[] = {
        {"-wcomp without NC",
         {"-wcomp", "-NL", "-confAdj", "5"},
         "\n The option -wcomp will only be used if the NC index is selected "
         "(-NC)\xE2\x80\x9D.\n"},
        {"-wlinks without binary index",
         {"-wlinks"},
         "\n The option -wlinks will only be used if there is at least one binary index "
         "selected.\n"},
        {"-wprobdir without probabilistic index",
         {"-wprobdir"},
         "\n The option -wprobdir will only be used if there is at least one probabilistic "
         "index selected.\n"},
        {"-wprobmax without PC",
         {"-wprobmax"},
         "\n The option -wprobmax will only be used if the PC index has been selected.\n"},
        {"-linkcentralityPC without PC",
         {"-linkcentralityPC"},
         "\n The option -linkcentralityPC will only be used if the PC index has been "
         "selected.\n"},
        {"-linkcentralityPC with -pcHeur",
         {"-pcHeur", "0.2", "-linkcentralityPC", "-PC", "-confProb", "1", "0.5"},
         "\n The option -linkcentralityPC is not possible to process with -pcHeur value.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = parse(c.words);
        EXPECT_EQ(p.errors, 0);
        EXPECT_EQ(p.printed, c.printed);
        EXPECT_FALSE(p.d.writeComponents || p.d.writeLinks || p.d.writeDirectProbabilities ||
                     p.d.writeMaxProductProbabilities || p.d.linkCentralityPC);
    }
}

TEST(OptionParsing, PrefixMarkersTakeTheThresholdsGivenBeforeIt) {
    // The marker _b+_ becomes _b_<confAdj>_ with the threshold held when -prefix is read: 250
    // gives a_b_250_.
    EXPECT_EQ(parse({"-confAdj", "250", "-prefix", "a_b+_"}).d.prefix, "a_b_250_");
    Parsed late = parse({"-prefix", "a_b+_", "-confAdj", "250"});
    // Given before -confAdj, the marker takes the default 0. The prefix is not rebuilt when the
    // threshold arrives later.
    EXPECT_EQ(late.d.prefix, "a_b_0_");
    // File names are built from the filled prefix, an underscore and the base name.
    EXPECT_EQ(late.d.fileNodeImportances, "a_b_0__node_importances.txt");
}

}  // namespace
