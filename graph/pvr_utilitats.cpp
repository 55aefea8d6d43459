/*
 * Prints the numbered error reports with printf on stdout and flushes after each. It also holds
 * one process-wide label that makes the labelled reservations fail.
 */
#include "graph/pvr_utilitats.h"

#include <cstdio>

// 1001 ends without a newline. Any other code prints nothing but still flushes.
void mostra_exception(int code, std::string what) {
    if (code == 1001) {
        std::printf("Not enough memory in %s.\n Please restart the software and \n try with a lower number of nodes.",
                    what.c_str());
    } else if (code == 1002) {
        std::string text = "Cannot open node file or connection file " + what;
        std::printf("Error: %s\n", text.c_str());
    }
    std::fflush(stdout);
}

// Only code 1003 prints. line and columns go into the text as decimal numbers.
void mostra_exception(int code, std::string /*what*/, int line, int columns) {
    if (code != 1003) return;
    std::string text =
        "Not all the lines within the node or connection file have the same number of columns. \nLine " +
        std::to_string(line) + " in the node or connection file has " + std::to_string(columns) +
        " columns, which is different from previous line(s) in the same file.";
    std::printf("Error: %s\n", text.c_str());
    std::fflush(stdout);
}

namespace pvr {

namespace {
// A function-local static, so the label starts empty before any hook call.
std::string& failing_label() {
    static std::string label;
    return label;
}
}  // namespace

void print_stdout(const std::string& text) {
    // Writes by size, so the full string goes out regardless of null bytes.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void fail_reservations_labelled(const std::string& label) { failing_label() = label; }

bool reservation_must_fail(const char* label) {
    const std::string& failing = failing_label();
    // An empty label never matches, so clearing the hook stops all forced failures; otherwise the
    // match is exact.
    return !failing.empty() && failing == label;
}

}  // namespace pvr
