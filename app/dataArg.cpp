#include "app/dataArg.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/reports.h"

const char* row_breaking_character(const std::string& word, std::string& shown) {
    shown.clear();
    const char* held = nullptr;
    for (char c : word) {
        const char* named = nullptr;
        if (c == '\t') {
            shown += "\\t";
            named = "a tab, which would add a column to";
        } else if (c == '\n') {
            shown += "\\n";
            named = "a line break, which would split";
        } else if (c == '\r') {
            shown += "\\r";
            named = "a carriage return, which would split";
        } else {
            shown += c;
        }
        if (held == nullptr) held = named;
    }
    return held;
}

namespace {

// Written as a text stream writes a float by default: six significant digits
// unless a sweep asks for more.
std::string number_text(float v, int digits = 6) {
    std::ostringstream os;
    os.precision(digits);
    os << v;
    return os.str();
}

void replace_first(std::string& text, const std::string& marker, const std::string& by) {
    std::string::size_type at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), by);
}

// The value word of a numeric option: the whole word must be a number (C
// syntax) that stays finite once narrowed to the float it is kept in. Returns
// 1 after the message otherwise, for the error count; the value is then
// left as it was.
int option_value(const std::string& word, const char* option, float& value) {
    const char* text = word.c_str();
    char* stop = nullptr;
    const double d = word.empty() || std::isspace(static_cast<unsigned char>(text[0]))
                         ? 0.0
                         : std::strtod(text, &stop);
    const float narrowed = static_cast<float>(d);
    if (stop == nullptr || *stop != '\0' || stop == text || !std::isfinite(narrowed)) {
        return pvr::error_line("\nArgument '" + word + "' not valid as a value of " + option +
                               " (a finite number is needed)");
    }
    value = narrowed;
    return 0;
}

// A word of decimal digits with an optional sign. Set `fits` when it is a
// 64-bit whole number, read exactly: the float the value is kept in rounds
// 9223372036854775807 up to 2^63, beyond the range.
bool whole_number_word(const std::string& word, bool& fits) {
    const char* first = word.data();
    const char* last = first + word.size();
    const char* digits = first != last && (*first == '+' || *first == '-') ? first + 1 : first;
    if (digits == last) return false;
    for (const char* c = digits; c != last; ++c) {
        if (*c < '0' || *c > '9') return false;
    }
    if (*first == '+') ++first;  // from_chars takes '-' only
    std::int64_t exact = 0;
    const auto [stop, failure] = std::from_chars(first, last, exact);
    fits = failure == std::errc() && stop == last;
    return true;
}

// AL is used as a 64-bit whole number (truncated toward zero); a value
// beyond that range has no such number. 1 after the message, for the count.
int area_beyond_whole_numbers(const std::string& word, float area) {
    bool fits = false;
    if (whole_number_word(word, fits) ? fits : area >= -0x1p63f && area < 0x1p63f) return 0;
    return pvr::error_line("\nArgument '" + word +
                           "' not valid as a value of -landArea (AL is used as a 64-bit whole "
                           "number, from -2^63 up to but not including 2^63, about 9.22337e+18)");
}

// The prefix leads the rows of the tab-separated summary files: a tab there
// adds a column, a line break a row. The word is echoed with each such
// character escaped, and the first one is named.
int prefix_refused(const std::string& word) {
    std::string shown;
    const char* held = row_breaking_character(word, shown);
    if (held == nullptr) return 0;
    return pvr::error_line("\nArgument '" + shown + "' not valid as a value of -prefix (it holds " +
                           held + " the rows of the tab-separated summary files that it leads)");
}

// The value words of the last -confAdj and -confProb that were read in full,
// so that a check can tell a 0 given from a value never given.
struct givenWords {
    std::string confAdj;
    std::string confProbDist, confProbProb;
    bool sweep = false;  // the three values of -confMultipleValues were read
};

// A value that was read but cannot serve: names the option and echoes the word.
int value_refused(const std::string& word, const char* option, std::string needed) {
    const double typed = std::strtod(word.c_str(), nullptr);
    if (typed != 0) needed += "; " + word + " is 0 in single precision";
    return pvr::error_line("\nArgument '" + word + "' not valid as a value of " + option + " (" +
                           needed + ")");
}

// A word as a POSIX shell reads it back: as it stands when no shell gives
// any of its characters a meaning, else in single quotes, an embedded single
// quote written '\''. Bytes above 127 (UTF-8 letters) mean nothing to a shell.
std::string shell_word(const std::string& w) {
    auto plain = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c >= 0x80 ||
               std::string_view("_-./+:@,%").find(static_cast<char>(c)) != std::string_view::npos;
    };
    if (!w.empty() && std::all_of(w.begin(), w.end(), plain)) return w;
    std::string q = "'";
    for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool is_help_word(const std::string& w) {
    return w == "-h" || w == "--help" || w == "-help" || w == "-?" || w == "/?";
}

