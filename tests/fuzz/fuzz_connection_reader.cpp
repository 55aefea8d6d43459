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

using matrix = std::vector<std::vector<float>>;

// What a stored connection value may be: finite, or an infinite distance (no link).
bool admissible(float v, bool distances) {
    return std::isfinite(v) || (distances && v == std::numeric_limits<float>::infinity());
}

void check_square(const matrix& m, std::size_t n, bool distances, const char* name) {
    fuzz::require(m.size() == n, name);
    for (std::size_t i = 0; i < n; ++i) {
        fuzz::require(m[i].size() == n, name);
        for (std::size_t j = 0; j < n; ++j) {
            fuzz::require(admissible(m[i][j], distances), "no NaN or forbidden infinity is stored");
            fuzz::require(m[i][j] == m[j][i] || (std::isnan(m[i][j]) && std::isnan(m[j][i])),
                          "the matrix stays symmetric");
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
    const std::size_t n = p->connections.size();
    // Rows are missing when the reservation was refused or failed.
    if (n > 0 && p->connections[0].size() != n) return 0;
    const bool distances = s.type == 0;
    check_square(p->connections, n, distances, "connections is n by n");
    if (s.linkChange) check_square(p->connectionsDiff, n, distances, "connectionsDiff is n by n");
    for (const auto& row : p->connectionsAdd) {
        fuzz::require(row.size() == n, "candidate rows have n values");
        for (float v : row) fuzz::require(admissible(v, distances), "candidate values admissible");
    }
    return 0;
}
