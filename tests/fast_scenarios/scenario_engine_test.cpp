// The scenario engine against the reference path, which builds and evaluates
// every scenario on its own: every result file, the events file and the
// screen, byte for byte (time stamps and timings aside), on seeded random
// landscapes built to tie, for every option set. A failure names the seed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/pelvaroProgram.h"
#include "app/dataArg.h"
#include "app/run_driver.h"
#include "base/reports.h"
#include "base/revision.h"
#include "fast_scenarios/scenarioEngine.h"

namespace {

namespace fs = std::filesystem;

enum class shape {
    scattered,    // integer coordinates: many equal distances and equal-length paths
    grid,         // a unit grid with holes: every link the same length
    zeros,        // scattered, with pairs at distance 0 (probability 1)
    components,   // clusters out of reach of each other, and isolated patches
    probability,  // direct probabilities from a few values, 1 among them
    links,        // 0/1 links
    touching,     // every pair listed, as a GIS lists them: discs, edge to edge, touching at 0
    near_ties     // probabilities one float apart, 1 and a long link: sums one rounding apart
};

struct landscapeFiles {
    std::string nodes, connections;
};

// n patches; with types, a third column of node types (candidates 0, some -1);
// with change, a fourth column. Pairs beyond `reach` are not listed.
landscapeFiles make_landscape(std::mt19937& rng, shape kind, bool types, bool change,
                              int most = 28) {
    std::uniform_int_distribution<int> count(most > 28 ? most / 2 : 6, most);
    const int n = count(rng);
    std::vector<std::pair<int, int>> at(static_cast<std::size_t>(n));
    const int side = kind == shape::grid ? 6 : most > 28 ? 40 : 12;
    for (int i = 0; i < n; ++i) {
        at[i] = {static_cast<int>(rng() % side), static_cast<int>(rng() % side)};
        if (kind == shape::components) at[i].first += 100 * static_cast<int>(rng() % 3);
    }
    std::ostringstream nodes, cons;
    const float areas[] = {1, 2, 0.5f, 3, 1, 7.25f, 0};
    if (kind == shape::touching) {
        for (int i = 0; i < n; ++i) {
            nodes << i + 1 << "\t" << areas[rng() % 7];
            if (types) nodes << "\t" << (rng() % 6 == 0 ? 0 : 1);
            nodes << "\n";
        }
        // Discs of radius 0.3 to 1 on the grid of `at`; a third of the
        // patches moved against the one before, so clusters and chains touch.
        std::vector<double> x(n), y(n), r(n);
        for (int i = 0; i < n; ++i) {
            r[i] = 0.3 + 0.1 * static_cast<double>(rng() % 8);
            x[i] = at[i].first;
            y[i] = at[i].second;
            if (i > 0 && rng() % 3 == 0) {
                x[i] = x[i - 1] + r[i - 1] + r[i] - 0.1 * static_cast<double>(rng() % 3);
                y[i] = y[i - 1];
            }
        }
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j) {
                const double centres = std::hypot(x[i] - x[j], y[i] - y[j]);
                const double d = std::round(std::max(0.0, centres - r[i] - r[j]) * 10) / 10;
                cons << i + 1 << "\t" << j + 1 << "\t" << d;
                if (change) cons << "\t" << (rng() % 3 == 0 ? 0.0 : d / 2);
                cons << "\n";
            }
        }
        return {nodes.str(), cons.str()};
    }
    if (kind == shape::near_ties) {
        const float large_areas[] = {1, 2, 0.5f, 1000, 3};
        for (int i = 0; i < n; ++i) {
            nodes << i + 1 << "\t" << large_areas[rng() % 5];
            if (types) nodes << "\t" << (rng() % 5 == 0 ? 0 : 1);
            nodes << "\n";
        }
        // Lengths -ln p one to two floats apart, steps of 16 and 62 that carry
        // them where float spacings are wider than their gaps, and p = 1.
        auto floats_from = [](float p, int k) {
            for (; k > 0; --k) p = std::nextafter(p, 2.0f);
            for (; k < 0; ++k) p = std::nextafter(p, 0.0f);
            return p;
        };
        const float probabilities[] = {1.0f,
                                       1.0f,
                                       0.5f,
                                       floats_from(0.5f, 1),
                                       floats_from(0.5f, 2),
                                       floats_from(0.5f, -1),
                                       1e-7f,
                                       1e-27f,
                                       0.9f,
                                       floats_from(0.9f, 1),
                                       0.25f,
                                       floats_from(0.25f, 1),
                                       0.0f};
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                if (rng() % 20 >= 7) continue;
                cons << i + 1 << "\t" << j + 1 << "\t" << std::setprecision(9)
                     << probabilities[rng() % 12];
                if (change) cons << "\t" << probabilities[rng() % 13];
                cons << "\n";
            }
        return {nodes.str(), cons.str()};
    }
    for (int i = 0; i < n; ++i) {
        nodes << i + 1 << "\t" << areas[rng() % 7];
        if (types) {
            const unsigned r = rng() % 10;
            // The earlier revision knows no type -1.
            nodes << "\t" << (r < 2 ? 0 : r < 3 && !revision::earlier_options ? -1 : 1);
        }
        nodes << "\n";
    }
    const float probabilities[] = {1.0f, 0.5f, 0.25f, 0.1f, 0.7f, 0.9f};
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const double dx = at[i].first - at[j].first, dy = at[i].second - at[j].second;
            double d = std::sqrt(dx * dx + dy * dy);
            if (kind == shape::grid && d > 1.5) continue;
            if (d > 5 || rng() % 5 == 0) continue;
            if (kind == shape::zeros && rng() % 4 == 0) d = 0;
            cons << i + 1 << "\t" << j + 1 << "\t";
            if (kind == shape::probability)
                cons << probabilities[rng() % 6];
            else if (kind == shape::links)
                cons << (rng() % 4 == 0 ? 0 : 1);
            else
                cons << d;
            if (change) {
                if (kind == shape::probability)
                    cons << "\t" << probabilities[rng() % 6];
                else if (kind == shape::links)
                    cons << "\t" << rng() % 2;
                else
                    cons << "\t" << (rng() % 3 == 0 ? 0.0 : d * (0.5 + (rng() % 10) / 10.0));
            }
            cons << "\n";
        }
    }
    return {nodes.str(), cons.str()};
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Time stamps and processor times differ from run to run, and each run has
// a directory of its own.
std::string without_times(std::string text) {
    static const std::regex stamp("(started at|ended at): [^\n]*");
    static const std::regex seconds("(:  ?)[0-9][^\n]*seconds");
    static const std::regex total("Total processing time:[^\n]*");
    static const std::regex directory("Result files written to: [^\n]*");
    text = std::regex_replace(text, stamp, "$1: T");
    text = std::regex_replace(text, seconds, "$1T seconds");
    text = std::regex_replace(text, directory, "Result files written to: D");
    return std::regex_replace(text, total, "Total processing time: T");
}

