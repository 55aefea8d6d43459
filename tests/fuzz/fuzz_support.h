#pragma once

// Shared pieces of the libFuzzer harnesses: the analysis object over input
// texts that never touch the disk, and the checks that turn a broken promise
// into a finding.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "analysis/memory_budget.h"
#include "analysis/pelvaroProgram.h"

namespace fuzz {

// Messages are output, not findings: they go to /dev/null, and a fixed memory
// budget makes the refusal of large inputs the same on every machine.
inline void quiet_start() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    memory_budget::pretend_available_for_tests(512e6);
}

// A finding: libFuzzer records the input that got here.
inline void require(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", promise);
    std::abort();
}

// Flags packed in the first byte of an input.
struct settings {
    int type = 0;  // 0 distances, 1 probabilities, 2 binary links
    bool linkChange = false, nodeTypes = false, allPairs = false, landArea = false;

    static settings from(std::uint8_t b) {
        settings s;
        s.type = (b & 3) % 3;
        s.linkChange = (b & 4) != 0;
        s.nodeTypes = (b & 8) != 0;
        s.allPairs = (b & 16) != 0;
        s.landArea = (b & 32) != 0;
        return s;
    }
};

// An analysis object selecting NL and PC (binary and probabilistic readers
// alike), whose node and connection files are the given texts.
inline std::unique_ptr<pelvaroProgram> program(const settings& s, std::string nodes,
                                               std::string cons) {
    const bool dist = s.type == 0, prob = s.type == 1, adj = s.type == 2;
    auto p = std::make_unique<pelvaroProgram>(
        dist, prob, adj, true, false, false, false, false, true, false, false, false, !adj, false,
        false, false, "nodes.txt", "connections.txt", dist ? 1000.0f : 0.5f, 1000.0f, 0.5f, 0.0f,
        true, false, s.allPairs, s.nodeTypes, false, false, -1.0f, s.linkChange,
        s.landArea ? 100.0f : 0.0f, false);
    p->inputTexts["nodes.txt"] = std::move(nodes);
    p->inputTexts["connections.txt"] = std::move(cons);
    return p;
}

// Splits the input after the flag byte at the first NUL: the node text
// before, the connection text after (empty without a NUL).
inline void split(const std::uint8_t* data, std::size_t size, std::string& first,
                  std::string& second) {
    std::string rest(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = rest.find('\0');
    first = rest.substr(0, cut);
    second = cut == std::string::npos ? "" : rest.substr(cut + 1);
}

}  // namespace fuzz
