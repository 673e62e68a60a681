#include <gtest/gtest.h>

#include "copy/time_left.h"

namespace platix {
namespace {

TEST(TimeLeft, RemainingTime) {
    EXPECT_EQ(FormatRemaining(-1), "--:--");
    EXPECT_EQ(FormatRemaining(5), "00:05");
    EXPECT_EQ(FormatRemaining(3723), "1:02:03");
}

TEST(TimeLeft, EstimatedFromThePaceSoFar) {
    const struct {
        std::int64_t elapsedMs, position, total, seconds;
    } cases[] = {
        {10000, 25, 100, 30},   // a quarter in 10 s: 30 s to go
        {10000, 100, 100, 0},   // done
        {0, 25, 100, -1},       // no time measured yet
        {10000, 0, 100, -1},    // nothing done yet
        {10000, 200, 100, -1},  // past the end
        {-5000, 25, 100, -1},   // the clock went back
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecondsLeft(c.elapsedMs, c.position, c.total), c.seconds) << c.elapsedMs << " " << c.position;
}

TEST(TimeLeft, LabelTextFromTheJobsStartAndPosition) {
    TimeLeftEstimate estimate;
    StartTimeLeft(estimate, 1000);
    EXPECT_EQ(TimeLeftText(estimate, 5000), "剩余 --:--");
    estimate.Position = 25;
    estimate.Total = 100;
    EXPECT_EQ(TimeLeftText(estimate, 11000), "剩余 00:30");
    StartTimeLeft(estimate, 20000);
    EXPECT_EQ(estimate.Position, 0);
    EXPECT_EQ(TimeLeftText(estimate, 30000), "剩余 --:--");
}

}  // namespace
}  // namespace platix
