// test-env: dbus
// The real program with its reminders: started with the session without a window, kept running after its
// window closes while anything is scheduled, ended by itself once nothing is. A notification server and the
// desktop's Background portal are played by this test on the program's private session bus; the program's
// clock is the one the test sets through its automation socket.
#include "platform/clock.h"
#include "platform/notification_scheduler.h"
#include "support/automation_client.h"
#include "support/background_portal.h"
#include "support/notification_server.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

QString program()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tessaline"));
}

QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Nothing listens there: the app starts offline.
    env.insert(QStringLiteral("TESSALINE_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
    return env;
}

// Where the program keeps its schedule and where it writes its autostart entry, under this test's home.
QString scheduleFile()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tessaline/Tessaline/notifications.json");
}

QString autostartEntry()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/tessaline.desktop");
}

class Background : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.registered());
        QFile::remove(scheduleFile());
        QFile::remove(autostartEntry());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(scheduleFile()).absolutePath()));
    }

    // What the app scheduled in an earlier run.
    void schedule(int id, const QString& title, const QDateTime& at, std::optional<QString> payload)
    {
        NotificationScheduler scheduler(scheduleFile(), QTimeZone(0), std::chrono::hours(1));
        ScheduledNotification n;
        n.id = id;
        n.title = title;
        n.body = QStringLiteral("Tap to record");
        n.payload = std::move(payload);
        scheduler.scheduleOnce(n, at);
    }

    bool setClock(AppProcess& app, const QDateTime& at)
    {
        return app.request({{"op", "clock"}, {"ms", double(at.toMSecsSinceEpoch())}})["ok"].toBool();
    }

    static bool ended(AppProcess& app)
    {
        return test::spinUntil([&] { return app.process().state() == QProcess::NotRunning; }, 20000);
    }

    // A moment the real clock does not reach while the test runs: nothing falls due until the test says.
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addDays(1);
    QTemporaryDir sockets;
    test::NotificationServer server;
};

