/*
 * Checks that input_digest, built from a rank's command-line words, environment settings and input
 * files, lets digest_mismatch_line tell whether ranks would compute from the same inputs. Each
 * test writes a rank's files under a rank-specific prefix into one scratchDir, digests them, and
 * then strips the prefix so that the files compare by the names the rank reads them under. The
 * tests fix which difference the error line names first, how further differing ranks are counted,
 * that a digest survives serialize and deserialize, and that file_hash reacts to every byte and
 * does not read FIFOs.
 */
#include "ranks/inputDigest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/analysis/input_files.h"

namespace {

using testing_support::scratchDir;

// These contents are shared by both ranks unless a case changes them, so any mismatch comes only
// from that case's change.
const std::string kNodes = "1\t5.08\n2\t5.18\n3\t6.28\n";
const std::string kLinks = "1\t2\t800\n1\t3\t1200\n";
const std::vector<std::string> kWords = {"-nodeFile", "n.txt", "-conFile", "d.txt",
                                         "-confAdj",  "1000",  "-IIC"};
// Rank 1 may change entries here. The thread count and HOME change nothing, while the test
// settings count as inputs.
const std::vector<std::string> kEnvironment = {"HOME=/root", "VELMORA_THREADS=4",
                                               "VELMORA_TEST_GATHER_ROUND=1000"};
const std::string kTail =
    ": the ranks would compute from different inputs, so this run stops. Start every rank with "
    "the same command line, environment settings and input files.";

// Rank 0 reads the files of `lead`, rank 1 those of `other`, under the same names.
struct rankInputs {
    std::vector<std::string> words = kWords;
    std::vector<std::string> environment = kEnvironment;
    std::string nodes = kNodes, links = kLinks;
    bool extra_file = false;  // a third file, as another pair of the "-*" mode
};

// Writes the rank's two files, or three with extra_file, and digests them with the rank's words
// and settings. It then keeps only what follows the last occurrence of the prefix in each file
// part's name, and rfind stops an earlier match in the scratch path from mattering.
inputDigest digest_of(const scratchDir& dir, const std::string& rank, const rankInputs& in) {
    std::vector<std::string> files = {dir.write(rank + "n.txt", in.nodes),
                                      dir.write(rank + "d.txt", in.links)};
    if (in.extra_file) files.push_back(dir.write(rank + "d_b.txt", in.links));
    inputDigest d = input_digest(in.words, in.environment, files);
    // Each rank reads its own copy; the names it reads them by are the same.
    for (digestPart& p : d)
        if (p.what == digestPart::file) p.name = p.name.substr(p.name.rfind(rank) + rank.size());
    return d;
}

TEST(InputDigest, RankZeroNamesTheFirstThingARankDiffersIn) {
    struct Case {
        const char* name;
        rankInputs other;
        std::string differs;  // empty: the ranks agree
    };
    // Starts from the default inputs and applies a single change, so each case differs from rank 0
    // in just what its lambda sets.
    const auto with = [](auto change) {
        rankInputs in;
        change(in);
        return in;
    };
    const Case cases[] = {
        {"the same inputs", {}, ""},
        {"another thread count",
         with([](rankInputs& in) { in.environment[1] = "VELMORA_THREADS=1"; }), ""},
        // The launcher gives every rank its own number.
        {"settings that change nothing", with([](rankInputs& in) {
             // A launcher-set rank number and another home directory give no error, so these
             // settings do not count as differences.
             in.environment.push_back("OMPI_COMM_WORLD_RANK=1");
             in.environment[0] = "HOME=/home/other";
         }),
         ""},
        {"another threshold", with([](rankInputs& in) { in.words[5] = "800"; }),
         "its command line"},
        {"one word split in two", with([](rankInputs& in) {
             // The same characters in one word instead of two must still differ, so the digest
             // keeps the word boundaries.
             in.words[4] = "-confAdj 1000";
             in.words.erase(in.words.begin() + 5);
         }),
         "its command line"},
        {"an option more", with([](rankInputs& in) { in.words.push_back("-PC"); }),
         "its command line"},
        {"a setting's value",
         with([](rankInputs& in) { in.environment[2] = "VELMORA_TEST_GATHER_ROUND=999"; }),
         "the environment setting VELMORA_TEST_GATHER_ROUND"},
        {"a setting rank 0 lacks",
         with([](rankInputs& in) { in.environment.push_back("VELMORA_TEST_ABORT_RANK=2"); }),
         "the environment setting VELMORA_TEST_ABORT_RANK"},
        {"a setting set empty",
         with([](rankInputs& in) { in.environment[2] = "VELMORA_TEST_GATHER_ROUND="; }),
         "the environment setting VELMORA_TEST_GATHER_ROUND"},
        {"one area tripled",
         with([](rankInputs& in) { in.nodes = "1\t15.24\n2\t5.18\n3\t6.28\n"; }), "the file n.txt"},
        {"a line end more", with([](rankInputs& in) { in.links += "\n"; }), "the file d.txt"},
        {"a file rank 0 does not read", with([](rankInputs& in) { in.extra_file = true; }),
         "the file d_b.txt"},
        {"the command line before the files", with([](rankInputs& in) {
             // Both the command line and a file differ, but only the command line is named, so it
             // is compared before the files.
             in.words[5] = "800";
             in.nodes += "4\t1\n";
         }),
         "its command line"},
    };
    scratchDir dir;
    // Rank 0's digest is built once. Each case rewrites rank 1's files under the same other_
    // prefix, so no case's changes carry into the next.
    const inputDigest lead = digest_of(dir, "lead_", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const inputDigest other = digest_of(dir, "other_", c.other);
        const std::string line = digest_mismatch_line({lead, other}, {"a", "b"});
        EXPECT_EQ(line, c.differs.empty()
                            ? ""
                            : "Error: rank 1 (b) differs from rank 0 (a) in " + c.differs + kTail);
        // What rank 0 has in a file of its own, rank 1 lacks.
        if (c.other.extra_file) {
            // With the roles swapped, rank 0 holds the extra file. Rank 1 lacking that part must
            // still count as a difference.
            EXPECT_EQ(digest_mismatch_line({other, lead}, {"b", "a"}),
                      "Error: rank 1 (a) differs from rank 0 (b) in the file d_b.txt" + kTail);
        }
    }
}

TEST(InputDigest, NamesTheFirstRankThatDiffersAndCountsTheOthers) {
    scratchDir dir;
    const inputDigest same = digest_of(dir, "a_", {});
    rankInputs moved;
    moved.words[5] = "800";
    const inputDigest other = digest_of(dir, "b_", moved);
    // Ranks 2, 4 and 5 differ. Only the first is named, and the other two are counted, with the
    // plural wording.
    EXPECT_EQ(digest_mismatch_line({same, same, other, same, other, other},
                                   {"h0", "h1", "h2", "h3", "h4", "h5"}),
              "Error: rank 2 (h2) differs from rank 0 (h0) in its command line, and 2 more ranks "
              "differ from rank 0" +
                  kTail);
    EXPECT_EQ(digest_mismatch_line({same, other, other}, {"h0", "h1", "h2"}),
              "Error: rank 1 (h1) differs from rank 0 (h0) in its command line, and 1 more rank "
              "differs from rank 0" +
                  kTail);
    // A single rank has nothing to differ from, so the line is empty.
    EXPECT_EQ(digest_mismatch_line({same}, {"h0"}), "");
}

TEST(InputDigest, CrossesBetweenRanksWhole) {
    scratchDir dir;
    rankInputs in;
    in.extra_file = true;
    // A value holding a tab and a newline checks that the serialized form keeps such characters
    // inside one value.
    in.environment.push_back("VELMORA_TEST_ABORT_RANK=a\tb\nc");
    const inputDigest d = digest_of(dir, "x_", in);
    const std::string bytes = serialize(d);
    const inputDigest back = deserialize(bytes);
    EXPECT_EQ(digest_mismatch_line({d, back}, {"a", "b"}), "");
    ASSERT_EQ(back.size(), d.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
        EXPECT_EQ(back[i].what, d[i].what);
        EXPECT_EQ(back[i].name, d[i].name);
        EXPECT_EQ(back[i].hash, d[i].hash);
    }
    // A digest cut short is no digest, and differs from every rank's.
    EXPECT_TRUE(deserialize(bytes.substr(0, bytes.size() - 3)).empty());
    // Whatever a 20-byte prefix parses to, it must not compare equal to the whole digest.
    EXPECT_NE(digest_mismatch_line({d, deserialize(bytes.substr(0, 20))}, {"a", "b"}), "");
}

TEST(FileHash, ChangesWithEveryByteAndReadsNoStream) {
    scratchDir dir;
    // Past one block of reading, and not a whole number of 8-byte words.
    std::string big(std::size_t{1} << 20, 'x');
    big += "tail!";
    std::string big_changed = big;
    // One change at the last byte and one near the start show that both ends of a large file reach
    // the hash.
    big_changed[big.size() - 1] = '?';
    std::string big_early = big;
    big_early[3] = 'y';
    const std::uint64_t h_big = file_hash(dir.write("big", big));
    EXPECT_EQ(file_hash(dir.write("big_copy", big)), h_big);
    EXPECT_NE(file_hash(dir.write("big_last", big_changed)), h_big);
    EXPECT_NE(file_hash(dir.write("big_first", big_early)), h_big);
    // Zeros that fill the last word are no data.
    EXPECT_NE(file_hash(dir.write("ab", "ab")),
              file_hash(dir.write("ab0", std::string("ab\0", 3))));
    const std::uint64_t empty = file_hash(dir.write("empty", ""));
    // A missing file hashes unlike an empty one, so a rank that lacks a file is told apart from
    // one whose file is empty.
    EXPECT_NE(file_hash(dir.missing("absent")), empty);
    // A FIFO would block the rank until a writer came, and could not be
    // read again by the loader: it is not read.
    const std::string fifo = dir.missing("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The FIFO has no writer. The call must still return, and its hash must match neither an empty
    // file nor a missing one.
    const std::uint64_t h_fifo = file_hash(fifo);
    EXPECT_NE(h_fifo, empty);
    EXPECT_NE(h_fifo, file_hash(dir.missing("absent")));
}

}  // namespace
