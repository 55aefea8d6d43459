#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "graph/revision.h"

// Prints the report of a failed reservation (1001) or of an input file that
// cannot be opened (1002) on the standard output. Other codes print nothing.
void mostra_exception(int code, std::string what);
// Prints the column-count report (1003); `what` is not part of the message.
void mostra_exception(int code, std::string what, int line, int columns);

namespace pvr {

// Writes text on the process's standard output, past the console stream
// (std::cout), which the run driver may be capturing or sending to a file.
void print_stdout(const std::string& text);

// Test-only hook: the next reservations made under `label` fail as if memory
// ran out, until the hook is cleared with an empty label.
void fail_reservations_labelled(const std::string& label);
bool reservation_must_fail(const char* label);

// Raised by the guards that end the run with a message text instead of a
// labelled report; only the run driver's catch-all catches it.
struct reservation_text {
    const char* text;
};

// The text the earlier revision raises where the current one reports a label.
inline constexpr const char* kEarlierReservationText =
    " Not enough memory.\n Please restart the software and \n try with a lower number of nodes";

// Sizes an array of n values. On failure prints the labelled memory report
// and rethrows, so nothing runs on a half-built object.
template <class T>
std::vector<T> labelled_array(std::size_t n, const char* label, const T& value = T()) {
    try {
        if (reservation_must_fail(label)) throw std::bad_alloc();
        return std::vector<T>(n, value);
    } catch (const std::bad_alloc&) {
        if constexpr (revision::reservation_texts_only) throw reservation_text{kEarlierReservationText};
        mostra_exception(1001, label);
        throw;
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

}  // namespace pvr
