// test-env: dbus
#include "app/reminders/notifier.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/local_notifications.h"
#include "platform/notification_scheduler.h"
#include "support/no_more_files.h"
#include "support/notification_server.h"
#include "support/notifier_sandbox.h"
#include "support/wait.h"

#include <QCoroDBus>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <memory>

using namespace std::chrono_literals;
using test::NotificationServer;

namespace {

// Drives Notifier from request to delivery: a test schedules reminders, moves a fake wall clock,
// and checks what reaches a notification server over D-Bus. What is planned is read from the
// scheduler's pending() list, what was shown from the server's received() list. Notifier keeps its
// state in statics, so Notifier::reset() stands for the end of one run, and whatever is pending
// afterwards has come from the schedule's file. Delivery is asynchronous: a test waits for an
// expected notification with spinUntil, and uses a round trip on the bus to give an unwanted one
// time to arrive.
const QTimeZone berlin("Europe/Berlin");

// Takes Berlin wall-clock time, so that expected values can be written as a user would read them
// on either side of an hour change: 08:00 on 28 March 2026 is 07:00 UTC, on 29 March it is 06:00
// UTC.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), berlin);
}

// Works as a barrier: D-Bus keeps the order of messages between two connections, and sessionBus()
// is shared by the whole process, so once this reply is back the server has also handled what was
// sent earlier on that connection. The content of the reply does not matter.
QCoro::Task<> roundTripToTheServer()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    co_await bus.asyncCall(call);
}

class NotifierTest : public ::testing::Test
{
protected:
    // fireUntil only moves the clock and then waits, so the scheduler has to notice the new time
    // by itself; a short tick keeps that wait brief.
    void SetUp() override { Notifier::tickInterval = 5ms; }

    // Moves the wall clock and waits until the server has been asked to show `count` notifications in all.
    bool fireUntil(NotificationServer& server, const QDateTime& at, size_t count)
    {
        clock->set(at);
        // The count is the total since the server was created, not since the clock moved. More
        // than `count` also ends the wait, so a test that must exclude extras has to check the
        // size itself.
        return test::spinUntil([&] { return server.received().size() >= count; });
    }

    // Must stay the first member: the two references below are bound to its parts, and members are
    // initialised in the order of their declaration. The clock starts on a Friday at noon, two
    // days before summer time begins.
    test::NotifierSandbox sandbox{local(2026, 3, 27, 12, 0)};
    QTemporaryDir& dir = sandbox.dir;
    std::shared_ptr<FakeClock>& clock = sandbox.clock;
};

// The exact numbers are pinned because ids outlive a run: entries are read back from the file with
// their id, and a key is matched to them by hashing it again. With a different hash, a reminder
// scheduled earlier could no longer be cancelled by its key.
TEST(NotificationId, IsTheMaskedOneAtATimeHashOfTheKey)
{
    struct Case
    {
        QString key;
        int id;
    };
    const Case cases[] = {{QStringLiteral("abc"), 756227931}, {QString(), 1}};
    for (const auto& c : cases)
        EXPECT_EQ(Notifier::notificationId(c.key), c.id) << c.key.toStdString();
    // These two keys are planned side by side and differ only in their last letter; with the same
    // id their entries could not be told apart.
    EXPECT_NE(Notifier::notificationId(QStringLiteral("nudge_a")), Notifier::notificationId(QStringLiteral("nudge_b")));
}

