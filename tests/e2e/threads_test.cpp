// The number of threads must not show in any result: the same run with one
// thread and with every CPU leaves the same files and the same screen.

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/revision.h"
#include "tests/e2e/e2e_util.h"

namespace {

using e2e::Scratch;

// Patches on a small integer grid (equal distances, equal-length paths, some
// pairs at distance 0, which link removal takes too; their new value for
// -change is 0, no link), a third column of node types and, for -change, a
// fourth.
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
            Scratch one;
            write_landscape(one, seed, change);
            const e2e::RunResult a = one.run(args, "VELMORA_THREADS=1 ");
            ASSERT_EQ(a.status, 0) << a.out;
            for (const char* threads : {"2", "8"}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", " + words[1] + " ..., " + threads +
                             " threads");
                Scratch many;
                write_landscape(many, seed, change);
                const e2e::RunResult b =
                    many.run(args, std::string("VELMORA_THREADS=") + threads + " ");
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
}

// Patches on a 40 x 40 grid, linked up to a distance of 8 (squared 64).
void write_grid_landscape(const Scratch& s, unsigned seed, int n) {
    std::mt19937 rng(seed);
    std::vector<int> x(n), y(n);
    std::ostringstream nodes, cons;
    for (int i = 0; i < n; ++i) {
        x[i] = static_cast<int>(rng() % 40);
        y[i] = static_cast<int>(rng() % 40);
        nodes << i + 1 << "\t" << 1 + rng() % 5 << "\n";
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const int d = (x[i] - x[j]) * (x[i] - x[j]) + (y[i] - y[j]) * (y[i] - y[j]);
            if (d <= 64) cons << i + 1 << "\t" << j + 1 << "\t" << d << "\n";
        }
    s.write("nodes.txt", nodes.str());
    s.write("cons.txt", cons.str());
}

// Under an address-space limit the threads must cost the run nothing it
// needs: at the least limit under which one thread completes, two and eight
// threads complete too, with the same files, and so they do with room for a
// few threads more.
TEST(Threads, UnderAnAddressSpaceLimitManyFinishWhereOneDoes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
#endif
    const std::vector<std::string> args = {"-nodeFile", "nodes.txt", "-conFile", "cons.txt",  "-t",
                                           "dist",      "-confAdj",  "20",       "-confProb", "30",
                                           "0.5",       "-PC",       "-IIC"};
    auto limited = [&](const Scratch& s, int threads, long kb) {
        write_grid_landscape(s, 7, 150);
        return s.run(args, "ulimit -v " + std::to_string(kb) +
                               " && VELMORA_THREADS=" + std::to_string(threads) + " ");
    };
    // The least limit (to 128 kB) under which one thread completes.
    long fails = 1024, passes = 1024 * 1024;
    {
        Scratch s;
        ASSERT_EQ(limited(s, 1, passes).status, 0);
    }
    while (passes - fails > 128) {
        Scratch s;
        const long mid = (fails + passes) / 2;
        (limited(s, 1, mid).status == 0 ? passes : fails) = mid;
    }
    Scratch one;
    const e2e::RunResult a = limited(one, 1, passes + 256);
    ASSERT_EQ(a.status, 0) << a.out;
    for (long more : {256L, 40L * 1024}) {
        for (int threads : {2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(passes + more) +
                         " kB");
            Scratch many;
            const e2e::RunResult b = limited(many, threads, passes + more);
            ASSERT_EQ(b.status, 0) << b.out;
            EXPECT_EQ(e2e::mask(a.out), e2e::mask(b.out));
            ASSERT_EQ(one.entries(), many.entries());
            for (const std::string& name : one.entries()) {
                const std::string p = one.read(name), q = many.read(name);
                if (name.find("execution_events") != std::string::npos)
                    EXPECT_EQ(e2e::mask(p), e2e::mask(q)) << name;
                else
                    EXPECT_EQ(p, q) << name;
            }
        }
    }
}


// Wherever the reference computation (velmora_reference: every scenario
// copied, betweenness one pair at a time) completes under an address-space
// limit, velmora completes too, with the same files, on one thread or
// several: the betweenness blocks and the scenario engine take what room
// there is and give it back before the slower way runs. The reference's
// least limit is found to 64 kB; velmora runs 2% and 50% above it.
TEST(Threads, UnderAnAddressSpaceLimitVelmoraCompletesWhereTheReferenceDoes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
#endif
    // The earlier revision computes in double or, with -simple, in float:
    // the betweenness case takes both, the scenario cases one each.
    struct Case {
        const char* name;
        int n;
        std::vector<std::string> words;
        std::vector<std::string> earlier_precisions;
    };
    const Case cases[] = {
        {"betweenness", 60, {"-PC", "-IIC", "-BCPC", "-BCIIC"}, {"-double", "-simple"}},
        {"node scenarios", 100, {"-PC", "-IIC", "-H", "-NC"}, {"-simple"}},
        {"link scenarios", 40, {"-PC", "-IIC", "-removal", "-improvement"}, {"-double"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> precisions =
            revision::earlier_options ? c.earlier_precisions : std::vector<std::string>{""};
        for (const std::string& precision : precisions) {
            SCOPED_TRACE(std::string(c.name) + " " + precision);
            std::vector<std::string> args = {"-nodeFile", "nodes.txt", "-conFile", "cons.txt",
                                             "-t",        "dist",      "-confAdj", "20",
                                             "-confProb", "30",        "0.5"};
            args.insert(args.end(), c.words.begin(), c.words.end());
            if (!precision.empty()) args.push_back(precision);
            auto limited = [&](const Scratch& s, const std::string& program, int threads, long kb) {
                write_grid_landscape(s, 2, c.n);
                return s.run(args,
                             "ulimit -v " + std::to_string(kb) +
                                 " && VELMORA_THREADS=" + std::to_string(threads) + " ",
                             "", program);
            };
            auto reference_completes = [&](long kb) {
                Scratch s;
                return limited(s, VELMORA_REFERENCE_BINARY, 1, kb).status == 0;
            };
            long fails = 2048, passes = 8192;
            while (!reference_completes(passes)) {
                fails = passes;
                passes *= 2;
                ASSERT_LT(passes, 1L << 22) << "the reference does not complete";
            }
            while (passes - fails > 64) {
                const long mid = (fails + passes) / 2;
                (reference_completes(mid) ? passes : fails) = mid;
            }
            Scratch reference;
            ASSERT_EQ(limited(reference, VELMORA_REFERENCE_BINARY, 1, passes).status, 0);
            for (const double factor : {1.02, 1.5}) {
                for (const int threads : {1, 3}) {
                    const long kb = static_cast<long>(static_cast<double>(passes) * factor);
                    SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(kb) +
                                 " kB, the reference completing at " + std::to_string(passes) +
                                 " kB");
                    Scratch fast;
                    const e2e::RunResult r = limited(fast, e2e::binary(), threads, kb);
                    EXPECT_EQ(r.status, 0) << r.out;
                    if (r.status != 0) continue;
                    ASSERT_EQ(fast.entries(), reference.entries());
                    for (const std::string& name : reference.entries()) {
                        if (name.find("execution_events") == std::string::npos) {
                            EXPECT_EQ(fast.read(name), reference.read(name)) << name;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
