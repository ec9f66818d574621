// A sound server that takes the connection and never answers (hung, or stopped in a debugger): the
// recording's start, through the app's capture and the real plug-in, must not freeze the window.
#include "app/capture/meeting_capture.h"
#include "app/packages/aurivox/aurivox.h"
#include "app/packages/aurivox/linux/aurivox_plugin.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using namespace std::chrono_literals;

// A unix socket that takes every connection and never says a word.
class StalledServer
{
public:
    explicit StalledServer(const QString& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::strncpy(address.sun_path, name.constData(), sizeof(address.sun_path) - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd_, 64) != 0)
            throw std::runtime_error("cannot listen on " + path.toStdString());
        previous_ = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + name);
    }
    ~StalledServer()
    {
        qputenv("PULSE_SERVER", previous_);
        ::close(fd_);
    }

private:
    int fd_ = -1;
    QByteArray previous_;
};

TEST(StalledServer, NoCallOnTheWindowsThreadWaitsForIt)
{
    QTemporaryDir dir;
    StalledServer server(dir.filePath(QStringLiteral("native")));
    AurivoxPlugin plugin(Engine::instance().platformMessenger(), { 1000ms, 300ms, 1000ms });

    // Every call into the plug-in arrives on this thread: time each one.
    qint64 longestCallNs = 0;
    QStringList calls;
    MethodChannel(Engine::instance().platformMessenger(), QString::fromLatin1(AurivoxPlugin::methodChannelName))
        .setMethodCallHandler([&](const MethodCall& call, MethodReply reply) {
            QElapsedTimer timer;
            timer.start();
            plugin.handle(call, std::move(reply));
            longestCallNs = std::max(longestCallNs, timer.nsecsElapsed());
            calls << QString::fromStdString(call.method);
        });
    // And how long the event loop ever went without turning.
    QElapsedTimer sinceTurn;
    qint64 longestStallMs = 0;
    QTimer turns;
    turns.setInterval(5);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longestStallMs = std::max(longestStallMs, sinceTurn.restart());
    });
    sinceTurn.start();
    turns.start();

    // The recording screen's start: may it record (and if not, is the server there at all), will the
    // computer's audio be in it, start, does it run.
    LinuxCapture capture;
    EXPECT_FALSE(test::await(capture.hasPermission()));
    EXPECT_FALSE(test::await(capture.soundServerRunning()));
    EXPECT_FALSE(test::await(capture.remoteAudioReady()));
    try {
        test::await(capture.start(dir.filePath(QStringLiteral("1.m4a"))));
        ADD_FAILURE() << "a start without a server must fail";
    } catch (const CaptureException& e) {
        EXPECT_EQ(e.code, QStringLiteral("start_failed"));
    }
    EXPECT_FALSE(test::await(capture.isRecording()));
    turns.stop();

    std::printf("calls %s: the longest took %.3f ms; the event loop stood still for at most %lld ms\n",
                qPrintable(calls.join(' ')), double(longestCallNs) / 1e6, (long long)longestStallMs);
    EXPECT_EQ(calls, (QStringList { "hasPermissions", "requestPermissions", "isSoundServerRunning", "hasPermissions", "start",
                                   "isRecording" }));
    EXPECT_LT(longestCallNs, 50'000'000);
    // Far below the server's time-out of a second, whatever else loads the machine.
    EXPECT_LT(longestStallMs, 500);
}

} // namespace
