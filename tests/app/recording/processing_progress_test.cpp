/*
 * Checks how a recording's processing is put to the user: as a fraction done, worked out from the
 * meeting's length, and as a ready-in label, worked out from the server's estimate. An estimate is
 * first aged by the clock and then put in words, and the last test runs both steps together. The
 * tests share process-wide state, the installed clock and the locale variables, so each one sets
 * what it needs first.
 */
#include "app/recording/processing_progress.h"

#include "app/l10n/gen/app_localizations.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The fraction is elapsed time over an expected time of 15 s plus a quarter of the meeting's
// length, held between 0 and 0.95. For 600 s that is 165 s, so 80 s gives 80/165, and the cap is
// reached at 0.95 x 165 = 156.75 s. Negative and NaN elapsed times count as no progress.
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

// The time since receipt is taken off the estimate, and the result never falls below 30 s: 120 s
// received 100 s ago would leave 20, so 30 is given. Fractions of a second survive, as in 600 -
// 1.5 = 598.5.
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

// The system's language decides, whatever screen asks.
class ReadyInLabel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // LC_ALL overrides LANG, so it has to go before LANG can choose the language.
        qunsetenv("LC_ALL");
        qputenv("LANG", "en_US.UTF-8");
    }
    void TearDown() override
    {
        qputenv("LC_ALL", "C.UTF-8");
        qputenv("LANG", "C.UTF-8");
    }
};

// Minutes are rounded up before hours are split off, so 3541 s becomes 60 min and reads as 1 h.
// Below 60 s no number is shown, and a missing or NaN estimate gives no label.
TEST_F(ReadyInLabel, RoundsUpToMinutesThenHours)
{
    struct Case
    {
        std::optional<double> seconds;
        std::optional<QString> label;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {std::nan(""), std::nullopt},
        {0, QStringLiteral("Ready in under a minute")},
        {30, QStringLiteral("Ready in under a minute")},
        {59.9, QStringLiteral("Ready in under a minute")},
        {60, QStringLiteral("Ready in about 1 min")},
        {61, QStringLiteral("Ready in about 2 min")},
        {3540, QStringLiteral("Ready in about 59 min")},
        {3541, QStringLiteral("Ready in about 1 h")},
        {3600, QStringLiteral("Ready in about 1 h")},
        {3660, QStringLiteral("Ready in about 1 h 1 min")},
        {7200, QStringLiteral("Ready in about 2 h")},
        {7201, QStringLiteral("Ready in about 2 h 1 min")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds.value_or(-1));
        EXPECT_EQ(processing_progress::etaLabel(c.seconds), c.label);
    }
}

TEST_F(ReadyInLabel, SpeaksTheSystemsLanguage)
{
    qputenv("LANG", "de_DE.UTF-8");
    const auto de = app_localizations::lookupAppLocalizations({QStringLiteral("de"), {}, {}});
    EXPECT_EQ(processing_progress::etaLabel(600), de->readyInAboutMin(10));
    // Guards the check above: it would prove nothing if the German text equalled the English.
    EXPECT_NE(de->readyInAboutMin(10), QStringLiteral("Ready in about 10 min"));
}

// A processing row: the server's estimate from the last load, counted down and put in words.
TEST_F(ReadyInLabel, ARowCountsTheServersEstimateDownFromTheLoad)
{
    auto clock = std::make_shared<FakeClock>();
    Clock::setInstance(clock);
    const QDateTime loadedAt = clock->now().toLocalTime();
    struct Case
    {
        qint64 sinceLoadMs;
        double etaSeconds;
        QString label;
    };
    const Case cases[] = {
        {100'000, 120, QStringLiteral("Ready in under a minute")},
        {60'000, 600, QStringLiteral("Ready in about 9 min")},
        {59'500, 600, QStringLiteral("Ready in about 10 min")},
        {40'000, 3700, QStringLiteral("Ready in about 1 h 1 min")},
        {7'200'000, 600, QStringLiteral("Ready in under a minute")}, // late: half a minute to go, not less
    };
    for (const Case& c : cases) {
        // Set from the load time, not advanced, so the cases don't add up. At 59.5 s, 540.5 s
        // remain and round up to 10 min; at 60 s exactly 540 remain, which is 9.
        clock->set(loadedAt.addMSecs(c.sinceLoadMs));
        EXPECT_EQ(processing_progress::etaLabel(processing_progress::liveEtaSec(loadedAt, c.etaSeconds)), c.label)
            << c.sinceLoadMs << " ms after a load with " << c.etaSeconds << " s to go";
    }
    Clock::setInstance(nullptr);
}

} // namespace
