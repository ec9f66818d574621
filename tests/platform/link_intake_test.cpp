#include "platform/link_intake.h"

#include "support/hostile_json.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

namespace {

QString childPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("link_intake_child"));
}

// Starts a later start of the app and waits for it on the event loop, so this process can answer it.
int runLaterStart(const QString& server, const QStringList& args, const QString& workingDirectory = QDir::currentPath())
{
    QProcess child;
    child.setWorkingDirectory(workingDirectory);
    child.start(childPath(), QStringList{server} + args);
    if (!child.waitForStarted())
        return -1;
    if (!test::spinUntil([&] { return child.state() == QProcess::NotRunning; }, 20000))
        return -2;
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -3;
}

QString serverIn(const QTemporaryDir& dir)
{
    return dir.filePath(QStringLiteral("links"));
}

TEST(LinkIntake, CommandLineSplitsIntoLinksAndAbsoluteFiles)
{
    struct Case
    {
        QStringList args;
        QStringList links;
        QStringList files;
    };
    const QString cwd = QStringLiteral("/home/ann/Music");
    const QList<Case> cases{
        {{}, {}, {}},
        {{QStringLiteral("tessaline://record?mode=self")}, {QStringLiteral("tessaline://record?mode=self")}, {}},
        {{QStringLiteral("TESSALINE://share/abc")}, {QStringLiteral("TESSALINE://share/abc")}, {}},
        {{QStringLiteral("talk.mp3")}, {}, {QStringLiteral("/home/ann/Music/talk.mp3")}},
        {{QStringLiteral("../Videos/./call.mp4")}, {}, {QStringLiteral("/home/ann/Videos/call.mp4")}},
        {{QStringLiteral("/data/a b.m4a")}, {}, {QStringLiteral("/data/a b.m4a")}},
        {{QStringLiteral("file:///data/a%20b.m4a")}, {}, {QStringLiteral("/data/a b.m4a")}},
        // "localhost" names this computer: the path is the one after it, not a folder of that name.
        {{QStringLiteral("file://localhost/data/a%20b.m4a")}, {}, {QStringLiteral("/data/a b.m4a")}},
        {{QStringLiteral("file://LOCALHOST/data/c.m4a")}, {}, {QStringLiteral("/data/c.m4a")}},
        // Other schemes, remote files, options and blanks are not ours.
        {{QStringLiteral("https://example.com/x.mp3"), QStringLiteral("file://host/x.mp3"), QStringLiteral("--verbose"),
          QStringLiteral("  ")},
         {},
         {}},
        {{QStringLiteral("tessaline://record"), QStringLiteral("x.wav"), QStringLiteral("tessaline://share/t2")},
         {QStringLiteral("tessaline://record"), QStringLiteral("tessaline://share/t2")},
         {QStringLiteral("/home/ann/Music/x.wav")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const LinkIntake::Arguments parsed = LinkIntake::parseArguments(c.args, cwd);
        EXPECT_EQ(parsed.links, c.links);
        EXPECT_EQ(parsed.files, c.files);
    }
}

TEST(LinkIntake, SocketLivesInTheUsersRuntimeFolder)
{
    EXPECT_EQ(LinkIntake::defaultServerName(), qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/tessaline-links"));
}

TEST(LinkIntake, LaterStartHandsItsLinksAndFilesToTheRunningInstanceAndEnds)
{
    QTemporaryDir dir;
    LinkIntake running(serverIn(dir));
    const QString launch = QStringLiteral("tessaline://share/first");
    ASSERT_EQ(running.claim({{launch}, {QStringLiteral("/x/opened.mp3")}}), LinkIntake::Role::Primary);
    EXPECT_EQ(running.launchFiles(), QStringList{QStringLiteral("/x/opened.mp3")});

    QSignalSpy links(&running, &LinkIntake::linkReceived);
    QSignalSpy files(&running, &LinkIntake::filesReceived);
    QSignalSpy activations(&running, &LinkIntake::activationRequested);
    const QString cwd = dir.path();
    EXPECT_EQ(runLaterStart(serverIn(dir),
                            {QStringLiteral("tessaline://record?mode=self"), QStringLiteral("meeting.m4a"),
                             QStringLiteral("https://elsewhere.example/"), QStringLiteral("tessaline://share/t9")},
                            cwd),
              0);
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links.at(0).at(0).toString(), QStringLiteral("tessaline://record?mode=self"));
    EXPECT_EQ(links.at(1).at(0).toString(), QStringLiteral("tessaline://share/t9"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.at(0).at(0).toStringList(), QStringList{QDir(cwd).filePath(QStringLiteral("meeting.m4a"))});

    // A start without arguments only brings the running window forward.
    EXPECT_EQ(runLaterStart(serverIn(dir), {}), 0);
    EXPECT_EQ(links.size(), 2);
    EXPECT_EQ(files.size(), 1);
    EXPECT_EQ(activations.size(), 2);
    // A start with the session finds the program running already and ends, leaving its window as it is.
    EXPECT_EQ(runLaterStart(serverIn(dir), {QStringLiteral("--background")}), 0);
    EXPECT_EQ(activations.size(), 2);
    EXPECT_TRUE(LinkIntake::parseArguments({QStringLiteral("--background")}, cwd).background);
    EXPECT_FALSE(LinkIntake::parseArguments({QStringLiteral("x.wav")}, cwd).background);

    // The link that started the running instance is offered once.
    EXPECT_EQ(running.takeLaunchLink(), launch);
    EXPECT_EQ(running.takeLaunchLink(), std::nullopt);
}

TEST(LinkIntake, FirstStartTakesOverASocketLeftByAnInstanceThatDied)
{
    QTemporaryDir dir;
    {
        QFile stale(serverIn(dir));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    LinkIntake running(serverIn(dir));
    ASSERT_EQ(running.claim({}), LinkIntake::Role::Primary);
    EXPECT_EQ(running.takeLaunchLink(), std::nullopt);
    QSignalSpy links(&running, &LinkIntake::linkReceived);
    EXPECT_EQ(runLaterStart(serverIn(dir), {QStringLiteral("tessaline://record")}), 0);
    EXPECT_EQ(links.size(), 1);
}

// The program takes the lock and its first look at the socket on a thread of its own while its application
// object is made: the lock stays held until the claim has listened, and only a socket that is missing or
// refuses rules a running instance out.
TEST(LinkIntake, AProspectTakenBeforehandHoldsTheLockUntilTheClaimHasListened)
{
    QTemporaryDir dir;
    const QString server = serverIn(dir);
    LinkIntake::Prospect taken = std::async(std::launch::async, [&] { return LinkIntake::prospect(server); }).get();
    ASSERT_TRUE(taken.lock);
    EXPECT_TRUE(taken.lock->isLocked());
    EXPECT_FALSE(taken.mayBeRunning);
    QLockFile other(server + QStringLiteral(".lock"));
    EXPECT_FALSE(other.tryLock(0));

    LinkIntake running(server);
    ASSERT_EQ(running.claim({}, std::move(taken)), LinkIntake::Role::Primary);
    EXPECT_TRUE(other.tryLock(0));
    other.unlock();
    EXPECT_TRUE(LinkIntake::prospect(server).mayBeRunning);
    // The look is only a look: the running instance hears of the later start alone, and holds no connection.
    QSignalSpy activations(&running, &LinkIntake::activationRequested);
    EXPECT_EQ(runLaterStart(server, {}), 0);
    EXPECT_EQ(activations.size(), 1);
    EXPECT_TRUE(test::spinUntil([&] { return running.openConnections() == 0; }));
}

TEST(LinkIntake, StartWithNobodyRunningBecomesTheRunningInstance)
{
    QTemporaryDir dir;
    EXPECT_EQ(runLaterStart(serverIn(dir), {QStringLiteral("tessaline://record")}), 2);
    // Its socket went with it; the next start runs too.
    EXPECT_EQ(runLaterStart(serverIn(dir), {}), 2);
}

// Anything that connects to the socket is outside input: only links of ours and absolute paths pass, and
// an oversized message is cut off without effect.
TEST(LinkIntake, RunningInstanceTakesOnlyWellFormedHandOvers)
{
    QTemporaryDir dir;
    LinkIntake running(serverIn(dir));
    ASSERT_EQ(running.claim({}), LinkIntake::Role::Primary);
    QSignalSpy links(&running, &LinkIntake::linkReceived);
    QSignalSpy files(&running, &LinkIntake::filesReceived);

    auto send = [&](const QByteArray& body, quint32 declared) {
        QLocalSocket socket;
        socket.connectToServer(serverIn(dir));
        EXPECT_TRUE(socket.waitForConnected(1000));
        QByteArray frame(4, '\0');
        qToBigEndian<quint32>(declared, frame.data());
        socket.write(frame + body);
        socket.flush();
        EXPECT_TRUE(test::spinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    };
    const QByteArray forged = QByteArrayLiteral("{\"links\":[\"javascript:alert(1)\",\"tessaline://share/ok\",7],"
                                                "\"files\":[\"relative.mp3\",\"/abs/../etc/x.mp3\",null]}");
    send(forged, quint32(forged.size()));
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.at(0).at(0).toString(), QStringLiteral("tessaline://share/ok"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.at(0).at(0).toStringList(), QStringList{QStringLiteral("/etc/x.mp3")});

    send("{}", 64u << 20);
    send("not json", 8);
    // Nested past the reader's limit (and under the size a hand-over may have): nothing taken, no crash.
    const QByteArray deep = test::deepJson(400'000);
    send(deep, quint32(deep.size()));
    EXPECT_EQ(links.size(), 1);
    EXPECT_EQ(files.size(), 1);
    const QByteArray wide = test::wideJson(R"("links":["tessaline://share/wide"])", 50'000);
    send(wide, quint32(wide.size()));
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links.at(1).at(0).toString(), QStringLiteral("tessaline://share/wide"));
}

// A sender that announces a message and never sends it once held its connection for ever: 200 of them held
// 227 descriptors. Now only a few are served at a time, and each only until its time is up.
TEST(LinkIntake, StalledSendersAreCappedAndDropped)
{
    using namespace std::chrono_literals;
    QTemporaryDir dir;
    LinkIntake running(serverIn(dir));
    ASSERT_EQ(running.claim({}), LinkIntake::Role::Primary);
    EXPECT_EQ(running.messageTimeout(), 5000ms);
    running.setMessageTimeout(1h);
    QSignalSpy links(&running, &LinkIntake::linkReceived);

    // Each sender connects and announces 100 bytes that never come; the running instance sees each one
    // before the next connects.
    const auto stall = [&] {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(serverIn(dir));
        EXPECT_TRUE(test::spinUntil([&] { return socket->state() == QLocalSocket::ConnectedState; }));
        QByteArray frame(4, '\0');
        qToBigEndian<quint32>(100, frame.data());
        socket->write(frame);
        socket->flush();
        return socket;
    };
    std::vector<std::unique_ptr<QLocalSocket>> stalled;
    for (int i = 0; i < 200; ++i) {
        stalled.push_back(stall());
        if (i < LinkIntake::maxConnections)
            ASSERT_TRUE(test::spinUntil([&] { return running.openConnections() == i + 1; })) << i;
        else
            ASSERT_TRUE(test::spinUntil([&] { return stalled.back()->state() == QLocalSocket::UnconnectedState; })) << i;
    }
    const auto open = [&] {
        return std::count_if(stalled.begin(), stalled.end(),
                             [](const auto& s) { return s->state() == QLocalSocket::ConnectedState; });
    };
    EXPECT_EQ(open(), LinkIntake::maxConnections);
    EXPECT_EQ(running.openConnections(), LinkIntake::maxConnections);

    // Those that are served run out of time.
    running.setMessageTimeout(20ms);
    stalled.clear();
    ASSERT_TRUE(test::spinUntil([&] { return running.openConnections() == 0; }));
    stalled.push_back(stall());
    ASSERT_TRUE(test::spinUntil([&] { return stalled.back()->state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(running.openConnections(), 0);

    // A later start that sends its message at once still gets through.
    running.setMessageTimeout(5000ms);
    EXPECT_EQ(runLaterStart(serverIn(dir), {QStringLiteral("tessaline://record")}), 0);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.at(0).at(0).toString(), QStringLiteral("tessaline://record"));
}

// A later start that comes while the running instance serves its limit of stalled senders is closed unread.
// It offers its link again until the instance takes it, or, when it never does, opens the link itself: it
// never ends as if its link had been taken.
TEST(LinkIntake, ALaterStartTurnedAwayOffersAgainOrOpensItsLinkItself)
{
    using namespace std::chrono_literals;
    QTemporaryDir dir;
    LinkIntake running(serverIn(dir));
    ASSERT_EQ(running.claim({}), LinkIntake::Role::Primary);
    running.setMessageTimeout(1h);
    QSignalSpy links(&running, &LinkIntake::linkReceived);
    std::vector<std::unique_ptr<QLocalSocket>> stalled;
    const auto fill = [&] {
        while (running.openConnections() < LinkIntake::maxConnections) {
            auto socket = std::make_unique<QLocalSocket>();
            socket->connectToServer(serverIn(dir));
            const int before = running.openConnections();
            ASSERT_TRUE(test::spinUntil([&] { return running.openConnections() == before + 1; }));
            stalled.push_back(std::move(socket));
        }
    };
    fill();

    // The stalled senders go while the later start waits: its link arrives, and only then does it end.
    QProcess later;
    QByteArray said;
    QObject::connect(&later, &QProcess::readyReadStandardError, [&] { said += later.readAllStandardError(); });
    later.start(childPath(), {QStringLiteral("--patience"), QStringLiteral("600000"), serverIn(dir),
                              QStringLiteral("tessaline://record")});
    ASSERT_TRUE(later.waitForStarted());
    ASSERT_TRUE(test::spinUntil([&] { return said.contains("offering it again"); }, 20000)) << said.toStdString();
    EXPECT_TRUE(links.isEmpty());
    stalled.clear();
    ASSERT_TRUE(test::spinUntil([&] { return later.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(later.exitCode(), 0);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.at(0).at(0).toString(), QStringLiteral("tessaline://record"));

    // Nobody frees them: once its patience is over, the later start runs on its own with its link.
    ASSERT_TRUE(test::spinUntil([&] { return running.openConnections() == 0; }));
    fill();
    QProcess alone;
    alone.start(childPath(), {QStringLiteral("--patience"), QStringLiteral("0"), serverIn(dir),
                              QStringLiteral("tessaline://share/t9")});
    ASSERT_TRUE(alone.waitForStarted());
    ASSERT_TRUE(test::spinUntil([&] { return alone.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(alone.exitCode(), 3);
    EXPECT_EQ(alone.readAllStandardOutput().trimmed(), QByteArray("tessaline://share/t9"));
    EXPECT_EQ(links.size(), 1);
}

// A later start turned away by a running instance that then ends has nobody left to hand its link to: it becomes
// the running instance itself, so the start after it is handed over to it instead of opening a second window.
TEST(LinkIntake, ALaterStartTurnedAwayByAnInstanceThatEndsBecomesTheRunningInstance)
{
    using namespace std::chrono_literals;
    QTemporaryDir dir;
    auto running = std::make_unique<LinkIntake>(serverIn(dir));
    ASSERT_EQ(running->claim({}), LinkIntake::Role::Primary);
    running->setMessageTimeout(1h);
    std::vector<std::unique_ptr<QLocalSocket>> stalled;
    while (running->openConnections() < LinkIntake::maxConnections) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(serverIn(dir));
        const int before = running->openConnections();
        ASSERT_TRUE(test::spinUntil([&] { return running->openConnections() == before + 1; }));
        stalled.push_back(std::move(socket));
    }

    QProcess later;
    QByteArray said;
    QByteArray printed;
    QObject::connect(&later, &QProcess::readyReadStandardError, [&] { said += later.readAllStandardError(); });
    QObject::connect(&later, &QProcess::readyReadStandardOutput, [&] { printed += later.readAllStandardOutput(); });
    later.start(childPath(), {QStringLiteral("--hold"), QStringLiteral("--patience"), QStringLiteral("600000"),
                              serverIn(dir), QStringLiteral("tessaline://record")});
    ASSERT_TRUE(later.waitForStarted());
    ASSERT_TRUE(test::spinUntil([&] { return said.contains("offering it again"); }, 20000)) << said.toStdString();

    // The running instance ends while the later start offers its link again.
    running.reset();
    ASSERT_TRUE(test::spinUntil([&] { return printed.contains("ready") || later.state() == QProcess::NotRunning; }, 20000));
    ASSERT_EQ(later.state(), QProcess::Running) << printed.toStdString();

    EXPECT_EQ(runLaterStart(serverIn(dir), {QStringLiteral("tessaline://share/t9")}), 0);
    EXPECT_TRUE(test::spinUntil([&] { return printed.contains("tessaline://share/t9"); })) << printed.toStdString();
    later.closeWriteChannel();
    ASSERT_TRUE(test::spinUntil([&] { return later.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(later.exitCode(), 2);
}

} // namespace
