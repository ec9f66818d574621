// test-env: keyring
// The real program with its reminders: started with the session without a window, kept running after its
// window closes while anything is scheduled, ended by itself once nothing is. A notification server and the
// desktop's Background portal are played by this test on the program's private session bus; the program's
// clock is the one the test sets through its automation socket.
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/notification_scheduler.h"
#include "platform/preferences.h"
#include "support/automation_client.h"
#include "support/background_portal.h"
#include "support/notification_server.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QScopeGuard>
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

// A start with the session that finds the schedule there but cannot read it yet (here a folder stands in its
// place, which no program can read as a file) does not take it for an empty one: the request to start with the
// session stays, the program stays, and once the file can be read what it holds rings.
TEST_F(Background, StartedWithTheSessionOverAScheduleItCannotReadItKeepsItsPlaceAndRingsItOnceRead)
{
    test::BackgroundPortal portal;
    ASSERT_TRUE(portal.registered());
    ASSERT_TRUE(QDir().mkpath(scheduleFile()));
    const auto removeFolder = qScopeGuard([] { QDir(scheduleFile()).removeRecursively(); });

    AppProcess app(program(), environment(), sockets.path());
    ASSERT_TRUE(app.start({QStringLiteral("--background")})) << app.output().toStdString();
    ASSERT_TRUE(test::spinUntil([&] { return !portal.requests().empty(); })) << app.output().toStdString();
    EXPECT_TRUE(portal.requests().front().autostart) << "the request to start with the session is not withdrawn";
    ASSERT_TRUE(setClock(app, t0)) << "the program still runs";

    ASSERT_TRUE(QDir(scheduleFile()).removeRecursively());
    schedule(1, QStringLiteral("Stand-up starts in 10 min"), t0.addSecs(5), QStringLiteral("record"));
    ASSERT_TRUE(setClock(app, t0.addSecs(5)));
    ASSERT_TRUE(test::spinUntil([&] { return server.received().size() == 1; })) << app.output().toStdString();
    EXPECT_EQ(server.received()[0].summary, QStringLiteral("Stand-up starts in 10 min"));
    // Nothing waits any more: the request is withdrawn and the program ends.
    ASSERT_TRUE(ended(app)) << app.output().toStdString();
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_FALSE(portal.requests().back().autostart);
}

TEST_F(Background, AfterSigningInTheProgramEndsOnceTheAccountsOwnScheduleIsDone)
{
    // A computer of its own, so that the account signed in here is nobody else's, and a backend to sign in to.
    QTemporaryDir computer;
    ASSERT_TRUE(computer.isValid());
    QProcessEnvironment env = environment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString path = computer.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QDir().mkpath(path));
        env.insert(QString::fromLatin1(name), path);
    }
    QProcess backend;
    QString said;
    QObject::connect(&backend, &QProcess::readyReadStandardOutput, [&] { said += backend.readAllStandardOutput(); });
    const QString portFile = computer.filePath(QStringLiteral("port"));
    backend.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tessaline-test-backend")),
                  {QStringLiteral("--port-file"), portFile, QStringLiteral("--data-dir"),
                   computer.filePath(QStringLiteral("backend"))});
    ASSERT_TRUE(backend.waitForStarted());
    const auto stopBackend = qScopeGuard([&] {
        backend.kill();
        backend.waitForFinished();
    });
    ASSERT_TRUE(test::spinUntil([&] { return QFileInfo(portFile).size() > 0; }));
    QFile port(portFile);
    ASSERT_TRUE(port.open(QIODevice::ReadOnly));
    env.insert(QStringLiteral("TESSALINE_BACKEND_URL"), QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port.readAll()));

    AppProcess app(program(), env, sockets.path());
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    ASSERT_TRUE(setClock(app, t0));
    // The sign-in gate shows once the computer has an anonymous account of its own, whose schedule holds a
    // reminder for tomorrow.
    const QJsonObject emailField = AppProcess::byName(QStringLiteral("emailField"));
    ASSERT_TRUE(app.waitFor(emailField)) << app.output().toStdString();
    const QString data = computer.filePath(QStringLiteral("XDG_DATA_HOME/Tessaline/Tessaline"));
    const QString anonymous = SettingsPreferences(computer.filePath(QStringLiteral("XDG_CONFIG_HOME/Tessaline/Tessaline.ini")))
                                  .getString(QStringLiteral("user_id"))
                                  .value_or(QString());
    ASSERT_FALSE(anonymous.isEmpty());
    const QString anonymousFolder = data + QStringLiteral("/accounts/") + folders::accountFolderName(anonymous);
    ASSERT_TRUE(QDir().mkpath(anonymousFolder));
    {
        NotificationScheduler scheduler(anonymousFolder + QStringLiteral("/notifications.json"), QTimeZone(0),
                                        std::chrono::hours(1));
        ScheduledNotification n;
        n.id = 1;
        n.title = QStringLiteral("Stand-up starts in 10 min");
        scheduler.scheduleOnce(n, t0.addDays(1));
    }
    const auto closeWindow = [&] {
        return app.request({{"op", "close"}})["ok"].toBool()
               && test::spinUntil([&] { return !app.request({{"op", "window"}})["visible"].toBool(); });
    };
    // Closed once while the reminder waits, and opened again by a later start.
    ASSERT_TRUE(closeWindow());
    QProcess later;
    later.setProcessEnvironment(env);
    later.start(program(), QStringList());
    ASSERT_TRUE(test::spinUntil([&] { return later.state() == QProcess::NotRunning; }, 20000));
    ASSERT_TRUE(test::spinUntil([&] { return app.request({{"op", "window"}})["visible"].toBool(); }));

    // Signing in brings the account's own schedule, where home plans its nudges.
    const QString email = QStringLiteral("ann@example.com");
    ASSERT_TRUE(app.type(emailField, email));
    ASSERT_TRUE(app.click(AppProcess::byName(QStringLiteral("sendCodeButton"))));
    const QRegularExpression codeLine(QStringLiteral("Sign-in code for %1: (\\d{6})").arg(QRegularExpression::escape(email)));
    ASSERT_TRUE(test::spinUntil([&] { return codeLine.match(said).hasMatch(); })) << said.toStdString();
    ASSERT_TRUE(app.waitFor(AppProcess::byName(QStringLiteral("codeField"))));
    ASSERT_TRUE(app.type(AppProcess::byName(QStringLiteral("codeField")), codeLine.match(said).captured(1)));
    ASSERT_TRUE(app.click(AppProcess::byName(QStringLiteral("verifyButton"))));
    // What waits in the schedule of the account signed in now.
    const auto pendingThere = [&] {
        int pending = 0;
        QDirIterator files(data + QStringLiteral("/accounts"), {QStringLiteral("notifications.json")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            if (const QString file = files.next(); QFileInfo(file).path() != anonymousFolder)
                pending += int(NotificationScheduler(file, QTimeZone(0), std::chrono::hours(1)).pending().size());
        return pending;
    };
    ASSERT_TRUE(test::spinUntil([&] { return pendingThere() > 0; }, 20000)) << app.output().toStdString();

    // Closed with the nudges waiting, it stays; once they have all fallen due, it ends by itself.
    ASSERT_TRUE(closeWindow());
    EXPECT_EQ(app.process().state(), QProcess::Running);
    ASSERT_TRUE(setClock(app, t0.addDays(30)));
    ASSERT_TRUE(test::spinUntil([&] { return pendingThere() == 0; })) << app.output().toStdString();
    EXPECT_TRUE(ended(app)) << app.output().toStdString();
}

} // namespace
