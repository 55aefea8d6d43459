#include "analysis/memory_budget.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/workers.h"

namespace memory_budget {

namespace {

double pretended = -1.0;

std::string file_text(const std::string& name) {
    std::ifstream in(name);
    if (!in) return "";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A non-negative decimal integer filling the text but for white space; -1 otherwise.
double whole_number(const std::string& text) {
    std::istringstream in(text);
    unsigned long long v = 0;
    if (!(in >> v)) return -1.0;
    std::string rest;
    if (in >> rest) return -1.0;
    return static_cast<double>(v);
}

// mountinfo writes a blank, a tab, a line break and a backslash in a path as
// \040, \011, \012 and \134.
std::string unescaped(const std::string& field) {
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) &&
            octal(field[i + 2]) && octal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool has_item(const std::string& list, const std::string& item) {
    std::istringstream in(list);
    for (std::string word; std::getline(in, word, ',');)
        if (word == item) return true;
    return false;
}

// One cgroup hierarchy as this process sees it: where it is mounted, which
// of its groups the mount shows at that point, and the process's group.
struct hierarchy {
    std::string root, mount, group;
    bool found() const { return !mount.empty() && !group.empty(); }
    // The process's group as a directory under the mount.
    std::string directory() const {
        if (root == "/") return group == "/" ? mount : mount + group;
        if (group.compare(0, root.size(), root) == 0 &&
            (group.size() == root.size() || group[root.size()] == '/'))
            return mount + group.substr(root.size());
        return mount;  // a group outside the mounted part: the mount is all we see
    }
};

// Fills the mounts of the v2 hierarchy and of v1's memory hierarchy.
void read_mounts(const std::string& mountinfo, hierarchy& v2, hierarchy& v1) {
    std::istringstream lines(mountinfo);
    for (std::string line; std::getline(lines, line);) {
        // id parent major:minor root mount options [optional...] - type source super-options
        std::istringstream in(line);
        std::vector<std::string> fields;
        for (std::string f; in >> f;) fields.push_back(f);
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 2) continue;
        const std::string& type = *(dash + 1);
        const std::string super = fields.end() - dash >= 4 ? *(dash + 3) : "";
        hierarchy* h = nullptr;
        if (type == "cgroup2")
            h = &v2;
        else if (type == "cgroup" && has_item(super, "memory"))
            h = &v1;
        if (h == nullptr || !h->mount.empty()) continue;
        h->root = unescaped(fields[3]);
        h->mount = unescaped(fields[4]);
    }
}

// Fills the process's groups: "0::<path>" in v2, "<id>:<controllers>:<path>"
// with memory among the controllers in v1.
void read_groups(const std::string& cgroup, hierarchy& v2, hierarchy& v1) {
    std::istringstream lines(cgroup);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t a = line.find(':');
        const std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        const std::string id = line.substr(0, a), controllers = line.substr(a + 1, b - a - 1);
        const std::string path = line.substr(b + 1);
        if (id == "0" && controllers.empty())
            v2.group = path;
        else if (has_item(controllers, "memory"))
            v1.group = path;
    }
}

// The value of `key` in a memory.stat text, in bytes; 0 when absent.
double stat_bytes(const std::string& stat, const std::string& key) {
    std::istringstream lines(stat);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string name;
        double v = 0.0;
        if (in >> name >> v && name == key) return v;
    }
    return 0.0;
}

// The least room over the group's directory and each one above it up to the
// mount; -1 when no level has a limit. The usage counts the page cache of
// every file read; its inactive part is reclaimed before the limit bites
// (`reclaimable_key` in memory.stat).
double least_room(const hierarchy& h, const char* limit_file, const char* usage_file,
                  const char* reclaimable_key, const fileReader& read) {
    double least = -1.0;
    std::string dir = h.directory();
    for (;;) {
        const double room =
            cgroup_room(read(dir + "/" + limit_file), read(dir + "/" + usage_file),
                        stat_bytes(read(dir + "/memory.stat"), reclaimable_key));
        if (room >= 0 && (least < 0 || room < least)) least = room;
        if (dir.size() <= h.mount.size()) break;
        dir = dir.substr(0, dir.find_last_of('/'));
        if (dir.size() < h.mount.size()) break;
    }
    return least;
}

}  // namespace

double meminfo_available(const std::string& meminfo) {
    std::istringstream in(meminfo);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 13, "MemAvailable:") != 0) continue;
        std::istringstream fields(line.substr(13));
        double kb = 0.0;
        if (fields >> kb) return kb * 1024.0;
    }
    return -1.0;
}

double cgroup_room(const std::string& limit, const std::string& usage, double reclaimable) {
    const double max = whole_number(limit);
    if (max < 0) return -1.0;
    // cgroup v1 writes an unlimited limit as a huge page-rounded number.
    if (max >= 9.2e18) return -1.0;
    const double used = std::max(0.0, whole_number(usage) - std::max(0.0, reclaimable));
    return std::max(0.0, max - used);
}

double cgroup_available(const fileReader& read) {
    hierarchy v2, v1;
    read_mounts(read("/proc/self/mountinfo"), v2, v1);
    read_groups(read("/proc/self/cgroup"), v2, v1);
    double least = -1.0;
    for (double room :
         {v2.found() ? least_room(v2, "memory.max", "memory.current", "inactive_file", read)
                     : -1.0,
          v1.found() ? least_room(v1, "memory.limit_in_bytes", "memory.usage_in_bytes",
                                  "total_inactive_file", read)
                     : -1.0}) {
        if (room >= 0 && (least < 0 || room < least)) least = room;
    }
    return least;
}

double available_bytes() {
    if (pretended >= 0) return pretended;
    double best = std::numeric_limits<double>::max();
    for (double part : {meminfo_available(file_text("/proc/meminfo")), cgroup_available(file_text),
                        workers::address_space_room()}) {
        if (part >= 0) best = std::min(best, part);
    }
    return best;
}

void pretend_available_for_tests(double bytes) { pretended = bytes; }

namespace {

// bytes in decimal units with `decimals` digits after the point (none for
// plain bytes).
std::string bytes_text(double bytes, int decimals) {
    char text[64];
    if (bytes >= 1e9)
        std::snprintf(text, sizeof text, "%.*f GB", decimals, bytes / 1e9);
    else if (bytes >= 1e6)
        std::snprintf(text, sizeof text, "%.*f MB", decimals, bytes / 1e6);
    else if (bytes >= 1e3)
        std::snprintf(text, sizeof text, "%.*f kB", decimals, bytes / 1e3);
    else
        std::snprintf(text, sizeof text, "%.0f bytes", bytes);
    return text;
}

}  // namespace

std::string format_bytes(double bytes) { return bytes_text(bytes, 1); }

std::pair<std::string, std::string> format_bytes_apart(double a, double b) {
    // Nine decimals of GB are single bytes: beyond them the two amounts
    // differ by less than a byte, and show alike.
    for (int decimals = 1;; ++decimals) {
        std::pair<std::string, std::string> texts = {bytes_text(a, decimals),
                                                     bytes_text(b, decimals)};
        if (texts.first != texts.second || a == b || decimals == 9) return texts;
    }
}

}  // namespace memory_budget
