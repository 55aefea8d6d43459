#include "app/dataArg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Written as a text stream writes a float by default: six significant digits.
std::string number_text(float v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

void replace_first(std::string& text, const std::string& marker, const std::string& by) {
    std::string::size_type at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), by);
}

void print_line(const char* text) { std::printf("%s\n", text); }

// No error detection: text that does not begin with a number reads as 0.
float option_value(const std::string& word) {
    return static_cast<float>(std::strtod(word.c_str(), nullptr));
}

bool is_help_word(const std::string& w) {
    return w == "-h" || w == "--help" || w == "-help" || w == "-?" || w == "/?";
}

// A word that matches no option is still accepted when it stands where an
// option reads its values. Position 0, the command name, may be looked at.
bool look_back_accepts(const std::vector<std::string>& words, int i) {
    auto back = [&](int k) -> const std::string* { return i - k >= 0 ? &words[i - k] : nullptr; };
    auto back_is = [&](int k, const char* w) { return back(k) != nullptr && *back(k) == w; };
    const std::string& w = words[i];
    for (const char* opt : {"-landArea", "-confAdj", "-confProb", "-nodeFile", "-conFile",
                            "-conFileType", "-t", "-pcHeur", "-prefix"}) {
        if (back_is(1, opt)) return true;
    }
    if (back_is(2, "-confProb")) return true;
    if ((back_is(2, "-t") || back_is(2, "-conFileType")) && (w == "all" || w == "notall")) {
        return true;
    }
    if ((back_is(1, "-removal") || back_is(1, "-improvement")) && w == "maxValue") return true;
    if (back_is(1, "maxValue")) return true;
    for (int k = 1; k <= 3; ++k) {
        if (back_is(k, "-confMultipleValues")) return true;
    }
    return false;
}