// Runs the command line in a fresh directory holding the landscape; returns
// every file left there and the screen, under their names.
std::map<std::string, std::string> run(const landscapeFiles& files,
                                       const std::vector<std::string>& words, bool engine) {
    const fs::path previous = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "velmora_engine_XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());
    std::ofstream(dir / "nodes.txt") << files.nodes;
    std::ofstream(dir / "cons.txt") << files.connections;
    fs::current_path(dir);
    dataArg d;
    std::vector<std::string> line = {"velmora", "-nodeFile", "nodes.txt", "-conFile", "cons.txt"};
    line.insert(line.end(), words.begin(), words.end());
    std::map<std::string, std::string> out;
    if (parse_command_line(line, d) != 0) {
        ADD_FAILURE() << "command line refused";
    } else {
        scenario_engine_default = engine;
        testing::internal::CaptureStdout();
        execution(d);
        std::fflush(stdout);
        out["(screen)"] = without_times(testing::internal::GetCapturedStdout());
        scenario_engine_default = true;
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        std::string bytes = slurp(entry.path());
        out[name] = name.find("execution_events") != std::string::npos ? without_times(bytes) : bytes;
    }
    fs::current_path(previous);
    fs::remove_all(dir);
    return out;
}

std::string joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += w + " ";
    return s;
}

