#pragma once

#include <memory>

#include "base/progressMeter.h"

// The progress meter of one run's computation, on standard error when that is
// a terminal, and not when the progress lines themselves go to a terminal on
// the standard output (they would fight over the screen). Attached while it
// lives; the line is erased on every path out of the run.
class terminalProgress {
  public:
    // Not `wanted`, nothing shows (a rank of a job other than the first).
    explicit terminalProgress(bool progress_on_stdout, bool wanted = true);
    ~terminalProgress();
    terminalProgress(const terminalProgress&) = delete;
    terminalProgress& operator=(const terminalProgress&) = delete;

    // Erases the line and detaches the meter, before the end-time lines.
    void close();

  private:
    std::unique_ptr<progressMeter> meter_;
};
