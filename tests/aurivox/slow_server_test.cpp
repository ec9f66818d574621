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

// The plug-in on the method channel, with a hook that sees each call before the plug-in answers it. Two plug-ins
// take turns: one that gives up on the server at once while it is held stopped, and a patient one for a busy
// machine's server once it is let go.
class HookedPlugin
{
public:
    HookedPlugin()
    {
        channel_.setMethodCallHandler([this](const MethodCall& call, MethodReply reply) {
            calls << QString::fromStdString(call.method);
            if (beforeAnswer)
                beforeAnswer(call.method);
            (patient ? patient_ : impatient_).handle(call, std::move(reply));
        });
    }
    ~HookedPlugin() { channel_.setMethodCallHandler({}); }

    QStringList calls;
    std::function<void(const std::string& method)> beforeAnswer;
    bool patient = false;

private:
    AurivoxPlugin impatient_ { Engine::instance().platformMessenger(), MeetingRecorder::Timing { .serverTimeout = 300ms } };
    AurivoxPlugin patient_ { Engine::instance().platformMessenger(),
                             MeetingRecorder::Timing { .serverTimeout = 60s, .probeTimeout = 60s } };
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
    // whether it runs (it does not answer that either) before it says so.
    {
        HookedPlugin plugin;
        daemon.pause();
        LinuxCapture capture;
        EXPECT_EQ(test::await(capture.hasPermission()), CapturePermission::serverNotAnswering);
        EXPECT_EQ(test::await(capture.remoteAudioReady()), CapturePermission::serverNotAnswering);
        EXPECT_EQ(plugin.calls, (QStringList { "hasPermissions", "requestPermissions", "isSoundServerRunning",
                                               "hasPermissions", "isSoundServerRunning" }));
        resumeAndWaitForIt(daemon);
    }

    // Held stopped through both probes and let go as the capture asks whether it runs: it answers that, and the
    // capture asks again and may record. (Before, the screen took the two probes for a refused microphone.)
    HookedPlugin plugin;
    plugin.beforeAnswer = [&](const std::string& method) {
        if (method == "isSoundServerRunning") {
            resumeAndWaitForIt(daemon);
            plugin.patient = true;
        }
    };
    daemon.pause();
    LinuxCapture capture;
    EXPECT_EQ(test::await(capture.hasPermission()), CapturePermission::granted);
    EXPECT_EQ(plugin.calls,
              (QStringList { "hasPermissions", "requestPermissions", "isSoundServerRunning", "requestPermissions" }));
    EXPECT_EQ(test::await(capture.remoteAudioReady()), CapturePermission::granted);
}

} // namespace