void expect_same_runs(const landscapeFiles& files, const std::vector<std::string>& words,
                      const std::string& trace) {
    const auto reference = run(files, words, false);
    const auto fast = run(files, words, true);
    ASSERT_EQ(reference.size(), fast.size()) << trace;
    for (const auto& [name, bytes] : reference) {
        const auto it = fast.find(name);
        ASSERT_NE(it, fast.end()) << trace << "missing " << name;
        EXPECT_EQ(bytes, it->second) << trace << name << "\nnodes:\n"
                                     << files.nodes << "connections:\n"
                                     << files.connections;
    }
}

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

struct optionCase {
    shape kind;
    bool types;  // node types (candidates, -1) in a third column
    const char* options;
    bool change = false;  // a fourth column, for -change
};

const optionCase kCases[] = {
    {shape::scattered, false, "-t dist -confAdj 3 -confProb 4 0.5 -PC -IIC"},
    {shape::scattered, false,
     "-t dist -confAdj 2.5 -confProb 3 0.5 -NL -NC -H -CCP -LCP -IIC -F -AWF -PC -wcomp -wprobmax"},
    {shape::scattered, false, "-t dist -confAdj 3 -H"},
    {shape::scattered, false, "-t dist -confAdj 3 -confProb 4 0.5 -PC -pcHeur 0.3"},
    {shape::scattered, false, "-t dist -confAdj 3 -confProb 4 0.5 -PC -pcHeur all"},
    {shape::scattered, false, "-t dist -confAdj 3 -confProb 4 0.5 -PC -IIC -landArea 60"},
    {shape::scattered, false, "-t dist -confAdj 3 -confProb 4 0.5 -PC -IIC -landArea 0.5"},
    {shape::grid, false, "-t dist -confAdj 1 -confProb 1 0.5 -PC -IIC -H -BCIIC -BCPC"},
    {shape::grid, true, "-t dist -confAdj 1.5 -confProb 1 0.5 -PC -IIC -H -NC -CCP -F -AWF"},
    {shape::zeros, false, "-t dist -confAdj 3 -confProb 4 0.5 -PC -IIC"},
    {shape::zeros, true, "-t dist -confAdj 3 -confProb 4 0.5 -PC -IIC -LCP -NL"},
    {shape::zeros, false, "-t dist -confAdj 3 -confProb 4 0.5 -PC -pcHeur 0.4"},
    {shape::components, true, "-t dist -confAdj 4 -confProb 4 0.5 -PC -IIC -NC -CCP -LCP"},
    {shape::components, false, "-t dist -confAdj 4 -confProb 4 0.5 -PC -IIC onlyoverall"},
    {shape::probability, false, "-t prob -confAdj 0.3 -PC -IIC -F -AWF"},
    {shape::probability, true, "-t prob -confAdj 0.6 -PC -H -IIC -pcHeur 0.2"},
    {shape::links, true, "-t adj -IIC -H -NC -CCP -LCP -NL"},
    // Link scenarios.
    {shape::scattered, false,
     "-t dist -confAdj 3 -confProb 4 0.5 -PC -IIC -H -NL -NC -CCP -LCP -F -AWF -removal "
     "-improvement -change",
     true},
    {shape::scattered, true, "-t dist -confAdj 3 -confProb 4 0.5 -PC -IIC -removal maxValue 3.5",
     false},
    {shape::grid, false, "-t dist -confAdj 1 -confProb 1 0.5 -PC -IIC -H -removal -improvement",
     false},
    {shape::grid, false, "-t dist -confAdj 1.5 -confProb 1 0.5 -PC -IIC -change", true},
    {shape::zeros, false, "-t dist -confAdj 3 -confProb 4 0.5 -PC -IIC -removal -improvement",
     false},
    {shape::zeros, true, "-t dist -confAdj 3 -confProb 4 0.5 -PC -change -pcHeur 0.4", true},
    {shape::components, false,
     "-t dist -confAdj 4 -confProb 4 0.5 -PC -IIC -NC -CCP -LCP -removal -improvement maxValue 4",
     false},
    {shape::scattered, false,
     "-t dist -confAdj 3 -confProb 4 0.5 -PC -linkcentralityPC -removal -improvement", false},
    {shape::probability, false, "-t prob -confAdj 0.3 -PC -IIC -F -AWF -removal -improvement "
                                "-change",
     true},
    {shape::probability, true, "-t prob -confAdj 0.6 -PC -H -pcHeur 0.2 -improvement maxValue 0.4",
     false},
    {shape::links, false, "-t adj -IIC -H -NC -CCP -LCP -NL -removal -improvement -change", true},
    // Every pair listed, touching patches at 0: the steps a least path can
    // take, and the scan's check at the patches a zero-length step reaches.
    {shape::touching, false, "-t dist -confAdj 3 -confProb 6 0.5 -PC -IIC -NC"},
    {shape::touching, true,
     "-t dist -confAdj 2 -confProb 6 0.5 -PC -IIC -F -removal -improvement -change", true},
    {shape::touching, false, "-t dist -confAdj 3 -confProb 6 0.5 -PC -pcHeur 0.2 -removal"},
    // Offers one rounding apart behind a zero-length step, where the scan's
    // float keys cannot tell them apart and it settles above the least length.
    {shape::near_ties, false, "-t prob -PC -removal -improvement"},
    {shape::near_ties, true, "-t prob -confAdj 0.5 -PC -IIC -removal -change", true},
    // p0 = 1: every listed pair certain, the pairs not listed still no link.
    {shape::scattered, true,
     "-t dist -confAdj 3 -confProb 4 1 -PC -F -AWF -removal -improvement -change", true},
};