// Which build knows an option word.
enum class inBuild { both, current, earlier };

// One option word as the help list and the refusals of unknown words show
// it. parse_words decides what each word does: an option added there needs
// its row here.
struct optionEntry {
    const char* word;
    const char* values;  // the words it reads after it, as help shows them; "" for none
    const char* meaning;
    const char* also;  // other spellings, blank-separated
    inBuild in;
};

const optionEntry kOptions[] = {
    {"-nodeFile", "FILE", "node file: one patch per line, identifier and attribute (area)", "",
     inBuild::both},
    {"-conFile", "FILE", "connection file: one pair per line, two identifiers and a value", "",
     inBuild::both},
    {"-t", "dist|prob|adj [all|notall]",
     "distances (default), probabilities or 0/1 links; all: every pair", "", inBuild::both},
    {"-conFileType", "dist|prob|adj [all|notall]", "the same as -t", "", inBuild::both},
    {"-confAdj", "VALUE", "a link up to this distance, or from this probability (binary)", "",
     inBuild::both},
    {"-confProb", "DISTANCE PROBABILITY",
     "the direct probability PROBABILITY at DISTANCE (probabilistic)", "", inBuild::both},
    {"-NL", "", "number of links (binary)", "-nl", inBuild::both},
    {"-NC", "", "number of components (binary)", "-nc", inBuild::both},
    {"-H", "", "Harary index (binary)", "", inBuild::both},
    {"-CCP", "", "class coincidence probability (binary)", "-ccp", inBuild::both},
    {"-LCP", "", "landscape coincidence probability (binary)", "-lcp", inBuild::both},
    {"-IIC", "", "integral index of connectivity (binary)", "-iic", inBuild::both},
    {"-BC", "", "betweenness centrality (binary)", "-bc", inBuild::both},
    {"-BCIIC", "", "betweenness weighted by IIC (with -IIC)", "-bciic", inBuild::both},
    {"-F", "", "flux: the sum of direct probabilities (probabilistic)", "-f", inBuild::both},
    {"-AWF", "", "flux weighted by the attributes (probabilistic)", "-awf", inBuild::both},
    {"-PC", "", "probability of connectivity (probabilistic)", "-pc", inBuild::both},
    {"-BCPC", "", "betweenness weighted by PC (with -PC)", "-bcpc", inBuild::both},
    {"-A", "", "each patch's share of the attribute, always computed", "-a", inBuild::both},
    {"onlyoverall", "", "the overall indices only: no node or link importances", "", inBuild::both},
    {"-nodetypes", "", "a third node-file column: 1 patch, -1 not evaluated, 0 candidate", "",
     inBuild::current},
    {"-add", "", "a third node-file column: 1 patch, 0 candidate to add", "", inBuild::earlier},
    {"-removal", "[maxValue VALUE]",
     "importance of each link, removed (maxValue: pairs within VALUE)", "", inBuild::both},
    {"-improvement", "[maxValue VALUE]",
     "importance of each pair made a certain link (as -removal)", "", inBuild::both},
    {"-change", "", "importance of each pair changed to the value of a fourth column", "",
     inBuild::both},
    {"-landArea", "AL", "maximum landscape attribute (the study area): adds LCP, IIC, PC", "",
     inBuild::both},
    {"-pcHeur", "all|VALUE", "PC paths: every one (all) or those above probability VALUE", "",
     inBuild::both},
    {"-confMultipleValues", "MIN MAX STEP", "one run per threshold from MIN to MAX by STEP", "",
     inBuild::both},
    {"-prefix", "NAME", "NAME_ before per-run file names; _b+_, _p+_ take the thresholds", "",
     inBuild::both},
    {"-*", "", "every node/connection file pair here (quote it in a shell: '-*')", "",
     inBuild::both},
    {"-wcomp", "", "components.txt: the component of each patch (with -NC)", "", inBuild::both},
    {"-wlinks", "", "links.txt: 1 or 0 for each pair (with a binary index)", "", inBuild::both},
    {"-wprobdir", "", "direct_probabilities.txt (with a probabilistic index)", "", inBuild::both},
    {"-wprobmax", "", "maximum_product_probabilities.txt (with -PC)", "", inBuild::both},
    {"-linkcentralityPC", "", "usedlinksPC.txt: the use of each link by the best PC paths", "",
     inBuild::current},
    {"-screenout", "", "progress on the screen, no execution_events.txt", "", inBuild::current},
    {"-noout", "", "the whole output of each run into execution_events.txt", "", inBuild::earlier},
    {"-double", "", "the runs in double precision (the default)", "", inBuild::earlier},
    {"-simple", "", "the runs in single precision", "", inBuild::earlier},
    {"-h", "", "this help", "--help -help -? /?", inBuild::both},
};

