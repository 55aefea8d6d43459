// The node reader on any text: the first input byte holds the settings
// (fuzz_support.h), the rest is the node file.

#include <cmath>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const fuzz::settings s = fuzz::settings::from(data[0]);
    std::string nodes(reinterpret_cast<const char*>(data + 1), size - 1);
    auto p = fuzz::program(s, std::move(nodes), s.linkChange ? "1 2 5 5\n" : "1 2 5\n");
    // A node file that passed the shape check decides the array sizes; the
    // candidate count and the reader must hold to them.
    if (p->initial_check() != 0) return 0;
    if (p->create_arrays() != 0) return 0;
    const int result = p->initialize_arrays_nodes();

    fuzz::require(p->labels.size() == static_cast<std::size_t>(p->numNodes) &&
                      p->attributes.size() == p->labels.size() &&
                      p->types.size() == p->labels.size() &&
                      p->attributesAdd.size() == static_cast<std::size_t>(p->numNodesAdd),
                  "arrays keep the sizes create_arrays gave them");
    for (float a : p->attributes) fuzz::require(std::isfinite(a), "stored attributes are finite");
    for (float a : p->attributesAdd) {
        fuzz::require(std::isfinite(a), "stored candidate attributes are finite");
    }
    // 0 marks a slot that no record reached.
    for (int t : p->types) fuzz::require(t == 0 || t == 1 || t == -1, "types are 1 or -1");
    fuzz::require(result == 0 || result == 1, "the reader answers 0 or 1");
    fuzz::require(!std::isnan(p->sizeTotalHabitat), "the total attribute is a number");
    return 0;
}