int parse_words(const std::vector<std::string>& words, dataArg& d) {
    const int argc = static_cast<int>(words.size());
    int errors = 0;
    auto exists = [&](int k) { return k < argc; };

    for (int i = 1; i < argc; ++i) {
        const std::string& w = words[i];
        if (is_help_word(w)) {
            d.help = 1.0f;
        } else if (w == "-A" || w == "-a") {
            d.selA = true;
        } else if (w == "-CCP" || w == "-ccp") {
            d.selCCP = true;
        } else if (w == "-LCP" || w == "-lcp") {
            d.selLCP = true;
        } else if (w == "-IIC" || w == "-iic") {
            d.selIIC = true;
        } else if (w == "-BC" || w == "-bc") {
            if (d.onlyOverall) {
                print_line(
                    "When the onlyoverall option is selected, index BC will not be calculated");
            } else {
                d.selBC = true;
            }
        } else if (w == "-BCIIC" || w == "-bciic") {
            if (d.onlyOverall) {
                print_line(
                    "When the onlyoverall option is selected, index BCIIC will not be calculated");
            } else {
                d.selBCIIC = true;
            }
        } else if (w == "-NC" || w == "-nc") {
            d.selNC = true;
        } else if (w == "-NL" || w == "-nl") {
            d.selNL = true;
        } else if (w == "-H") {
            d.selH = true;
        } else if (w == "-F" || w == "-f") {
            d.selF = true;
        } else if (w == "-AWF" || w == "-awf") {
            d.selAWF = true;
        } else if (w == "-PC" || w == "-pc") {
            d.selPC = true;
        } else if (w == "-BCPC" || w == "-bcpc") {
            if (d.onlyOverall) {
                print_line(
                    "When the onlyoverall option is selected, index BCPC will not be calculated");
            } else {
                d.selBCPC = true;
            }
        } else if (w == "-nodeFile") {
            if (exists(i + 1)) {
                d.nodeFile = words[i + 1];
            } else {
                print_line("No nodes file defined");
                ++errors;
            }
        } else if (w == "-conFile") {
            if (exists(i + 1)) {
                d.conFile = words[i + 1];
            } else {
                print_line("No connections file is defined");
                ++errors;
            }
        } else if (w == "-conFileType" || w == "-t") {
            if (!exists(i + 1)) {
                print_line("No connexion type is defined");
                ++errors;
            } else {
                const std::string& type = words[i + 1];
                if (type == "dist" || type == "prob" || type == "adj") {
                    d.distType = type == "dist";
                    d.probType = type == "prob";
                    d.adjType = type == "adj";
                } else {
                    std::printf("\nArgument '%s' not valid as connexion type\n", type.c_str());
                    ++errors;
                }
                // Read whatever the type word was; any other word leaves allPairs.
                // The earlier revision clears it whatever the word, "all" too.
                if (exists(i + 2)) {
                    if constexpr (revision::earlier_options) {
                        d.allPairs = false;
                    } else {
                        if (words[i + 2] == "all") d.allPairs = true;
                        if (words[i + 2] == "notall") d.allPairs = false;
                    }
                }
            }
        } else if (w == "-confAdj") {
            // Tests the type given so far: "-t adj" must not come before it.
            if (exists(i + 1) && (d.distType || d.probType)) {
                d.confAdj = option_value(words[i + 1]);
            } else {
                if (d.distType) {
                    print_line("No distance value defined in adjacent indices -confAdj");
                } else if (d.probType) {
                    print_line("No probability value defined in adjacent indices -confAdj");
                }
                ++errors;
            }
        } else if (w == "-confProb") {
            if (exists(i + 2) && d.distType) {
                d.confProbDist = option_value(words[i + 1]);
                d.confProbProb = option_value(words[i + 2]);
            } else {
                print_line("Problems in definition of probabilistic indices -confProb");
                ++errors;
            }
        } else if (w == "-confMultipleValues") {
            d.multipleValues = true;
            if (exists(i + 3)) {
                d.multiMin = option_value(words[i + 1]);
                d.multiMax = option_value(words[i + 2]);
                d.multiStep = option_value(words[i + 3]);
            } else {
                print_line("Problems defining -iterate max min step");
                ++errors;
            }
        } else if (w == "-pcHeur") {
            if (!exists(i + 1)) {
                print_line("Problems in -pcHeur. Missed argument.");
                ++errors;
            } else if (words[i + 1] == "all") {
                d.pcHeurAll = true;
            } else {
                d.pcHeur = option_value(words[i + 1]);
                d.pcHeurAll = false;
            }
        } else if (w == "onlyoverall") {
            const bool had_link = d.linkRemoval || d.linkImprovement || d.linkChange;
            const bool had_bc = d.selBC || d.selBCIIC || d.selBCPC;
            d.onlyOverall = true;
            d.writeNodeImportances = false;
            d.linkRemoval = d.linkImprovement = d.linkChange = false;
            d.writeLinkRemoval = d.writeLinkImprovement = d.writeLinkChange = false;
            d.selBC = d.selBCIIC = d.selBCPC = false;
            if (had_link) {
                print_line(
                    "No compatible link removal, link improvement and link change with "
                    "onlyoverall execution");
            }
            if (had_bc) {
                print_line(
                    "When the onlyoverall option is selected, indices BC, BC(IIC), or BC(PC) "
                    "will not be calculated ");
            }
        } else if (!revision::earlier_options && w == "-nodetypes") {
            d.nodeTypes = true;
        } else if (revision::earlier_options && w == "-add") {
            d.nodeTypes = true;
        } else if (revision::earlier_options && (w == "-double" || w == "-simple")) {
            d.simple = w == "-simple";
        } else if (revision::earlier_options && w == "-noout") {
            d.writeEvents = true;
        } else if (w == "-removal" || w == "-improvement") {
            const bool removal = w == "-removal";
            bool& on = removal ? d.linkRemoval : d.linkImprovement;
            bool& write = removal ? d.writeLinkRemoval : d.writeLinkImprovement;
            if (d.onlyOverall) {
                on = write = false;
                print_line(removal ? "No compatible execution link removal with onlyoverall"
                                   : "No compatible execution link improvement with onlyoverall");
            } else {
                on = write = true;
                if (exists(i + 1) && words[i + 1] == "maxValue") {
                    if (exists(i + 2)) {
                        d.maxValue = option_value(words[i + 2]);
                    } else {
                        // The two texts differ by the period; both are shown as they are.
                        print_line(removal ? "maxValue is not defined"
                                           : "maxValue is not defined.");
                        ++errors;
                    }
                }
            }
        } else if (w == "-change") {
            if (d.onlyOverall) {
                d.writeLinkChange = false;
                print_line("No compatible execution link change with onlyoverall");
            } else {
                d.linkChange = d.writeLinkChange = true;
            }
        } else if (w == "-landArea") {
            if (exists(i + 1)) {
                d.landArea = option_value(words[i + 1]);
            } else {
                print_line("landArea is not defined");
                ++errors;
            }
        } else if (!revision::earlier_options && w == "-linkcentralityPC") {
            d.linkCentralityPC = true;
        } else if (!revision::earlier_options && w == "-screenout") {
            d.writeEvents = false;
        } else if (w == "-prefix") {
            // At once: the markers take the thresholds given before this word.
            if (exists(i + 1)) {
                d.setPrefix(words[i + 1]);
            } else {
                ++errors;
            }
        } else if (w == "-wcomp") {
            d.writeComponents = true;
        } else if (w == "-wlinks") {
            d.writeLinks = true;
        } else if (w == "-wprobdir") {
            d.writeDirectProbabilities = true;
        } else if (w == "-wprobmax") {
            d.writeMaxProductProbabilities = true;
        } else if (w == "-*") {
            d.multiPair = true;
        } else if (!look_back_accepts(words, i)) {
            std::printf("\nArgument '%s' not valid\n", w.c_str());
            ++errors;
        }
    }
    return errors;
}

