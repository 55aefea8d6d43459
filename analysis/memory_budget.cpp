#include "analysis/memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>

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

// The cgroup v2 directory of this process ("0::/path" in /proc/self/cgroup).
std::string cgroup_v2_dir() {
    std::istringstream in(file_text("/proc/self/cgroup"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 3, "0::") == 0) return "/sys/fs/cgroup" + line.substr(3);
    }
    return "";
}

double cgroup_available() {
    double room = -1.0;
    const std::string dir = cgroup_v2_dir();
    if (!dir.empty()) {
        room = cgroup_room(file_text(dir + "/memory.max"), file_text(dir + "/memory.current"));
    }
    if (room < 0) {
        room = cgroup_room(file_text("/sys/fs/cgroup/memory/memory.limit_in_bytes"),
                           file_text("/sys/fs/cgroup/memory/memory.usage_in_bytes"));
    }
    return room;
}

double address_space_available() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1.0;
    // The first field of statm: the pages of the address space in use now.
    std::istringstream in(file_text("/proc/self/statm"));
    double pages = 0.0;
    if (!(in >> pages)) pages = 0.0;
    const double used = pages * static_cast<double>(sysconf(_SC_PAGESIZE));
    return std::max(0.0, static_cast<double>(limit.rlim_cur) - used);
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

double cgroup_room(const std::string& limit, const std::string& usage) {
    const double max = whole_number(limit);
    if (max < 0) return -1.0;
    // cgroup v1 writes an unlimited limit as a huge page-rounded number.
    if (max >= 9.2e18) return -1.0;
    const double used = std::max(0.0, whole_number(usage));
    return std::max(0.0, max - used);
}

double available_bytes() {
    if (pretended >= 0) return pretended;
    double best = std::numeric_limits<double>::max();
    for (double part : {meminfo_available(file_text("/proc/meminfo")), cgroup_available(),
                        address_space_available()}) {
        if (part >= 0) best = std::min(best, part);
    }
    return best;
}

void pretend_available_for_tests(double bytes) { pretended = bytes; }

std::string format_bytes(double bytes) {
    char text[64];
    if (bytes >= 1e9)
        std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    else if (bytes >= 1e6)
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    else if (bytes >= 1e3)
        std::snprintf(text, sizeof text, "%.1f kB", bytes / 1e3);
    else
        std::snprintf(text, sizeof text, "%.0f bytes", bytes);
    return text;
}

}  // namespace memory_budget
