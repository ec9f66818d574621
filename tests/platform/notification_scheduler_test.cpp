// test-env: dbus
#include "platform/clock.h"
#include "platform/notification_scheduler.h"
#include "support/file_modes.h"
#include "support/hostile_json.h"
#include "support/login_manager.h"
#include "support/no_more_files.h"
#include "support/wait.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QTimeZone berlin("Europe/Berlin");

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), berlin);
}

QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

ScheduledNotification note(int id, QString title = QStringLiteral("Stand-up"))
{
    ScheduledNotification n;
    n.id = id;
    n.title = std::move(title);
    n.body = QStringLiteral("Room 4");
    n.payload = QStringLiteral("record");
    n.channel = QStringLiteral("Meeting reminders");
    return n;
}

class NotificationSchedulerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { test::LoginManager::useSessionBusAsSystemBus(); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Clock::setInstance(clock);
    }
    void TearDown() override { Clock::setInstance(nullptr); }

    std::unique_ptr<NotificationScheduler> open(std::chrono::milliseconds tick = 1h)
    {
        return std::make_unique<NotificationScheduler>(file, berlin, tick);
    }

    // Opened while the process may open no more files (nor may any other program, when the system's table is
    // full): the file is there, but what it holds is unknown.
    std::unique_ptr<NotificationScheduler> openWithoutFiles(std::chrono::milliseconds tick = 1h)
    {
        const test::NoMoreFiles full;
        return open(tick);
    }

    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("notifications.json"));
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(local(2026, 3, 27, 12, 0));
};