// Each request must answer false and also leave nothing behind: an entry kept in spite of the
// refusal would ring once a server came up.
TEST_F(NotifierTest, WithoutANotificationServerNothingIsGrantedOrScheduled)
{
    const QDateTime later = local(2026, 3, 28, 9, 0);
    EXPECT_FALSE(test::await(Notifier::alreadyGranted()));
    EXPECT_FALSE(test::await(Notifier::init()));
    EXPECT_FALSE(test::await(Notifier::meetingRemind(QStringLiteral("m"), QStringLiteral("t"), QStringLiteral("b"), later)));
    EXPECT_FALSE(test::await(Notifier::remind(QStringLiteral("r"), QStringLiteral("t"), QStringLiteral("b"), later)));
    EXPECT_FALSE(test::await(Notifier::scheduleDaily(QStringLiteral("t"), QStringLiteral("b"), 8, 0)));
    EXPECT_TRUE(Notifier::plugin().pending().empty());
    // Three states are possible: nullopt while nobody has asked in this run, then true or false. A
    // false is not final, since the next request looks for a server again.
    EXPECT_EQ(Notifier::granted, false);

    // A server that appears later is found by the next request.
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    EXPECT_TRUE(test::await(Notifier::alreadyGranted()));
    EXPECT_TRUE(test::await(Notifier::remind(QStringLiteral("r"), QStringLiteral("t"), QStringLiteral("b"), later)));
    EXPECT_EQ(Notifier::granted, true);
}

// The first prompt is the first moment strictly after now that has the wanted wall-clock time,
// which is why 08:00:00 itself already leads to the next day.
TEST_F(NotifierTest, TheDailyPromptStartsAtTheNextLocalTime)
{
    struct Case
    {
        const char* what;
        QDateTime now;
        int hour, minute;
        QDateTime first;
    };
    // The expected days come from the calendar, not from adding 24 hours. 08:00 on 28 March is
    // 07:00 UTC, and 24 hours later Berlin reads 09:00; the right moment is 06:00 UTC. In October
    // the same mistake would turn 20:15 into 19:15.
    const Case cases[] = {
        {"at 07:59: today", local(2026, 6, 10, 7, 59), 8, 0, local(2026, 6, 10, 8, 0)},
        {"at 08:00:00 exactly: tomorrow", local(2026, 6, 10, 8, 0), 8, 0, local(2026, 6, 11, 8, 0)},
        // The night of the change to summer time is an hour short: the first prompt is still at 08:00.
        {"past the time before summer time", local(2026, 3, 28, 9, 0), 8, 0, local(2026, 3, 29, 8, 0)},
        {"past the time before winter time", local(2026, 10, 24, 21, 30), 20, 15, local(2026, 10, 25, 20, 15)},
    };
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    for (const auto& c : cases) {
        clock->set(c.now);
        ASSERT_TRUE(test::await(Notifier::scheduleDaily(QStringLiteral("Talk to Self"), QStringLiteral("b"), c.hour, c.minute)));
        // Nothing is reset between the cases, so a single entry also shows that scheduling the
        // prompt again replaces the one before.
        ASSERT_EQ(Notifier::plugin().pending().size(), 1u) << c.what;
        const auto& daily = Notifier::plugin().pending().front();
        EXPECT_EQ(daily.due, c.first.toUTC()) << c.what;
        EXPECT_EQ(daily.id, Notifier::notificationId(QStringLiteral("self_daily")));
        EXPECT_EQ(daily.payload, QStringLiteral("self"));
    }
}

// Unlike a reminder, the prompt stays in the list after it has shown and moves on to its next day.
// It is planned while Berlin is at UTC+1 and first shows at UTC+2, so a stored UTC hour that was
// merely repeated would be an hour off.
TEST_F(NotifierTest, TheDailyPromptShowsAtEightEveryDayAcrossSummerTime)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    clock->set(local(2026, 3, 28, 9, 0));
    ASSERT_TRUE(test::await(Notifier::scheduleDaily(QStringLiteral("Talk to Self"), QStringLiteral("b"), 8, 0)));
    ASSERT_TRUE(fireUntil(server, local(2026, 3, 29, 8, 0), 1));
    ASSERT_TRUE(fireUntil(server, local(2026, 3, 30, 8, 0), 2));
    EXPECT_EQ(server.received()[1].summary, QStringLiteral("Talk to Self"));
    // Shown on the 29th and the 30th, the same entry now waits for the 31st at 08:00, which is
    // 06:00 UTC.
    EXPECT_EQ(Notifier::plugin().pending().front().due, local(2026, 3, 31, 8, 0).toUTC());
}

