#include "app/processing_progress.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ProcessingProgress, FractionDoneFromTheMeetingsLength)
{
    struct Case
    {
        qint64 durationSec;
        double elapsedSec;
        double fraction;
    };
    const Case cases[] = {
        {0, 10, 10.0 / 20},  // expected time never below 20 s
        {20, 10, 10.0 / 20}, // 15 + 0.25 x 20 is exactly 20
        {8, 5, 5.0 / 20},
        {600, 80, 80.0 / 165},
        {3600, 300, 300.0 / 915},
        {600, 1e6, 0.95}, // a long wait stops short of done
        {600, 156.75, 0.95},
        {600, 0, 0},
        {600, -5, 0},
        {600, std::nan(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.durationSec << " s after " << c.elapsedSec << " s");
        EXPECT_DOUBLE_EQ(processing_progress::processingProgress(c.durationSec, c.elapsedSec), c.fraction);
    }
}

TEST(ProcessingProgress, TheServersEstimateCountsDownToHalfAMinute)
{
    auto clock = std::make_shared<FakeClock>();
    Clock::setInstance(clock);
    struct Case
    {
        qint64 receivedMsAgo;
        double etaSec;
        double left;
    };
    const Case cases[] = {
        {100'000, 120, 30}, {60'000, 600, 540}, {0, 600, 600}, {1'500, 600, 598.5},
        {0, 10, 30},        {3'600'000, 600, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.etaSec << " s received " << c.receivedMsAgo << " ms ago");
        const QDateTime received = clock->now().addMSecs(-c.receivedMsAgo).toLocalTime();
        EXPECT_DOUBLE_EQ(processing_progress::liveEtaSec(received, c.etaSec), c.left);
    }
    Clock::setInstance(nullptr);
}

} // namespace