TEST(NextDaily, FindsTheNextMomentTheLocalClockShowsTheTime)
{
    struct Case
    {
        const char* what;
        QDateTime after;
        QTime at;
        QDateTime expected;
    };
    const Case cases[] = {
        {"a minute before: today", local(2026, 6, 10, 7, 59), QTime(8, 0), local(2026, 6, 10, 8, 0)},
        {"exactly at the time: tomorrow", local(2026, 6, 10, 8, 0), QTime(8, 0), local(2026, 6, 11, 8, 0)},
        {"after the time: tomorrow", local(2026, 6, 10, 21, 0), QTime(8, 0), local(2026, 6, 11, 8, 0)},
        // A day with 23 hours: 08:00 CEST is 06:00 UTC, where 24 hours later would be 07:00 UTC.
        {"into summer time", local(2026, 3, 28, 9, 0), QTime(8, 0), utc(2026, 3, 29, 6, 0)},
        // A day with 25 hours: 08:00 CET is 07:00 UTC, where 24 hours later would be 06:00 UTC.
        {"into winter time", local(2026, 10, 24, 9, 0), QTime(8, 0), utc(2026, 10, 25, 7, 0)},
        {"a time the change skips", local(2026, 3, 29, 1, 0), QTime(2, 30), utc(2026, 3, 29, 1, 30)},
        {"across the year's end", local(2026, 12, 31, 23, 30), QTime(0, 15), local(2027, 1, 1, 0, 15)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotificationScheduler::nextDaily(c.at, c.after, berlin), c.expected.toUTC()) << c.what;
}

TEST_F(NotificationSchedulerTest, AOneOffFiresOnceAtItsMomentAndIsGone)
{
    auto scheduler = open();
    QSignalSpy fired(scheduler.get(), &NotificationScheduler::fired);
    const QDateTime at = local(2026, 3, 27, 14, 30);
    scheduler->scheduleOnce(note(7), at);

    clock->set(at.addSecs(-1));
    scheduler->checkNow();
    EXPECT_EQ(fired.count(), 0);

    clock->set(at);
    scheduler->checkNow();
    ASSERT_EQ(fired.count(), 1);
    auto expected = note(7);
    expected.due = at.toUTC();
    expected.planned = local(2026, 3, 27, 12, 0).toUTC();
    EXPECT_EQ(fired.at(0).at(0).value<ScheduledNotification>(), expected);
    EXPECT_TRUE(scheduler->pending().empty());

    clock->advanceMs(3'600'000);
    scheduler->checkNow();
    EXPECT_EQ(fired.count(), 1);
    EXPECT_TRUE(open()->pending().empty()) << "the fired notification is gone from the file too";
}

TEST_F(NotificationSchedulerTest, ADailyNotificationFiresAtTheLocalTimeEveryDayAcrossSummerTime)
{
    auto scheduler = open();
    QSignalSpy fired(scheduler.get(), &NotificationScheduler::fired);
    scheduler->scheduleDaily(note(9), QTime(8, 0));

    // Friday and Saturday in winter time, Sunday and Monday in summer time: always 08:00 on the wall.
    const QDateTime firings[] = {utc(2026, 3, 28, 7, 0), utc(2026, 3, 29, 6, 0), utc(2026, 3, 30, 6, 0)};
    int count = 0;
    for (const QDateTime& at : firings) {
        clock->set(at.addSecs(-1));
        scheduler->checkNow();
        EXPECT_EQ(fired.count(), count) << "early before " << at.toString(Qt::ISODate).toStdString();
        clock->set(at);
        scheduler->checkNow();
        ASSERT_EQ(fired.count(), ++count) << "missed " << at.toString(Qt::ISODate).toStdString();
        ASSERT_EQ(scheduler->pending().size(), 1u);
        EXPECT_EQ(scheduler->pending().front().due.toTimeZone(berlin).time(), QTime(8, 0));
        EXPECT_EQ(scheduler->pending().front().due.toTimeZone(berlin).date(), at.toTimeZone(berlin).date().addDays(1));
    }
    // A new run over the same file goes on with the same next firing.
    EXPECT_EQ(open()->pending(), scheduler->pending());
}

TEST_F(NotificationSchedulerTest, ADailyNotificationMissedForDaysShowsOnceAndGoesOnFromToday)
{
    auto scheduler = open();
    QSignalSpy fired(scheduler.get(), &NotificationScheduler::fired);
    scheduler->scheduleDaily(note(9), QTime(8, 0));
    clock->set(local(2026, 4, 3, 10, 0));
    scheduler->checkNow();
    EXPECT_EQ(fired.count(), 1);
    EXPECT_EQ(scheduler->pending().front().due, local(2026, 4, 4, 8, 0).toUTC());
}

TEST_F(NotificationSchedulerTest, SchedulingAnIdAgainReplacesItsNotification)
{
    auto scheduler = open();
    scheduler->scheduleDaily(note(5, QStringLiteral("first")), QTime(9, 0));
    scheduler->scheduleOnce(note(6), local(2026, 3, 28, 9, 0));
    scheduler->scheduleOnce(note(5, QStringLiteral("second")), local(2026, 3, 27, 18, 0));

    ASSERT_EQ(scheduler->pending().size(), 2u);
    const auto& replaced = scheduler->pending().back();
    EXPECT_EQ(replaced.title, QStringLiteral("second"));
    EXPECT_FALSE(replaced.daily.has_value()) << "the one-off took the daily one's place";
    EXPECT_EQ(open()->pending(), scheduler->pending());
}

// The schedule says when the user meets whom: its file is the user's alone, also over one an older version
// left readable by everyone.
TEST_F(NotificationSchedulerTest, TheScheduleIsReadableByItsOwnerAlone)
{
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    ASSERT_TRUE(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    auto scheduler = open();
    scheduler->scheduleOnce(note(1), local(2026, 3, 28, 9, 0));
    EXPECT_EQ(test::modeOf(file), 0600);
}

TEST_F(NotificationSchedulerTest, CancelRemovesAlsoInTheNextRun)
{
    open()->scheduleOnce(note(1), local(2026, 3, 28, 9, 0));
    {
        auto secondRun = open();
        secondRun->scheduleDaily(note(2), QTime(7, 0));
        secondRun->cancel(1);
        secondRun->cancel(42); // never scheduled: nothing happens
    }
    auto thirdRun = open();
    QSignalSpy fired(thirdRun.get(), &NotificationScheduler::fired);
    ASSERT_EQ(thirdRun->pending().size(), 1u);
    EXPECT_EQ(thirdRun->pending().front().id, 2);
    clock->set(local(2026, 3, 28, 9, 0));
    thirdRun->checkNow();
    ASSERT_EQ(fired.count(), 1);
    EXPECT_EQ(fired.at(0).at(0).value<ScheduledNotification>().id, 2);
}

TEST_F(NotificationSchedulerTest, ReadsWhatItCanOfADamagedFile)
{
    struct Case
    {
        const char* what;
        QByteArray content;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"not JSON", "{\"notifications\": [", {}},
        {"not a schedule", "[1, 2]", {}},
        {"nested a million deep", test::deepJson(), {}},
        {"80,000 keys", test::wideJson(R"("notifications": [{"id": 1, "due_ms": 1774620000000}])"), {1}},
        {"bad entries among good ones",
         R"({"notifications": [
              {"id": 1, "due_ms": 1774620000000, "title": "ok"},
              {"due_ms": 1774620000000},
              {"id": 3},
              {"id": "4", "due_ms": 1774620000000},
              {"id": 5, "due_ms": 1774620000000, "daily": {"hour": "8", "minute": 0}},
              {"id": 6, "due_ms": 1774620000000, "title": 7, "payload": 8, "daily": {"hour": 8, "minute": 0}}
            ]})",
         {1, 6}},
    };
    for (const auto& c : cases) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.content);
        out.close();
        auto scheduler = open();
        std::vector<int> ids;
        for (const auto& n : scheduler->pending())
            ids.push_back(n.id);
        EXPECT_EQ(ids, c.ids) << c.what;
        // Scheduling over a damaged file works and leaves a readable one.
        scheduler->scheduleOnce(note(99), local(2026, 3, 28, 9, 0));
        EXPECT_EQ(open()->pending().size(), c.ids.size() + 1) << c.what;
    }
}

