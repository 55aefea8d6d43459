/*
 * Builds and compares digests of a process's inputs, so that ranks can confirm they start alike. A
 * digest holds one hash of the command-line words, one per environment setting that passes
 * setting_changes_results, and one per input file in the given order. byteHash turns each byte
 * stream into a 64-bit value. serialize and deserialize turn a digest into bytes and back.
 * digest_mismatch_line compares every rank's digest with rank 0's through first_difference, which
 * checks the command line, then settings, then files.
 */
#include "ranks/inputDigest.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

extern char** environ;

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;

// Only ever called with 31 here; an r of 0 would shift by 64, which C++ leaves undefined.
std::uint64_t rotate_left(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// A 64-bit hash of a byte stream, 8 bytes a step (a file of some hundreds of
// MB hashes as fast as it reads). Words are read little-endian whatever the
// machine, so that every rank gets the same hash of the same bytes.
class byteHash {
  public:
    // Bytes are stepped in 8-byte words, and a remainder waits in tail_, so the hash depends only
    // on the byte sequence, not on how it is split into calls. For example, adding 3 bytes and
    // then 6 leaves 3 pending, then takes 5 to complete one word and keeps 1 pending.
    void add(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        length_ += n;
        if (pending_ > 0) {
            const std::size_t take = std::min(n, sizeof tail_ - pending_);
            std::copy(p, p + take, tail_ + pending_);
            pending_ += take;
            p += take;
            n -= take;
            // The tail is still short; returning here keeps the loop and the copy below from
            // overwriting it.
            if (pending_ < sizeof tail_) return;
            step(load(tail_));
            pending_ = 0;
        }
        for (; n >= 8; p += 8, n -= 8) step(load(p));
        std::copy(p, p + n, tail_);
        pending_ = n;
    }
    void add_number(std::uint64_t v) {
        unsigned char bytes[8];
        // Written low byte first, so a number gives the same bytes on every machine.
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
        add(bytes, 8);
    }
    void add_text(const std::string& text) {
        // The length first: the words "a b" and "a", "b" hash apart.
        add_number(text.size());
        add(text.data(), text.size());
    }
    // Leaves the state untouched, so it can be read mid-stream; pending bytes are zero-padded into
    // one last word.
    std::uint64_t value() const {
        std::uint64_t h = state_;
        if (pending_ > 0) {
            unsigned char last[8] = {};
            std::copy(tail_, tail_ + pending_, last);
            h = rotate_left(h + load(last) * kPrime2, 31) * kPrime1;
        }
        // The length tells the zeros that filled the last word from data.
        h ^= length_;
        // These shifts and multiplies spread every input bit over the whole result.
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return h;
    }

  private:
    static std::uint64_t load(const unsigned char* p) {
        std::uint64_t w = 0;
        for (int i = 0; i < 8; ++i) w |= static_cast<std::uint64_t>(p[i]) << (8 * i);
        return w;
    }
    void step(std::uint64_t w) { state_ = rotate_left(state_ + w * kPrime2, 31) * kPrime1; }

    std::uint64_t state_ = 0x27D4EB2F165667C5ull;
    std::uint64_t length_ = 0;
    unsigned char tail_[8] = {};
    std::size_t pending_ = 0;
};

// The first byte of a file's hash says what was hashed.
std::uint64_t tagged(char tag) {
    // file_hash starts a read file's stream with 'R', so an unreadable path ('U'), a non-regular
    // one ('S') and any read file never hash from the same first byte.
    byteHash h;
    h.add(&tag, 1);
    return h.value();
}

void put_number(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

bool get_number(const std::string& in, std::size_t& at, std::uint64_t& v) {
    // Expects at <= in.size(), which deserialize keeps; it fails when fewer than 8 bytes remain.
    if (in.size() - at < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    at += 8;
    return true;
}

// What rank r differs from rank 0 in, or an empty string.
std::string first_difference(const inputDigest& lead, const inputDigest& other) {
    // Keyed by name; where a name repeats, emplace keeps the first hash.
    auto hashes = [](const inputDigest& d, digestPart::kind what) {
        std::map<std::string, std::uint64_t> by_name;
        for (const digestPart& p : d)
            if (p.what == what) by_name.emplace(p.name, p.hash);
        return by_name;
    };
    if (hashes(lead, digestPart::commandLine) != hashes(other, digestPart::commandLine))
        return "its command line";
    const auto lead_settings = hashes(lead, digestPart::environment);
    const auto other_settings = hashes(other, digestPart::environment);
    // A setting given on one rank and not on the other differs too; names
    // in their order.
    std::map<std::string, bool> names;
    // The union of both ranks' names, in sorted map order, so the first differing setting by name
    // is the one reported.
    for (const auto& s : lead_settings) names[s.first] = true;
    for (const auto& s : other_settings) names[s.first] = true;
    for (const auto& n : names) {
        const auto a = lead_settings.find(n.first), b = other_settings.find(n.first);
        if (a == lead_settings.end() || b == other_settings.end() || a->second != b->second)
            return "the environment setting " + n.first;
    }
    // Files in rank 0's order of reading, then those rank 0 does not read.
    const auto other_files = hashes(other, digestPart::file);
    const auto lead_files = hashes(lead, digestPart::file);
    for (const digestPart& p : lead) {
        if (p.what != digestPart::file) continue;
        const auto b = other_files.find(p.name);
        if (b == other_files.end() || b->second != p.hash) return "the file " + p.name;
    }
    for (const digestPart& p : other)
        if (p.what == digestPart::file && lead_files.count(p.name) == 0)
            return "the file " + p.name;
    return "";
}

}  // namespace

// True for names with this prefix, except the one name spelt out here.
bool setting_changes_results(const std::string& name) {
    return name.rfind("VELMORA_", 0) == 0 && name != "VELMORA_THREADS";
}

std::vector<std::string> environment_entries() {
    std::vector<std::string> entries;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
    return entries;
}

std::uint64_t file_hash(const std::string& name) {
    std::error_code failure;
    // A FIFO would block here until some writer came, and a stream read
    // here could not be read again by the loader.
    if (!std::filesystem::is_regular_file(name, failure)) return tagged(failure ? 'U' : 'S');
    std::FILE* in = std::fopen(name.c_str(), "rb");
    if (in == nullptr) return tagged('U');
    byteHash h;
    h.add("R", 1);
    std::vector<unsigned char> block(std::size_t{1} << 20);
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), in);
        h.add(block.data(), got);
        // A short read ends the loop, either at end of file or on an error; ferror below tells
        // which.
        if (got < block.size()) break;
    }
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    // A read error hashes the same as a file that could not be opened.
    return failed ? tagged('U') : h.value();
}