TEST(ScenarioEngine, MatchesTheReferenceOnEveryOptionSet) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        for (const optionCase& c : kCases) {
            // The earlier revision has no link-use counters.
            const bool link_use = std::string(c.options).find("-linkcentralityPC") != std::string::npos;
            if (revision::earlier_options && link_use) continue;
            std::mt19937 rng(seed * 7919u + static_cast<unsigned>(c.kind));
            const landscapeFiles files = make_landscape(rng, c.kind, c.types, c.change);
            std::vector<std::string> words = words_of(c.options);
            if (c.types) words.push_back(revision::earlier_options ? "-add" : "-nodetypes");
            const std::string trace = "seed " + std::to_string(seed) + ": " + joined(words) + "\n";
            expect_same_runs(files, words, trace);
        }
    }
}

// Rows searched a few sources at a time: every total goes on from one block
// to the next, whatever the block size, down to one source.
TEST(ScenarioEngine, MatchesTheReferenceInBlocksOfFewSources) {
    const std::pair<int, unsigned> blocks[] = {{1, 1u}, {2, 2u}, {5, 3u}};  // sources, seed
    for (const auto& [block, seed] : blocks) {
        scenario_block_sources = block;
        for (const optionCase& c : kCases) {
            const bool link_use =
                std::string(c.options).find("-linkcentralityPC") != std::string::npos;
            if (revision::earlier_options && link_use) continue;
            std::mt19937 rng(seed * 7919u + static_cast<unsigned>(c.kind));
            const landscapeFiles files = make_landscape(rng, c.kind, c.types, c.change);
            std::vector<std::string> words = words_of(c.options);
            if (c.types) words.push_back(revision::earlier_options ? "-add" : "-nodetypes");
            expect_same_runs(files, words,
                             "block " + std::to_string(block) + ", seed " + std::to_string(seed) +
                                 ": " + joined(words) + "\n");
        }
    }
    scenario_block_sources = 0;
}

