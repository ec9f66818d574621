// test-env: dbus
#include "support/api_fixture.h"
#include "support/notification_server.h"
#include "support/screen_window.h"

#include "app/reminders/notifier.h"
#include "app/self/self_rows.h"
#include "app/self/self_screen.h"
#include "app/self/self_sheets.h"
#include "app/common/app_l10n.h"
#include "app/common/text_hash.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/local_notifications.h"
#include "platform/notification_scheduler.h"
#include "toolkit/pickers.h"

#include "app/l10n/gen/app_localizations.h"

#include <QAbstractButton>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeZone>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ctime>

using namespace std::chrono_literals;

namespace {

const QTimeZone berlin("Europe/Berlin");

QDateTime local(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), berlin);
}

// The daily prompt and the reminders of items, through the real notifier and its schedule, with a desktop
// notification server on a private bus (or without one: notifications refused).
class SelfReminders : public apitest::ApiTest
{
protected:
    static void SetUpTestSuite()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    SelfReminders()
    {
        signedIn();
        folders::setAppDataOverride(dir.path());
        Clock::setInstance(clock);
        Notifier::reset();
        app_l10n::set(en);
        backend.on("GET", "/api/self").reply(200, {{"talks", Json::array({{{"id", "n1"}}})}});
    }
    ~SelfReminders() override
    {
        window.reset();
        Notifier::reset();
        app_l10n::set(nullptr);
        Clock::setInstance(nullptr);
        folders::setAppDataOverride({});
    }

    void open()
    {
        window = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        screen = new SelfScreen(nullptr, en);
        shown = window->nav->push(screen);
        ASSERT_TRUE(test::spinUntil([&] { return screen->state()->data().has_value(); }));
    }
    DailyReminderSheet* openSheet()
    {
        QTest::mouseClick(screen->bellButton(), Qt::LeftButton);
        DailyReminderSheet* sheet = nullptr;
        test::spinUntil([&] { return (sheet = window->window->findChild<DailyReminderSheet*>()) && sheet->isVisible(); });
        return sheet;
    }
    const ScheduledNotification* daily() const
    {
        for (const auto& n : Notifier::plugin().pending())
            if (n.id == Notifier::notificationId("self_daily"))
                return &n;
        return nullptr;
    }
    // Answers the open time picker with a time.
    void answerTime(int hour, int minute)
    {
        toolkit::TimePickerContent* picker = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (picker = window->window->findChild<toolkit::TimePickerContent*>()) && picker->isVisible(); }));
        picker->hourField()->setValue(toolkit::TimePickerContent::uses12Hours(QLocale("en")) ? (hour % 12 == 0 ? 12 : hour % 12) : hour);
        picker->minuteField()->setValue(minute);
        if (picker->pmButton())
            (hour >= 12 ? picker->pmButton() : picker->amButton())->click();
        QTest::mouseClick(picker->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }
    // Clicks the alarm of the to-do "Book the dentist", the row after its talk.
    void clickTheTodosAlarm()
    {
        const QModelIndex todo = screen->model()->index(1);
        ASSERT_EQ(todo.data().toString(), "Book the dentist");
        const auto parts = SelfRowDelegate::partsOf(screen->list()->visualRect(todo), Qt::LeftToRight, true);
        QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, parts.trailing.center());
    }
    // The notes hold one talk and one to-do, "Book the dentist".
    void serveOneTodo()
    {
        backend.on("GET", "/api/self")
            .reply(200, {{"talks", Json::array({{{"id", "n1"}}})},
                         {"todos", Json::array({{{"meeting_id", "n1"}, {"idx", 2}, {"task", "Book the dentist"}}})}});
    }
    void answerDate(QDate day)
    {
        toolkit::DatePickerContent* picker = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (picker = window->window->findChild<toolkit::DatePickerContent*>()) && picker->isVisible(); }));
        picker->calendar()->setSelectedDate(day);
        QTest::mouseClick(picker->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(local(2026, 3, 28, 22, 30));
    std::shared_ptr<const AppLocalizations> en{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(u"en"))};
    std::unique_ptr<screentest::ScreenWindow> window;
    SelfScreen* screen = nullptr;
    QCoro::Task<QVariant> shown;
};

