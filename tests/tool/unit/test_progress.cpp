// The progress bar's text, rate and time left, and when it is drawn, from
// the times the test gives it.
#include <gtest/gtest.h>

#include "progress.h"

using namespace tavrix::cli;

TEST(Progress, TheLineShowsTheRateAndTheTimeLeft) {
    const std::string bar15 = std::string(15, '#') + std::string(15, '.');
    const struct {
        uint32_t done, total, elapsed_ms;
        std::string line;
    } cases[] = {
        {0, 2048, 500, "reading [" + std::string(30, '.') + "] 0/2048 bytes   0%"},
        {1024, 2048, 1000, "reading [" + bar15 + "] 1024/2048 bytes  50%  1024 B/s, 1 s left"},
        // Just under 96 bytes a second so far: 1024 more take 10.7 s, shown as 11.
        {1024, 2048, 10667, "reading [" + bar15 + "] 1024/2048 bytes  50%  95 B/s, 11 s left"},
        {128, 8192, 1000, "reading [" + std::string(30, '.') + "] 128/8192 bytes   1%  128 B/s, 1 min 03 s left"},
        {64, 8192, 1000, "reading [" + std::string(30, '.') + "] 64/8192 bytes   0%  64 B/s, 2 min 07 s left"},
        {2048, 2048, 4000, "reading [" + std::string(30, '#') + "] 2048/2048 bytes 100%  512 B/s, 0 s left"},
        {5000, 2048, 4000, "reading [" + std::string(30, '#') + "] 2048/2048 bytes 100%  512 B/s, 0 s left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progress_text("reading", c.done, c.total, c.elapsed_ms), c.line) << c.done << " at " << c.elapsed_ms;
}

TEST(Progress, NothingIsDrawnInTheFirstMoments) {
    ProgressMeter meter("writing", 1000);
    EXPECT_EQ(meter.update(100, 0), "");
    EXPECT_EQ(meter.update(500, ProgressMeter::QUIET_START_MS - 1), "");
    EXPECT_FALSE(meter.drawn());
    EXPECT_EQ(meter.update(600, ProgressMeter::QUIET_START_MS),
              progress_text("writing", 600, 1000, ProgressMeter::QUIET_START_MS));
    EXPECT_TRUE(meter.drawn());
    // Once drawn, every update draws.
    EXPECT_NE(meter.update(1000, ProgressMeter::QUIET_START_MS + 1), "");
}

TEST(Progress, AnEmptyTransferDrawsNothing) {
    ProgressMeter meter("reading", 0);
    EXPECT_EQ(meter.update(0, 10000), "");
    EXPECT_FALSE(meter.drawn());
}

TEST(Progress, Durations) {
    EXPECT_EQ(duration_text(0), "0 s");
    EXPECT_EQ(duration_text(59), "59 s");
    EXPECT_EQ(duration_text(60), "1 min 00 s");
    EXPECT_EQ(duration_text(3725), "62 min 05 s");
}