// Larger landscapes, in batches of several lane groups (a partial one last,
// and a partial pass), summed by every kernel the processor runs: two, four
// and eight groups a pass.
TEST(ScenarioEngine, MatchesTheReferenceInBatchesOfSeveralLaneGroups) {
    const int widest = sweep_pass_groups();
    for (int cap = 2; cap <= widest; cap *= 2) {
        sweep_pass_cap = cap;
        // Past one full pass, and a partial one after it.
        scenario_batch_lanes = (cap + 1) * kLanes;
        for (unsigned seed = 1; seed <= 2; ++seed) {
            std::mt19937 rng(seed * 31u);
            const landscapeFiles files = make_landscape(rng, shape::scattered, true, false, 150);
            std::vector<std::string> words = words_of(
                "-t dist -confAdj 2.5 -confProb 4 0.5 -PC -IIC -H -NC -CCP -LCP -NL -F -AWF");
            words.push_back(revision::earlier_options ? "-add" : "-nodetypes");
            expect_same_runs(files, words,
                             "seed " + std::to_string(seed) + ", " + std::to_string(cap) +
                                 " groups a pass\n");
        }
    }
    sweep_pass_cap = 0;
    scenario_batch_lanes = 0;
}

// Where a reservation of the engine fails (made to fail through the test
// hook), it releases what it holds and the reference path finishes the run:
// every result file and the screen as the reference leaves them, no labelled
// memory report, and one note among the reference's lines.
TEST(ScenarioEngine, HandsTheRunToTheReferenceWhereItsMemoryRunsOut) {
    struct Case {
        const char* name;
        const char* options;
        bool types, change;
        const char* hook;
        // Reservations under the hook that still succeed; -1: as many as there
        // are node-removal batches (the failure then hits the next family),
        // -2: one more.
        int after;
    };
    const Case cases[] = {
        {"its rows", "-t dist -confAdj 3 -confProb 4 0.5 -PC -IIC -removal", false, false,
         "scenario_rows", 0},
        {"its rows, before the p* file streamed any",
         "-t dist -confAdj 3 -confProb 4 0.5 -PC -wprobmax -removal", false, false, "scenario_rows",
         0},
        {"its rows beside the link-use counters",
         "-t dist -confAdj 3 -confProb 4 0.5 -PC -linkcentralityPC -removal", false, false,
         "scenario_rows", 0},
        {"its scratch, at the global link counts", "-t dist -confAdj 3 -H -NC -IIC", true, false,
         "scenario_search", 0},
        {"its scratch, at the global PC", "-t dist -confAdj 3 -confProb 4 0.5 -PC -F -AWF", true,
         false, "scenario_search", 0},
        {"the first node batch", "-t dist -confAdj 3 -confProb 4 0.5 -PC -IIC -H", false, false,
         "scenario_batch", 0},
        {"a later node batch", "-t dist -confAdj 3 -confProb 4 0.5 -PC -IIC -NC", true, false,
         "scenario_batch", 2},
        {"a later node batch, the p* file streamed",
         "-t dist -confAdj 3 -confProb 4 0.5 -PC -wprobmax", true, false, "scenario_batch", 2},
        {"a candidate batch", "-t dist -confAdj 3 -confProb 4 0.5 -PC -IIC -F -AWF", true, false,
         "scenario_batch", -1},
        {"a link batch",
         "-t dist -confAdj 3 -confProb 4 0.5 -PC -IIC -H -removal -improvement -change", false,
         true, "scenario_batch", -2},
    };
    const std::regex note(
        "Note: the fast scenario computation ran out of memory \\(it needs about [0-9.]+ "
        "(bytes|kB|MB) and [0-9.]+ (bytes|kB|MB|GB) are available\\): the scenarios are "
        "computed the slower way, with the same results\\.\n");
    scenario_batch_lanes = kLanes;
    for (const Case& c : cases) {
        if (revision::earlier_options &&
            std::string(c.options).find("-linkcentralityPC") != std::string::npos)
            continue;  // the earlier revision has no link-use counters
        std::mt19937 rng(4242u);
        const landscapeFiles files = make_landscape(rng, shape::scattered, c.types, c.change, 60);
        std::vector<std::string> words = words_of(c.options);
        if (c.types) words.push_back(revision::earlier_options ? "-add" : "-nodetypes");
        int removal_batches = 0, evaluated = 0;
        std::istringstream lines(files.nodes);
        for (std::string line; std::getline(lines, line);)
            if (!c.types || line.substr(line.rfind('\t') + 1) == "1") ++evaluated;
        removal_batches = (evaluated + kLanes - 1) / kLanes;
        const int after = c.after == -1   ? removal_batches
                          : c.after == -2 ? removal_batches + 1
                                          : c.after;
        SCOPED_TRACE(std::string(c.name) + ": " + joined(words));

        const auto reference = run(files, words, false);
        pvr::fail_reservations_labelled(c.hook, after);
        const auto fast = run(files, words, true);
        pvr::fail_reservations_labelled("");
        ASSERT_EQ(reference.size(), fast.size());
        int notes = 0;
        for (const auto& [name, bytes] : reference) {
            const auto it = fast.find(name);
            ASSERT_NE(it, fast.end()) << "missing " << name;
            EXPECT_EQ(it->second.find("Not enough memory in"), std::string::npos) << name;
            std::smatch found;
            std::string text = it->second;
            if (std::regex_search(text, found, note)) {
                ++notes;
                text = found.prefix().str() + found.suffix().str();
            }
            EXPECT_EQ(text, bytes) << name;
        }
        EXPECT_EQ(notes, 1);
    }
    scenario_batch_lanes = 0;
}

