#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "base/revision.h"

// Prints the report of a failed reservation (1001) on the standard output.
// Other codes print nothing: an input file that cannot be opened (1002) and a
// line of another width (1003) are reported by the readers, which know which
// file it is, the cause and the line.
void mostra_exception(int code, std::string what);

namespace pvr {

// The one route to the standard output for messages: writes text as it
// stands and flushes it, past the console stream (std::cout), which the run
// driver may be capturing or sending to a file.
void print_stdout(const std::string& text);

// A message printed as a line (text and a line break) through print_stdout.
// error_line returns 1 so that checks count it (`errors +=
// pvr::error_line(...)`); message_line serves warnings and notices, which
// count nothing.
int error_line(const std::string& text);
void message_line(const std::string& text);

// Bounds what one check prints about one file: the first kShown lines go out,
// the rest are only counted, and close() prints one line with their number.
// A malformed file must not flood the screen with a line per record.
class boundedReport {
  public:
    static constexpr int kShown = 20;

    // `subject` names the file and the fault in the closing line:
    // "Error: 5 further lines <subject> are not shown." A report of warnings
    // passes "Warning: " as `lead`.
    explicit boundedReport(std::string subject, std::string lead = "Error: ")
        : subject_(std::move(subject)), lead_(std::move(lead)) {}

    // Prints text as a line while fewer than kShown were printed.
    void line(const std::string& text);
    // True when the next line would still be printed; counts it otherwise.
    // For reports that need work to compose.
    bool admit();
    // Prints the closing line when lines were held back.
    void close();

  private:
    std::string subject_;
    std::string lead_;
    long long reports_ = 0;
};

// Test-only hook: the reservations made under `label` fail as if memory ran
// out, until the hook is cleared with an empty label; the first `after` of
// them still succeed. Safe to consult from worker threads.
void fail_reservations_labelled(const std::string& label, int after = 0);
bool reservation_must_fail(const char* label);

// Raised by the labelled guards once their report is printed: a
// std::bad_alloc still, which the run driver's catch-all tells from one that
// no guard reported.
struct reportedFailure : std::bad_alloc {
    const char* what() const noexcept override { return "reported reservation failure"; }
};

// Raised by the guards that end the run with a message text instead of a
// labelled report; only the run driver's catch-all catches it.
struct reservation_text {
    const char* text;
};

// The text raised by the row guards of a landscape and of its betweenness values.
inline constexpr const char* kRowsReservationText =
    "Not enough memory.\n Please restart the software \n and try with a lower number of nodes";
// The text the earlier revision raises where the current one reports a label;
// the landscape block of the loading stage raises it too.
inline constexpr const char* kEarlierReservationText =
    " Not enough memory.\n Please restart the software and \n try with a lower number of nodes";

// Sizes an array of n values. On failure prints the labelled memory report
// and raises reportedFailure, so nothing runs on a half-built object.
template <class T>
std::vector<T> labelled_array(std::size_t n, const char* label, const T& value = T()) {
    try {
        if (reservation_must_fail(label)) throw std::bad_alloc();
        return std::vector<T>(n, value);
    } catch (const std::bad_alloc&) {
        if constexpr (revision::reservation_texts_only) throw reservation_text{kEarlierReservationText};
        mostra_exception(1001, label);
        throw reportedFailure();
    }
}

// Reserves room for n values in `out` (a row filled next by push_back, so
// that it never grows by doubling). On failure reports as labelled_array.
template <class T>
void labelled_reserve(std::vector<T>& out, std::size_t n, const char* label) {
    try {
        if (reservation_must_fail(label)) throw std::bad_alloc();
        out.reserve(n);
    } catch (const std::bad_alloc&) {
        if constexpr (revision::reservation_texts_only)
            throw reservation_text{kEarlierReservationText};
        mostra_exception(1001, label);
        throw reportedFailure();
    }
}

// Sizes an array of n values; on failure prints the labelled report and
// returns false instead of raising (the loading stage counts it as an error).
template <class T>
bool labelled_array_or_report(std::vector<T>& out, std::size_t n, const char* label,
                              const T& value = T()) {
    try {
        if (reservation_must_fail(label)) throw std::bad_alloc();
        out.assign(n, value);
        return true;
    } catch (const std::bad_alloc&) {
        // The earlier revision counts nothing: the run ends in the catch-all.
        if constexpr (revision::reservation_texts_only) throw reservation_text{kEarlierReservationText};
        mostra_exception(1001, label);
        return false;
    }
}

// Sizes an array of n values; on failure raises `text` as the failure.
// `hook_label` lets a test make this site fail.
template <class T>
std::vector<T> text_guarded_array(std::size_t n, const char* text, const char* hook_label = "",
                                  const T& value = T()) {
    try {
        if (reservation_must_fail(hook_label)) throw std::bad_alloc();
        return std::vector<T>(n, value);
    } catch (const std::bad_alloc&) {
        throw reservation_text{text};
    }
}

// Sizes an array of n values for a caller that absorbs the failure (the
// scenario engine hands its work back to the reference path): raises
// std::bad_alloc with no report, in both revisions. `hook_label` lets a test
// make this site fail.
template <class T>
std::vector<T> unreported_array(std::size_t n, const char* hook_label, const T& value = T()) {
    if (reservation_must_fail(hook_label)) throw std::bad_alloc();
    return std::vector<T>(n, value);
}

}  // namespace pvr
