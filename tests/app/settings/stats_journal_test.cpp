#include "app/settings/stats_journal.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

namespace {

using stats_journal::Square;

class StatsJournal : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
};

TEST_F(StatsJournal, FiguresAreShownAsSent)
{
    const Json stats = Json::parse(R"({"meetings": 12, "total_minutes": 340.0, "days_active": "9", "avg_minutes": 28.3,
                                       "minutes_this_month": null, "streak_weeks": 2.7, "big": 12345678901234})");
    struct Case
    {
        const char* key;
        const char* shown;
    };
    const Case cases[] = {
        {"meetings", "12"},     {"total_minutes", "340.0"}, {"days_active", "9"}, {"avg_minutes", "28.3"},
        {"minutes_this_month", "—"}, {"absent", "—"},         {"big", "12345678901234"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stats_journal::figure(stats, c.key), QString::fromUtf8(c.shown)) << c.key;
    EXPECT_EQ(stats_journal::whole(stats, "streak_weeks"), 2);
    EXPECT_EQ(stats_journal::whole(stats, "days_active"), 0);
    EXPECT_EQ(stats_journal::whole(stats, "absent"), 0);
}

TEST_F(StatsJournal, FirstMeetingIsALocalDayOrADash)
{
    struct Case
    {
        Json value;
        const char* shown;
    };
    const Case cases[] = {
        {"2026-03-04T09:30:00Z", "4 Mar"},
        // 23:30 UTC on 31 Dec is already New Year's Day in Berlin
        {"2025-12-31T23:30:00Z", "1 Jan"},
        {"next tuesday", "—"},
        {42, "—"},
        {nullptr, "—"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stats_journal::firstMeeting({{"first_meeting", c.value}}, "en"), QString::fromUtf8(c.shown))
            << c.value.dump();
    EXPECT_EQ(stats_journal::firstMeeting(Json::object(), "en"), "—");
    EXPECT_EQ(stats_journal::firstMeeting({{"first_meeting", "2026-03-04T09:30:00Z"}}, "de"), "4 März");
}

TEST_F(StatsJournal, TheFirstSquareIsTheMondayFourteenWeeksBeforeThisWeeksMonday)
{
    struct Case
    {
        QDate today;
        QDate first;
    };
    const Case cases[] = {
        {QDate(2026, 3, 4), QDate(2025, 11, 24)},  // a Wednesday
        {QDate(2026, 3, 2), QDate(2025, 11, 24)},  // a Monday
        {QDate(2026, 3, 8), QDate(2025, 11, 24)},  // a Sunday
        // summer time began on 29 March 2026 between the first square and today: 24-hour steps back from
        // today's midnight would land on 23:00 of Sunday 21 December
        {QDate(2026, 4, 1), QDate(2025, 12, 22)},
        // and ended on 26 October 2025
        {QDate(2026, 1, 14), QDate(2025, 10, 6)},
        {QDate(2026, 1, 1), QDate(2025, 9, 22)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stats_journal::firstDay(c.today), c.first) << c.today.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(stats_journal::firstDay(c.today).dayOfWeek(), 1);
        EXPECT_EQ(stats_journal::dayOf(c.today, 14, c.today.dayOfWeek() - 1), c.today);
    }

    // The check the mend is about: the old reckoning really fails on the first case across the change.
    const QDate today(2026, 4, 1);
    const QDateTime midnight(today, QTime(0, 0), QTimeZone("Europe/Berlin"));
    const QDateTime elapsed = midnight.addSecs(-qint64(today.dayOfWeek() + 97) * 24 * 3600);
    EXPECT_EQ(elapsed.toTimeZone(QTimeZone("Europe/Berlin")).date(), QDate(2025, 12, 21));
    EXPECT_EQ(stats_journal::firstDay(today), QDate(2025, 12, 22));
}

TEST_F(StatsJournal, SquaresAfterTodayAreEmptyAndDaysOutsideTheGridMarkNothing)
{
    const QDate wednesday(2026, 4, 1);
    const QSet<QString> days{"2026-04-01", "2026-03-30", "2025-12-22", "2025-12-21", "2026-04-02", "2026-3-31"};
    // The last column: Monday to Wednesday, then four squares of the days to come.
    const Square last[7] = {Square::filled, Square::empty, Square::filled, Square::future,
                            Square::future, Square::future, Square::future};
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ(stats_journal::square(wednesday, 14, row, days), last[row]) << row;
    EXPECT_EQ(stats_journal::square(wednesday, 0, 0, days), Square::filled); // 22 December
    int filled = 0;
    for (int column = 0; column < stats_journal::kWeeks; ++column)
        for (int row = 0; row < 7; ++row)
            filled += stats_journal::square(wednesday, column, row, days) == Square::filled;
    // 21 December is before the grid, 2 April after today, "2026-3-31" not a key
    EXPECT_EQ(filled, 3);

    // On a Monday only the Monday of the last column is a day that has been.
    const QDate monday(2026, 3, 30);
    EXPECT_EQ(stats_journal::square(monday, 14, 0, days), Square::filled);
    for (int row = 1; row < 7; ++row)
        EXPECT_EQ(stats_journal::square(monday, 14, row, days), Square::future);
    EXPECT_EQ(stats_journal::key(QDate(2026, 3, 5)), "2026-03-05");
}

} // namespace