// The earlier revision's "-simple" runs the engine over floats. Removal
// takes the pairs at distance 0 of the zeros shape too.
TEST(ScenarioEngine, MatchesTheReferenceInSinglePrecision) {
    if (!revision::earlier_options) GTEST_SKIP() << "earlier revision only";
    for (unsigned seed = 1; seed <= 6; ++seed) {
        for (shape kind : {shape::scattered, shape::grid, shape::zeros, shape::touching}) {
            std::mt19937 rng(seed * 104729u + static_cast<unsigned>(kind));
            const landscapeFiles files = make_landscape(rng, kind, false, false);
            const std::vector<std::string> words =
                words_of("-t dist -confAdj 3 -confProb 4 0.5 -PC -IIC -H -removal -simple");
            expect_same_runs(files, words, "seed " + std::to_string(seed) + "\n");
        }
    }
}

// Touching patches: a pair at distance 0 is a step of length 0 (p = 1), and
// link removal takes it away. Zero steps tie every path through them; each
// removal must leave the reference's bits, in every precision the build runs.
TEST(ScenarioEngine, MatchesTheReferenceRemovingTouchingPatches) {
    struct touchingCase {
        const char* name;
        const char* connections;
        const char* options;
    };
    const touchingCase cases[] = {
        // Each pair of 1, 2, 3 is also joined through the third at length 0.
        {"a triangle of touching patches, and a tail", "1\t2\t0\n2\t3\t0\n1\t3\t0\n3\t4\t1\n",
         "-t dist -confAdj 1 -confProb 1 0.5 -PC -IIC -NL -H -removal"},
        // 1-2 at 0 is the only bridge between {1, 4} and {2, 3, 5}.
        {"a touching pair as the only bridge", "1\t2\t0\n1\t4\t2\n2\t3\t0\n3\t5\t1\n2\t5\t1\n",
         "-t dist -confAdj 1 -confProb 1 0.5 -PC -IIC -NC -CCP -LCP -F -AWF -removal"},
        // 1-3 at 0 beside a path of two touching steps, under a minimum
        // probability that prunes the long links.
        {"a touching pair beside a touching path",
         "1\t3\t0\n1\t2\t0\n2\t3\t0\n3\t4\t3\n4\t5\t0\n1\t5\t4\n",
         "-t dist -confAdj 2 -confProb 1 0.5 -PC -pcHeur 0.2 -removal -improvement"},
    };
    std::vector<const char*> precisions = {""};
    if (revision::earlier_options) precisions.push_back("-simple");
    for (const touchingCase& c : cases) {
        for (const char* precision : precisions) {
            std::vector<std::string> words = words_of(c.options);
            if (*precision) words.push_back(precision);
            expect_same_runs({"1\t1\n2\t2\n3\t0.5\n4\t3\n5\t7.25\n", c.connections}, words,
                             std::string(c.name) + ": " + joined(words) + "\n");
        }
    }
}