TEST_F(SelfReminders, TheDailyPromptIsScheduledAtTheChosenLocalTimeAndCancelledWhenOff)
{
    test::NotificationServer server;
    ASSERT_TRUE(server.registered());
    open();
    DailyReminderSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // First use: off, 21:00 in the locale's form, the time row not clickable.
    EXPECT_FALSE(sheet->toggle()->isChecked());
    EXPECT_EQ(sheet->timeText(), "9:00 PM");
    EXPECT_FALSE(sheet->timeRow()->isEnabled());

    // On at 22:30 with 21:00: the first prompt is tomorrow at 21:00, the night summer time begins.
    QTest::mouseClick(sheet->toggle(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return daily() != nullptr; }));
    EXPECT_EQ(prefs->getBool("self_prompt_on"), true);
    EXPECT_EQ(prefs->getInt("self_prompt_hour"), 21);
    EXPECT_EQ(prefs->getInt("self_prompt_min"), 0);
    EXPECT_TRUE(sheet->toggle()->isChecked());
    EXPECT_TRUE(sheet->timeRow()->isEnabled());
    EXPECT_EQ(daily()->due, local(2026, 3, 29, 21, 0).toUTC());
    EXPECT_EQ(daily()->daily, QTime(21, 0));
    EXPECT_EQ(daily()->payload, QStringLiteral("self"));
    EXPECT_EQ(daily()->title, "Talk to Self");
    EXPECT_EQ(daily()->body, en->talkToSelfPromptBody());

    // 07:15 replaces the schedule.
    QTest::mouseClick(sheet->timeRow(), Qt::LeftButton);
    answerTime(7, 15);
    ASSERT_TRUE(test::spinUntil([&] { return daily() && daily()->daily == QTime(7, 15); }));
    EXPECT_EQ(prefs->getInt("self_prompt_hour"), 7);
    EXPECT_EQ(prefs->getInt("self_prompt_min"), 15);
    EXPECT_EQ(daily()->due, local(2026, 3, 29, 7, 15).toUTC());
    EXPECT_EQ(Notifier::plugin().pending().size(), 1u);
    EXPECT_EQ(sheet->timeText(), "7:15 AM");

    // The next opening of the space asserts it again, from the stored time.
    Notifier::plugin().cancel(Notifier::notificationId("self_daily"));
    window.reset();
    open();
    ASSERT_TRUE(test::spinUntil([&] { return daily() != nullptr; }));
    EXPECT_EQ(daily()->daily, QTime(7, 15));

    // Off: stored false, the time kept, the schedule gone; opening again schedules nothing.
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->toggle()->isChecked());
    QTest::mouseClick(sheet->toggle(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return daily() == nullptr; }));
    EXPECT_EQ(prefs->getBool("self_prompt_on"), false);
    EXPECT_EQ(prefs->getInt("self_prompt_hour"), 7);
    EXPECT_FALSE(sheet->timeRow()->isEnabled());
    window.reset();
    open();
    test::await(SelfScreenState::reassertDailyPrompt());
    EXPECT_EQ(daily(), nullptr);
}

TEST_F(SelfReminders, WithNotificationsRefusedTheSwitchStaysOffAndNothingIsStored)
{
    open();
    DailyReminderSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->toggle(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !window->messages.isEmpty(); }));
    EXPECT_EQ(window->messages.first(), "Notifications are off for Tessaline — enable them in Settings.");
    EXPECT_FALSE(sheet->toggle()->isChecked());
    EXPECT_FALSE(prefs->contains("self_prompt_on"));
    EXPECT_EQ(daily(), nullptr);

    // A reminder of an item is refused the same way.
    const QDateTime later = clock->now().addSecs(3600);
    test::await(screen->state()->remindMe("self-n1-0", "Book the dentist", later));
    EXPECT_EQ(window->messages.last(), "Notifications are off for Tessaline — enable them in Settings.");
    EXPECT_TRUE(Notifier::plugin().pending().empty());
}

