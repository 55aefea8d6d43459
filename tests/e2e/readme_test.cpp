// What README.md promises a newcomer: its commands run as printed, its
// converter and its awk recipe turn a GIS export into the two input files, and
// Windows line ends read like Unix ones. The commands are read from README.md
// itself, so an edit there that breaks one fails here.

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"
#include "tests/support/revision_skip.h"

namespace {

namespace fs = std::filesystem;
using e2e::Scratch;

const fs::path kSourceDir = fs::path(VELMORA_SOURCE_DIR);

// ---------------------------------------------------------------- README text

struct Span {
    std::string text;        // the code, line breaks and their indent read as one blank
    std::size_t begin, end;  // in the sentence, opening and closing backtick
};

struct Sentence {
    std::string text;
    std::vector<Span> spans;
};

struct Readme {
    std::vector<std::string> block_lines;  // lines of the ```sh blocks
    std::vector<Sentence> sentences;       // the prose, outside every fenced block
};

std::string one_line(const std::string& code) {
    static const std::regex wrap("[ \t]*\n[ \t]*");
    return std::regex_replace(code, wrap, " ");
}

// Splits the prose at a period followed by white space, at a blank line and
// before a list item, never inside a code span (file names hold periods).
std::vector<Sentence> sentences_of(const std::string& prose) {
    std::vector<Sentence> out(1);
    bool in_code = false;
    std::size_t open = 0;
    for (std::size_t i = 0; i < prose.size(); ++i) {
        const char c = prose[i];
        Sentence& s = out.back();
        s.text += c;
        if (c == '`') {
            if (in_code) {
                std::string code = s.text.substr(open + 1, s.text.size() - open - 2);
                s.spans.push_back({one_line(code), open, s.text.size() - 1});
            } else {
                open = s.text.size() - 1;
            }
            in_code = !in_code;
            continue;
        }
        if (in_code) continue;
        const char next = i + 1 < prose.size() ? prose[i + 1] : '\n';
        const bool period = c == '.' && std::isspace(static_cast<unsigned char>(next));
        const bool blank_line = c == '\n' && next == '\n';
        const bool list_item = c == '\n' && prose.compare(i + 1, 2, "- ") == 0;
        if (period || blank_line || list_item) out.emplace_back();
    }
    return out;
}

Readme read_readme() {
    std::istringstream in(e2e::slurp(kSourceDir / "README.md"));
    Readme r;
    std::string prose, line, fence;
    while (std::getline(in, line)) {
        if (fence.empty() && line.rfind("```", 0) == 0) {
            fence = line;
            prose += "\n";
        } else if (!fence.empty() && line == "```") {
            fence.clear();
        } else if (fence == "```sh") {
            r.block_lines.push_back(line);
        } else if (fence.empty()) {
            prose += line + "\n";
        }
    }
    r.sentences = sentences_of(prose);
    return r;
}

bool starts_with(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }
bool ends_with(const std::string& s, const std::string& p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

std::vector<std::string> words_of(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

// The value after `option` among the words of a command, or "".
std::string value_of(const std::string& command, const std::string& option) {
    const std::vector<std::string> w = words_of(command);
    auto it = std::find(w.begin(), w.end(), option);
    return it != w.end() && it + 1 != w.end() ? *(it + 1) : "";
}

// The files an awk line reads and writes: the words around its last ">" (the
// program may hold a ">" of its own).
std::string awk_word_by_last_redirection(const std::string& line, int offset) {
    const std::vector<std::string> w = words_of(line);
    auto gt = std::find(w.rbegin(), w.rend(), ">");
    if (gt == w.rend()) return "";
    const auto at = (gt.base() - 1) - w.begin() + offset;
    return at >= 0 && at < static_cast<long>(w.size()) ? w[at] : "";
}
std::string awk_input(const std::string& line) { return awk_word_by_last_redirection(line, -1); }
std::string awk_output(const std::string& line) { return awk_word_by_last_redirection(line, 1); }

struct Example {
    std::string where;                 // the README text it comes from, for failure messages
    std::string command;               // shell text, velmora called by its bare name
    std::vector<std::string> holding;  // when not empty: the directory holds these only
    std::vector<std::string> writes, writes_not;
};

// Options examples ("Example: `-words`") run after the sample's two files;
// commands that start with velmora, or pipe into it, run as they are. The
// files named after "writes" in the same sentence must exist afterwards, those
// after "no " must not; the files named after "holding" before a command are
// all its directory holds.
std::vector<Example> examples_of(const Readme& r) {
    const std::string base = "velmora -nodeFile nodes.txt -conFile distances.txt ";
    std::vector<Example> out;
    for (const std::string& line : r.block_lines) {
        if (starts_with(line, "velmora ")) out.push_back({line, line, {}, {}, {}});
    }
    for (const Sentence& s : r.sentences) {
        bool found = false;
        for (const Span& span : s.spans) {
            Example e;
            e.where = one_line(s.text);
            std::string before = s.text.substr(0, span.begin);
            before.erase(before.find_last_not_of(" \t\n") + 1);
            const bool after_example_word = ends_with(before, "Example:");
            if (after_example_word && starts_with(span.text, "-")) {
                e.command = base + span.text;
            } else if (starts_with(span.text, "velmora ") ||
                       span.text.find("| velmora ") != std::string::npos) {
                e.command = span.text;
            } else {
                continue;
            }
            found = true;
            const std::size_t holding = s.text.rfind("holding", span.begin);
            const std::size_t writes = s.text.find("writes", span.end);
            for (const Span& other : s.spans) {
                if (!ends_with(other.text, ".txt")) continue;
                if (holding != std::string::npos && other.begin > holding &&
                    other.end < span.begin) {
                    e.holding.push_back(other.text);
                } else if (writes != std::string::npos && other.begin > writes) {
                    const bool no =
                        other.begin >= 3 && s.text.compare(other.begin - 3, 3, "no ") == 0;
                    (no ? e.writes_not : e.writes).push_back(other.text);
                }
            }
            out.push_back(e);
        }
        EXPECT_TRUE(found || s.text.find("Example:") == std::string::npos)
            << "an example whose command the test cannot find: " << one_line(s.text);
    }
    return out;
}

// ---------------------------------------------------------------- running

struct Shell {
    int status = -1;
    std::string out;  // standard output and error together
};

// Runs one line of shell text in `dir`, with the velmora under test first on
// the PATH, as a user runs the README's commands.
Shell run_line(const fs::path& dir, const std::string& line) {
    const std::string bin_dir = fs::path(e2e::binary()).parent_path().string();
    const std::string cmd = "cd " + e2e::sh_quote(dir.string()) +
                            " && PATH=" + e2e::sh_quote(bin_dir) + ":\"$PATH\" timeout 120 sh -c " +
                            e2e::sh_quote(line) + " 2>&1";
    Shell r;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    for (std::size_t got; (got = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, got);
    const int st = pclose(p);
    if (st != -1 && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
}

std::string sample(const std::string& file) { return e2e::slurp(kSourceDir / "examples" / file); }

// The awk lines of the README that read one of these files.
std::vector<std::string> awk_lines_reading(const Readme& r, const std::set<std::string>& inputs) {
    std::vector<std::string> lines;
    for (const std::string& line : r.block_lines) {
        if (starts_with(line, "awk ") && inputs.count(awk_input(line))) lines.push_back(line);
    }
    return lines;
}

const std::set<std::string> kSampleFiles = {"nodes.txt", "distances.txt"};
const std::set<std::string> kGisFiles = {"patches.csv", "distance_matrix.csv"};

void run_awk_lines(const Scratch& s, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        Shell r = run_line(s.dir(), line);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_FALSE(s.read(awk_output(line)).empty());
    }
}

TEST(Readme, EveryAwkLineIsRunByTheseTests) {
    SKIP_IN_EARLIER_REVISION();
    const Readme r = read_readme();
    std::set<std::string> known = kSampleFiles;
    known.insert(kGisFiles.begin(), kGisFiles.end());
    for (const std::string& line : r.block_lines) {
        if (starts_with(line, "awk ")) {
            EXPECT_TRUE(known.count(awk_input(line)))
                << "an awk line on a file the tests do not make: " << line;
        }
    }
    EXPECT_FALSE(awk_lines_reading(r, kSampleFiles).empty());
}

TEST(Readme, EveryExampleRunsAsPrintedAndWritesWhatItSays) {
    SKIP_IN_EARLIER_REVISION();
    const Readme r = read_readme();
    const std::vector<std::string> make_inputs = awk_lines_reading(r, kSampleFiles);
    const std::vector<Example> examples = examples_of(r);
    ASSERT_FALSE(examples.empty());
    for (const Example& e : examples) {
        SCOPED_TRACE("README: " + e.where);
        Scratch s;
        if (e.holding.empty()) {
            s.write("nodes.txt", sample("nodes.txt"));
            s.write("distances.txt", sample("distances.txt"));
            run_awk_lines(s, make_inputs);
        }
        // A directory of named inputs (the multi-pair mode): each is a copy of
        // the sample file its name pattern stands for.
        const std::string node_pattern = value_of(e.command, "-nodeFile");
        const std::string con_pattern = value_of(e.command, "-conFile");
        for (const std::string& name : e.holding) {
            if (starts_with(name, node_pattern)) {
                s.write(name, sample("nodes.txt"));
            } else if (starts_with(name, con_pattern)) {
                s.write(name, sample("distances.txt"));
            } else {
                ADD_FAILURE() << name << " matches neither -nodeFile nor -conFile";
            }
        }
        Shell run = run_line(s.dir(), e.command);
        EXPECT_EQ(run.status, 0) << e.command << "\n" << run.out;
        EXPECT_FALSE(e2e::contains(run.out, "Error")) << e.command << "\n" << run.out;
        for (const std::string& f : e.writes) {
            EXPECT_TRUE(s.exists(f)) << e.command << "\ndid not write " << f;
        }
        for (const std::string& f : e.writes_not) {
            EXPECT_FALSE(s.exists(f)) << e.command << "\nwrote " << f;
        }
    }
}

// A GIS export as the README describes it: a header line, commas, quotes,
// both directions of every pair, and Windows line ends where asked. The awk
// lines read only the first kind: commas between columns, none inside a field.
struct GisExport {
    const char* name;
    const char* patches_csv;
    const char* matrix_csv;
    bool windows_line_ends;
    bool awk_reads;
};

const GisExport kExports[] = {
    {"header, both directions, CR LF",
     R"(fid,area_ha
1,12.5
2,3.75
3,40
4,0.8
)",
     R"("InputID","TargetID","Distance"
1,2,850.5
1,3,2200
1,4,3100.25
2,1,850.5
2,3,1400
2,4,990
3,1,2200
3,2,1400
3,4,1750.75
4,1,3100.25
4,2,990
4,3,1750.75
)",
     true, true},
    // Some tools quote every field, list each patch with itself and end
    // with an empty line.
    {"quoted fields, each patch with itself, trailing empty line",
     R"("fid","area_ha"
"1","12.5"
"2","3.75"
"3","40"
"4","0.8"

)",
     R"("InputID","TargetID","Distance"
"1","1","0"
"1","2","850.5"
"1","3","2200"
"1","4","3100.25"
"2","1","850.5"
"2","2","0"
"2","3","1400"
"2","4","990"
"3","1","2200"
"3","2","1400"
"3","3","0"
"3","4","1750.75"
"4","1","3100.25"
"4","2","990"
"4","3","1750.75"
"4","4","0"

)",
     false, true},
    // A spreadsheet in a European language, and a name holding its separator.
    {"semicolons, decimal commas, byte-order mark, a quoted name, CR LF",
     "\xEF\xBB\xBF"
     R"(fid;name;area_ha
1;"Fen; east part";12,5
2;Oak wood;3,75
3;Reed bed;40
4;Heath;0,8
)",
     "\xEF\xBB\xBF"
     R"(InputID;TargetID;Distance
1;2;850,5
1;3;2200
1;4;3100,25
2;1;850,5
2;3;1400
2;4;990
3;4;1750,75
4;3;1750,75
)",
     true, false},
    {"square matrix",
     R"(fid,area_ha
1,12.5
2,3.75
3,40
4,0.8
)",
     R"(,1,2,3,4
