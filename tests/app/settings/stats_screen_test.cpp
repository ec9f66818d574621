#include "support/api_fixture.h"
#include "support/screen_window.h"

#include "app/settings/stats_journal.h"
#include "app/settings/stats_screen.h"
#include "app/common/app_l10n.h"
#include "app/common/screen_factory.h"
#include "platform/clock.h"

#include "app/l10n/gen/app_localizations.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ctime>

namespace {

using apitest::Reply;

class SettingsStub final : public toolkit::Page
{
};

class Factory final : public ScreenFactory
{
public:
    toolkit::Page* settings() override { return last = new SettingsStub; }
    QPointer<toolkit::Page> last;
};

class Stats : public apitest::ApiTest
{
protected:
    static void SetUpTestSuite()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    Stats()
    {
        signedIn();
        app_l10n::set(en);
        ScreenFactory::setInstance(factory);
        Clock::setInstance(clock);
    }
    ~Stats() override
    {
        window.reset();
        ScreenFactory::setInstance(nullptr);
        Clock::setInstance(nullptr);
        app_l10n::set(nullptr);
    }

    void open()
    {
        window = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        screen = new StatsScreen(nullptr, en);
        shown = window->nav->push(screen);
    }
    bool loaded() const { return screen->state()->stats().has_value(); }

    std::shared_ptr<const AppLocalizations> en{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(u"en"))};
    std::shared_ptr<Factory> factory = std::make_shared<Factory>();
    // 00:30 on Wednesday 1 April 2026 in Berlin, still 31 March in UTC; summer time began on 29 March.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 31), QTime(22, 30), Qt::UTC));
    std::unique_ptr<screentest::ScreenWindow> window;
    StatsScreen* screen = nullptr;
    QCoro::Task<QVariant> shown;
};

TEST_F(Stats, FiguresAreShownExactlyAsSentAndTheJournalCountsCalendarDays)
{
    backend.on("GET", "/api/stats")
        .reply(Reply::raw(200, R"({"meetings": 12, "total_minutes": 340.0, "days_active": "about nine",
                                    "minutes_this_month": 45.25, "avg_minutes": 28.3, "first_meeting": "2025-12-31T23:30:00Z",
                                    "streak_weeks": 3.9, "self_days": ["2026-04-01", "2025-12-22", "2025-12-21"],
                                    "self_streak_weeks": 1})",
                          "application/json"));
    open();
    ASSERT_TRUE(test::spinUntil([&] { return loaded(); }));
    EXPECT_EQ(screen->appBar()->title(), "Your stats");
    const QList<QPair<QString, QString>> expected{
        {"12", "Meetings"},
        {"340.0", "Minutes recorded"},
        {"about nine", "Days active"},
        {"45.25", "Minutes this month"},
        {"28.3", "Avg meeting (min)"},
        {"1 Jan", "First meeting"},
        {"3 wk", "Recording streak"},
    };
    EXPECT_EQ(screen->tiles(), expected);

    ASSERT_NE(screen->journal(), nullptr);
    EXPECT_TRUE(test::spinUntil([&] { return screen->journal()->isVisibleTo(screen); }));
    EXPECT_EQ(screen->journal()->findChild<QLabel*>("streak")->text(), "1 week in a row");
    auto* grid = screen->journal()->findChild<JournalGrid*>();
    ASSERT_NE(grid, nullptr);
    // Today is the local day, and the first square the Monday fourteen weeks before this week's.
    EXPECT_EQ(grid->today(), QDate(2026, 4, 1));
    EXPECT_EQ(stats_journal::firstDay(grid->today()), QDate(2025, 12, 22));
}

TEST_F(Stats, TheJournalIsLeftOutWithoutDaysAndAStreakOfNoneInvites)
{
    backend.on("GET", "/api/stats")
        .next(200, {{"meetings", 1}, {"self_days", Json::array()}, {"self_streak_weeks", 5}})
        .reply(200, {{"meetings", 1}, {"self_days", Json::array({"2026-03-30"})}});
    open();
    ASSERT_TRUE(test::spinUntil([&] { return loaded(); }));
    EXPECT_EQ(screen->journal(), nullptr);
    EXPECT_EQ(screen->tiles().at(1).first, "—");
    EXPECT_EQ(screen->tiles().at(5).first, "—");
    EXPECT_EQ(screen->tiles().at(6).first, "0 wk");

    test::await(screen->state()->load());
    ASSERT_NE(screen->journal(), nullptr);
    EXPECT_EQ(screen->journal()->findChild<QLabel*>("streak")->text(), "start a streak");
}

TEST_F(Stats, AFailedFirstLoadShowsTheTextAndALaterOneKeepsTheFigures)
{
    backend.on("GET", "/api/stats").next(500).next(200, {{"meetings", 7}}).reply(Reply::dropped());
    open();
    ASSERT_TRUE(test::spinUntil([&] { return screen->state()->error().has_value(); }));
    EXPECT_EQ(screen->waitingText(), "Could not load stats.");

    // The settings button opens settings and loads again when it closes.
    QTest::mouseClick(screen->settingsButton(), Qt::LeftButton);
    ASSERT_NE(factory->last, nullptr);
    EXPECT_EQ(window->nav->top(), factory->last.data());
    window->nav->pop();
    ASSERT_TRUE(test::spinUntil([&] { return loaded(); }));
    EXPECT_EQ(screen->tiles().at(0).first, "7");

    test::await(screen->state()->load());
    EXPECT_EQ(screen->state()->error(), "Could not load stats.");
    EXPECT_EQ(screen->tiles().at(0).first, "7");
}

} // namespace