// A start that finds the file there but may open no more files (nor may any other program, when the system's
// table is full) knows nothing of what it holds: a change made once the file can be read again works over
// what it holds, instead of writing a schedule without it.
TEST_F(NotificationSchedulerTest, AFileThatCouldNotBeReadAtTheStartIsNotWrittenOver)
{
    struct Case
    {
        const char* what;
        std::function<void(NotificationScheduler&)> change;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"another reminder", [](auto& s) { s.scheduleOnce(note(2), local(2026, 3, 28, 10, 0)); }, {1, 2}},
        {"a daily prompt", [](auto& s) { s.scheduleDaily(note(3), QTime(8, 0)); }, {1, 3}},
        {"the window opened", [](auto& s) { s.markOpened(); }, {1}},
        {"the reminder cancelled", [](auto& s) { s.cancel(1); }, {}},
        {"everything cleared", [](auto& s) { s.clear(); }, {}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(!QFile::exists(file) || QFile::remove(file)) << c.what;
        open()->scheduleOnce(note(1), local(2026, 3, 28, 9, 0));

        auto scheduler = openWithoutFiles();
        c.change(*scheduler);
        const auto ids = [](const NotificationScheduler& s) {
            std::vector<int> ids;
            for (const auto& n : s.pending())
                ids.push_back(n.id);
            return ids;
        };
        EXPECT_EQ(ids(*open()), c.ids) << c.what;
        EXPECT_EQ(ids(*scheduler), c.ids) << c.what;
    }
}

// A run that changes nothing (a start with the session that only shows what falls due) still rings what the file
// holds once it can be read: the tick reads it again.
TEST_F(NotificationSchedulerTest, TheTickReadsAgainAFileThatCouldNotBeReadAtTheStart)
{
    open()->scheduleOnce(note(1), local(2026, 3, 28, 9, 0));
    auto scheduler = openWithoutFiles(5ms);
    ASSERT_TRUE(scheduler->pending().empty());
    QSignalSpy fired(scheduler.get(), &NotificationScheduler::fired);
    QSignalSpy changed(scheduler.get(), &NotificationScheduler::scheduleChanged);
    scheduler->start();

    ASSERT_TRUE(test::spinUntil([&] { return scheduler->find(1) != nullptr; }));
    EXPECT_GE(changed.count(), 1) << "those watching the schedule hear that it holds something now";
    EXPECT_EQ(fired.count(), 0);
    clock->set(local(2026, 3, 28, 9, 0));
    ASSERT_TRUE(test::spinUntil([&] { return fired.count() == 1; }));
    EXPECT_EQ(fired.at(0).at(0).value<ScheduledNotification>().id, 1);
}