TEST_F(Background, ClosingTheWindowWithNothingScheduledEndsTheProgram)
{
    AppProcess app(program(), environment(), sockets.path());
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    EXPECT_EQ(app.closeAndWait(), 0) << app.output().toStdString();
    EXPECT_FALSE(QFile::exists(autostartEntry()));

    // Started with the session with nothing to show, it ends at once.
    QProcess quiet;
    quiet.setProcessEnvironment(environment());
    quiet.start(program(), {QStringLiteral("--background")});
    ASSERT_TRUE(test::spinUntil([&] { return quiet.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(quiet.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quiet.exitCode(), 0);
}

TEST_F(Background, AReminderFiresAfterTheWindowClosedAndTheProgramThenEndsByItself)
{
    schedule(1, QStringLiteral("Stand-up starts in 10 min"), t0.addSecs(5), QStringLiteral("record"));
    AppProcess app(program(), environment(), sockets.path());
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    ASSERT_TRUE(setClock(app, t0));

    ASSERT_TRUE(app.request({{"op", "close"}})["ok"].toBool());
    ASSERT_TRUE(test::spinUntil([&] { return !app.request({{"op", "window"}})["visible"].toBool(); }));
    // Something is scheduled: the program stays, and the desktop will start it with the next session.
    ASSERT_TRUE(test::spinUntil([&] { return QFile::exists(autostartEntry()); })) << app.output().toStdString();
    EXPECT_EQ(app.process().state(), QProcess::Running);
    QFile entry(autostartEntry());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains(" --background\n"));
    EXPECT_TRUE(server.received().empty());

    // Five seconds later by its clock, the reminder shows with no window open.
    ASSERT_TRUE(setClock(app, t0.addSecs(5)));
    ASSERT_TRUE(test::spinUntil([&] { return server.received().size() == 1; }))
        << "shown: " << server.received().size() << ", running: " << (app.process().state() == QProcess::Running)
        << ", schedule: " << QString::fromUtf8([] { QFile f(scheduleFile()); f.open(QIODevice::ReadOnly); return f.readAll(); }()).toStdString()
        << app.output().toStdString();
    EXPECT_EQ(server.received()[0].summary, QStringLiteral("Stand-up starts in 10 min"));
    // Nothing is scheduled any more: the entry goes and the program ends.
    ASSERT_TRUE(ended(app)) << app.output().toStdString();
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_FALSE(QFile::exists(autostartEntry()));
}

TEST_F(Background, StartedWithTheSessionItShowsWhatFallsDueAndAClickOpensTheWindow)
{
    test::BackgroundPortal portal;
    ASSERT_TRUE(portal.registered());
    schedule(1, QStringLiteral("Stand-up starts in 10 min"), t0.addSecs(5), QStringLiteral("record"));
    schedule(2, QStringLiteral("Send the deck"), t0.addDays(1), std::nullopt);

    AppProcess app(program(), environment(), sockets.path());
    ASSERT_TRUE(app.start({QStringLiteral("--background")})) << app.output().toStdString();
    ASSERT_TRUE(setClock(app, t0));
    EXPECT_FALSE(app.request({{"op", "window"}})["ok"].toBool()) << "no window";

    // Nothing that only the window needs: neither App, nor the capture plug-in, nor FFmpeg.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.process().processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* library : {"libtessaline_app.so", "libaurivox.so", "libavcodec.so", "libavformat.so",
                                "libavutil.so", "libswresample.so"})
        EXPECT_FALSE(mapped.contains(library)) << library << " is loaded";

    // The desktop's portal is asked to keep the app in the background and start it with the session.
    ASSERT_TRUE(test::spinUntil([&] { return !portal.requests().empty(); }));
    EXPECT_TRUE(portal.requests().front().autostart);
    EXPECT_EQ(portal.requests().front().commandline.value(1), QStringLiteral("--background"));
    EXPECT_FALSE(QFile::exists(autostartEntry())) << "the portal starts it; no entry of its own";

    ASSERT_TRUE(setClock(app, t0.addSecs(5)));
    ASSERT_TRUE(test::spinUntil([&] { return server.received().size() == 1; })) << app.output().toStdString();
    EXPECT_EQ(server.received()[0].summary, QStringLiteral("Stand-up starts in 10 min"));
    EXPECT_FALSE(app.request({{"op", "window"}})["ok"].toBool());

    // A click on it opens the window.
    server.click(server.received()[0].id);
    ASSERT_TRUE(test::spinUntil([&] { return app.request({{"op", "window"}})["visible"].toBool(); }))
        << app.output().toStdString();
    EXPECT_TRUE(test::spinUntil([&] { return !app.texts().isEmpty(); })) << app.output().toStdString();

    // Closed again, the program stays for the reminder still to come, and a later start brings the window back.
    ASSERT_TRUE(app.request({{"op", "close"}})["ok"].toBool());
    ASSERT_TRUE(test::spinUntil([&] { return !app.request({{"op", "window"}})["visible"].toBool(); }));
    QProcess later;
    later.setProcessEnvironment(environment());
    later.start(program(), QStringList());
    ASSERT_TRUE(test::spinUntil([&] { return later.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(later.exitCode(), 0);
    ASSERT_TRUE(test::spinUntil([&] { return app.request({{"op", "window"}})["visible"].toBool(); }));

    // The last reminder shows with the window closed; then the request is withdrawn and the program ends.
    ASSERT_TRUE(app.request({{"op", "close"}})["ok"].toBool());
    ASSERT_TRUE(test::spinUntil([&] { return !app.request({{"op", "window"}})["visible"].toBool(); }));
    ASSERT_TRUE(setClock(app, t0.addDays(1)));
    ASSERT_TRUE(test::spinUntil([&] { return server.received().size() == 2; })) << app.output().toStdString();
    ASSERT_TRUE(ended(app)) << app.output().toStdString();
    EXPECT_EQ(app.process().exitCode(), 0);
    ASSERT_FALSE(portal.requests().empty());
    EXPECT_FALSE(portal.requests().back().autostart);
}

} // namespace
