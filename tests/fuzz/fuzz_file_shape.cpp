// The file-shape check and the settings check on any texts. The first input
// byte holds the settings (fuzz_support.h); the rest is the node file, and,
// after a NUL, the connection file.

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
    std::string nodes, cons;
    fuzz::split(data + 1, size - 1, nodes, cons);
    std::size_t non_blank_lines = 0;
    bool in_line = false;
    for (char c : nodes) {
        if (c == '\n') {
            in_line = false;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\v' && c != '\f' && !in_line) {
            in_line = true;
            ++non_blank_lines;
        }
    }
    auto p = fuzz::program(s, nodes, cons);
    int columns = -1, lines = -1;
    const int errors = p->verifyFile("nodes.txt", columns, lines, true);
    fuzz::require(columns >= 0 && lines >= 1, "a readable file has a width and a line");
    fuzz::require(errors >= 0 && static_cast<std::size_t>(errors) < non_blank_lines + 1,
                  "at most one error per line");
    if (columns > 0) {
        fuzz::require(static_cast<std::size_t>(lines) == non_blank_lines,
                      "with a non-blank first line, lines are the non-blank lines");
    }
    p->initial_check();
    return 0;
}