TEST_F(NotifierTest, AMeetingReminderShowsAtItsMomentAndItsClickReachesOnTap)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    QStringList taps;
    // The three reminders below differ in what a click hands over: cal_1 names no payload and gets
    // the default "record", task_1 has none, and brief_1 passes "home".
    Notifier::onTap = [&](const QString& payload) { taps << payload; };
    const QDateTime at = local(2026, 3, 27, 14, 50);
    ASSERT_TRUE(test::await(Notifier::meetingRemind(QStringLiteral("cal_1"), QStringLiteral("Stand-up in 10 min"),
                                                    QStringLiteral("Open: budget"), at)));
    ASSERT_TRUE(test::await(Notifier::remind(QStringLiteral("task_1"), QStringLiteral("Send deck"), QStringLiteral("b"), at)));
    ASSERT_TRUE(test::await(Notifier::meetingRemind(QStringLiteral("brief_1"), QStringLiteral("Today"), QStringLiteral("b"),
                                                    at.addSecs(60), QStringLiteral("home"))));

    // At 14:49:59 nothing may show yet. checkNow looks at the schedule right away, so the result
    // does not hang on whether a tick happened to run.
    clock->set(at.addSecs(-1));
    Notifier::plugin().checkNow();
    EXPECT_TRUE(server.received().empty());
    ASSERT_TRUE(fireUntil(server, at, 2));
    // The clock moves on to 14:51 only after the two notifications of 14:50 have arrived, which
    // makes the brief reliably number 2 in the received list.
    ASSERT_TRUE(fireUntil(server, at.addSecs(60), 3));
    const auto& meeting = server.received()[0];
    EXPECT_EQ(meeting.appName, QStringLiteral("Tessaline"));
    EXPECT_EQ(meeting.summary, QStringLiteral("Stand-up in 10 min"));
    EXPECT_EQ(meeting.body, QStringLiteral("Open: budget"));
    EXPECT_EQ(server.received()[1].summary, QStringLiteral("Send deck"));
    EXPECT_TRUE(Notifier::plugin().pending().empty());

    server.click(server.received()[1].id); // a task reminder carries no payload
    server.click(server.received()[2].id);
    server.click(meeting.id);
    // The click without a payload came first, so if it reached onTap its entry would stand at the
    // head of the list and the comparison below would fail. The other two are expected in the
    // order of the clicks, not of the showings.
    ASSERT_TRUE(test::spinUntil([&] { return taps.size() == 2; }));
    EXPECT_EQ(taps, (QStringList{QStringLiteral("home"), QStringLiteral("record")}));
}

TEST_F(NotifierTest, SchedulingAKeyTwiceLeavesTheSecond)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    ASSERT_TRUE(test::await(Notifier::remind(QStringLiteral("nudge_a"), QStringLiteral("first"), QStringLiteral("b"),
                                             local(2026, 3, 27, 13, 0))));
    ASSERT_TRUE(test::await(Notifier::remind(QStringLiteral("nudge_a"), QStringLiteral("second"), QStringLiteral("b"),
                                             local(2026, 3, 27, 14, 0))));
    // The replaced entry has to be gone at once, not just be skipped when its time comes.
    ASSERT_EQ(Notifier::plugin().pending().size(), 1u);
    // 15:00 is past both 13:00 and 14:00, so a first reminder left behind would be due as well.
    ASSERT_TRUE(fireUntil(server, local(2026, 3, 27, 15, 0), 1));
    EXPECT_EQ(server.received().front().summary, QStringLiteral("second"));
}