// The engine's own claim, row by row: every scenario row whose PC distances
// it repaired is the reference search's row of that scenario, bit for bit
// (the test hook searches each again). Result files show six digits; this
// sees the last bit, where a zero-length step or offers one rounding apart
// let the reference settle above the least length.
TEST(ScenarioEngine, EveryRepairedRowIsTheReferenceSearchsRow) {
    struct Case {
        shape kind;
        bool types, change;
        const char* options;
    };
    const Case cases[] = {
        {shape::near_ties, true, true, "-t prob -PC -removal -improvement -change"},
        {shape::near_ties, false, false, "-t prob -PC -pcHeur 0.3 -removal -improvement"},
        {shape::touching, true, true, "-t dist -confProb 6 0.5 -PC -removal -improvement -change"},
        {shape::zeros, true, true, "-t dist -confProb 4 0.5 -PC -removal -improvement -change"},
    };
    std::vector<const char*> precisions = {""};
    if (revision::earlier_options) precisions.push_back("-simple");
    scenario_check_rows = true;
    for (unsigned seed = 1; seed <= 25; ++seed) {
        for (const Case& c : cases) {
            for (const char* precision : precisions) {
                std::mt19937 rng(seed * 6151u + static_cast<unsigned>(c.kind));
                const landscapeFiles files = make_landscape(rng, c.kind, c.types, c.change);
                std::vector<std::string> words = words_of(c.options);
                if (c.types) words.push_back(revision::earlier_options ? "-add" : "-nodetypes");
                if (*precision) words.push_back(precision);
                scenario_rows_differing = 0;
                run(files, words, true);
                EXPECT_EQ(scenario_rows_differing, 0)
                    << "seed " << seed << ": " << joined(words) << "\nnodes:\n"
                    << files.nodes << "connections:\n"
                    << files.connections;
            }
        }
    }
    scenario_check_rows = false;
}

