// Runs near the least address-space limit a landscape can run under, where
// the memory the fast scenario computation takes and frees decides whether
// what comes after it still fits.

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/revision.h"
#include "tests/e2e/e2e_util.h"

namespace {

using e2e::Scratch;

// Every pair of n patches listed, as a GIS distance matrix lists them: the
// distance between their centres in a 10 km square, in whole metres.
void write_every_pair_landscape(const Scratch& s, int n) {
    std::mt19937 rng(1);
    std::vector<int> x(n), y(n);
    std::ostringstream nodes, cons;
    for (int i = 0; i < n; ++i) {
        x[i] = static_cast<int>(rng() % 10000);
        y[i] = static_cast<int>(rng() % 10000);
        nodes << i + 1 << "\t" << 1 + rng() % 20 << "\n";
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double dx = x[i] - x[j], dy = y[i] - y[j];
            cons << i + 1 << "\t" << j + 1 << "\t"
                 << static_cast<long>(std::sqrt(dx * dx + dy * dy)) << "\n";
        }
    s.write("nodes.txt", nodes.str());
    s.write("cons.txt", cons.str());
}

// Just above the least limit under which the reference computation
// (velmora_reference) completes, velmora completes wherever the reference
// does, with the same files. velmora used to fail there in windows 8 to
// 114 kB wide: its writers wanted 64 KiB more at the very end, its memory
// check read files through streams, and the engine, let go after the overall
// solve, left the slower way a heap it had cut up. The reference's least
// limit is found to 4 kB, then both run every 8 kB from 32 kB below it to
// 96 kB above it (the reference may fail again a little above its least
// limit; velmora is held only where the reference completes). A run that
// fails for want of memory names what could not be reserved before
// "error23".
TEST(AddressSpace, NearTheLeastLimitVelmoraCompletesWhereTheReferenceDoes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
#endif
    struct Case {
        const char* name;
        int n;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"PC", 50, {"-confProb", "1000", "0.5", "-PC"}},
        {"IIC and H, link removal", 20, {"-IIC", "-H", "-removal"}},
        {"PC, link improvement", 80,
         {"-confProb", "1000", "0.5", "-PC", "-improvement", "maxValue", "1500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-nodeFile", "nodes.txt", "-conFile",
                                         "cons.txt",  "-confAdj", "1000"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        auto limited = [&](const Scratch& s, const std::string& program, long kb) {
            write_every_pair_landscape(s, c.n);
            return s.run(args, "ulimit -v " + std::to_string(kb) + " && ", "", program);
        };
        auto named = [](const e2e::RunResult& r) {
            if constexpr (revision::reservation_texts_only) return true;
            const std::size_t word = r.out.find("error23");
            return word == std::string::npos ||
                   r.out.rfind("Not enough memory in ", word) != std::string::npos;
        };
        auto reference_completes = [&](long kb) {
            Scratch s;
            return limited(s, VELMORA_REFERENCE_BINARY, kb).status == 0;
        };
        long fails = 2048, passes = 8192;
        while (!reference_completes(passes)) {
            fails = passes;
            passes *= 2;
            ASSERT_LT(passes, 1L << 20) << "the reference does not complete";
        }
        while (passes - fails > 4) {
            const long mid = (fails + passes) / 2;
            (reference_completes(mid) ? passes : fails) = mid;
        }
        for (long kb = passes - 32; kb <= passes + 96; kb += 8) {
            SCOPED_TRACE(std::to_string(kb) + " kB, the reference completing from " +
                         std::to_string(passes) + " kB");
            Scratch reference, fast;
            const e2e::RunResult r = limited(reference, VELMORA_REFERENCE_BINARY, kb);
            const e2e::RunResult f = limited(fast, e2e::binary(), kb);
            EXPECT_TRUE(named(r)) << r.out;
            EXPECT_TRUE(named(f)) << f.out;
            if (r.status != 0) continue;
            EXPECT_EQ(f.status, 0) << f.out;
            if (f.status != 0) continue;
            ASSERT_EQ(fast.entries(), reference.entries());
            for (const std::string& name : reference.entries()) {
                if (name.find("execution_events") == std::string::npos) {
                    EXPECT_EQ(fast.read(name), reference.read(name)) << name;
                }
            }
        }
    }
}

}  // namespace