TEST_F(NotifierTest, CancelRemovesAKeyAlsoAfterARestart)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    ASSERT_TRUE(test::await(Notifier::remind(QStringLiteral("nudge_b"), QStringLiteral("t"), QStringLiteral("b"),
                                             local(2026, 3, 28, 10, 0))));
    ASSERT_TRUE(test::await(Notifier::scheduleDaily(QStringLiteral("Talk to Self"), QStringLiteral("b"), 8, 0)));

    Notifier::reset(); // the app ends and starts again
    // Both entries can only come from the file here, as the reset ended the run that scheduled
    // them.
    ASSERT_EQ(Notifier::plugin().pending().size(), 2u);
    test::await(Notifier::cancel(QStringLiteral("self_daily")));
    // Cancelling a key that has no entry must leave the others alone.
    test::await(Notifier::cancel(QStringLiteral("never_scheduled")));

    Notifier::reset();
    // Reading the schedule in yet another run proves that the cancellation was written to the file
    // and not only applied in memory.
    ASSERT_EQ(Notifier::plugin().pending().size(), 1u);
    EXPECT_EQ(Notifier::plugin().pending().front().id, Notifier::notificationId(QStringLiteral("nudge_b")));
    EXPECT_TRUE(test::await(Notifier::launchPayload()) == std::nullopt);
    // By 29 March 10:00 the reminder of the 28th is due, and so would be the prompt at 08:00 had
    // its cancellation been lost.
    ASSERT_TRUE(fireUntil(server, local(2026, 3, 29, 10, 0), 1));
    EXPECT_EQ(server.received().size(), 1u) << "only the reminder, not the cancelled prompt";
}

