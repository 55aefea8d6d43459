#include "analysis/memory_budget.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/pelvaroProgram.h"
#include "tests/analysis/input_files.h"

namespace {

using testing_support::make_program;
using testing_support::runSettings;

TEST(MemoryBudget, ReadsWhatTheSystemTells) {
    EXPECT_EQ(memory_budget::meminfo_available("MemTotal:  8000 kB\nMemFree:  10 kB\n"
                                               "MemAvailable:    2000 kB\nBuffers: 1 kB\n"),
              2000.0 * 1024);
    EXPECT_EQ(memory_budget::meminfo_available("MemTotal:  8000 kB\n"), -1.0);
    struct Case {
        const char* name;
        const char* limit;
        const char* usage;
        double room;
    };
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
    EXPECT_GT(memory_budget::available_bytes(), 0.0);
}

TEST(MemoryBudget, FormatsInDecimalUnits) {
    EXPECT_EQ(memory_budget::format_bytes(512), "512 bytes");
    EXPECT_EQ(memory_budget::format_bytes(1500), "1.5 kB");
    EXPECT_EQ(memory_budget::format_bytes(12.3e6), "12.3 MB");
    EXPECT_EQ(memory_budget::format_bytes(43.2e9), "43.2 GB");
}

TEST(MemoryNeeded, SixtyThousandPatchesNeedTheirSquareArrays) {
    // NL alone: the distance matrix, the global landscape's link-count rows
    // and one scenario's, 4 bytes a cell each.
    auto p = make_program("", "");
    EXPECT_GT(p->memory_needed(60000, 0), 3 * 4 * 3.6e9);
    // Each option that adds arrays adds to the estimate.
    runSettings more;
    more.selPC = more.linkRemoval = more.linkChange = true;
    auto q = make_program("", "", more);
    EXPECT_GT(q->memory_needed(1000, 10), p->memory_needed(1000, 10) + 3 * 1000 * 999 / 2 * 8.0);
}

}  // namespace