TEST_F(SelfReminders, ItemRemindersUseTheirKeysAndTheChosenLocalTime)
{
    test::NotificationServer server;
    backend.on("GET", "/api/self")
        .reply(200, {{"talks", Json::array({{{"id", "n1"}}})},
                     {"todos", Json::array({{{"meeting_id", "n1"}, {"idx", 2}, {"task", "Book the dentist"}}})},
                     {"reminders", Json::array({{{"meeting_id", "n1"}, {"idx", 0}}})}});
    open();
    // The to-do's alarm: the date picker from today, then the time picker at the next full hour.
    clickTheTodosAlarm();
    answerDate(QDate(2026, 3, 30));
    toolkit::TimePickerContent* picker = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (picker = window->window->findChild<toolkit::TimePickerContent*>()) != nullptr; }));
    EXPECT_EQ(picker->time(), QTime(23, 0));
    answerTime(9, 30);
    ASSERT_TRUE(test::spinUntil([&] { return !Notifier::plugin().pending().empty(); }));
    const ScheduledNotification& set = Notifier::plugin().pending().front();
    EXPECT_EQ(set.id, Notifier::notificationId("self-n1-2"));
    EXPECT_EQ(set.title, "Book the dentist");
    EXPECT_EQ(set.body, "From your Self notes");
    EXPECT_EQ(set.due, local(2026, 3, 30, 9, 30).toUTC());
    EXPECT_EQ(set.payload, std::nullopt);
    ASSERT_TRUE(test::spinUntil([&] { return !window->messages.isEmpty(); }));
    EXPECT_EQ(window->messages.last(), "Reminder set for 30 Mar 2026, 9:30 AM.");

    // A reminder without a text: the fallback title and the key of the empty text's hash.
    const QDateTime later = local(2026, 3, 29, 8, 0);
    test::await(screen->state()->remindMe(self_notes::reminderReminderKey({{"meeting_id", "n1"}, {"idx", 0}}),
                                          en->reminderFallback(), later));
    ASSERT_EQ(Notifier::plugin().pending().size(), 2u);
    EXPECT_EQ(Notifier::plugin().pending().back().id,
              Notifier::notificationId(QStringLiteral("self-rem-n1-%1").arg(text_hash::oneAtATime30(QString()))));
    EXPECT_EQ(Notifier::plugin().pending().back().title, "Reminder");
}

// The night summer time begins, 02:30 never shows on Berlin's clocks: an item's reminder chosen for it rings with
// the offset in force before the change, just after it, instead of being refused as a time already past.
TEST_F(SelfReminders, AnItemReminderAtATimeTheClocksSkipRingsJustAfterTheChange)
{
    test::NotificationServer server;
    serveOneTodo();
    open();
    clickTheTodosAlarm();
    answerDate(QDate(2026, 3, 29));
    answerTime(2, 30);
    ASSERT_TRUE(test::spinUntil([&] { return !window->messages.isEmpty(); }));
    EXPECT_EQ(window->messages.last(), "Reminder set for 29 Mar 2026, 3:30 AM.");
    ASSERT_EQ(Notifier::plugin().pending().size(), 1u);
    EXPECT_EQ(Notifier::plugin().pending().front().due, QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC));
}

// Late in the evening the time picker suggests midnight: the date picker then suggests tomorrow, as the tasks'
// does, so the two suggestions taken as they stand are a moment ahead, not one already past.
TEST_F(SelfReminders, AfterElevenTheSuggestedDayAndTimeAreTomorrowAtMidnight)
{
    test::NotificationServer server;
    clock->set(local(2026, 3, 28, 23, 40));
    serveOneTodo();
    open();
    clickTheTodosAlarm();

    toolkit::DatePickerContent* day = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (day = window->window->findChild<toolkit::DatePickerContent*>()) && day->isVisible(); }));
    EXPECT_EQ(day->calendar()->selectedDate().toString(Qt::ISODate), "2026-03-29");
    QTest::mouseClick(day->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    toolkit::TimePickerContent* time = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (time = window->window->findChild<toolkit::TimePickerContent*>()) && time->isVisible(); }));
    EXPECT_EQ(time->time(), QTime(0, 0));
    QTest::mouseClick(time->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);

    ASSERT_TRUE(test::spinUntil([&] { return !window->messages.isEmpty(); }));
    EXPECT_EQ(window->messages.last(), "Reminder set for 29 Mar 2026, 12:00 AM.");
    ASSERT_EQ(Notifier::plugin().pending().size(), 1u);
    EXPECT_EQ(Notifier::plugin().pending().front().due, local(2026, 3, 29, 0, 0).toUTC());
}

// A to-do's reminder the schedule cannot keep says it could not be saved, as a task's does, instead of sending
// the user to turn on notifications that are on.
TEST_F(SelfReminders, AnItemReminderTheScheduleCannotKeepSaysItCouldNotBeSaved)
{
    test::NotificationServer server;
    ASSERT_TRUE(server.registered());
    serveOneTodo();
    open();
    // A folder where the schedule's file belongs: nothing can be written there.
    const QString schedule = LocalNotifications::scheduleFile();
    QFile::remove(schedule);
    ASSERT_TRUE(QDir().mkpath(schedule));
    clickTheTodosAlarm();
    answerDate(QDate(2026, 3, 30));
    answerTime(9, 30);
    ASSERT_TRUE(test::spinUntil([&] { return !window->messages.isEmpty(); }));
    EXPECT_EQ(window->messages.last(), en->couldNotSaveTryAgain());
    EXPECT_TRUE(Notifier::plugin().pending().empty());
    QDir(schedule).removeRecursively();
}

