#include "platform/iso_time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

namespace {

// Central European time with its daylight-saving rules, written out so no time-zone database is needed:
// UTC+1 in winter, UTC+2 from the last Sunday of March 02:00 to the last Sunday of October 03:00.
class IsoTime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oldTz_ = qgetenv("TZ");
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        tzset();
    }
    void TearDown() override
    {
        qputenv("TZ", oldTz_);
        tzset();
    }

private:
    QByteArray oldTz_;
};

constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();

TEST_F(IsoTime, ReadsTheFormsTheBackendAndOtherClientsWrite)
{
    // 2024-03-05T14:30:00Z is 1709649000 s after the epoch.
    const qint64 base = 1'709'649'000'000'000;
    struct Case
    {
        const char* text;
        qint64 micros;
    };
    const Case cases[] = {
        {"2024-03-05T14:30:00Z", base},
        {"2024-03-05T14:30:00z", base},
        {"2024-03-05T14:30:00.123Z", base + 123'000},
        {"2024-03-05T14:30:00.5Z", base + 500'000},
        {"2024-03-05T14:30:00.123456Z", base + 123'456},
        {"2024-03-05T14:30:00.123456789Z", base + 123'456},  // beyond microseconds: dropped
        {"2024-03-05T14:30:00,25Z", base + 250'000},
        {"2024-03-05T16:30:00+02:00", base},
        {"2024-03-05T16:30:00+0200", base},
        {"2024-03-05T16:30:00+02", base},
        {"2024-03-05T10:00:00-05:30", base + 60LL * 60 * 1'000'000},
        {"2024-03-05 14:30:00Z", base},
        {"2024-03-05t14:30Z", base},
        {"2024-03-05T14Z", base - 30LL * 60 * 1'000'000},
        {"20240305T143000Z", base},
        {"2024-03-05T14:30:00 Z", base},
        {"  2024-03-05T14:30:00Z\n", base},
        {"2024-03-04T24:00:00Z", 1'709'596'800'000'000},  // end of the 4th = start of the 5th
        {"1969-12-31T23:59:59.999Z", -1000},
        {"1970-01-01T00:00:00Z", 0},
        {"2024-02-29T00:00:00Z", 1'709'164'800'000'000},
        {"+012024-03-05T14:30:00Z", 317'279'169'000LL * 1'000'000},
        // Local wall-clock times (no zone): winter is UTC+1, summer UTC+2.
        {"2024-03-05T15:30:00", base},
        {"2024-03-05 15:30:00.5", base + 500'000},
        {"2024-03-05", 1'709'593'200'000'000},          // local midnight = 23:00 UTC the day before
        {"2024-07-01T12:00:00", 1'719'828'000'000'000},  // 10:00 UTC
        // Nothing of these is a time.
        {"", kNoTime},
        {"next week", kNoTime},
        {"2024", kNoTime},
        {"2024-13-01", kNoTime},
        {"2024-02-30", kNoTime},
        {"2023-02-29", kNoTime},
        {"2024-03-05T25:00:00Z", kNoTime},
        {"2024-03-05T24:00:01Z", kNoTime},
        {"2024-03-05T14:60:00Z", kNoTime},
        {"2024-03-05T14:30:00.Z", kNoTime},
        {"2024-03-05T14:30:00+25:00", kNoTime},
        {"2024-03-05T14:30:00Zjunk", kNoTime},
        {"2024-03-05X14:30", kNoTime},
        {"05.03.2024", kNoTime},
    };
    for (const Case& c : cases) {
        const auto micros = iso_time::parseMicros(QString::fromLatin1(c.text));
        if (c.micros == kNoTime)
            EXPECT_EQ(micros, std::nullopt) << c.text;
        else
            EXPECT_EQ(micros, std::optional<qint64>(c.micros)) << c.text;
    }
}

TEST_F(IsoTime, AWallClockTimeSkippedBySpringForwardStillReads)
{
    // 31 March 2024, 02:30 does not exist in Central Europe; it reads as the instant just after the change.
    EXPECT_EQ(iso_time::parseMs(u"2024-03-31T02:30:00"), std::optional<qint64>(1'711'848'600'000));  // 01:30Z
    EXPECT_EQ(iso_time::parseMs(u"2024-03-31T03:30:00"), std::optional<qint64>(1'711'848'600'000));
}

TEST_F(IsoTime, MillisecondsRoundDownAlsoBeforeTheEpoch)
{
    EXPECT_EQ(iso_time::parseMs(u"1970-01-01T00:00:00.0019Z"), std::optional<qint64>(1));
    EXPECT_EQ(iso_time::parseMs(u"1969-12-31T23:59:59.9995Z"), std::optional<qint64>(-1));
    const auto t = iso_time::parse(u"2024-03-05T16:30:00.250+02:00");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->timeSpec(), Qt::UTC);
    EXPECT_EQ(t->toMSecsSinceEpoch(), 1'709'649'000'250);
}

TEST_F(IsoTime, WritesUtcWithMillisecondsAndMicrosecondsWhenThereAreAny)
{
    struct Case
    {
        qint64 micros;
        const char* text;
    };
    const Case cases[] = {
        {1'709'649'000'000'000, "2024-03-05T14:30:00.000Z"},
        {1'709'649'000'123'000, "2024-03-05T14:30:00.123Z"},
        {1'709'649'000'123'456, "2024-03-05T14:30:00.123456Z"},
        {1'709'649'000'000'001, "2024-03-05T14:30:00.000001Z"},
        {0, "1970-01-01T00:00:00.000Z"},
        {-1, "1969-12-31T23:59:59.999999Z"},
        {-62'135'596'800'000'000, "0001-01-01T00:00:00.000Z"},
        {253'402'300'800'000'000, "+010000-01-01T00:00:00.000Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(iso_time::formatMicros(c.micros), QLatin1String(c.text)) << c.micros;
        EXPECT_EQ(iso_time::parseMicros(QString::fromLatin1(c.text)), std::optional<qint64>(c.micros)) << c.text;
    }
    // A local date-time is written as its instant in UTC.
    const QDateTime local(QDate(2024, 7, 1), QTime(12, 0, 0, 7), Qt::LocalTime);
    EXPECT_EQ(iso_time::format(local), QStringLiteral("2024-07-01T10:00:00.007Z"));
    EXPECT_EQ(iso_time::format(QDateTime()), QString());
}

// A draft named 99999999999999999.m4a once went out as "+248073-08-08…": milliseconds times 1000 had
// wrapped around. Times past the years that 64-bit microseconds hold are refused both ways.
TEST_F(IsoTime, TimesOutsideTheRangeAreRefusedNotWrapped)
{
    for (const qint64 ms : {qint64(99'999'999'999'999'999), -qint64(99'999'999'999'999'999),
                            std::numeric_limits<qint64>::max() / 1000 + 1}) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(iso_time::format(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)), QString());
    }
    for (const qint64 us : {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}) {
        SCOPED_TRACE(us);
        EXPECT_EQ(iso_time::formatMicros(us), QString());
    }
    // The edges of the range still go both ways.
    for (const char* text : {"+270000-12-31T23:59:59.999Z", "-270000-01-01T00:00:00.000Z"}) {
        SCOPED_TRACE(text);
        const auto us = iso_time::parseMicros(QString::fromLatin1(text));
        ASSERT_TRUE(us);
        EXPECT_EQ(iso_time::formatMicros(*us), QLatin1String(text));
    }
    // Past the range, whether by the date itself or by its offset.
    for (const char16_t* text :
         {u"+270001-01-01T00:00:00Z", u"-270000-01-01T14:00+20:00", u"+270000-12-31T23:00-02:00"}) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        EXPECT_EQ(iso_time::parseMicros(QStringView(text)), std::nullopt);
    }
}

} // namespace