inputDigest input_digest(const std::vector<std::string>& words,
                         const std::vector<std::string>& environment,
                         const std::vector<std::string>& files) {
    inputDigest digest;
    byteHash command;
    for (const std::string& w : words) command.add_text(w);
    digest.push_back({digestPart::commandLine, "", command.value()});
    // The map sorts settings by name and keeps the last value of a repeated name; an entry without
    // '=' gets an empty value.
    std::map<std::string, std::string> settings;
    for (const std::string& entry : environment) {
        const std::size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        if (setting_changes_results(name))
            settings[name] = equals == std::string::npos ? "" : entry.substr(equals + 1);
    }
    for (const auto& s : settings) {
        byteHash value;
        // Only the value is hashed; the name travels in the part itself.
        value.add_text(s.second);
        digest.push_back({digestPart::environment, s.first, value.value()});
    }
    for (const std::string& f : files) digest.push_back({digestPart::file, f, file_hash(f)});
    return digest;
}

// Each part becomes one kind byte, an 8-byte little-endian name length, the name bytes, and an
// 8-byte hash.
std::string serialize(const inputDigest& digest) {
    std::string out;
    for (const digestPart& p : digest) {
        out.push_back(static_cast<char>(p.what));
        put_number(out, p.name.size());
        out += p.name;
        put_number(out, p.hash);
    }
    return out;
}

inputDigest deserialize(const std::string& bytes) {
    inputDigest digest;
    for (std::size_t at = 0; at < bytes.size();) {
        digestPart p;
        const unsigned char what = static_cast<unsigned char>(bytes[at++]);
        std::uint64_t length = 0;
        // Rejects a kind above file, a cut-off length, or a name longer than the bytes left; any
        // such input yields an empty digest, the same as empty input.
        if (what > digestPart::file || !get_number(bytes, at, length) || bytes.size() - at < length)
            return {};
        p.what = static_cast<digestPart::kind>(what);
        p.name = bytes.substr(at, static_cast<std::size_t>(length));
        at += static_cast<std::size_t>(length);
        if (!get_number(bytes, at, p.hash)) return {};
        digest.push_back(std::move(p));
    }
    return digest;
}

// hosts must have one entry per rank. first stays 0 until a differing rank is found, which is safe
// because the loop starts at rank 1.
std::string digest_mismatch_line(const std::vector<inputDigest>& digests,
                                 const std::vector<std::string>& hosts) {
    std::string what;
    std::size_t first = 0, others = 0;
    for (std::size_t r = 1; r < digests.size(); ++r) {
        const std::string differs = first_difference(digests[0], digests[r]);
        if (differs.empty()) continue;
        if (first == 0) {
            first = r;
            what = differs;
        } else {
            ++others;
        }
    }
    if (first == 0) return "";
    std::string line = "Error: rank " + std::to_string(first) + " (" + hosts[first] +
                       ") differs from rank 0 (" + hosts[0] + ") in " + what;
    // For example, others = 1 reads "and 1 more rank differs", and others = 2 reads "and 2 more
    // ranks differ".
    if (others > 0)
        line += ", and " + std::to_string(others) + (others == 1 ? " more rank" : " more ranks") +
                " differ" + (others == 1 ? "s" : "") + " from rank 0";
    return line +
           ": the ranks would compute from different inputs, so this run stops. Start every rank "
           "with the same command line, environment settings and input files.";
}
