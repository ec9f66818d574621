// test-env: xvfb
// The notes space and the statistics drawn by a real X server, light, dark and right to left: their texts show
// whole and readable, and the pictures are kept as self-*.png and stats-*.png (look.h).
#include "support/api_fixture.h"
#include "support/look.h"
#include "support/screen_window.h"

#include "app/l10n/l10n.h"
#include "app/self/self_rows.h"
#include "app/self/self_screen.h"
#include "app/settings/stats_screen.h"
#include "app/common/app_l10n.h"
#include "platform/clock.h"

#include "app/l10n/gen/app_localizations.h"

#include <QApplication>
#include <QHelpEvent>
#include <QListView>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

Json item(const char* meeting, int idx, const char* text, const char* started, bool pinned = false)
{
    return {{"meeting_id", meeting}, {"idx", idx}, {"text", text}, {"started_at", started}, {"pinned", pinned}};
}

const Json kSelf = {
    {"talks", Json::array({{{"id", "n1"}, {"title", "Morning walk thoughts"}, {"summary", "Errands for the week, the garden, and an early night."},
                            {"started_at", "2026-03-31T06:40:00Z"}},
                           {{"id", "n2"}, {"title", "Sunday planning"}, {"summary", "Money, music lessons and getting to work by bike."},
                            {"started_at", "2026-03-29T17:10:00Z"}}})},
    {"todos", Json::array({{{"meeting_id", "n2"}, {"idx", 0}, {"task", "Pay the electricity bill"}, {"started_at", "2026-03-29T17:10:00Z"}, {"pinned", true}},
                           {{"meeting_id", "n1"}, {"idx", 0}, {"task", "Book the dentist for a check-up"}, {"started_at", "2026-03-31T06:40:00Z"}},
                           {{"meeting_id", "n1"}, {"idx", 1}, {"task", "Renew the passport"}, {"started_at", "2026-03-31T06:40:00Z"}, {"done", true}}})},
    {"reminders", Json::array({item("n1", 0, "Call mum on Sunday about the birthday lunch", "2026-03-31T06:40:00Z")})},
    {"ideas", Json::array({item("n2", 0, "Learn the cello this year", "2026-03-29T17:10:00Z", true),
                           item("n1", 0, "A small shed at the end of the garden for the bikes", "2026-03-31T06:40:00Z")})},
    {"decisions", Json::array({item("n1", 0, "No phone after ten in the evening", "2026-03-31T06:40:00Z")})},
    {"processing", 1},
};

Json stats()
{
    Json days = Json::array();
    const QDate today(2026, 4, 1);
    for (int back = 0; back < 105; ++back)
        if ((back % 3 == 0 || back % 7 == 2) && back / 7 != 6)
            days.push_back(today.addDays(-back).toString(Qt::ISODate).toStdString());
    return {{"meetings", 42}, {"total_minutes", 1318}, {"days_active", 27}, {"minutes_this_month", 212},
            {"avg_minutes", 31.4}, {"first_meeting", "2025-11-03T09:00:00Z"}, {"streak_weeks", 5},
            {"self_days", days}, {"self_streak_weeks", 6}};
}

class Look : public apitest::ApiTest
{
protected:
    Look()
    {
        signedIn();
        Clock::setInstance(clock);
        backend.on("GET", "/api/self").reply(200, kSelf);
        backend.on("GET", "/api/stats").reply(200, stats());
    }
    ~Look() override
    {
        window.reset();
        app_l10n::set(nullptr);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(*qApp);
        Clock::setInstance(nullptr);
    }

    void language(const char* tag)
    {
        const std::shared_ptr<const AppLocalizations> catalogue = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QString::fromLatin1(tag)));
        app_l10n::set(catalogue);
        l10n::applyToApplication(*catalogue);
    }
    template <typename Screen>
    Screen* show(bool dark)
    {
        toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), dark).apply(*qApp);
        window = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        window->window->resize(460, 900);
        auto* screen = new Screen(nullptr, app_l10n::shared());
        shown = window->nav->push(screen);
        return screen;
    }
    void keep(QWidget* screen, const QString& name)
    {
        for (int i = 0; i < 3; ++i)
            looktest::settle();
        looktest::expectWholeAndReadable(window->window.get(), screen, toolkit::Theme::current().colors().surface);
        looktest::picture(window->window.get(), name);
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 4, 1), QTime(8, 0), Qt::UTC));
    std::unique_ptr<screentest::ScreenWindow> window;
    QCoro::Task<QVariant> shown;
};

TEST_F(Look, TheNotesSpaceAndTheStatistics)
{
    struct Case
    {
        bool stats;
        const char* tag;
        bool dark;
        const char* file;
    };
    const Case cases[] = {
        {false, "en", false, "self-light.png"}, {false, "en", true, "self-dark.png"}, {false, "he", false, "self-he.png"},
        {true, "en", false, "stats-light.png"}, {true, "en", true, "stats-dark.png"}, {true, "ar", false, "stats-ar.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        language(c.tag);
        if (c.stats) {
            auto* screen = show<StatsScreen>(c.dark);
            ASSERT_TRUE(test::spinUntil([&] { return screen->state()->stats().has_value(); }));
            keep(screen, QString::fromLatin1(c.file));
            continue;
        }
        auto* screen = show<SelfScreen>(c.dark);
        ASSERT_TRUE(test::spinUntil([&] { return screen->state()->data().has_value(); }));
        keep(screen, QString::fromLatin1(c.file));
        // The floating button leaves the last rows free to scroll clear of it.
        screen->list()->scrollToBottom();
        looktest::settle();
        const QRect lastItem = screen->list()->visualRect(screen->model()->index(screen->model()->rowCount() - 3));
        const QRect button = screen->talkButton()->geometry();
        EXPECT_FALSE(QRect(screen->list()->viewport()->mapTo(screen, lastItem.topLeft()), lastItem.size()).intersects(button));
    }
}

// The alarm button of a to-do or a reminder row says what it does when the pointer rests on it, in the screen's
// language, left to right and right to left.
TEST_F(Look, TheAlarmButtonsHaveATooltip)
{
    for (const char* tag : {"en", "ar"}) {
        SCOPED_TRACE(tag);
        language(tag);
        auto* screen = show<SelfScreen>(false);
        ASSERT_TRUE(test::spinUntil([&] { return screen->state()->data().has_value(); }));
        keep(screen, QStringLiteral("self-alarm-%1.png").arg(QString::fromLatin1(tag)));
        QListView* list = screen->list();
        int alarms = 0;
        for (int row = 0; row < screen->model()->rowCount(); ++row) {
            const QModelIndex index = screen->model()->index(row, 0);
            if (!index.data(SelfRowModel::AlarmRole).toBool())
                continue;
            ++alarms;
            list->scrollTo(index);
            looktest::settle();
            const QRect button = SelfRowDelegate::partsOf(list->visualRect(index), list->layoutDirection(), true).trailing;
            QToolTip::hideText();
            QHelpEvent help(QEvent::ToolTip, button.center(), list->viewport()->mapToGlobal(button.center()));
            QCoreApplication::sendEvent(list->viewport(), &help);
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(QToolTip::text(), app_l10n::current().remindMe());
        }
        EXPECT_GE(alarms, 2);
        QToolTip::hideText();
        window.reset();
    }
}

} // namespace