TEST_F(NotifierTest, CancelWithdrawsWhatIsStillToComeAndLeavesWhatHasShown)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    ASSERT_TRUE(test::await(Notifier::remind(QStringLiteral("nudge_c"), QStringLiteral("shown"), QStringLiteral("b"),
                                             local(2026, 3, 27, 13, 0))));
    ASSERT_TRUE(test::await(Notifier::remind(QStringLiteral("nudge_b"), QStringLiteral("to come"), QStringLiteral("b"),
                                             local(2026, 3, 27, 14, 0))));
    ASSERT_TRUE(fireUntil(server, local(2026, 3, 27, 13, 0), 1));
    // The server answers in order: once this reply is in, so is its answer to the notification.
    test::await(roundTripToTheServer());
    // The wait above matters for this key: a notification can only be closed by the id in the
    // server's answer. Without that id no close request could go out, and the check below would
    // prove nothing.
    test::await(Notifier::cancel(QStringLiteral("nudge_c")));
    test::await(Notifier::cancel(QStringLiteral("nudge_b")));
    // Lets any close request sent by the two cancellations arrive before the list of them is
    // checked.
    test::await(roundTripToTheServer());
    EXPECT_TRUE(server.closeRequests().empty()) << "a notification the user may still be reading stays";
    EXPECT_TRUE(Notifier::plugin().pending().empty());
    // 15:00 is past the 14:00 of nudge_b. The check is forced and followed by a round trip, so a
    // notification sent in spite of the cancellation would be counted below.
    clock->set(local(2026, 3, 27, 15, 0));
    Notifier::plugin().checkNow();
    test::await(roundTripToTheServer());
    EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(NotifierTest, AtTheNextStartOnlyWhatStillMakesSenseShowsOfWhatWasMissed)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    // Planned on Friday at 07:00; the computer is then off until Saturday 10:30.
    clock->set(local(2026, 3, 27, 7, 0));
    // The reminder is due 600 seconds before the start, and the start itself is the limit for
    // showing it late. On Saturday at 10:30, mtg_1 (due Friday 13:50, limit 14:00) is pointless,
    // while mtg_2 (due 10:30, limit 10:40) still helps.
    const auto meeting = [](const char* key, const char* title, const QDateTime& start) {
        return test::await(Notifier::meetingRemind(QString::fromLatin1(key), QString::fromLatin1(title), QStringLiteral("b"),
                                                   start.addSecs(-600), QStringLiteral("record"), start));
    };
    // A brief is due at 08:00 and useful until noon of its day. At 10:30 on Saturday that day's
    // brief is two and a half hours late but still shows; Friday's has passed its limit.
    const auto brief = [](const char* key, const char* title, const QDate& day) {
        return test::await(Notifier::meetingRemind(QString::fromLatin1(key), QString::fromLatin1(title), QStringLiteral("b"),
                                                   QDateTime(day, QTime(8, 0), berlin), QStringLiteral("home"),
                                                   QDateTime(day, QTime(12, 0), berlin)));
    };
    ASSERT_TRUE(meeting("mtg_1", "Begun on Friday", local(2026, 3, 27, 14, 0)));
    ASSERT_TRUE(meeting("mtg_2", "Begins at 10:40", local(2026, 3, 28, 10, 40)));
    ASSERT_TRUE(brief("brief_27", "Friday's brief", QDate(2026, 3, 27)));
    ASSERT_TRUE(brief("brief_28", "Saturday's brief", QDate(2026, 3, 28)));
    // A missed DropIfOpened entry is dropped if the window was opened after it was planned:
    // someone who came back needs no call to come back. This one was due on Friday, so the opening
    // on Saturday settles it.
    ASSERT_TRUE(test::await(Notifier::remind(QStringLiteral("nudge_a"), QStringLiteral("Nudge"), QStringLiteral("b"),
                                             local(2026, 3, 27, 14, 0), WhenLate::DropIfOpened)));
    ASSERT_TRUE(test::await(Notifier::remind(QStringLiteral("nudge_c"), QStringLiteral("Later nudge"), QStringLiteral("b"),
                                             local(2026, 3, 29, 8, 0), WhenLate::DropIfOpened)));
    // No limit and no WhenLate are given here, so this reminder shows however late it is, and its
    // body then begins with the moment it was meant for.
    ASSERT_TRUE(test::await(Notifier::remind(QStringLiteral("m42-3"), QStringLiteral("Send the deck"),
                                             QStringLiteral("From \u201cWeekly\u201d"), local(2026, 3, 27, 17, 0))));

    // Saturday 10:30: the window opens.
    Notifier::reset();
    clock->set(local(2026, 3, 28, 10, 30));
    // The opening is noted at 10:30, ahead of init, so that it is already known when the missed
    // entries are gone through.
    LocalNotifications::noteWindowOpened();
    ASSERT_TRUE(test::await(Notifier::init()));
    ASSERT_TRUE(test::spinUntil([&] { return server.received().size() >= 3; }));
    // The wait above ends at three notifications; the round trips give a fourth, which would be
    // wrong, the time to turn up.
    test::await(roundTripToTheServer());
    test::await(roundTripToTheServer());
    // Keyed by title, because the order in which missed entries show is not part of this test.
    std::map<QString, QString> shown;
    for (const auto& n : server.received())
        shown[n.summary] = n.body;
    // Formatted with the system's locale, so the expected text holds whatever language the tests
    // run in.
    const QString friday5pm = QLocale::system().toString(local(2026, 3, 27, 17, 0), QLocale::ShortFormat);
    EXPECT_EQ(shown, (std::map<QString, QString>{
                         {QStringLiteral("Begins at 10:40"), QStringLiteral("b")},
                         {QStringLiteral("Saturday's brief"), QStringLiteral("b")},
                         {QStringLiteral("Send the deck"), friday5pm + QStringLiteral(" · From \u201cWeekly\u201d")},
                     }));
    // What remains is nudge_c: it is due on Sunday at 08:00, so it was not missed yet and the
    // opening does not remove it now.
    ASSERT_EQ(Notifier::plugin().pending().size(), 1u);

    // Another nudge, planned after the opening; then the computer is off until Monday, when the program starts
    // with the session, without its window.
    clock->set(local(2026, 3, 28, 10, 31));
    ASSERT_TRUE(test::await(Notifier::remind(QStringLiteral("nudge_b"), QStringLiteral("Come back"), QStringLiteral("b"),
                                             local(2026, 3, 28, 14, 0), WhenLate::DropIfOpened)));
    Notifier::reset();
    // Monday 09:00, and this time no opening is noted. The last one is still Saturday 10:30:
    // nudge_c was planned before it, on Friday, and is dropped, while nudge_b was planned a minute
    // after it and shows.
    clock->set(local(2026, 3, 30, 9, 0));
    ASSERT_TRUE(test::await(Notifier::init()));
    ASSERT_TRUE(test::spinUntil([&] { return server.received().size() >= 4; }));
    test::await(roundTripToTheServer());
    test::await(roundTripToTheServer());
    EXPECT_EQ(server.received().size(), 4u) << "the nudge planned before the opening stays dropped";
    EXPECT_EQ(server.received().back().summary, QStringLiteral("Come back"));
    // A dropped entry must leave the list too, or it would be weighed again at each start.
    EXPECT_TRUE(Notifier::plugin().pending().empty());
}

