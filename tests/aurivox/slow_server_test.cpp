// test-env: pulse
// A real sound server held stopped, as a busy machine can hold it, while the recording screen asks whether it may
// record: a question that the server does not answer in time is no refused microphone. Through the app's capture
// and the real plug-in.
#include "app/capture/meeting_capture.h"
#include "app/packages/aurivox/aurivox.h"
#include "app/packages/aurivox/linux/aurivox_plugin.h"
#include "aurivox/pulse_daemon.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "support/wait.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;

// The plug-in on the method channel, with a hook that sees each call before the plug-in answers it.
class HookedPlugin
{
public:
    explicit HookedPlugin(MeetingRecorder::Timing timing) : plugin_(Engine::instance().platformMessenger(), timing)
    {
        channel_.setMethodCallHandler([this](const MethodCall& call, MethodReply reply) {
            calls << QString::fromStdString(call.method);
            if (beforeAnswer)
                beforeAnswer(call.method);
            plugin_.handle(call, std::move(reply));
        });
    }
    ~HookedPlugin() { channel_.setMethodCallHandler({}); }

    QStringList calls;
    std::function<void(const std::string& method)> beforeAnswer;

private:
    AurivoxPlugin plugin_;
    MethodChannel channel_ { Engine::instance().platformMessenger(), QString::fromLatin1(AurivoxPlugin::methodChannelName) };
};

// Lets the server go on and waits until it answers again: it first works off what came while it stood still.
void resumeAndWaitForIt(test::PulseDaemon& daemon)
{
    daemon.resume();
    ASSERT_TRUE(test::spinUntil(
        [] {
            QProcess info;
            info.start(QStringLiteral("pactl"), { QStringLiteral("info") });
            return info.waitForFinished(5000) && info.exitCode() == 0;
        },
        60000));
}

TEST(SlowServer, AQuestionItDoesNotAnswerInTimeIsNoRefusal)
{
    QTemporaryDir folder;
    test::PulseDaemon daemon { folder.path() };
    const auto resume = qScopeGuard([&] { daemon.resume(); });

    // Held stopped throughout: the capture says that the server does not answer, for either permission, and asks
    // whether it runs (it does not answer that either) before it says so. Short probes: nothing answers them.
    {
        HookedPlugin plugin(MeetingRecorder::Timing { 1000ms, 300ms, 300ms });
        daemon.pause();
        LinuxCapture capture;
        EXPECT_EQ(test::await(capture.hasPermission()), CapturePermission::serverNotAnswering);
        EXPECT_EQ(test::await(capture.remoteAudioReady()), CapturePermission::serverNotAnswering);
        EXPECT_EQ(plugin.calls, (QStringList { "hasPermissions", "requestPermissions", "isSoundServerRunning",
                                               "hasPermissions", "isSoundServerRunning" }));
        resumeAndWaitForIt(daemon);
    }

    // Held stopped through both probes and let go as the capture asks whether it runs: it answers that, and the
    // capture asks again and may record. (Before, the screen took the two probes for a refused microphone.) The
    // probes wait as long as the program's own do, and the server has caught up before it is asked again.
    HookedPlugin plugin(MeetingRecorder::Timing {});
    plugin.beforeAnswer = [&](const std::string& method) {
        if (method == "isSoundServerRunning")
            resumeAndWaitForIt(daemon);
    };
    daemon.pause();
    LinuxCapture capture;
    EXPECT_EQ(test::await(capture.hasPermission()), CapturePermission::granted);
    EXPECT_EQ(plugin.calls,
              (QStringList { "hasPermissions", "requestPermissions", "isSoundServerRunning", "requestPermissions" }));
    EXPECT_EQ(test::await(capture.remoteAudioReady()), CapturePermission::granted);
}

} // namespace
