// The number of threads must not show in any result: the same run with one
// thread and with every CPU leaves the same files and the same screen.

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graph/revision.h"
#include "tests/e2e/e2e_util.h"

namespace {

using e2e::Scratch;

// Patches on a small integer grid (equal distances, equal-length paths, some
// pairs at distance 0), a third column of node types and, for -change, a fourth.
void write_landscape(const Scratch& s, unsigned seed, bool change) {
    std::mt19937 rng(seed);
    const int n = 70;
    std::vector<int> x(n), y(n);
    std::ostringstream nodes, cons;
    for (int i = 0; i < n; ++i) {
        x[i] = static_cast<int>(rng() % 20);
        y[i] = static_cast<int>(rng() % 20);
        const unsigned r = rng() % 10;
        // The earlier revision knows no type -1.
        const int type = r < 2 ? 0 : r < 3 && !revision::earlier_options ? -1 : 1;
        nodes << i + 1 << "\t" << 1 + rng() % 5 << "\t" << type << "\n";
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const int dx = x[i] - x[j], dy = y[i] - y[j];
            if (dx * dx + dy * dy > 16 || rng() % 4 == 0) continue;
            const int d = rng() % 10 == 0 ? 0 : dx * dx + dy * dy;
            cons << i + 1 << "\t" << j + 1 << "\t" << d;
            if (change) cons << "\t" << d / 2;
            cons << "\n";
        }
    s.write("nodes.txt", nodes.str());
    s.write("cons.txt", cons.str());
}

TEST(Threads, OneThreadLeavesTheSameFilesAsMany) {
    const std::string types = revision::earlier_options ? "-add" : "-nodetypes";
    // The earlier revision has no link-use counters.
    const std::string link_use = revision::earlier_options ? "-NL" : "-linkcentralityPC";
    const std::vector<std::vector<std::string>> runs = {
        {"-PC", "-IIC", "-H", "-BCIIC", "-BCPC", types},
        {"-PC", "-IIC", "-NC", types, "-removal", "-improvement", "-change"},
        {"-PC", "-pcHeur", "0.2", link_use, types, "-removal"},
    };
    for (unsigned seed = 1; seed <= 2; ++seed) {
        for (const auto& words : runs) {
            std::vector<std::string> args = {"-nodeFile", "nodes.txt", "-conFile", "cons.txt",
                                             "-t", "dist", "-confAdj", "4", "-confProb", "5", "0.5"};
            args.insert(args.end(), words.begin(), words.end());
            const bool change = words.back() == "-change";
            Scratch one, many;
            write_landscape(one, seed, change);
            write_landscape(many, seed, change);
            const e2e::RunResult a = one.run(args, "VELMORA_THREADS=1 ");
            const e2e::RunResult b = many.run(args, "VELMORA_THREADS=8 ");
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + words[1] + " ...");
            ASSERT_EQ(a.status, 0) << a.out;
            EXPECT_EQ(b.status, 0);
            EXPECT_EQ(e2e::mask(a.out), e2e::mask(b.out));
            ASSERT_EQ(one.entries(), many.entries());
            for (const std::string& name : one.entries()) {
                const std::string x = one.read(name), y = many.read(name);
                if (name.find("execution_events") != std::string::npos)
                    EXPECT_EQ(e2e::mask(x), e2e::mask(y)) << name;
                else
                    EXPECT_EQ(x, y) << name;
            }
        }
    }
}

}  // namespace