// Checks between options, after the last word. Comparisons with 0 are plain:
// a value that is not a number counts as non-zero.
int check_options(dataArg& d) {
    int errors = 0;
    const bool binary =
        d.selCCP || d.selBC || d.selLCP || d.selIIC || d.selNC || d.selNL || d.selH || d.selBCIIC;
    const bool probabilistic = d.selF || d.selAWF || d.selPC || d.selBCPC;

    // A sweep sets confAdj itself, but still needs -confProb.
    if (binary && d.confAdj == 0 && !d.multipleValues && (d.distType || d.probType)) {
        print_line("\n -confAdj not defined");
        ++errors;
    }
    if (probabilistic && d.distType && (d.confProbDist == 0 || d.confProbProb == 0)) {
        print_line("\n -confProb not defined");
        ++errors;
    } else if (probabilistic && d.probType && (d.confProbDist != 0 || d.confProbProb != 0)) {
        print_line("\n With Prob connections, is not necessary define -confProb ");
        ++errors;
    }
    if (probabilistic && d.adjType) {
        print_line("\n With adjacent input, is not possible calculate probabilistic indexs");
        ++errors;
    }
    // The earlier revision also refuses "-pcHeur all" without PC.
    const bool heur_given = d.pcHeur > 0 || (revision::earlier_options && d.pcHeurAll);
    if (heur_given && !d.selPC) {
        print_line("\n -pcHeur not active. PC not selected.");
        ++errors;
    }
    if (d.selBCIIC && !d.selIIC) {
        print_line("\n To calculate BCIIC you also have to select IIC.");
        ++errors;
    }
    if (d.selBCPC && !d.selPC) {
        print_line("\n To calculate BCPC you also have to select PC.");
        ++errors;
    }
    if (d.multipleValues && sweep_never_ends(d.multiMin, d.multiMax, d.multiStep)) {
        print_line(
            "\n -confMultipleValues: the step never takes the value from min to max "
            "(it must be positive and large enough to change the value).");
        ++errors;
    }

    if (d.writeComponents && !d.selNC) {
        print_line(
            "\n The option -wcomp will only be used if the NC index is selected "
            "(-NC)\xE2\x80\x9D.");
        d.writeComponents = false;
    }
    if (d.writeLinks && !binary) {
        print_line(
            "\n The option -wlinks will only be used if there is at least one binary index "
            "selected.");
        d.writeLinks = false;
    }
    if (d.writeDirectProbabilities && !probabilistic) {
        print_line(
            "\n The option -wprobdir will only be used if there is at least one probabilistic "
            "index selected.");
        d.writeDirectProbabilities = false;
    }
    if (d.writeMaxProductProbabilities && !d.selPC) {
        print_line("\n The option -wprobmax will only be used if the PC index has been selected.");
        d.writeMaxProductProbabilities = false;
    }
    if constexpr (revision::earlier_options) return errors;  // no link-use output there
    if (d.linkCentralityPC && !d.selPC) {
        print_line(
            "\n The option -linkcentralityPC will only be used if the PC index has been "
            "selected.");
        d.linkCentralityPC = false;
    }
    if (d.linkCentralityPC && d.pcHeur > 0) {
        print_line(
            "\n The option -linkcentralityPC is not possible to process with -pcHeur value.");
        d.linkCentralityPC = false;
    }
    return errors;
}

}  // namespace

