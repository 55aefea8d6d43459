// The terminal's progress line: its text, and when the meter draws and erases
// it, under a clock the test moves by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/progressMeter.h"

namespace {

TEST(ProgressLine, ShowsCountElapsedAndEstimate) {
    struct Case {
        const char* name;
        std::int64_t done, total, elapsed_ms, stage_ms;
        const char* line;
    };
    const Case cases[] = {
        {"uncounted stage", 0, 0, 61000, 61000, "global indices, 1:01 elapsed"},
        {"nothing done yet: no estimate", 0, 10, 5000, 5000,
         "node removal 0/10 (0%), 0:05 elapsed"},
        {"too early for an estimate", 5, 10, 1999, 1999, "node removal 5/10 (50%), 0:01 elapsed"},
        // 3 of 12 in 3 s: 9 more take 9 s.
        {"estimate from the stage's pace, not the run's", 3, 12, 100000, 3000,
         "node removal 3/12 (25%), 1:40 elapsed, about 0:09 left"},
        {"percentage truncated", 2, 3, 2000, 2000,
         "node removal 2/3 (66%), 0:02 elapsed, about 0:01 left"},
        {"done", 10, 10, 4000, 4000, "node removal 10/10 (100%), 0:04 elapsed, about 0:00 left"},
        {"a count past the total is held at it", 11, 10, 4000, 4000,
         "node removal 10/10 (100%), 0:04 elapsed, about 0:00 left"},
        // The pairs of 10,000 nodes, one done in an hour.
        {"a large count", 1, 49995000, 3600000, 3600000,
         "node removal 1/49995000 (0%), 1:00:00 elapsed, about 49994999:00:00 left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.total == 0 ? "global indices" : "node removal";
        EXPECT_EQ(progress_line(name, c.done, c.total, c.elapsed_ms, c.stage_ms), c.line);
    }
}

TEST(ProgressLine, ClockShowsMinutesThenHours) {
    struct Case {
        std::int64_t ms;
        const char* text;
    };
    const Case cases[] = {{0, "0:00"},          {999, "0:00"},        {59999, "0:59"},
                          {60000, "1:00"},      {600000, "10:00"},    {3599999, "59:59"},
                          {3600000, "1:00:00"}, {3661000, "1:01:01"}, {36061000, "10:01:01"},
                          {-5, "0:00"}};
    for (const Case& c : cases) EXPECT_EQ(progress_clock(c.ms), c.text) << c.ms;
}

// A meter whose clock and terminal the test holds.
struct fakeTerminal {
    std::int64_t now = 1000000;
    std::string bytes;
    progressMeter meter{[this](const std::string& s) { bytes += s; }, [this] { return now; }, 0};

    // What was written since the last call.
    std::string take() {
        std::string t;
        t.swap(bytes);
        return t;
    }
};

std::string drawn(const std::string& text) { return "\r" + text + "\x1b[K"; }
const char* const kErase = "\r\x1b[K";

TEST(ProgressMeter, RedrawsAtMostFourTimesASecond) {
    fakeTerminal t;
    t.meter.stage("node removal", 100);
    EXPECT_EQ(t.take(), drawn("node removal 0/100 (0%), 0:00 elapsed")) << "first update draws";
    for (int i = 1; i <= 5; ++i) {
        t.now += 49;  // five steps within 245 ms
        t.meter.step(i);
    }
    EXPECT_EQ(t.take(), "");
    t.now += 5;  // 250 ms after the last draw
    t.meter.step(6);
    EXPECT_EQ(t.take(), drawn("node removal 6/100 (6%), 0:00 elapsed"));

    // A new stage within the interval shows at the next draw, with its own
    // pace: 10 of 40 links in 3 s, the run at 3.35 s.
    t.now += 100;
    t.meter.stage("link removal", 40);
    EXPECT_EQ(t.take(), "");
    t.now += 3000;
    t.meter.step(10);
    EXPECT_EQ(t.take(), drawn("link removal 10/40 (25%), 0:03 elapsed, about 0:09 left"));
}

TEST(ProgressMeter, PartsCountOnlyWithinAnUncountedStage) {
    fakeTerminal t;
    t.meter.stage("global indices", 0);
    t.now += 250;
    t.meter.part("BC(PC)", 1, 4);
    EXPECT_EQ(t.take(),
              drawn("global indices, 0:00 elapsed") + drawn("global indices: BC(PC) 1/4 (25%), "
                                                            "0:00 elapsed"));
    // A new part starts its own pace: 2 of 4 sources in 2 s.
    t.now += 5000;
    t.meter.part("PC", 0, 4);
    t.now += 2000;
    t.meter.part("PC", 2, 4);
    EXPECT_EQ(t.take(), drawn("global indices: PC 0/4 (0%), 0:05 elapsed") +
                            drawn("global indices: PC 2/4 (50%), 0:07 elapsed, about 0:02 left"));

    // Within a counted stage (the scenario searches print their own
    // progress in some builds) a part changes nothing on the line.
    t.meter.stage("node removal", 3);
    t.now += 250;
    t.meter.part("PC", 1, 4);
    EXPECT_EQ(t.take(), "");
    t.meter.step(1);
    EXPECT_EQ(t.take(), drawn("node removal 1/3 (33%), 0:07 elapsed"));
}

TEST(ProgressMeter, ClearErasesOnlyAShownLine) {
    fakeTerminal t;
    t.meter.clear();
    EXPECT_EQ(t.take(), "") << "nothing drawn, nothing to erase";
    t.meter.stage("node removal", 10);
    t.meter.clear();
    t.meter.clear();
    EXPECT_EQ(t.take(), drawn("node removal 0/10 (0%), 0:00 elapsed") + kErase);
    // The interval still runs after an erase: the line comes back with the
    // next update past it.
    t.meter.step(1);
    EXPECT_EQ(t.take(), "");
    t.now += 250;
    t.meter.step(2);
    EXPECT_EQ(t.take(), drawn("node removal 2/10 (20%), 0:00 elapsed"));
}

TEST(ProgressMeter, StaysQuietOnceTextWasLeftOnItsLine) {
    fakeTerminal t;
    t.meter.stage("node removal", 10);
    t.meter.clear(true);
    EXPECT_EQ(t.take(), drawn("node removal 0/10 (0%), 0:00 elapsed") + kErase);
    for (int i = 1; i <= 3; ++i) {
        t.now += 1000;
        t.meter.step(i);
        t.meter.stage("link removal", 10);
        t.meter.clear();
    }
    EXPECT_EQ(t.take(), "");
}

TEST(ProgressMeter, KeepsTheLineNarrowerThanTheTerminal) {
    std::string bytes;
    progressMeter meter([&](const std::string& s) { bytes += s; }, [] { return 0; }, 20);
    meter.stage("link improvement", 4950);
    // 19 columns: a line that filled the last column would wrap on some terminals.
    EXPECT_EQ(bytes, drawn("link improvement 0/"));
}

TEST(ProgressMeter, NothingAttachedNothingDrawn) {
    std::string bytes;
    progressMeter meter([&](const std::string& s) { bytes += s; }, [] { return 0; }, 0);
    progress::stage("node removal", 3);  // before attaching
    EXPECT_EQ(bytes, "");
    progress::attach(&meter);
    progress::stage("node removal", 3);
    progress::interrupt(false);
    progress::attach(nullptr);
    progress::step(2);
    progress::interrupt(false);
    EXPECT_EQ(bytes, drawn("node removal 0/3 (0%), 0:00 elapsed") + kErase);
}

}  // namespace
