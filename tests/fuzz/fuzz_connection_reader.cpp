// The connection reader on any text, for every connection type, with and
// without the changed-value column and candidate nodes. The first input byte
// holds the settings (fuzz_support.h); the rest is the connection file, or,
// when it holds a NUL, the node file, a NUL and the connection file.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

namespace {

// What a stored connection value may be: finite, or an infinite distance (no link).
bool admissible(float v, bool distances) {
    return std::isfinite(v) || (distances && v == std::numeric_limits<float>::infinity());
}

void check_rows(const pairRows& r, std::size_t n, bool distances, const char* name) {
    fuzz::require(r.rows() == static_cast<int>(n), name);
    fuzz::require(r.begin[0] == 0 && r.begin[n] == static_cast<std::int64_t>(r.to.size()) &&
                      r.to.size() == r.value.size(),
                  name);
    for (std::size_t i = 0; i < n; ++i) {
        fuzz::require(r.begin[i] <= r.begin[i + 1], name);
        for (std::int64_t e = r.begin[i]; e < r.begin[i + 1]; ++e) {
            fuzz::require(r.to[e] >= 0 && r.to[e] <= static_cast<int>(i), "a row holds j <= i");
            fuzz::require(e == r.begin[i] || r.to[e - 1] < r.to[e],
                          "a row is ascending, once each");
            fuzz::require(admissible(r.value[e], distances),
                          "no NaN or forbidden infinity is stored");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const fuzz::settings s = fuzz::settings::from(data[0]);
    std::string nodes, cons;
    fuzz::split(data + 1, size - 1, nodes, cons);
    if (std::string(reinterpret_cast<const char*>(data + 1), size - 1).find('\0') ==
        std::string::npos) {
        cons = nodes;
        nodes = s.nodeTypes ? "1 10 1\n2 20 1\n3 30 -1\n7 5 0\n8 6 0\n" : "1 10\n2 20\n3 30\n";
    }
    auto p = fuzz::program(s, std::move(nodes), std::move(cons));
    if (p->initial_check() != 0) return 0;
    const int errors = p->load_data();
    fuzz::require(errors >= 0, "the error count is not negative");
    fuzz::require(p->inputTexts.empty(), "the input texts are dropped after loading");
    // Rows are missing when the reservation was refused or failed.
    if (p->connections.begin.empty()) return 0;
    const std::size_t n = p->labels.size();
    const bool distances = s.type == 0;
    check_rows(p->connections, n, distances, "connections has a row per node");
    if (s.linkChange) {
        check_rows(p->connectionsDiff, n, distances, "connectionsDiff has a row per node");
        fuzz::require(p->connectionsDiff.to == p->connections.to, "the same pairs in both");
    }
    for (const auto& row : p->connectionsAdd) {
        fuzz::require(row.size() == n, "candidate rows have n values");
        for (float v : row) fuzz::require(admissible(v, distances), "candidate values admissible");
    }
    return 0;
}