// Where rounding decides: sums that swallow a step or a term (lengths and
// attributes more than 2^24 apart, where in single precision d + w rounds
// back to d and patches at one distance are each other's best predecessor),
// and offers that the scan's float keys cannot tell apart. Every precision
// the build runs.
TEST(ScenarioEngine, MatchesTheReferenceWhereRoundingDecides) {
    struct swallowCase {
        const char* name;
        const char* nodes;
        const char* connections;
        const char* options;
        bool types;
    };
    const swallowCase cases[] = {
        // From 1, 2 is at 17.33 (p 0.5^25) and 3 and 4 sit at that same
        // float: without link 1-2 or patch 2 neither can be reached.
        {"long link, then three near-certain ones", "1\t1\n2\t1\n3\t1\n4\t1\n",
         "1\t2\t25000\n2\t3\t0.001\n2\t4\t0.001\n3\t4\t0.001\n",
         "-t dist -confProb 1000 0.5 -PC -removal", false},
        // -ln 0.99999994 = 5.96e-8 vanishes against -ln 0.1 = 2.30: without
        // 2, patches 3 and 4 are out of 1's reach (PC of 2: 52.8302).
        {"three near-certain links behind a 0.1 one", "1\t1\n2\t1\n3\t1\n4\t1\n",
         "1\t2\t0.1\n2\t3\t0.99999994\n2\t4\t0.99999994\n3\t4\t0.99999994\n", "-t prob -PC", false},
        // From 8 the chain 3-2-1-24 sits at one float: removed 2 is then a
        // best successor of 3, which must not bring it back.
        {"removed patch inside a swallowed chain", "1\t1\n2\t7.25\n3\t3\n8\t2\n24\t1\n",
         "1\t2\t0.99999994\n1\t24\t0.99999994\n3\t2\t0.99999994\n3\t8\t0.1\n", "-t prob -PC",
         false},
        // Attributes 5e-5 to 1e8, lengths 6e-8 to 28. From 5 (behind 2e-8)
        // 7, 6, 2 and 10 sit at one float: with link 6-2 removed or made
        // 1e-8, 2 and 10 must lose what came through it. Candidate 9 joins
        // by a near-certain link.
        {"attributes and lengths beyond 2^24, a candidate and link changes",
         "2\t100000000\t1\n3\t2\t1\n5\t100000000\t1\n6\t5e-05\t1\n7\t5e-05\t1\n"
         "8\t30000000\t1\n9\t20000000\t0\n10\t0.001\t1\n",
         "3\t2\t0.5\t0.99999994\n6\t2\t0.9999999\t1e-08\n10\t2\t0.99999994\t1e-05\n"
         "6\t3\t0.5\t1e-08\n8\t3\t1e-07\t1e-07\n7\t5\t2e-08\t0.9999998\n"
         "7\t6\t0.99999994\t1e-12\n9\t6\t0.99999994\t0.5\n9\t8\t0.1\t0.1\n",
         "-t prob -confAdj 0.9 -PC -IIC -removal -improvement -change", true},
        // From 1, patches 3 and 4 (one zero-length step apart) are offered
        // 16.81124270 and 16.81124282 through 2: one float to the scan, which
        // settles 4 first at the longer. Globally, without 5, or once link
        // 2-4 changes from 0.3 to 0.5: the engine must search such rows.
        {"offers one rounding apart behind a zero-length step", "1\t1\n2\t1\n3\t1\n4\t1\n",
         "1\t2\t1e-07\n2\t3\t0.50000006\n2\t4\t0.5\n3\t4\t1\n", "-t prob -PC -removal", false},
        {"the same offers once patch 5 is gone", "1\t1\n2\t1\n3\t1\n4\t1\n5\t1\n",
         "1\t2\t1e-07\n2\t3\t0.50000006\n2\t4\t0.5\n3\t4\t1\n1\t5\t1e-07\n5\t3\t0.9\n",
         "-t prob -PC", false},
        {"the same offers once a link changes", "1\t1\n2\t1\n3\t1\n4\t1\n",
         "1\t2\t1e-07\t1e-07\n2\t3\t0.50000006\t0.50000006\n2\t4\t0.3\t0.5\n3\t4\t1\t1\n",
         "-t prob -PC -change", false},
    };
    std::vector<const char*> precisions = {""};
    if (revision::earlier_options) precisions.push_back("-simple");
    for (const swallowCase& c : cases) {
        for (const char* precision : precisions) {
            std::vector<std::string> words = words_of(c.options);
            if (c.types) words.push_back(revision::earlier_options ? "-add" : "-nodetypes");
            if (*precision) words.push_back(precision);
            expect_same_runs({c.nodes, c.connections}, words,
                             std::string(c.name) + ": " + joined(words) + "\n");
        }
    }
}

}  // namespace
