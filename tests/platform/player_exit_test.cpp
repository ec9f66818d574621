// test-env: pulse
// A program that has played a recording ends cleanly, even while the sound server is busy telling it of changes.
#include "support/tone_file.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <pulse/pulseaudio.h>

#include <atomic>
#include <thread>

namespace {

// Turns the speakers' volume up and down as fast as the server takes it, from a client of its own: every
// client that follows the sound server's devices hears of each change.
class VolumeFlood
{
public:
    VolumeFlood() : thread_([this] { run(); }) {}
    ~VolumeFlood()
    {
        stop_ = true;
        thread_.join();
    }
    int changes() const { return changes_; }

private:
    void run()
    {
        pa_mainloop* loop = pa_mainloop_new();
        pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "volume flood");
        pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr);
        while (!stop_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
            if (pa_context_get_state(context) != PA_CONTEXT_READY) {
                pa_mainloop_iterate(loop, 1, nullptr);
                continue;
            }
            pa_cvolume volume;
            pa_cvolume_set(&volume, 2, changes_ % 2 ? PA_VOLUME_NORM / 2 : PA_VOLUME_NORM / 3);
            pa_operation* op = pa_context_set_sink_volume_by_name(context, "spk", &volume, nullptr, nullptr);
            while (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
                pa_mainloop_iterate(loop, 1, nullptr);
            if (op)
                pa_operation_unref(op);
            ++changes_;
        }
        pa_context_disconnect(context);
        pa_context_unref(context);
        pa_mainloop_free(loop);
    }

    std::atomic<bool> stop_ = false;
    std::atomic<int> changes_ = 0;
    std::thread thread_;
};

TEST(PlayerExit, AProgramThatPlayedEndsWithItsOwnCodeWhileTheServerIsBusy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::writeTone(tone, 440, 2.0));
    const QString child = QCoreApplication::applicationDirPath() + QStringLiteral("/player_exit_child");
    VolumeFlood flood;
    // An end that raced the server's news lost about one run in thirty here: enough runs that it shows.
    for (int run = 0; run < 30; ++run) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(child, {tone});
        // Under the flood, a busy machine's sound server can take a minute and more to give the child its stream;
        // a child still there after five minutes hangs.
        ASSERT_TRUE(p.waitForFinished(300'000)) << "run " << run << " hangs";
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << "run " << run << " crashed";
        ASSERT_EQ(p.exitCode(), 0) << "run " << run
                                   << (p.exitCode() == 2   ? ": the player failed"
                                       : p.exitCode() == 3 ? ": the players' thread had not ended by the limit"
                                                           : "");
    }
    EXPECT_GT(flood.changes(), 0);
}

} // namespace