bool in_this_build(const optionEntry& o) {
    return o.in == inBuild::both || (o.in == inBuild::earlier) == revision::earlier_options;
}

std::vector<std::string> spellings(const optionEntry& o) {
    std::vector<std::string> all = {o.word};
    std::istringstream also(o.also);
    for (std::string w; also >> w;) all.push_back(w);
    return all;
}

// The word without its leading dashes, in lower case: "--ConfProb" and
// "confprob" both give "confprob".
std::string folded(const std::string& w) {
    std::string f = w.substr(std::min(w.find_first_not_of('-'), w.size()));
    for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return f;
}

// The option word `w` was most likely meant as: the one that differs from it
// only in case or in its dashes. "" when none does.
std::string meant_option(const std::string& w) {
    const std::string f = folded(w);
    if (f.empty()) return "";
    if (f == folded("maxValue")) return "maxValue";
    for (const optionEntry& o : kOptions) {
        if (!in_this_build(o)) continue;
        for (const std::string& spelling : spellings(o)) {
            if (folded(spelling) == f) return spelling;
        }
    }
    return "";
}

// The row of an option word of this build, or null.
const optionEntry* option_of(const std::string& w) {
    for (const optionEntry& o : kOptions) {
        if (!in_this_build(o)) continue;
        for (const std::string& spelling : spellings(o)) {
            if (spelling == w) return &o;
        }
    }
    return nullptr;
}

// The most words an option reads after it: "dist|prob|adj [all|notall]" two.
int most_values(const optionEntry& o) {
    std::istringstream values(o.values);
    int count = 0;
    for (std::string w; values >> w;) ++count;
    return count;
}

bool numeric_word(const std::string& w) {
    char* stop = nullptr;
    std::strtod(w.c_str(), &stop);
    return !w.empty() && !std::isspace(static_cast<unsigned char>(w[0])) && stop != w.c_str() &&
           *stop == '\0';
}

