#pragma once

// End-to-end harness: every test gets a fresh scratch directory, puts its
// input files there, runs the built velmora binary with that directory as the
// working directory and compares the files it leaves byte for byte.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string fixture(const std::string& case_name, const std::string& file) {
    fs::path p = fs::path(VELMORA_FIXTURES) / case_name / file;
    EXPECT_TRUE(fs::exists(p)) << "missing fixture " << p;
    return slurp(p);
}

struct RunResult {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string out;  // everything written to standard output
};

// Quotes one word for /bin/sh.
inline std::string sh_quote(const std::string& w) {
    std::string q = "'";
    for (char c : w) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Binary path as the program sees it in argv[0]; the echoed command line
// starts with it followed by a blank.
inline std::string binary() { return VELMORA_BINARY; }

// The command string a run echoes: every word, the command name included,
// followed by one blank.
inline std::string echoed_command(const std::vector<std::string>& args) {
    std::string c = binary() + " ";
    for (const auto& a : args) c += a + " ";
    return c;
}

class Scratch {
  public:
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "velmora_e2e_XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        char* made = mkdtemp(buf.data());
        if (made == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = made;
    }
    ~Scratch() {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& dir() const { return dir_; }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream out(dir_ / name, std::ios::binary);
        out << text;
    }
    void copy_fixture(const std::string& case_name, const std::string& file,
                      const std::string& as = "") const {
        write(as.empty() ? file : as, fixture(case_name, file));
    }
    void mkdir(const std::string& name) const { fs::create_directory(dir_ / name); }

    bool exists(const std::string& name) const { return fs::exists(dir_ / name); }
    std::string read(const std::string& name) const {
        EXPECT_TRUE(exists(name)) << "result file not written: " << name;
        return slurp(dir_ / name);
    }

    // Every entry name of the directory, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs velmora (or another build of it: program) here. A timeout guards
    // against a run that never ends. `before` and `after` are shell text
    // around the command (limits, input or output redirections).
    RunResult run(const std::vector<std::string>& args, const std::string& before = "",
                  const std::string& after = "", const std::string& program = binary()) const {
        std::string cmd =
            "cd " + sh_quote(dir_.string()) + " && " + before + "timeout 120 " + sh_quote(program);
        for (const auto& a : args) cmd += " " + sh_quote(a);
        cmd += after + " 2>/dev/null";
        RunResult r;
        FILE* p = popen(cmd.c_str(), "r");
        if (p == nullptr) return r;
        char buf[4096];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, got);
        int st = pclose(p);
        if (st != -1 && WIFEXITED(st)) r.status = WEXITSTATUS(st);
        return r;
    }

    // Compares a produced file with the expected text, both shown in full on
    // mismatch.
    void expect_file(const std::string& name, const std::string& expected) const {
        SCOPED_TRACE("file " + name);
        EXPECT_EQ(read(name), expected);
    }
    void expect_fixture_file(const std::string& case_name, const std::string& name,
                             const std::string& as = "") const {
        SCOPED_TRACE("fixture " + case_name + "/" + name);
        expect_file(as.empty() ? name : as, fixture(case_name, name));
    }

  private:
    fs::path dir_;
};

// Replaces what changes from run to run in screen and events text: time
// stamps (the 24-character local-time layout) become <TIME>, the numbers of the
// total and per-index processing-time lines become #, the directory of the
// result files <DIR>. The blanks before the number are kept: a successful run
// writes two after the colon, a failed one.
inline std::string mask(const std::string& text) {
    static const std::regex stamp(
        "(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "[ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
    static const std::regex total("(Total processing time: ( ?))[0-9][^\n]* seconds");
    static const std::regex index_time(
        "(^|\n)(NL|NC|H|CCP|LCP|IIC|F|AWF|PC|BC|BC_IIC|BC_PC): [^\n]* seconds");
    std::string t = std::regex_replace(text, stamp, "<TIME>");
    t = std::regex_replace(t, total, "$1# seconds");
    t = std::regex_replace(t, index_time, "$1$2: # seconds");
    static const std::regex directory("(^|\n)Result files written to: [^\n]*");
    t = std::regex_replace(t, directory, "$1Result files written to: <DIR>");
    return t;
}

inline bool contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

// Base arguments of the three-patch fixtures: distances, a binary threshold of
// 1500 and p = 0.5 at 1000.
inline std::vector<std::string> args_with(std::vector<std::string> base,
                                          std::initializer_list<std::string> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

}  // namespace e2e