// The window opened while no more files could be opened, the file unread since the start or read but not written
// then: once the tick can, the opening is in the file, so a nudge planned before it stays dropped at a later start
// that finds it missed, also when nothing else changed.
TEST_F(NotificationSchedulerTest, AnOpeningNotedWhileTheFileCouldNotBeUsedReachesItOnceItCan)
{
    for (const bool readAtStart : {false, true}) {
        SCOPED_TRACE(readAtStart ? "read at the start" : "unread since the start");
        ASSERT_TRUE(!QFile::exists(file) || QFile::remove(file));
        clock->set(local(2026, 3, 27, 12, 0));
        ScheduledNotification nudge = note(1, QStringLiteral("Come back"));
        nudge.whenLate = WhenLate::DropIfOpened;
        open()->scheduleOnce(nudge, local(2026, 3, 28, 14, 0));
        clock->set(local(2026, 3, 27, 12, 30));
        auto scheduler = readAtStart ? open() : openWithoutFiles();
        {
            const test::NoMoreFiles full;
            scheduler->markOpened();
        }
        scheduler->checkNow();
        ASSERT_NE(scheduler->find(1), nullptr);
        scheduler.reset(); // the program ends

        clock->set(local(2026, 3, 30, 9, 0));
        auto next = open();
        QSignalSpy fired(next.get(), &NotificationScheduler::fired);
        next->start();
        EXPECT_EQ(fired.count(), 0);
        EXPECT_TRUE(next->holdsNothing());
    }
}

TEST_F(NotificationSchedulerTest, AScheduleThatCannotBeSavedFailsAndChangesNothing)
{
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    NotificationScheduler scheduler(dir.filePath(QStringLiteral("not-a-folder/notifications.json")), berlin, 1h);
    EXPECT_THROW(scheduler.scheduleOnce(note(1), local(2026, 3, 28, 9, 0)), std::runtime_error);
    EXPECT_THROW(scheduler.scheduleDaily(note(2), QTime(25, 0)), std::invalid_argument);
    EXPECT_TRUE(scheduler.pending().empty());
}

TEST_F(NotificationSchedulerTest, TheTickCatchesUpWhenTheClockJumps)
{
    // As after a suspend: the timer waited far less than the wall clock moved.
    auto scheduler = open(5ms);
    QSignalSpy fired(scheduler.get(), &NotificationScheduler::fired);
    scheduler->scheduleOnce(note(1), local(2026, 3, 28, 9, 0));
    scheduler->start();
    EXPECT_EQ(fired.count(), 0);
    clock->set(local(2026, 3, 28, 9, 0));
    EXPECT_TRUE(test::spinUntil([&] { return fired.count() == 1; }));
}

TEST_F(NotificationSchedulerTest, WakingFromSuspendChecksTheClockAtOnce)
{
    test::LoginManager login;
    ASSERT_TRUE(login.registered());
    auto scheduler = open(1h); // a tick far away: only the wake-up can fire it
    QSignalSpy fired(scheduler.get(), &NotificationScheduler::fired);
    scheduler->scheduleOnce(note(1), local(2026, 3, 28, 9, 0));
    scheduler->start();
    login.suspend();
    clock->set(local(2026, 3, 28, 9, 30));
    login.wake();
    EXPECT_TRUE(test::spinUntil([&] { return fired.count() == 1; }));
}

TEST_F(NotificationSchedulerTest, WhatFellDueWhileTheAppWasClosedFiresAtStart)
{
    open()->scheduleOnce(note(1), local(2026, 3, 27, 13, 0));
    clock->set(local(2026, 3, 27, 15, 0));
    auto scheduler = open();
    QSignalSpy fired(scheduler.get(), &NotificationScheduler::fired);
    scheduler->start();
    EXPECT_EQ(fired.count(), 1);
}

} // namespace
