/*
 * Checks the memory budget helpers: reading MemAvailable from meminfo text, room under a cgroup as
 * limit minus usage, the search through the process's own cgroup and its parents, byte formatting
 * in decimal units, and the program's memory_needed estimate. cgroup_available reads every file
 * through the function it is given, so each case serves its files from a map. A path missing from
 * the map reads as an empty string, which stands for an absent file. A room of -1 means no limit
 * or nothing to read.
 */
#include "analysis/memory_budget.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "analysis/pelvaroProgram.h"
#include "tests/analysis/input_files.h"

namespace {

using testing_support::make_program;
using testing_support::runSettings;

TEST(MemoryBudget, ReadsWhatTheSystemTells) {
    // Only the MemAvailable line counts, and its kB are 1024 bytes: 2000 kB gives 2048000 bytes,
    // not the 8000 kB total.
    EXPECT_EQ(memory_budget::meminfo_available("MemTotal:  8000 kB\nMemFree:  10 kB\n"
                                               "MemAvailable:    2000 kB\nBuffers: 1 kB\n"),
              2000.0 * 1024);
    // Without a MemAvailable line the result is -1, not 0.
    EXPECT_EQ(memory_budget::meminfo_available("MemTotal:  8000 kB\n"), -1.0);
    struct Case {
        const char* name;
        const char* limit;
        const char* usage;
        double room;
    };
    // Usage over the limit clamps to 0 rather than going negative. "max" in v2 and
    // 9223372036854771712 in v1 (2^63 - 4096) both mean no limit. Empty files also give -1.
    const Case cases[] = {
        {"limit minus usage", "1000\n", "400\n", 600.0},
        {"over the limit", "1000\n", "1200\n", 0.0},
        {"no limit (v2)", "max\n", "400\n", -1.0},
        {"no limit (v1, page-rounded largest value)", "9223372036854771712\n", "400\n", -1.0},
        {"no cgroup file", "", "", -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(memory_budget::cgroup_room(c.limit, c.usage), c.room);
    }
    // This reads the real machine, so it can only check that the result is positive.
    EXPECT_GT(memory_budget::available_bytes(), 0.0);
}

// /proc/self/mountinfo lines: a v2 hierarchy alone; v1 hierarchies beside an
// empty v2 one (the memory controller in v1); a container's v1 memory mount
// that shows its own group at the mount point; v1 with joint controllers.
const char* const kV2Mount = "24 1 0:22 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
// A tmpfs at the root holds v1 cpu and memory hierarchies, with a v2 hierarchy mounted at unified
// that the cgroup file gives as "0::/".
const char* const kHybridMounts =
    "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
// The root field /docker/abc equals the process's memory group, so that group's files sit at the
// mount point itself, not under /docker/abc.
const char* const kContainerMount =
    "35 31 0:32 /docker/abc /sys/fs/cgroup/memory ro,nosuid shared:9 - cgroup cgroup rw,memory\n";
// The memory controller shares a hierarchy with cpu, so the mount point and the cgroup line both
// name "cpu,memory".
const char* const kJointMount =
    "33 31 0:30 / /sys/fs/cgroup/cpu,memory rw - cgroup cgroup rw,cpu,memory\n";
const char* const kUnlimitedV1 = "9223372036854771712\n";

TEST(MemoryBudget, ReadsTheLimitsOfTheProcessOwnCgroupAndItsParents) {
    struct Case {
        const char* name;
        const char* mountinfo;
        const char* cgroup;  // /proc/self/cgroup
        std::map<std::string, std::string> files;
        double room;
    };
    // Each room is the least limit minus usage over the own group and its parents. For example,
    // 600000 - 500000 = 100000 at user.slice beats the own group's "max". In the hybrid case the
    // own group gives 2097152 - 1048576, and the root's 8 GB usage is ignored because its limit is
    // the v1 unlimited value. With v1 and v2 both limited, the smaller of 4000 and 2000 wins.
    // Inactive page cache is added back: 10000 - 9500 + 6000 = 6500. In v1 that uses
    // total_inactive_file, not inactive_file (100).
    const Case cases[] = {
        {"v2: the own group's limit",
         kV2Mount,
         "0::/user.slice/run.scope\n",
         {{"/sys/fs/cgroup/user.slice/run.scope/memory.max", "1000000\n"},
          {"/sys/fs/cgroup/user.slice/run.scope/memory.current", "250000\n"},
          {"/sys/fs/cgroup/user.slice/memory.max", "max\n"},
          {"/sys/fs/cgroup/user.slice/memory.current", "900000\n"}},
         750000.0},
        {"v2: a parent's limit is the tighter",
         kV2Mount,
         "0::/user.slice/run.scope\n",
         {{"/sys/fs/cgroup/user.slice/run.scope/memory.max", "max\n"},
          {"/sys/fs/cgroup/user.slice/run.scope/memory.current", "250000\n"},
          {"/sys/fs/cgroup/user.slice/memory.max", "600000\n"},
          {"/sys/fs/cgroup/user.slice/memory.current", "500000\n"}},
         100000.0},
        {"v2: no level has a limit",
         kV2Mount,
         "0::/user.slice\n",
         {{"/sys/fs/cgroup/user.slice/memory.max", "max\n"},
          {"/sys/fs/cgroup/user.slice/memory.current", "500000\n"}},
         -1.0},
        {"v1 memory hierarchy beside an empty v2 one: the own group, not the root",
         kHybridMounts,
         "9:name=systemd:/\n4:memory:/process_api/abc\n1:cpu:/\n0::/\n",
         {{"/sys/fs/cgroup/memory/process_api/abc/memory.limit_in_bytes", "2097152\n"},
          {"/sys/fs/cgroup/memory/process_api/abc/memory.usage_in_bytes", "1048576\n"},
          {"/sys/fs/cgroup/memory/process_api/memory.limit_in_bytes", kUnlimitedV1},
          {"/sys/fs/cgroup/memory/memory.limit_in_bytes", kUnlimitedV1},
          {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "8000000000\n"}},
         1048576.0},
        {"v1: a limit on the hierarchy's root only",
         kHybridMounts,
         "4:memory:/process_api/abc\n0::/\n",
         {{"/sys/fs/cgroup/memory/process_api/abc/memory.limit_in_bytes", kUnlimitedV1},
          {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "4000000\n"},
          {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "3000000\n"}},
         1000000.0},
        {"v1 and v2 both limited: the least room",
         kHybridMounts,
         "4:memory:/a\n0::/b\n",
         {{"/sys/fs/cgroup/memory/a/memory.limit_in_bytes", "5000\n"},
          {"/sys/fs/cgroup/memory/a/memory.usage_in_bytes", "1000\n"},
          {"/sys/fs/cgroup/unified/b/memory.max", "3000\n"},
          {"/sys/fs/cgroup/unified/b/memory.current", "1000\n"}},
         2000.0},
        {"v1 with joint controllers",
         kJointMount,
         "5:cpu,memory:/grp\n",
         {{"/sys/fs/cgroup/cpu,memory/grp/memory.limit_in_bytes", "7000\n"},
          {"/sys/fs/cgroup/cpu,memory/grp/memory.usage_in_bytes", "2000\n"}},
         5000.0},
        {"a container's mount shows its own group at the mount point",
         kContainerMount,
         "4:memory:/docker/abc\n",
         {{"/sys/fs/cgroup/memory/memory.limit_in_bytes", "3000\n"},
          {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "1000\n"}},
         2000.0},
        {"an escaped blank in the mount point",
         "24 1 0:22 / /mnt/cg\\040two rw - cgroup2 none rw\n",
         "0::/grp\n",
         {{"/mnt/cg two/grp/memory.max", "9000\n"}, {"/mnt/cg two/grp/memory.current", "1000\n"}},
         8000.0},
        {"v2: inactive page cache is room",
         kV2Mount,
         "0::/grp\n",
         {{"/sys/fs/cgroup/grp/memory.max", "10000\n"},
          {"/sys/fs/cgroup/grp/memory.current", "9500\n"},
          {"/sys/fs/cgroup/grp/memory.stat", "anon 1500\nfile 8000\ninactive_file 6000\n"}},
         6500.0},
        {"v1: the hierarchical inactive page cache is room",
         kHybridMounts,
         "4:memory:/a\n",
         {{"/sys/fs/cgroup/memory/a/memory.limit_in_bytes", "10000\n"},
          {"/sys/fs/cgroup/memory/a/memory.usage_in_bytes", "9500\n"},
          {"/sys/fs/cgroup/memory/a/memory.stat",
           "inactive_file 100\ntotal_rss 1500\ntotal_inactive_file 6000\n"}},
         6500.0},
        {"no cgroup files", "", "", {}, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The map is copied per case so the mountinfo and cgroup entries can be added without
        // touching the const case.
        std::map<std::string, std::string> files = c.files;
        files["/proc/self/mountinfo"] = c.mountinfo;
        files["/proc/self/cgroup"] = c.cgroup;
        // Missing paths return an empty string, the same as an unreadable file.
        const auto read = [&](const std::string& path) {
            const auto it = files.find(path);
            return it == files.end() ? std::string() : it->second;
        };
        EXPECT_EQ(memory_budget::cgroup_available(read), c.room);
    }
}

// The units step by 1000, not 1024: 1500 is 1.5 kB, and below 1000 the count is written in whole
// bytes.
TEST(MemoryBudget, FormatsInDecimalUnits) {
    EXPECT_EQ(memory_budget::format_bytes(512), "512 bytes");
    EXPECT_EQ(memory_budget::format_bytes(1500), "1.5 kB");
    EXPECT_EQ(memory_budget::format_bytes(12.3e6), "12.3 MB");
    EXPECT_EQ(memory_budget::format_bytes(43.2e9), "43.2 GB");
}

// Needed against available: the fewest decimals that show them apart.
TEST(MemoryBudget, FormatsTwoAmountsApart) {
    // Both amounts get the same number of decimals, raised until the two strings differ. 1.2e6 + 5
    // needs six decimals to show "1.200005" against "1.200000". Equal amounts keep format_bytes'
    // form, and the cap of nine decimals holds even when 5e9 + 0.5 still rounds alike.
    struct Case {
        double a, b;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {1.24e6, 1.21e6, "1.24 MB", "1.21 MB"},
        {1.2e6 + 5, 1.2e6, "1.200005 MB", "1.200000 MB"},
        {1.0e9, 999.9e6, "1.0 GB", "999.9 MB"},   // units apart already
        {2.5e6, 1.2e6, "2.5 MB", "1.2 MB"},       // as format_bytes writes them
        {1.2e6, 1.2e6, "1.2 MB", "1.2 MB"},       // alike: no more digits
        {5e9 + 0.5, 5e9, "5.000000001 GB", "5.000000000 GB"},  // at most nine decimals
        {700, 699, "700 bytes", "699 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        const auto [first, second] = memory_budget::format_bytes_apart(c.a, c.b);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

TEST(MemoryNeeded, GrowsWithThePairsReadAndTheRowsKept) {
    // NL alone at 60000 patches with 15 pairs each: no n x n array, so well
    // under a gigabyte.
    auto p = make_program("", "");
    // 450000 pair records is 60000 × 15 / 2.
    p->conRecords = 450000;
    EXPECT_LT(p->memory_needed(60000, 0), 1e9);
    // IIC's link-count rows (int): the slower way keeps the global
    // landscape's and one scenario's; the engine keeps a block of rows.
    auto q = make_program("", "");
    q->selIIC = true;
    q->conRecords = 450000;
    q->useScenarioEngine = false;
    // 60000² = 3.6e9 cells, so two int arrays of that size need 2 × 4 × 3.6e9 bytes.
    EXPECT_GT(q->memory_needed(60000, 0), 2 * 4 * 3.6e9);
    q->useScenarioEngine = true;
    EXPECT_LT(q->memory_needed(60000, 0), 1e9);
    // PC through the engine, its p* rows not written: no n x n array either,
    // where the slower way would need the -ln p matrix and the p* rows.
    runSettings pc;
    pc.selPC = true;
    auto e = make_program("", "", pc);
    e->conRecords = 450000;
    e->keepMaxProductRows = false;
    EXPECT_LT(e->memory_needed(60000, 0), 1e9);
    e->useScenarioEngine = false;
    // One 8-byte n × n array alone is 8 × 3.6e9 bytes.
    EXPECT_GT(e->memory_needed(60000, 0), 8 * 3.6e9);
    // Each option that adds arrays adds to the estimate, and so does each pair read.
    runSettings more;
    more.selPC = more.linkRemoval = more.linkChange = true;
    auto r = make_program("", "", more);
    r->conRecords = 450000;
    // The three extra options must add at least three half-matrices of 8-byte values for 1000
    // patches, 1000 × 999 / 2 cells each.
    EXPECT_GT(r->memory_needed(1000, 10), p->memory_needed(1000, 10) + 3 * 1000 * 999 / 2 * 8.0);
    const double fewer = p->memory_needed(60000, 0);
    // Doubling the pair records read must raise the estimate with everything else held.
    p->conRecords = 900000;
    EXPECT_GT(p->memory_needed(60000, 0), fewer);
}

}  // namespace