void dataArg::setPrefix(std::string p) {
    prefix = std::move(p);
    actualitzaPrefix();
    fileNodeImportances = prefix + "_node_importances.txt";
    fileLinkRemoval = prefix + "_link_importances_removal.txt";
    fileLinkImprovement = prefix + "_link_importances_improvement.txt";
    fileLinkChange = prefix + "_link_importances_change.txt";
    fileComponents = prefix + "_components.txt";
    fileLinks = prefix + "_links.txt";
    fileDirectProbabilities = prefix + "_direct_probabilities.txt";
    fileMaxProductProbabilities = prefix + "_maximum_product_probabilities.txt";
    fileEvents = prefix + "_execution_events.txt";
    fileUsedLinksPC = prefix + "_usedlinksPC.txt";
}

void dataArg::actualitzaPrefix() {
    std::string text = prefix;
    replace_first(text, "_b+_", "_b_" + number_text(confAdj) + "_");
    replace_first(text, "_p+_",
                  "_p_" + number_text(confProbDist) + "_" + number_text(confProbProb) + "_");
    prefix = text;
}

void corregeix_prefixe(dataArg& d) {
    // NL, BC(IIC) and BC(PC) are left out on purpose: the last two come only
    // with IIC and PC, and a sweep of NL alone keeps the same names each run.
    if ((d.selCCP || d.selLCP || d.selIIC || d.selH || d.selNC || d.selBC) &&
        d.prefix.find("_b_") == std::string::npos) {
        d.setPrefix(d.prefix + "_b+_");
    }
    if ((d.selPC || d.selAWF || d.selF) && d.prefix.find("_p_") == std::string::npos) {
        d.setPrefix(d.prefix + "_p+_");
    }
}

bool sweep_never_ends(float min, float max, float step) {
    // Replays the driver's float accumulation. Bounded: a fixed step stops
    // changing the value within a few times 2^24 steps whatever the values.
    float v = min;
    while (max > v) {
        float next = v + step;
        if (std::isnan(next)) return false;  // the driver's loop ends on a NaN
        if (!(next > v)) return true;
        v = next;
    }
    return false;
}

int parse_command_line(const std::vector<std::string>& words, dataArg& d) {
    if constexpr (!revision::earlier_options) {
        for (const std::string& w : words) d.command += w + " ";
    }
    if (words.size() <= 1) d.help = 1.0f;
    int errors = parse_words(words, d);
    errors += check_options(d);
    return errors;
}

void print_usage() {
    if constexpr (revision::earlier_options) {
        print_line("Velmora GNU 2.7.1 - Command line version 1.0.53 (g++Mac64 bits) ");
    } else {
        print_line("Velmora GNU 2.7.3 - Command line version 1.0.92 (gcc) ");
    }
    print_line("Usage:");
    print_line("velmora -nodeFile nfile -conFile cfile [-*] [-t dist|prob|adj [all|notall]]");
    print_line(" [-confAdj value [-NL] [-NC] [-H] [-CCP] [-LCP] [-BC] [-BCIIC] [-IIC]]");
    print_line(" [-confProb distance prob [-F] [-AWF] [-BCPC] [-PC]] ");
    print_line(" [-confMultipleValues min max step]  [onlyoverall]");
    if constexpr (revision::earlier_options) {
        print_line(" [-pcHeur <all> | value] [-add] [-removal [<maxValue> value]] ");
        print_line(" [-improvement [<maxValue> value]] [-change]  [-double] [-simple] [-noout]");
    } else {
        print_line(" [-pcHeur <all> | value] [-nodetypes]  ");
        print_line(" [-linkcentralityPC] [-removal [<maxValue> value]]");
        print_line(" [-improvement [<maxValue> value]] [-change] [-screenout]");
    }
    print_line(" [-wcomp] [-wlinks] [-wprobdir] [-wprobmax] [-landArea area] [-prefix pname]");
}