// Signing out while the schedule's file can be neither read nor written (no more files may be opened) still
// cancels every reminder of the account: none rings in this run once the file can be read again, nor when the
// account signs in again.
TEST_F(NotifierTest, CancellingAllWhileTheScheduleCannotBeReadOrWrittenLeavesNothingToRing)
{
    // How far the run had come with the schedule before everything is cancelled: no scheduler
    // started, one started while the file could not be opened, or one that holds the entries in
    // memory.
    enum class Watched
    {
        No,
        NotReadAtTheStart,
        ReadAtTheStart,
    };
    struct Case
    {
        const char* what;
        Watched watched;
    };
    const Case cases[] = {
        {"not watched in this run", Watched::No},
        {"watched, its file not read at the start", Watched::NotReadAtTheStart},
        {"watched and read", Watched::ReadAtTheStart},
    };
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    const QString file = LocalNotifications::scheduleFile();
    for (const auto& c : cases) {
        // Ends the previous case's run before its file is removed, so that each case begins
        // without old entries.
        Notifier::reset();
        QFile::remove(file);
        clock->set(local(2026, 3, 27, 12, 0));
        ASSERT_TRUE(test::await(Notifier::remind(QStringLiteral("task_1"), QStringLiteral("Send the deck"),
                                                 QStringLiteral("b"), local(2026, 3, 27, 13, 0))))
            << c.what;
        ASSERT_TRUE(test::await(Notifier::scheduleDaily(QStringLiteral("Talk to Self"), QStringLiteral("b"), 8, 0)))
            << c.what;
        Notifier::reset(); // the program starts again
        if (c.watched == Watched::NotReadAtTheStart) {
            // The start's look for the login manager is made before, so that this run still hears of wake-ups.
            QDBusConnection::systemBus();
            // Lasts until the end of this branch, so initPlugin runs without being able to open
            // the file, and files can be opened again right after.
            const test::NoMoreFiles full;
            test::await(Notifier::initPlugin());
        } else if (c.watched == Watched::ReadAtTheStart) {
            test::await(Notifier::initPlugin());
        }
        {
            const test::NoMoreFiles full;
            // The path is passed in because the first case has no running scheduler that could
            // supply it.
            Notifier::cancelAll(file);
        }

        if (c.watched != Watched::No) {
            // Listens to the scheduler's own signal, so an entry that rings is counted without
            // waiting for the bus.
            QSignalSpy fired(&Notifier::plugin(), &NotificationScheduler::fired);
            // By 28 March 09:00 both the task of the 27th at 13:00 and the prompt at 08:00 would
            // be due.
            clock->set(local(2026, 3, 28, 9, 0));
            Notifier::plugin().checkNow();
            EXPECT_EQ(fired.count(), 0) << c.what;
            EXPECT_TRUE(Notifier::plugin().holdsNothing()) << c.what;
        }
        // A second scheduler on the same file plays the next sign-in. Its tick of one hour keeps
        // it idle, so the list shows just what it made of the file.
        EXPECT_TRUE(NotificationScheduler(file, berlin, 1h).pending().empty()) << c.what << ": the next sign-in";
    }
    // One round trip is enough for all three cases, since they share this server.
    test::await(roundTripToTheServer());
    EXPECT_TRUE(server.received().empty());
}

TEST_F(NotifierTest, AWindowOpenedByAClickHasItsPayloadOnce)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    LocalNotifications::instance().setLaunchPayload(QStringLiteral("record"));
    EXPECT_EQ(test::await(Notifier::launchPayload()), QStringLiteral("record"));
    // Reading takes the payload away; otherwise a later look would act on the same click again.
    EXPECT_EQ(test::await(Notifier::launchPayload()), std::nullopt);
}