1,0,850.5,2200,3100.25
2,850.5,0,1400,990
3,2200,1400,0,1750.75
4,3100.25,990,1750.75,0
)",
     false, false},
};

std::string crlf(const std::string& text) {
    return std::regex_replace(text, std::regex("\n"), "\r\n");
}

// The same landscape written by hand as the README's input format asks.
const char kHandNodes[] = "1\t12.5\n2\t3.75\n3\t40\n4\t0.8\n";
const char kHandDistances[] =
    "1\t2\t850.5\n1\t3\t2200\n1\t4\t3100.25\n2\t3\t1400\n2\t4\t990\n3\t4\t1750.75\n";

// Every file `want` has (its inputs aside) is in `got` with the same bytes,
// the events file once its times are masked.
void expect_same_results(const Scratch& got, const Scratch& want) {
    for (const std::string& f : want.entries()) {
        if (f == "nodes.txt" || f == "distances.txt") continue;
        if (f == "execution_events.txt") {
            SCOPED_TRACE("file " + f);
            EXPECT_EQ(e2e::mask(got.read(f)), e2e::mask(want.read(f)));
        } else {
            got.expect_file(f, want.read(f));
        }
    }
}

// Runs `lines` on each export (only those the awk lines read, with
// `awk_only`) and checks that velmora then writes what it writes on the
// hand-made files.
void expect_hand_results_after(const std::vector<std::string>& lines, bool awk_only) {
    const std::vector<std::string> args = {"-nodeFile", "nodes.txt", "-conFile",  "distances.txt",
                                           "-confAdj",  "1000",      "-confProb", "1000",
                                           "0.5",       "-NC",       "-IIC",      "-PC",
                                           "-BCPC",     "-wcomp",    "-wprobmax"};
    Scratch hand;
    hand.write("nodes.txt", kHandNodes);
    hand.write("distances.txt", kHandDistances);
    const e2e::RunResult by_hand = hand.run(args);
    ASSERT_EQ(by_hand.status, 0) << by_hand.out;

    for (const GisExport& x : kExports) {
        if (awk_only && !x.awk_reads) continue;
        SCOPED_TRACE(x.name);
        Scratch gis;
        gis.write("patches.csv", x.windows_line_ends ? crlf(x.patches_csv) : x.patches_csv);
        gis.write("distance_matrix.csv", x.windows_line_ends ? crlf(x.matrix_csv) : x.matrix_csv);
        for (const std::string& line : lines) {
            SCOPED_TRACE(line);
            Shell r = run_line(gis.dir(), line);
            EXPECT_EQ(r.status, 0) << r.out;
        }
        const e2e::RunResult converted = gis.run(args);
        EXPECT_EQ(converted.status, 0) << converted.out;
        // Same screen: no warning about pairs listed twice or bad lines.
        EXPECT_EQ(e2e::mask(converted.out), e2e::mask(by_hand.out));
        expect_same_results(gis, hand);
    }
}

