#include "analysis/memory_budget.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/workers.h"

namespace memory_budget {

namespace {

double pretended = -1.0;

// The text of a file; "" when it cannot be read.
std::string file_text(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string text;
    char buffer[1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The number a text starts with (blanks before it skipped), as strtod reads
// it; false where there is none. The parsers below work in place and
// reserve nothing: the engine asks for the room where memory may be short.
bool leading_number(std::string_view text, double& value) {
    std::size_t at = 0;
    while (at < text.size() && blank(text[at])) ++at;
    char word[64];
    std::size_t n = 0;
    while (at + n < text.size() && n + 1 < sizeof word && !blank(text[at + n])) {
        word[n] = text[at + n];
        ++n;
    }
    word[n] = '\0';
    char* end = nullptr;
    value = std::strtod(word, &end);
    return end != word;
}

// A non-negative decimal integer filling the text but for white space; -1 otherwise.
double whole_number(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && blank(text[at])) ++at;
    const std::size_t first = at;
    unsigned long long v = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const unsigned digit = static_cast<unsigned>(text[at] - '0');
        if (v > (std::numeric_limits<unsigned long long>::max() - digit) / 10) return -1.0;
        v = v * 10 + digit;
    }
    if (at == first) return -1.0;
    while (at < text.size() && blank(text[at])) ++at;
    return at == text.size() ? static_cast<double>(v) : -1.0;
}

// f(line) for each line of a text, without its line break.
template <class F>
void each_line(std::string_view text, F f) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        f(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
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
double stat_bytes(std::string_view stat, std::string_view key) {
    double found = 0.0;
    bool seen = false;
    each_line(stat, [&](std::string_view line) {
        std::size_t at = 0;
        while (at < line.size() && blank(line[at])) ++at;
        std::size_t end = at;
        while (end < line.size() && !blank(line[end])) ++end;
        double v = 0.0;
        if (!seen && line.substr(at, end - at) == key && leading_number(line.substr(end), v)) {
            found = v;
            seen = true;
        }
    });
    return found;
}

// The MemAvailable line's value in bytes; -1 when absent.
double meminfo_kb(std::string_view meminfo) {
    double found = -1.0;
    each_line(meminfo, [&](std::string_view line) {
        double kb = 0.0;
        if (found < 0 && line.substr(0, 13) == "MemAvailable:" &&
            leading_number(line.substr(13), kb))
            found = kb * 1024.0;
    });
    return found;
}

// Room under a limit (-1: none) at a usage less its reclaimable page cache.
double room_under(double max, double usage, double reclaimable) {
    if (max < 0) return -1.0;
    // cgroup v1 writes an unlimited limit as a huge page-rounded number.
    if (max >= 9.2e18) return -1.0;
    const double used = std::max(0.0, usage - std::max(0.0, reclaimable));
    return std::max(0.0, max - used);
}

// One level of a hierarchy whose room counts: the group's directory or one
// above it, up to the mount, with the files of that hierarchy's version.
struct cgroupLevel {
    std::string limit, usage, stat;  // the files' paths
    // The usage counts the page cache of every file read; its inactive part
    // (this key in memory.stat) is reclaimed before the limit bites.
    const char* reclaimable_key;
};

void add_levels(const hierarchy& h, const char* limit_file, const char* usage_file,
                const char* reclaimable_key, std::vector<cgroupLevel>& levels) {
    if (!h.found()) return;
    std::string dir = h.directory();
    for (;;) {
        levels.push_back({dir + "/" + limit_file, dir + "/" + usage_file, dir + "/memory.stat",
                          reclaimable_key});
        if (dir.size() <= h.mount.size()) break;
        dir = dir.substr(0, dir.find_last_of('/'));
        if (dir.size() < h.mount.size()) break;
    }
}

// The levels of the v2 hierarchy and of v1's memory hierarchy.
std::vector<cgroupLevel> cgroup_levels(const fileReader& read) {
    hierarchy v2, v1;
    read_mounts(read("/proc/self/mountinfo"), v2, v1);
    read_groups(read("/proc/self/cgroup"), v2, v1);
    std::vector<cgroupLevel> levels;
    add_levels(v2, "memory.max", "memory.current", "inactive_file", levels);
    add_levels(v1, "memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file", levels);
    return levels;
}

// The room under one level's limit; -1 when it has none. `read(path, f)`
// calls f with the file's text.
template <class Reader>
double level_room(const cgroupLevel& l, const Reader& read) {
    double limit = -1.0, used = -1.0, reclaimable = 0.0;
    read(l.limit, [&](std::string_view text) { limit = whole_number(text); });
    read(l.usage, [&](std::string_view text) { used = whole_number(text); });
    read(l.stat, [&](std::string_view text) { reclaimable = stat_bytes(text, l.reclaimable_key); });
    return room_under(limit, used, reclaimable);
}

// The least room over the levels; -1 when no level has a limit.
template <class Reader>
double least_room(const std::vector<cgroupLevel>& levels, const Reader& read) {
    double least = -1.0;
    for (const cgroupLevel& l : levels) {
        const double room = level_room(l, read);
        if (room >= 0 && (least < 0 || room < least)) least = room;
    }
    return least;
}

// f(text) with the first bytes of a file (what a small buffer on the stack
// holds: the files read this way are a few lines long, and memory.stat
// lists its page-cache counts first); with "" when it cannot be read.
template <class F>
void with_file_start(const std::string& path, F f) {
    char buffer[4096];
    std::size_t held = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        while (held < sizeof buffer) {
            const ssize_t got = ::read(fd, buffer + held, sizeof buffer - held);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            held += static_cast<std::size_t>(got);
        }
        ::close(fd);
    }
    f(std::string_view(buffer, held));
}

}  // namespace

double meminfo_available(const std::string& meminfo) { return meminfo_kb(meminfo); }

double cgroup_room(const std::string& limit, const std::string& usage, double reclaimable) {
    return room_under(whole_number(limit), whole_number(usage), reclaimable);
}

double cgroup_available(const fileReader& read) {
    return least_room(cgroup_levels(read), [&](const std::string& path, auto f) { f(read(path)); });
}

double available_bytes() {
    if (pretended >= 0) return pretended;
    double best = std::numeric_limits<double>::max();
    auto count = [&best](double part) {
        if (part >= 0) best = std::min(best, part);
    };
    with_file_start("/proc/meminfo", [&](std::string_view text) { count(meminfo_kb(text)); });
    // Where the groups are does not change while the run lasts: found once
    // (the loading stage asks first), then only their limits and usages are
    // read. A part that cannot be found for want of memory is left out; the
    // address-space room, read without reserving, still counts.
    try {
        static const std::vector<cgroupLevel> levels = cgroup_levels(file_text);
        count(
            least_room(levels, [](const std::string& path, auto f) { with_file_start(path, f); }));
    } catch (const std::bad_alloc&) {
    }
    count(workers::address_space_room());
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