TEST_F(NotifierTest, ChannelNamesComeFromTheSystemLanguage)
{
    struct Case
    {
        QByteArray locale;
        QString meetings, tasks;
    };
    const Case cases[] = {
        {"it_IT.UTF-8", QStringLiteral("Promemoria riunioni"), QStringLiteral("Promemoria attività")},
        {"C.UTF-8", QStringLiteral("Meeting reminders"), QStringLiteral("Task reminders")},
    };
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    const QByteArray saved = qgetenv("LC_ALL");
    const QDateTime later = local(2026, 3, 28, 9, 0);
    for (const auto& c : cases) {
        qputenv("LC_ALL", c.locale);
        ASSERT_TRUE(test::await(Notifier::meetingRemind(QStringLiteral("m"), QStringLiteral("t"), QStringLiteral("b"), later)));
        ASSERT_TRUE(test::await(Notifier::remind(QStringLiteral("r"), QStringLiteral("t"), QStringLiteral("b"), later)));
        ASSERT_TRUE(test::await(Notifier::scheduleDaily(QStringLiteral("t"), QStringLiteral("b"), 8, 0)));
        std::vector<QString> channels;
        // The daily prompt is due first, at 08:00 against 09:00 for the others, yet its channel is
        // expected last: the list keeps the order of scheduling.
        for (const auto& n : Notifier::plugin().pending())
            channels.push_back(n.channel);
        EXPECT_EQ(channels, (std::vector<QString>{c.meetings, c.tasks, c.tasks})) << c.locale.toStdString();
        // Entries keep the channel name they were scheduled with, so the next language needs a new
        // run and an empty file.
        Notifier::reset();
        QFile::remove(dir.filePath(QStringLiteral("notifications.json")));
    }
    qputenv("LC_ALL", saved);
}

TEST_F(NotifierTest, BodiesAreEscapedForAServerThatReadsMarkup)
{
    // Announcing body-markup is what calls for the escaping. It applies to the body alone; the
    // title is shown as plain text and must keep its & and < as they are.
    NotificationServer server({QStringLiteral("body"), QStringLiteral("body-markup")});
    ASSERT_TRUE(server.registered());
    ASSERT_TRUE(test::await(Notifier::remind(QStringLiteral("task_2"), QStringLiteral("R&D <sync>"),
                                             QStringLiteral("Ask <b>Ana</b> & Ben"), local(2026, 3, 27, 13, 0))));
    ASSERT_TRUE(fireUntil(server, local(2026, 3, 27, 13, 0), 1));
    EXPECT_EQ(server.received().front().summary, QStringLiteral("R&D <sync>"));
    EXPECT_EQ(server.received().front().body, QStringLiteral("Ask &lt;b&gt;Ana&lt;/b&gt; &amp; Ben"));
}

TEST_F(NotifierTest, AnAppStartedNormallyHasNoLaunchPayload)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    EXPECT_EQ(test::await(Notifier::launchPayload()), std::nullopt);
    // Asking for the launch payload is enough to bring the plugin up, without a call to init.
    EXPECT_TRUE(Notifier::pluginReady);
}

TEST_F(NotifierTest, AnUnknownDeviceZoneLeavesWallClockTimesOnUtc)
{
    qputenv("TZ", "Nowhere/Atlantis");
    // The C library keeps the zone it has read, so a changed TZ needs tzset, here and again when
    // it is put back.
    tzset();
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    clock->set(QDateTime(QDate(2026, 6, 10), QTime(7, 0), Qt::UTC));
    // The result is kept and checked only after the zone is back: a failing ASSERT leaves the test
    // at once and would leave the unknown zone to the tests that follow.
    const bool scheduled = test::await(Notifier::scheduleDaily(QStringLiteral("t"), QStringLiteral("b"), 8, 0));
    qputenv("TZ", "Europe/Berlin");
    tzset();
    ASSERT_TRUE(scheduled);
    // The day tells the zones apart. 07:00 UTC is 09:00 in Berlin, so on Berlin time the prompt
    // would have had to wait until 11 June.
    EXPECT_EQ(Notifier::plugin().pending().front().due, QDateTime(QDate(2026, 6, 10), QTime(8, 0), Qt::UTC));
}

} // namespace