TEST(Readme, GisExportRecipeGivesTheResultsOfHandWrittenFiles) {
    SKIP_IN_EARLIER_REVISION();
    const std::vector<std::string> recipe = awk_lines_reading(read_readme(), kGisFiles);
    ASSERT_EQ(recipe.size(), 2u) << "one awk line for each of patches.csv and distance_matrix.csv";
    expect_hand_results_after(recipe, true);
}

// The README's converter line, run with the script's path from the top of the tree.
TEST(Readme, GisConverterGivesTheResultsOfHandWrittenFiles) {
    SKIP_IN_EARLIER_REVISION();
    const std::string call = "python3 scripts/gis_to_velmora.py ";
    const std::string script = (kSourceDir / "scripts" / "gis_to_velmora.py").string();
    std::vector<std::string> lines;
    for (const std::string& line : read_readme().block_lines) {
        if (starts_with(line, call))
            lines.push_back("python3 " + e2e::sh_quote(script) + " " + line.substr(call.size()));
    }
    ASSERT_EQ(lines.size(), 1u) << "one line of README.md runs " << call;
    expect_hand_results_after(lines, false);
}

TEST(InputFormat, WindowsLineEndsReadLikeUnixOnes) {
    const std::vector<std::string> args = {"-nodeFile", "nodes.txt", "-conFile",  "distances.txt",
                                           "-confAdj",  "1000",      "-confProb", "1000",
                                           "0.5",       "-NC",       "-IIC",      "-PC"};
    Scratch unix_ends, windows_ends;
    unix_ends.write("nodes.txt", sample("nodes.txt"));
    unix_ends.write("distances.txt", sample("distances.txt"));
    windows_ends.write("nodes.txt", crlf(sample("nodes.txt")));
    windows_ends.write("distances.txt", crlf(sample("distances.txt")));
    const e2e::RunResult u = unix_ends.run(args);
    const e2e::RunResult w = windows_ends.run(args);
    ASSERT_EQ(u.status, 0) << u.out;
    EXPECT_EQ(w.status, 0) << w.out;
    EXPECT_EQ(e2e::mask(w.out), e2e::mask(u.out));
    expect_same_results(windows_ends, unix_ends);
}

}  // namespace
