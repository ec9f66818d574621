// A sound server that takes the connection and does not answer (hung, or stopped in a debugger): the
// recording's start, through the app's capture and the real plug-in, must not freeze the window, and the probes
// that wait for it hold no thread of the shared pool.
#include "app/capture/meeting_capture.h"
#include "app/packages/aurivox/aurivox.h"
#include "app/packages/aurivox/linux/aurivox_plugin.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "support/shared_pool.h"
#include "support/wait.h"
#include "support/watchdog.h"

#include <QSocketNotifier>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A unix socket whose connections wait, unanswered, until the window's thread is free again: only then does
// it hang up on them. Anything on that thread that waits for the server therefore waits for ever, whatever
// the machine's load, instead of merely taking long; everything that leaves the server to a worker sees the
// hang-up as soon as the window's thread turns. Told to, it holds the connections until hangUp() instead.
class StalledServer
{
public:
    enum class HangUp
    {
        whenTheWindowTurns,
        whenTold,
    };

    explicit StalledServer(const QString& path, HangUp when = HangUp::whenTheWindowTurns) : when_(when)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::strncpy(address.sun_path, name.constData(), sizeof(address.sun_path) - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd_, 64) != 0)
            throw std::runtime_error("cannot listen on " + path.toStdString());
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { answer(); });
        previous_ = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + name);
    }
    ~StalledServer()
    {
        hangUp();
        qputenv("PULSE_SERVER", previous_);
        notifier_.reset();
        ::close(fd_);
    }

    int hangUps() const { return hangUps_; }
    int abandoned() const { return abandoned_; }
    bool holdsAConnection() const { return !held_.empty(); }

    // Hangs up on the connections it holds.
    void hangUp()
    {
        for (int client : held_)
            ::close(client);
        hangUps_ += int(held_.size());
        held_.clear();
    }

private:
    void answer()
    {
        for (int client; (client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            if (when_ == HangUp::whenTold) {
                held_.push_back(client);
                continue;
            }
            // A client that has already hung up itself gave up waiting: it was left waiting for its own
            // time-out, which only a blocked window's thread allows.
            char bytes[4096];
            ssize_t got;
            while ((got = ::recv(client, bytes, sizeof(bytes), MSG_DONTWAIT)) > 0) {
            }
            if (got == 0)
                ++abandoned_;
            ::close(client);
            ++hangUps_;
        }
    }

    HangUp when_;
    int fd_ = -1;
    std::vector<int> held_;
    int hangUps_ = 0;
    int abandoned_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray previous_;
};

TEST(StalledServer, NoCallOnTheWindowsThreadWaitsForIt)
{
    QTemporaryDir dir;
    StalledServer server(dir.filePath(QStringLiteral("native")));
    // The plug-in would give up on the server only after an hour: a call that waited for it would hang.
    MeetingRecorder::Timing timing { 1000ms, 300ms, std::chrono::hours(1) };
    AurivoxPlugin plugin(Engine::instance().platformMessenger(), timing);
    // A call that waits for the server stops the window's thread for good: end the test, saying so. Generous
    // against any load, as the calls need nothing but the hang-ups, which come with the next turn.
    test::Watchdog watchdog(std::chrono::seconds(120), [] { return std::string("a call waits for the stalled server"); });

    QStringList calls;
    MethodChannel(Engine::instance().platformMessenger(), QString::fromLatin1(AurivoxPlugin::methodChannelName))
        .setMethodCallHandler([&](const MethodCall& call, MethodReply reply) {
            plugin.handle(call, std::move(reply));
            calls << QString::fromStdString(call.method);
        });

    // The recording screen's start: may it record, will the computer's audio be in it (each time asking whether
    // the server is there at all when it does not answer), start, does it run.
    LinuxCapture capture;
    EXPECT_EQ(test::await(capture.hasPermission()), CapturePermission::serverNotAnswering);
    EXPECT_EQ(test::await(capture.remoteAudioReady()), CapturePermission::serverNotAnswering);
    try {
        test::await(capture.start(dir.filePath(QStringLiteral("1.m4a"))));
        ADD_FAILURE() << "a start without a server must fail";
    } catch (const CaptureException& e) {
        EXPECT_EQ(e.code, QStringLiteral("start_failed"));
    }
    EXPECT_FALSE(test::await(capture.isRecording()));

    std::printf("calls %s; the server hung up on %d connections, %d of them already given up by the client\n",
                qPrintable(calls.join(' ')), server.hangUps(), server.abandoned());
    EXPECT_EQ(calls, (QStringList { "hasPermissions", "requestPermissions", "isSoundServerRunning", "hasPermissions",
                                   "isSoundServerRunning", "start", "isRecording" }));
    // The calls did reach the server, each through a connection it held until the window's thread was free.
    EXPECT_GE(server.hangUps(), 4);
    EXPECT_EQ(server.abandoned(), 0);
}

// The recorder's probe (may it record, and what) waits for the server on a thread of its own: the shared pool,
// where records are decoded and lists prepared, stays free meanwhile.
TEST(StalledServer, AProbeThatWaitsForItLeavesTheSharedPoolFree)
{
    const test::OneSharedThread shared;
    QTemporaryDir dir;
    StalledServer server(dir.filePath(QStringLiteral("native")), StalledServer::HangUp::whenTold);

    // A time limit far beyond the test's: the probe ends when the server hangs up, not before.
    QFuture<MeetingRecorder::Permissions> probe = MeetingRecorder::requestPermissions(10min);
    ASSERT_TRUE(test::spinUntil([&] { return server.holdsAConnection(); }));
    EXPECT_TRUE(test::sharedPoolRuns());
    EXPECT_FALSE(probe.isFinished());

    server.hangUp();
    ASSERT_TRUE(test::spinUntil([&] { return probe.isFinished(); }));
    const MeetingRecorder::Permissions answer = probe.result();
    EXPECT_FALSE(answer.system);
    EXPECT_FALSE(answer.mic);
    EXPECT_FALSE(answer.answered);
}

} // namespace
