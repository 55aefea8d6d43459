/*
 * Routes every message to the standard output after clearing the progress line, and bounds the
 * lines one check prints. The test hook's failing label and countdown are kept in function-local
 * statics.
 */
#include "base/reports.h"

#include <atomic>
#include <cstdio>
#include <utility>

#include "base/progressMeter.h"

void mostra_exception(int code, std::string what) {
    if (code == 1001) {
        // No line break after the period: the catch-all's "error23" continues this line.
        pvr::print_stdout("Not enough memory in " + what +
                          ".\n Please restart the software and \n try with a lower number of "
                          "nodes.");
    }
}

namespace pvr {

namespace {
std::string& failing_label() {
    static std::string label;
    return label;
}
std::atomic<int>& passing_first() {
    static std::atomic<int> count{0};
    return count;
}
}  // namespace

void print_stdout(const std::string& text) {
    // Text that does not end its line silences the meter for good, since a redraw would erase it.
    progress::interrupt(!text.empty() && text.back() != '\n');
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int error_line(const std::string& text) {
    print_stdout(text + '\n');
    return 1;
}

void message_line(const std::string& text) { print_stdout(text + '\n'); }

bool boundedReport::admit() { return ++reports_ <= kShown; }

void boundedReport::line(const std::string& text) {
    if (admit()) print_stdout(text + '\n');
}

void boundedReport::close() {
    // reports_ counts printed and held lines alike. Resetting it makes a second close print
    // nothing.
    const long long held = reports_ - kShown;
    if (held <= 0) return;
    print_stdout(lead_ + std::to_string(held) +
                 (held == 1 ? " further line " : " further lines ") + subject_ +
                 (held == 1 ? " is" : " are") + " not shown.\n");
    reports_ = 0;
}

void fail_reservations_labelled(const std::string& label, int after) {
    failing_label() = label;
    passing_first() = after;
}

bool reservation_must_fail(const char* label) {
    const std::string& failing = failing_label();
    if (failing.empty() || failing != label) return false;
    // With after 2, fetch_sub returns 2, 1, 0 and so on, so the first two reservations pass and
    // the third and later fail.
    return passing_first().fetch_sub(1) <= 0;
}

}  // namespace pvr