// Why a word that no option takes is refused, and what was likely meant.
std::string refusal_reason(const std::vector<std::string>& words, int i) {
    const std::string& w = words[i];
    const std::string before = i > 1 ? words[i - 1] : "";
    if ((before == "-removal" || before == "-improvement") && numeric_word(w)) {
        return "a number after " + before + " needs maxValue before it: " + before + " maxValue " +
               w;
    }
    if (w == "maxValue") {
        return "maxValue and its number come right after -removal or -improvement: -removal "
               "maxValue VALUE";
    }
    const std::string meant = meant_option(w);
    if (!meant.empty()) {
        const bool dashes_alike = w.find_first_not_of('-') == meant.find_first_not_of('-');
        return "did you mean " + meant + "?" +
               (dashes_alike ? " Option words are case-sensitive" : "");
    }
    // The values of a misspelt option, which the misspelling's refusal covers.
    for (int k = 1; k <= 3 && i - k >= 1; ++k) {
        const optionEntry* o = option_of(meant_option(words[i - k]));
        if (o != nullptr && k <= most_values(*o) && option_of(words[i - k]) == nullptr) {
            return "a value of " + words[i - k] + ", which is refused above";
        }
    }
    if (!w.empty() && w[0] == '-' && !numeric_word(w)) {
        return "there is no option " + w + "; velmora -h lists them";
    }
    const optionEntry* o = option_of(before);
    if (o != nullptr && most_values(*o) == 0) {
        return before + " takes no value; velmora -h lists the options";
    }
    return "it is no option, nor a value of the word before it; velmora -h lists the options";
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

int parse_words(const std::vector<std::string>& words, dataArg& d, givenWords& given) {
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
                pvr::message_line(
                    "When the onlyoverall option is selected, index BC will not be calculated");
            } else {
                d.selBC = true;
            }
        } else if (w == "-BCIIC" || w == "-bciic") {
            if (d.onlyOverall) {
                pvr::message_line(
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
                pvr::message_line(
                    "When the onlyoverall option is selected, index BCPC will not be calculated");
            } else {
                d.selBCPC = true;
            }
        } else if (w == "-nodeFile") {
            if (exists(i + 1)) {
                d.nodeFile = words[i + 1];
            } else {
                errors += pvr::error_line("No nodes file defined");
            }
        } else if (w == "-conFile") {
            if (exists(i + 1)) {
                d.conFile = words[i + 1];
            } else {
                errors += pvr::error_line("No connections file is defined");
            }
        } else if (w == "-conFileType" || w == "-t") {
            if (!exists(i + 1)) {
                errors += pvr::error_line("No connexion type is defined");
            } else {
                const std::string& type = words[i + 1];
                if (type == "dist" || type == "prob" || type == "adj") {
                    d.distType = type == "dist";
                    d.probType = type == "prob";
                    d.adjType = type == "adj";
                } else {
                    errors +=
                        pvr::error_line("\nArgument '" + type + "' not valid as connexion type");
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
                const int bad = option_value(words[i + 1], "-confAdj", d.confAdj);
                given.confAdj = bad == 0 ? words[i + 1] : "";
                errors += bad;
            } else if (d.distType) {
                errors += pvr::error_line("No distance value defined in adjacent indices -confAdj");
            } else if (d.probType) {
                errors +=
                    pvr::error_line("No probability value defined in adjacent indices -confAdj");
            } else {
                errors += pvr::error_line(
                    "No threshold can be defined with -confAdj after -t adj: binary links are "
                    "read from the connection file");
            }
        } else if (w == "-confProb") {
            if (exists(i + 2) && d.distType) {
                int bad = option_value(words[i + 1], "-confProb", d.confProbDist);
                bad += option_value(words[i + 2], "-confProb", d.confProbProb);
                given.confProbDist = bad == 0 ? words[i + 1] : "";
                given.confProbProb = bad == 0 ? words[i + 2] : "";
                errors += bad;
            } else {
                errors +=
                    pvr::error_line("Problems in definition of probabilistic indices -confProb");
            }
        } else if (w == "-confMultipleValues") {
            d.multipleValues = true;
            if (exists(i + 3)) {
                int bad = option_value(words[i + 1], "-confMultipleValues", d.multiMin);
                bad += option_value(words[i + 2], "-confMultipleValues", d.multiMax);
                bad += option_value(words[i + 3], "-confMultipleValues", d.multiStep);
                // Above, not equal: MIN = MAX is one run at MAX.
                if (bad == 0 && d.multiMin > d.multiMax) {
                    bad += pvr::error_line("-confMultipleValues " + words[i + 1] + " " +
                                           words[i + 2] + " " + words[i + 3] +
                                           ": min is above max (the values are min max step)");
                }
                given.sweep = bad == 0;
                errors += bad;
            } else {
                given.sweep = false;
                const char* missing[] = {"min, max and step are missing",
                                         "max and step are missing", "step is missing"};
                errors += pvr::error_line(
                    std::string("-confMultipleValues needs three values (min max step): ") +
                    missing[argc - 1 - i]);
            }
        } else if (w == "-pcHeur") {
            if (!exists(i + 1)) {
                errors += pvr::error_line("Problems in -pcHeur. Missed argument.");
            } else if (words[i + 1] == "all") {
                d.pcHeurAll = true;
            } else {
                errors += option_value(words[i + 1], "-pcHeur", d.pcHeur);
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
                pvr::message_line(
                    "No compatible link removal, link improvement and link change with "
                    "onlyoverall execution");
            }
            if (had_bc) {
                pvr::message_line(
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
                pvr::message_line(removal ? "No compatible execution link removal with onlyoverall"
                                          : "No compatible execution link improvement with "
                                            "onlyoverall");
            } else {
                on = write = true;
                if (exists(i + 1) && words[i + 1] == "maxValue") {
                    if (exists(i + 2)) {
                        errors += option_value(words[i + 2], "maxValue", d.maxValue);
                    } else {
                        // The two texts differ by the period; both are shown as they are.
                        errors += pvr::error_line(removal ? "maxValue is not defined"
                                                          : "maxValue is not defined.");
                    }
                }
            }
        } else if (w == "-change") {
            if (d.onlyOverall) {
                d.writeLinkChange = false;
                pvr::message_line("No compatible execution link change with onlyoverall");
            } else {
                d.linkChange = d.writeLinkChange = true;
            }
        } else if (w == "-landArea") {
            if (exists(i + 1)) {
                const int bad = option_value(words[i + 1], "-landArea", d.landArea);
                errors += bad != 0 ? bad : area_beyond_whole_numbers(words[i + 1], d.landArea);
            } else {
                errors += pvr::error_line("landArea is not defined");
            }
        } else if (!revision::earlier_options && w == "-linkcentralityPC") {
            d.linkCentralityPC = true;
        } else if (!revision::earlier_options && w == "-screenout") {
            d.writeEvents = false;
        } else if (w == "-prefix") {
            // At once: the markers take the thresholds given before this word.
            if (exists(i + 1)) {
                const int bad = prefix_refused(words[i + 1]);
                if (bad == 0) {
                    d.prefixAsGiven = words[i + 1];
                    d.setPrefix(words[i + 1]);
                }
                errors += bad;
            } else {
                errors += pvr::error_line("No prefix defined after -prefix");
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
            errors += pvr::error_line("\nArgument '" + w + "' not valid (" +
                                      refusal_reason(words, i) + ")");
        }
    }
    return errors;
}

// Why a binary threshold of 0 cannot serve.
std::string threshold_needed(const dataArg& d) {
    return d.distType ? "a distance threshold above 0 is needed"
                      : "a probability threshold above 0 and at most 1 is needed";
}

bool sweep_reaches_zero(const dataArg& d) {
    for (const sweepRun& r : plan_sweep(d))
        if (r.value == 0.0f) return true;
    return false;
}

// The selected indices among `names` (pairs of flag and name), as a message
// lists them, with the verb that follows: "IIC needs", "NC and IIC need".
std::string indices_needing(std::initializer_list<std::pair<bool, const char*>> names) {
    std::vector<std::string> selected;
    for (const auto& [on, name] : names) {
        if (on) selected.push_back(name);
    }
    std::string text;
    for (std::size_t k = 0; k < selected.size(); ++k) {
        if (k > 0) text += k + 1 == selected.size() ? " and " : ", ";
        text += selected[k];
    }
    return text + (selected.size() == 1 ? " needs" : " need");
}

// Checks between options, after the last word. Comparisons with 0 are plain:
// a value that is not a number counts as non-zero.
int check_options(dataArg& d, const givenWords& given) {
    int errors = 0;
    const bool binary =
        d.selCCP || d.selBC || d.selLCP || d.selIIC || d.selNC || d.selNL || d.selH || d.selBCIIC;
    const bool probabilistic = d.selF || d.selAWF || d.selPC || d.selBCPC;

    // A sweep sets confAdj itself, but still needs -confProb.
    if (binary && d.confAdj == 0 && !d.multipleValues && (d.distType || d.probType)) {
        if (given.confAdj.empty()) {
            const std::string needing = indices_needing({{d.selNL, "NL"},
                                                         {d.selNC, "NC"},
                                                         {d.selH, "H"},
                                                         {d.selCCP, "CCP"},
                                                         {d.selLCP, "LCP"},
                                                         {d.selIIC, "IIC"},
                                                         {d.selBC, "BC"},
                                                         {d.selBCIIC, "BC(IIC)"}});
            errors += pvr::error_line(
                "\n -confAdj not defined: " + needing +
                (d.distType ? " the largest distance at which two patches are linked: "
                              "-confAdj DISTANCE (for instance -confAdj 1000)"
                            : " the least probability at which two patches are linked: "
                              "-confAdj PROBABILITY (for instance -confAdj 0.5)"));
        } else {
            errors += value_refused(given.confAdj, "-confAdj", threshold_needed(d));
        }
    }
    if (probabilistic && d.distType && (d.confProbDist == 0 || d.confProbProb == 0)) {
        if (given.confProbDist.empty()) {
            const std::string needing = indices_needing(
                {{d.selF, "F"}, {d.selAWF, "AWF"}, {d.selPC, "PC"}, {d.selBCPC, "BC(PC)"}});
            errors += pvr::error_line(
                "\n -confProb not defined: " + needing +
                " the direct probability of two patches at a given distance: -confProb DISTANCE "
                "PROBABILITY (for instance -confProb 1000 0.5, probability 0.5 at 1000)");
        } else {
            if (d.confProbDist == 0) {
                errors +=
                    value_refused(given.confProbDist, "-confProb", "a distance above 0 is needed");
            }
            if (d.confProbProb == 0) {
                errors += value_refused(given.confProbProb, "-confProb",
                                        "a probability above 0 and at most 1 is needed");
            }
        }
    } else if (probabilistic && d.probType && (d.confProbDist != 0 || d.confProbProb != 0)) {
        errors += pvr::error_line("\n With Prob connections, is not necessary define -confProb ");
    }
    if (probabilistic && d.adjType) {
        errors += pvr::error_line(
            "\n With adjacent input, is not possible calculate probabilistic indexs");
    }
    // The earlier revision also refuses "-pcHeur all" without PC.
    const bool heur_given = d.pcHeur > 0 || (revision::earlier_options && d.pcHeurAll);
    if (heur_given && !d.selPC) {
        errors += pvr::error_line("\n -pcHeur not active. PC not selected.");
    }
    if (d.selBCIIC && !d.selIIC) {
        errors += pvr::error_line("\n To calculate BCIIC you also have to select IIC.");
    }
    if (d.selBCPC && !d.selPC) {
        errors += pvr::error_line("\n To calculate BCPC you also have to select PC.");
    }
    // After the last word: a later "-t" may still change the type.
    if (d.multipleValues && d.adjType) {
        errors += pvr::error_line(
            "\n No threshold sweep can be defined with -confMultipleValues and -t adj: binary "
            "links are read from the connection file");
    } else if (d.multipleValues) {
        const std::uint64_t runs = sweep_run_count(d.multiMin, d.multiMax, d.multiStep);
        if (runs == 0) {
            errors += pvr::error_line(
                "\n -confMultipleValues: the step never takes the value from min to max "
                "(it must be positive and large enough to change the value).");
        } else if (runs > sweep_run_limit) {
            errors += pvr::error_line("\n -confMultipleValues: the sweep would make " +
                                      std::to_string(runs) + " runs, more than the " +
                                      std::to_string(sweep_run_limit) +
                                      " allowed (use a larger step or a narrower range).");
        } else if (given.sweep && binary && (d.distType || d.probType) && sweep_reaches_zero(d)) {
            // Refused before the first run, as -confAdj 0 is.
            errors +=
                pvr::error_line("\n -confMultipleValues: the sweep would run at the threshold 0 (" +
                                threshold_needed(d) + ").");
        }
    }

    if (d.writeComponents && !d.selNC) {
        pvr::message_line(
            "\n The option -wcomp will only be used if the NC index is selected "
            "(-NC)\xE2\x80\x9D.");
        d.writeComponents = false;
    }
    if (d.writeLinks && !binary) {
        pvr::message_line(
            "\n The option -wlinks will only be used if there is at least one binary index "
            "selected.");
        d.writeLinks = false;
    }
    if (d.writeDirectProbabilities && !probabilistic) {
        pvr::message_line(
            "\n The option -wprobdir will only be used if there is at least one probabilistic "
            "index selected.");
        d.writeDirectProbabilities = false;
    }
    if (d.writeMaxProductProbabilities && !d.selPC) {
        pvr::message_line(
            "\n The option -wprobmax will only be used if the PC index has been selected.");
        d.writeMaxProductProbabilities = false;
    }
    if constexpr (revision::earlier_options) return errors;  // no link-use output there
    if (d.linkCentralityPC && !d.selPC) {
        pvr::message_line(
            "\n The option -linkcentralityPC will only be used if the PC index has been "
            "selected.");
        d.linkCentralityPC = false;
    }
    if (d.linkCentralityPC && d.pcHeur > 0) {
        pvr::message_line(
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
    replace_first(text, "_b+_", "_b_" + number_text(confAdj, thresholdDigits) + "_");
    replace_first(
        text, "_p+_",
        "_p_" + number_text(confProbDist, thresholdDigits) + "_" + number_text(confProbProb) + "_");
    prefix = text;
}

namespace {

// NL, BC(IIC) and BC(PC) are left out on purpose: the last two come only
// with IIC and PC, and NL alone leaves the threshold out of the names (such
// a sweep is refused by sweep_name_clash).
bool takes_binary_marker(const dataArg& d) {
    return d.selCCP || d.selLCP || d.selIIC || d.selH || d.selNC || d.selBC;
}
bool takes_probability_marker(const dataArg& d) { return d.selPC || d.selAWF || d.selF; }

}  // namespace

void corregeix_prefixe(dataArg& d) {
    if (takes_binary_marker(d) && d.prefix.find("_b_") == std::string::npos) {
        d.setPrefix(d.prefix + "_b+_");
    }
    if (takes_probability_marker(d) && d.prefix.find("_p_") == std::string::npos) {
        d.setPrefix(d.prefix + "_p+_");
    }
}

namespace {

// A stretch of evenly spaced floats: going up from v the spacing stays u up
// to hi. Inside it every sum rounds to a multiple of u.
struct floatStretch {
    double u, hi;
};

floatStretch stretch_of(float v) {
    const double u =
        static_cast<double>(std::nextafter(v, std::numeric_limits<float>::infinity())) - v;
    // Around 0 the spacing is the smallest one from -2^-125 to 2^-125.
    if (u == static_cast<double>(std::numeric_limits<float>::denorm_min())) {
        return {u, std::ldexp(1.0, -125)};
    }
    // [2^e, 2^(e+1)) going up; below 0, (-2^(e+1), -2^e].
    return {u, v > 0 ? std::ldexp(u, 24) : -std::ldexp(u, 23)};
}

// Steps of d each that the sweep can take at once from v, counting the run at
// v: the values stay below max and two spacings below the stretch's end, so
// that every sum on the way rounds on the same grid. 0 where none can.
std::uint64_t even_steps(float v, float max, double d) {
    const floatStretch s = stretch_of(v);
    const double top = s.hi - 2 * s.u;  // the highest value a jump may reach
    if (!(d > 0) || !(v + d <= top)) return 0;
    // In units of the spacing every quantity is a whole number below 2^26.
    const auto units = [&s](double x) { return static_cast<std::int64_t>(std::llround(x / s.u)); };
    const std::int64_t step = units(d);
    const std::int64_t in_stretch = units(top - v) / step;
    if (!(max <= top)) return static_cast<std::uint64_t>(in_stretch);
    const std::int64_t below_max = (units(max - v) + step - 1) / step;
    return static_cast<std::uint64_t>(std::min(in_stretch, below_max));
}

}  // namespace

std::uint64_t sweep_run_count(float min, float max, float step) {
    // Replays the driver's float accumulation. Inside a stretch of evenly
    // spaced floats the rounded increment is the same at every step once one
    // step was taken there (under a tie the first sum lands on an even
    // multiple, and every later one does too), so those steps are counted
    // at once; a sweep then costs a few steps per power of two it crosses.
    std::uint64_t below = 0;  // runs before the one at max
    float v = min;
    bool settled = false;  // v was reached by a step inside its stretch
    while (max > v) {
        const float next = v + step;
        if (std::isnan(next)) return below + 2;  // the driver's loop ends on a NaN
        if (!(next > v)) return 0;
        if (settled) {
            const double d = static_cast<double>(next) - v;
            const std::uint64_t at_once = even_steps(v, max, d);
            if (at_once > 1) {
                below += at_once;
                v = static_cast<float>(v + static_cast<double>(at_once) * d);
                settled = false;
                continue;
            }
        }
        const floatStretch from = stretch_of(v), to = stretch_of(next);
        settled = from.u == to.u && from.hi == to.hi;
        ++below;
        v = next;
    }
    return below + 1;
}

bool sweep_never_ends(float min, float max, float step) {
    return sweep_run_count(min, max, step) == 0;
}

std::vector<sweepRun> plan_sweep(const dataArg& d) {
    std::vector<sweepRun> runs;
    // float on purpose: the value is accumulated in single precision, so a
    // run just below multiMax can print like multiMax.
    float v = d.multiMin;
    while (d.multiMax > v) {
        runs.push_back({v, 6});
        v = v + d.multiStep;
    }
    runs.push_back({d.multiMax, 6});

    // Values written alike get one more digit each round, but the one that
    // reads back from the shared text keeps it. Nine digits write any two
    // floats apart, and the values all differ.
    for (bool raised = true; raised;) {
        raised = false;
        std::map<std::string, std::vector<sweepRun*>> alike;
        for (sweepRun& r : runs) alike[number_text(r.value, r.digits)].push_back(&r);
        for (const auto& [text, group] : alike) {
            if (group.size() < 2) continue;
            for (sweepRun* r : group) {
                const bool reads_back =
                    r->digits == 6 && std::strtof(text.c_str(), nullptr) == r->value;
                if (!reads_back && r->digits < 9) {
                    ++r->digits;
                    raised = true;
                }
            }
        }
    }
    return runs;
}

dataArg sweep_run_record(const dataArg& d, const sweepRun& r) {
    dataArg run = d;
    run.confAdj = r.value;
    run.confProbDist = r.value;
    run.thresholdDigits = r.digits;
    // The user's own markers were filled when -prefix was read; each run
    // fills them again with its thresholds, or every run would be named
    // after the same ones.
    const std::string& given = run.prefixAsGiven;
    if (given.find("_b+_") != std::string::npos || given.find("_p+_") != std::string::npos)
        run.setPrefix(given);
    corregeix_prefixe(run);
    return run;
}

std::vector<std::string> per_run_files(const dataArg& d) {
    std::vector<std::string> names;
    const std::pair<bool, const std::string*> files[] = {
        {d.writeNodeImportances, &d.fileNodeImportances},
        {d.writeLinkImprovement, &d.fileLinkImprovement},
        {d.writeLinkRemoval, &d.fileLinkRemoval},
        {d.writeLinkChange, &d.fileLinkChange},
        {d.writeComponents, &d.fileComponents},
        {d.writeLinks, &d.fileLinks},
        {d.writeDirectProbabilities, &d.fileDirectProbabilities},
        {d.writeMaxProductProbabilities, &d.fileMaxProductProbabilities},
        {d.linkCentralityPC, &d.fileUsedLinksPC},
        {d.writeEvents, &d.fileEvents},
    };
    for (const auto& [written, name] : files) {
        if (written) names.push_back(*name);
    }
    return names;
}

namespace {

// Why two runs of d's sweep share their names: the values are in no marker.
std::string names_without_threshold(const dataArg& d) {
    std::string held;
    if (takes_binary_marker(d) && d.prefix.find("_b_") != std::string::npos) held = "_b_";
    if (takes_probability_marker(d) && d.prefix.find("_p_") != std::string::npos) {
        held += held.empty() ? "_p_" : " and _p_";
    }
    if (held.empty()) return "none of the selected indices puts the threshold into the file names";
    return "the prefix " + d.prefix + " holds " + held +
           ", which keeps the threshold out of the file names";
}

}  // namespace

std::string sweep_name_clash(const dataArg& d, const std::vector<sweepRun>& plan) {
    std::map<std::string, std::size_t> writer;  // file name -> the run writing it
    for (std::size_t k = 0; k < plan.size(); ++k) {
        for (const std::string& name : per_run_files(sweep_run_record(d, plan[k]))) {
            const auto [at, added] = writer.emplace(name, k);
            if (added || at->second == k) continue;
            const sweepRun& first = plan[at->second];
            return "Error: The sweep was not run: its runs at " +
                   number_text(first.value, first.digits) + " and " +
                   number_text(plan[k].value, plan[k].digits) + " would both write " + name + " (" +
                   names_without_threshold(d) + ")";
        }
    }
    return "";
}

int parse_command_line(const std::vector<std::string>& words, dataArg& d) {
    if constexpr (!revision::earlier_options) {
        for (const std::string& w : words) d.command += shell_word(w) + " ";
    }
    if (words.size() <= 1) d.help = 1.0f;
    givenWords given;
    int errors = parse_words(words, d, given);
    errors += check_options(d, given);
    return errors;
}

void print_usage() {
    if constexpr (revision::earlier_options) {
        pvr::message_line("Velmora GNU 2.7.1 - Command line version 1.0.53 (g++Mac64 bits) ");
    } else {
        pvr::message_line("Velmora GNU 2.7.3 - Command line version 1.0.92 (gcc) ");
    }
    pvr::message_line("Usage:");
    pvr::message_line(
        "velmora -nodeFile nfile -conFile cfile [-*] [-t dist|prob|adj [all|notall]]");
    pvr::message_line(" [-confAdj value [-NL] [-NC] [-H] [-CCP] [-LCP] [-BC] [-BCIIC] [-IIC]]");
    pvr::message_line(" [-confProb distance prob [-F] [-AWF] [-BCPC] [-PC]] ");
    pvr::message_line(" [-confMultipleValues min max step]  [onlyoverall]");
    if constexpr (revision::earlier_options) {
        pvr::message_line(" [-pcHeur <all> | value] [-add] [-removal [<maxValue> value]] ");
        pvr::message_line(
            " [-improvement [<maxValue> value]] [-change]  [-double] [-simple] [-noout]");
    } else {
        pvr::message_line(" [-pcHeur <all> | value] [-nodetypes]  ");
        pvr::message_line(" [-linkcentralityPC] [-removal [<maxValue> value]]");
        pvr::message_line(" [-improvement [<maxValue> value]] [-change] [-screenout]");
    }
    pvr::message_line(
        " [-wcomp] [-wlinks] [-wprobdir] [-wprobmax] [-landArea area] [-prefix pname]");
    pvr::message_line("\nOptions:");
    for (const optionEntry& o : kOptions) {
        if (!in_this_build(o)) continue;
        std::string line = "  ";
        for (const std::string& spelling : spellings(o)) {
            line += (line.size() > 2 ? ", " : "") + spelling;
        }
        if (o.values[0] != '\0') line += std::string(" ") + o.values;
        line.resize(std::max<std::size_t>(line.size() + 2, 36), ' ');
        pvr::message_line(line + o.meaning);
    }
    pvr::message_line(
        "\nREADME.md, at the top of velmora's source tree, describes every option and file in "
        "full.");
    pvr::message_line(
        "scripts/gis_to_velmora.py turns a GIS or spreadsheet export (CSV) into the two input "
        "files.");
}
