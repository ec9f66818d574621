// test-env: dbus
#include "platform/background_presence.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/local_notifications.h"
#include "platform/notification_scheduler.h"
#include "support/background_portal.h"
#include "support/wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

ScheduledNotification note(int id)
{
    ScheduledNotification n;
    n.id = id;
    n.title = QStringLiteral("Stand-up starts in 10 min");
    return n;
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The app's schedule with background running allowed, as the program has it, in a folder of the test's own.
class BackgroundPresenceTest : public ::testing::Test
{
protected:
    BackgroundPresenceTest()
    {
        folders::setAppDataOverride(data.path());
        Clock::setInstance(clock);
        LocalNotifications::setBackgroundRunning(true);
        LocalNotifications::reset();
        QFile::remove(entry);
    }
    ~BackgroundPresenceTest() override
    {
        LocalNotifications::reset();
        LocalNotifications::setBackgroundRunning(false);
        Clock::setInstance(nullptr);
        folders::setAppDataOverride({});
        QFile::remove(entry);
    }

    NotificationScheduler& schedule() { return LocalNotifications::instance().scheduler(); }
    bool settle()
    {
        return test::spinUntil([] { return !LocalNotifications::instance().busy(); });
    }

    QTemporaryDir data;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 6, 10), QTime(9, 0), Qt::UTC));
    const QString entry = BackgroundPresence::defaultAutostartFile();
    const QDateTime later = QDateTime(QDate(2026, 6, 10), QTime(11, 0), Qt::UTC);
};

TEST_F(BackgroundPresenceTest, WithoutAPortalTheAutostartEntryLivesAsLongAsSomethingIsScheduled)
{
    ASSERT_TRUE(settle());
    EXPECT_FALSE(QFile::exists(entry)) << "nothing is scheduled";

    schedule().scheduleOnce(note(1), later);
    schedule().scheduleOnce(note(2), later.addSecs(60));
    ASSERT_TRUE(settle());
    EXPECT_EQ(LocalNotifications::instance().presence()->via(), BackgroundPresence::Via::Autostart);
    const QString text = readAll(entry);
    EXPECT_TRUE(text.startsWith(QLatin1String("[Desktop Entry]\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("\nType=Application\n")));
    EXPECT_TRUE(text.contains(QLatin1String(" --background\n"))) << text.toStdString();

    schedule().cancel(1);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(QFile::exists(entry)) << "one is still scheduled";
    // The last one fires: nothing waits any more.
    clock->set(later.addSecs(120));
    schedule().checkNow();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(LocalNotifications::instance().presence()->via(), BackgroundPresence::Via::Nothing);
}

TEST_F(BackgroundPresenceTest, AnEntryLeftByAnEarlierRunGoesWhenNothingIsScheduled)
{
    schedule().scheduleOnce(note(1), later);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(QFile::exists(entry));
    // The user signs out: the account's schedule is cleared before the next start.
    schedule().clear();
    LocalNotifications::reset();
    QFile stale(entry);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("[Desktop Entry]\nExec=tessaline --background\n");
    stale.close();

    LocalNotifications::instance();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(BackgroundPresenceTest, WhereThePortalAnswersItIsAskedAndNoEntryIsWritten)
{
    test::BackgroundPortal portal;
    ASSERT_TRUE(portal.registered());
    ASSERT_TRUE(settle());

    schedule().scheduleOnce(note(1), later);
    ASSERT_TRUE(settle());
    ASSERT_FALSE(portal.requests().empty());
    const auto& ask = portal.requests().back();
    EXPECT_TRUE(ask.autostart);
    ASSERT_EQ(ask.commandline.size(), 2);
    EXPECT_EQ(ask.commandline[1], QStringLiteral("--background"));
    EXPECT_EQ(LocalNotifications::instance().presence()->via(), BackgroundPresence::Via::Portal);
    EXPECT_FALSE(QFile::exists(entry));

    const size_t asked = portal.requests().size();
    schedule().cancel(1);
    ASSERT_TRUE(settle());
    ASSERT_EQ(portal.requests().size(), asked + 1);
    EXPECT_FALSE(portal.requests().back().autostart);
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(BackgroundPresenceTest, APortalAnswerWithoutAutostartOrARefusalDecidesTheEntry)
{
    struct Case
    {
        const char* what;
        uint response;
        bool setsAutostart;
        bool entry;
    };
    const Case cases[] = {
        {"granted, but the portal does not start the app: the app's own entry", 0, false, true},
        {"refused by the user: nothing", 1, true, false},
    };
    for (const auto& c : cases) {
        test::BackgroundPortal portal;
        ASSERT_TRUE(portal.registered());
        portal.response = c.response;
        portal.setsAutostart = c.setsAutostart;
        schedule().scheduleOnce(note(1), later);
        ASSERT_TRUE(settle()) << c.what;
        EXPECT_EQ(QFile::exists(entry), c.entry) << c.what;
        schedule().cancel(1);
        ASSERT_TRUE(settle()) << c.what;
        EXPECT_FALSE(QFile::exists(entry)) << c.what;
    }
}

TEST(AutostartEntry, QuotesWhatTheDesktopWouldSplitOrExpand)
{
    const QString text = QString::fromUtf8(BackgroundPresence::autostartEntry(
        {QStringLiteral("/opt/My Apps/tessaline"), QStringLiteral("--background")}));
    EXPECT_TRUE(text.contains(QLatin1String("\nExec=\"/opt/My Apps/tessaline\" --background\n"))) << text.toStdString();
    const QString odd = QString::fromUtf8(BackgroundPresence::autostartEntry({QStringLiteral("/x/100%$bin"), QStringLiteral("--background")}));
    EXPECT_TRUE(odd.contains(QLatin1String("\nExec=\"/x/100%%\\\\$bin\" --background\n"))) << odd.toStdString();
}

} // namespace