// A daily prompt the schedule cannot keep is not shown as set: the sheet and the stored prompt stay as they were,
// as the schedule does, and the user is told.
TEST_F(SelfReminders, ADailyPromptTheScheduleCannotKeepStaysAsItWasWithAMessage)
{
    struct Case
    {
        const char* name;
        // Turns the prompt on first, while the schedule can still be written.
        bool onBefore;
        std::function<void(DailyReminderSheet*)> change;
        bool shownOn;
    };
    const Case cases[] = {
        {"switched on", false, [](DailyReminderSheet* sheet) { QTest::mouseClick(sheet->toggle(), Qt::LeftButton); }, false},
        {"another time", true,
         [this](DailyReminderSheet* sheet) {
             QTest::mouseClick(sheet->timeRow(), Qt::LeftButton);
             answerTime(7, 15);
         },
         true},
    };
    test::NotificationServer server;
    ASSERT_TRUE(server.registered());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString schedule = LocalNotifications::scheduleFile();
        QDir(schedule).removeRecursively();
        open();
        DailyReminderSheet* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        if (c.onBefore) {
            QTest::mouseClick(sheet->toggle(), Qt::LeftButton);
            ASSERT_TRUE(test::spinUntil([&] { return daily() != nullptr; }));
        }
        // A folder where the schedule's file belongs: nothing can be written there.
        QFile::remove(schedule);
        ASSERT_TRUE(QDir().mkpath(schedule));

        c.change(sheet);
        ASSERT_TRUE(test::spinUntil([&] { return !window->messages.isEmpty(); }));
        EXPECT_EQ(window->messages.last(), en->couldNotSaveTryAgain());
        EXPECT_EQ(sheet->toggle()->isChecked(), c.shownOn);
        EXPECT_EQ(sheet->timeText(), "9:00 PM");
        EXPECT_EQ(prefs->getBool("self_prompt_on").value_or(false), c.shownOn);
        EXPECT_EQ(prefs->getInt("self_prompt_hour").value_or(21), 21);
        EXPECT_EQ(prefs->getInt("self_prompt_min").value_or(0), 0);
        if (c.shownOn) {
            ASSERT_NE(daily(), nullptr);
            EXPECT_EQ(daily()->daily, QTime(21, 0));
        } else {
            EXPECT_EQ(daily(), nullptr);
        }
        window.reset();
        QDir(schedule).removeRecursively();
    }
}

// The app writes every figure in 0-9, in Arabic too: its pickers write the day, the year and the time so.
TEST_F(SelfReminders, ThePickersWriteTheirFiguresInTheDigitsOfTheRestOfTheApp)
{
    const std::shared_ptr<const AppLocalizations> ar{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(u"ar"))};
    app_l10n::set(ar);
    window = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
    screen = new SelfScreen(nullptr, ar);
    shown = window->nav->push(screen);
    ASSERT_TRUE(test::spinUntil([&] { return screen->state()->data().has_value(); }));
    auto asked = screen->remindMe("self-n1-0", "Book the dentist");

    toolkit::DatePickerContent* day = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (day = window->window->findChild<toolkit::DatePickerContent*>()) && day->isVisible(); }));
    EXPECT_TRUE(day->chosenText().contains("28")) << day->chosenText().toStdString();
    EXPECT_TRUE(day->chosenText().contains("2026")) << day->chosenText().toStdString();
    EXPECT_EQ(day->calendar()->yearText(), "2026");
    day->calendar()->showNextMonth();
    EXPECT_EQ(day->calendar()->yearText(), "2026");
    answerDate(QDate(2026, 3, 30));

    toolkit::TimePickerContent* time = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (time = window->window->findChild<toolkit::TimePickerContent*>()) && time->isVisible(); }));
    EXPECT_EQ(time->hourField()->text(), "11");
    EXPECT_EQ(time->minuteField()->text(), "00");
    QTest::mouseClick(time->buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return asked.isReady(); }));
}

} // namespace
