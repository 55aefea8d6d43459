/*
 * Formats and draws the one-line progress display. stage, step and part take the mutex, record the
 * counters and pass the current clock to update. update throttles to kInterval, builds the text
 * with progress_line and writes it after a carriage return. clear erases the line and can silence
 * the meter for the rest of the run, and one meter is published through an atomic pointer for the
 * progress wrappers.
 */
#include "base/progressMeter.h"

#include <atomic>
#include <utility>

std::string progress_clock(std::int64_t ms) {
    // A negative ms shows as 0:00. For example, 3725000 ms gives s 3725, h 1, m 2 and sec 5, so
    // "1:02:05". Below an hour the minutes are not padded, as in "2:05".
    const std::int64_t s = ms > 0 ? ms / 1000 : 0;
    const std::int64_t h = s / 3600;
    const std::int64_t m = s / 60 % 60;
    const std::int64_t sec = s % 60;
    std::string text = h > 0 ? std::to_string(h) + ":" + (m < 10 ? "0" : "") : "";
    text += std::to_string(m) + ":" + (sec < 10 ? "0" : "") + std::to_string(sec);
    return text;
}

std::string progress_line(const std::string& name, std::int64_t done, std::int64_t total,
                          std::int64_t elapsed_ms, std::int64_t stage_ms) {
    std::string text = name;
    if (total > 0) {
        // Clamped so that the percentage never exceeds 100.
        if (done > total) done = total;
        text += " " + std::to_string(done) + "/" + std::to_string(total) + " (" +
                std::to_string(done * 100 / total) + "%)";
    }
    text += ", " + progress_clock(elapsed_ms) + " elapsed";
    if (total > 0 && done > 0 && stage_ms >= kSettleMs) {
        // Remaining time is the stage's pace times the items left. For example, 120 of 1000 done
        // in 42000 ms gives 42000*880/120 = 308000 ms, shown as "5:08".
        text += ", about " + progress_clock(stage_ms * (total - done) / done) + " left";
    }
    return text;
}

progressMeter::progressMeter(std::function<void(const std::string&)> write,
                             std::function<std::int64_t()> now_ms, int width)
    : write_(std::move(write)), now_ms_(std::move(now_ms)), width_(width), start_(now_ms_()) {}

void progressMeter::stage(const std::string& name, std::int64_t total) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t now = now_ms_();
    stage_ = name;
    stage_total_ = total;
    part_.clear();
    done_ = 0;
    total_ = total;
    counted_since_ = now;
    update(now);
}

void progressMeter::step(std::int64_t done) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = done;
    update(now_ms_());
}

void progressMeter::part(const std::string& name, std::int64_t done, std::int64_t total) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A counted stage keeps its own done and total.
    if (stage_total_ != 0) return;
    const std::int64_t now = now_ms_();
    if (name != part_) {
        part_ = name;
        // A new part restarts the settle time, so its estimate does not use the earlier part's
        // pace.
        counted_since_ = now;
    }
    done_ = done;
    total_ = total;
    update(now);
}

void progressMeter::clear(bool for_good) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (showing_) write_("\r\x1b[K");
    showing_ = false;
    if (for_good) silent_ = true;
}

void progressMeter::update(std::int64_t now) {
    // A call within kInterval of the last draw only updates the counters, so the line can lag
    // behind the final count.
    if (silent_ || (drawn_ever_ && now - drawn_at_ < kInterval)) return;
    std::string text = progress_line(part_.empty() ? stage_ : stage_ + ": " + part_, done_, total_,
                                     now - start_, now - counted_since_);
    // Cut to width-1 characters so that the cursor stays on the line. A width of 0 or 1 keeps the
    // full text.
    if (width_ > 1 && static_cast<int>(text.size()) >= width_) text.resize(width_ - 1);
    write_("\r" + text + "\x1b[K");
    drawn_at_ = now;
    drawn_ever_ = true;
    showing_ = true;
}

namespace progress {

namespace {
// The release store pairs with the acquire load, so a thread that sees the pointer also sees the
// constructed meter.
std::atomic<progressMeter*> meter{nullptr};
}

void attach(progressMeter* m) { meter.store(m, std::memory_order_release); }

progressMeter* attached() { return meter.load(std::memory_order_acquire); }

}  // namespace progress
