#include "base/reports.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/progressMeter.h"
#include "tests/support/revision_skip.h"

namespace {

std::string printed(void (*print)()) {
    testing::internal::CaptureStdout();
    print();
    return testing::internal::GetCapturedStdout();
}

TEST(MostraException, PrintsTheMemoryReportExactly) {
    EXPECT_EQ(printed([] { mostra_exception(1001, "landscape_nodes_1"); }),
              "Not enough memory in landscape_nodes_1.\n Please restart the software and \n"
              " try with a lower number of nodes.");
}

// The readers report files that cannot be opened and lines of another width.
TEST(MostraException, OtherCodesPrintNothing) {
    EXPECT_EQ(printed([] { mostra_exception(1002, "x"); }), "");
    EXPECT_EQ(printed([] { mostra_exception(1003, "x"); }), "");
    EXPECT_EQ(printed([] { mostra_exception(7, "x"); }), "");
}

TEST(Reservation, HookMakesTheLabelledSiteFailWithItsReport) {
    SKIP_IN_EARLIER_REVISION();
    pvr::fail_reservations_labelled("landscape_sizes");
    testing::internal::CaptureStdout();
    EXPECT_THROW(pvr::labelled_array<int>(4, "landscape_sizes"), std::bad_alloc);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Not enough memory in landscape_sizes.\n Please restart the software and \n"
              " try with a lower number of nodes.");
    EXPECT_NO_THROW(pvr::labelled_array<int>(4, "landscape_sizes_2"));
    std::vector<int> v;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(pvr::labelled_array_or_report(v, 4, "landscape_sizes"));
    testing::internal::GetCapturedStdout();
    pvr::fail_reservations_labelled("");
    EXPECT_EQ(pvr::labelled_array<int>(3, "landscape_sizes").size(), 3u);
}

// A message on the standard output may share the terminal with the progress
// line: the line goes first, and once a message leaves its own line open
// ("error23" ends the one of a memory report) the meter draws no more.
TEST(DirectMessages, EraseTheProgressLineFirst) {
    std::string terminal;
    std::int64_t now = 0;
    progressMeter meter([&](const std::string& s) { terminal += s; }, [&] { return now += 250; },
                        0);
    progress::attach(&meter);
    testing::internal::CaptureStdout();
    progress::stage("node removal", 4);
    pvr::message_line("Warning");
    progress::step(1);
    mostra_exception(1001, "landscape_nodes_1");
    progress::step(2);
    progress::stage("link removal", 6);
    pvr::message_line("error23");
    const std::string screen = testing::internal::GetCapturedStdout();
    progress::attach(nullptr);

    const std::string erase = "\r\x1b[K";
    EXPECT_EQ(terminal, "\rnode removal 0/4 (0%), 0:00 elapsed\x1b[K" + erase +
                            "\rnode removal 1/4 (25%), 0:00 elapsed\x1b[K" + erase);
    EXPECT_EQ(screen.substr(0, 8), "Warning\n");
}

}  // namespace
