#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// One progress line on a terminal that rewrites itself: the stage of the
// computation, done/total, the time since the meter started and an estimate
// of the time the stage still needs. It never touches the standard output,
// the console stream or any file: those bytes are results.

// The text of the line, without the carriage return and the clearing:
// "node removal 120/1000 (12%), 0:42 elapsed, about 5:08 left". `name` is the
// stage, or the stage and its part ("global indices: PC"). The estimate
// extrapolates the stage's own pace; a total of 0 shows no count and no
// estimate, nor does a stage that has done nothing yet or has run for less
// than kSettleMs (its first items, often a whole batch at once, say little).
constexpr std::int64_t kSettleMs = 2000;
std::string progress_line(const std::string& name, std::int64_t done, std::int64_t total,
                          std::int64_t elapsed_ms, std::int64_t stage_ms);

// "m:ss" below an hour, "h:mm:ss" from then on; whole seconds, truncated.
std::string progress_clock(std::int64_t ms);

class progressMeter {
  public:
    // `write` takes the bytes for the terminal; `now_ms` is a monotonic clock
    // in milliseconds; `width` the terminal's columns (0: unknown), so that a
    // line never wraps, which a carriage return could not take back.
    progressMeter(std::function<void(const std::string&)> write,
                  std::function<std::int64_t()> now_ms, int width);

    // Redraws at most once per kInterval; the first update always draws.
    static constexpr std::int64_t kInterval = 250;

    // A new stage of `total` items (0: not counted) with its own estimate.
    void stage(const std::string& name, std::int64_t total);
    // Items of the stage done so far.
    void step(std::int64_t done);
    // A counted part of a stage that has no count of its own (the searches
    // of the global indices); ignored within a counted stage, whose own count
    // is what the user waits for.
    void part(const std::string& name, std::int64_t done, std::int64_t total);
    // Erases the line if it shows. With `for_good` the meter draws nothing
    // more: text was left on the terminal's line, which a redraw would erase.
    void clear(bool for_good = false);

  private:
    void update(std::int64_t now);

    std::mutex mutex_;
    std::function<void(const std::string&)> write_;
    std::function<std::int64_t()> now_ms_;
    int width_;
    std::int64_t start_;
    std::string stage_;
    std::int64_t stage_total_ = 0;
    std::string part_;
    std::int64_t done_ = 0;           // of the stage, or of its part
    std::int64_t total_ = 0;          // likewise
    std::int64_t counted_since_ = 0;  // start of the stage or part being counted
    std::int64_t drawn_at_ = 0;
    bool drawn_ever_ = false;
    bool showing_ = false;
    bool silent_ = false;
};

// The run's meter, reached from the progress lines at any depth. Nothing is
// attached unless the run driver attaches one (standard error a terminal);
// every call below then does nothing.
namespace progress {

void attach(progressMeter* meter);
progressMeter* attached();

inline void stage(const std::string& name, std::int64_t total) {
    if (progressMeter* m = attached()) m->stage(name, total);
}
inline void step(std::int64_t done) {
    if (progressMeter* m = attached()) m->step(done);
}
inline void part(const char* name, std::int64_t done, std::int64_t total) {
    if (progressMeter* m = attached()) m->part(name, done, total);
}
// Before text reaches the standard output directly: the terminal may show
// both. `line_left_open` (the text does not end its line) keeps the meter
// quiet for the rest of the run.
inline void interrupt(bool line_left_open) {
    if (progressMeter* m = attached()) m->clear(line_left_open);
}

}  // namespace progress
