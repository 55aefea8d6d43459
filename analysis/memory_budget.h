#pragma once

#include <functional>
#include <string>
#include <utility>

// How much memory this process may still take, from what the system tells.
namespace memory_budget {

// Bytes available: the smallest of the system's MemAvailable, the room left
// under the process's cgroup memory limit and the room left under its
// address-space limit (RLIMIT_AS). Parts the system does not tell are left
// out; when none is known, the largest double (nothing is refused).
double available_bytes();

// Test-only: available_bytes() answers `bytes` until this is called with a
// negative value.
void pretend_available_for_tests(double bytes);

// The MemAvailable line of /proc/meminfo text, in bytes; -1 when absent.
double meminfo_available(const std::string& meminfo);
// Room under a cgroup limit: limit minus the usage less its reclaimable
// page cache, in bytes, 0 at least; -1 when there is no limit ("max", or
// text that is not a number).
double cgroup_room(const std::string& limit, const std::string& usage, double reclaimable = 0.0);

// The text of a file by its path; "" when it cannot be read.
using fileReader = std::function<std::string(const std::string& path)>;
// Room under the memory limits of this process's own cgroup and of every
// group above it, in the v2 hierarchy and in v1's memory hierarchy: the least
// room over the levels that have a limit; -1 when none has. The groups come
// from /proc/self/cgroup, the hierarchies' mount points from
// /proc/self/mountinfo, all read through `read`.
double cgroup_available(const fileReader& read);

// "512 bytes", "1.5 kB", "12.3 MB", "4.5 GB": decimal units.
std::string format_bytes(double bytes);

// Two amounts that a message sets side by side (needed and available), as
// format_bytes writes them, with more decimals where one would not show the
// difference: "1.24 MB" and "1.21 MB", not "1.2 MB" twice.
std::pair<std::string, std::string> format_bytes_apart(double a, double b);

}  // namespace memory_budget
