// test-env: pulse
#include "app/packages/aurivox/linux/capture_error.h"
#include "app/packages/aurivox/linux/meeting_recorder.h"
#include "app/packages/aurivox/linux/mixdown.h"
#include "app/packages/aurivox/linux/pulse_audio.h"
#include "aurivox/lagging_link.h"
#include "aurivox/pulse_daemon.h"
#include "aurivox/sound_feeder.h"
#include "support/file_modes.h"
#include "support/small_disk.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test::readTrack;

// Before any thread starts: the recorder's threads must see the small disks this program mounts.
[[maybe_unused]] const bool kPrivateMounts = test::usePrivateMounts();

// Waits for the recorder's work on its own thread, spinning the event loop; rethrows its failure.
void finish(QFuture<void> future)
{
    if (!test::spinUntil([&] { return future.isFinished(); }, 60000))
        throw std::runtime_error("the recorder did not finish");
    future.waitForFinished();
}

// The index of each source-output that records the named source (our streams, and nothing else there).
QStringList recordersOf(const std::string& source)
{
    QString index;
    for (const QString& line : test::pactl({ "list", "short", "sources" }).split('\n'))
        if (line.section('\t', 1, 1) == QString::fromStdString(source))
            index = line.section('\t', 0, 0);
    QStringList outputs;
    for (const QString& line : test::pactl({ "list", "short", "source-outputs" }).split('\n'))
        if (!index.isEmpty() && line.section('\t', 1, 1) == index)
            outputs << line.section('\t', 0, 0);
    return outputs;
}

// The server ends the stream that records the computer's audio, as it does when it drops a client's
// stream.
void killSystemStream(test::SoundFeeder& server, const MeetingRecorder& recorder)
{
    for (const QString& output : recordersOf(recorder.status().systemSource))
        server.killSourceOutput(output.toUInt());
}

QString moduleOf(const QString& argument)
{
    for (const QString& line : test::pactl({ "list", "short", "modules" }).split('\n'))
        if (line.contains(argument))
            return line.section('\t', 0, 0);
    return {};
}

double amplitudeAt(const std::vector<float>& mix, double fromSeconds, double toSeconds, double hz)
{
    const auto from = std::size_t(std::max(0.0, fromSeconds) * 16000);
    const auto to = std::min(mix.size(), std::size_t(toSeconds * 16000));
    return to > from ? test::toneAmplitude(mix.data() + from, to - from, hz, 16000) : 0.0;
}

class Recorder : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::atomic<int> levels { 0 };
    // The recorder's start on the monotonic clock: every moment the tests take is read on the time line its
    // tracks are placed by, so a busy machine that is slow to start, restart or stop shifts nothing they
    // compare.
    double origin = 0;


    void SetUp() override
    {
        test::pactl({ "set-default-sink", "spk" });
        test::pactl({ "set-default-source", "mic" });
        test::keepOutputsRunning();
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    double elapsed() const { return pulse::monotonicSeconds() - origin; }

    void start(MeetingRecorder& recorder, const QString& name = QStringLiteral("r"))
    {
        recorder.setOnLevel([this](float) { ++levels; });
        finish(recorder.start(path(name + ".system.caf"), path(name + ".mic.caf")));
        origin = recorder.startSeconds();
        ASSERT_TRUE(recorder.isRecording());
        // Sound flows once levels come (a fresh daemon's outputs take a moment to start).
        ASSERT_TRUE(test::spinUntil([&] { return levels >= 4; }));
    }
    // Lets real time pass while recording.
    void recordFor(double seconds)
    {
        const double until = elapsed() + seconds;
        ASSERT_TRUE(test::spinUntil([&] { return elapsed() >= until; }, int(seconds * 1000) + 5000));
    }
    // Waits until the track, read while it is written, ends in 0.4 s of the tone that lie wholly after
    // `notBefore`, and answers where they begin on the time line (negative when that never came). A busy
    // machine, or a source that starts late, delivers when it can; the sound still lands where it belongs.
    double waitForTone(const QString& name, double hz, double notBefore)
    {
        double at = -1;
        test::spinUntil(
            [&] {
                const std::vector<float> track = readTrack(path(name));
                const double from = double(track.size()) / 16000 - 0.4;
                if (from < notBefore || amplitudeAt(track, from, from + 0.4, hz) <= 0.3)
                    return false;
                at = from;
                return true;
            },
            30000);
        return at;
    }
};

TEST_F(Recorder, RestartsTheComputerAudioWhenItsStreamEndsAndKeepsTheTimeLine)
{
    test::SoundFeeder feeder;
    feeder.play({ { "spk", test::sine(440, 1.0), true, 48000, true }, { "micsrc", test::sine(1000, 1.0), true, 48000, true } });
    MeetingRecorder recorder(MeetingRecorder::Timing { 200ms, 50ms });
    start(recorder);
    const double heard = waitForTone("r.system.caf", 440, 0);
    ASSERT_GE(heard, 0);
    killSystemStream(feeder, recorder);
    ASSERT_TRUE(test::spinUntil([&] { return recorder.status().systemRestarts == 1 && recorder.status().systemRunning; }));
    // At the latest: the restart happened before the test saw it.
    const double restarted = elapsed();
    EXPECT_EQ(recorder.status().systemSource, "spk.monitor");
    const double callBack = waitForTone("r.system.caf", 440, restarted);
    ASSERT_GE(callBack, restarted);
    const double micOn = waitForTone("r.mic.caf", 1000, restarted);
    ASSERT_GE(micOn, restarted);

    // The output goes away altogether: the computer's audio comes from whatever output the server falls
    // back to.
    test::pactl({ "unload-module", moduleOf(QStringLiteral("sink_name=spk")) });
    ASSERT_TRUE(test::spinUntil([&] {
        const auto s = recorder.status();
        return s.systemRunning && s.systemSource != "spk.monitor";
    }));
    recordFor(0.5);
    const double beforeStop = elapsed();
    finish(recorder.stop(path("r.m4a")));
    const double stopped = elapsed();
    test::pactl({ "load-module", "module-null-sink", "sink_name=spk" });
    test::keepOutputsRunning().play({ { "spk", {} } });

    // The mix runs from the start to the moment the streams closed, which lies within the stop.
    const std::vector<float> mix = test::decodeAudio(path("r.m4a"));
    EXPECT_GT(double(mix.size()) / 16000, beforeStop - 0.2);
    EXPECT_LT(double(mix.size()) / 16000, stopped + 0.1);
    // The call's tone sits where it was played, before the loss and after the restart.
    EXPECT_GT(amplitudeAt(mix, heard, heard + 0.4, 440), 0.15);
    EXPECT_GT(amplitudeAt(mix, callBack, callBack + 0.4, 440), 0.15);
    EXPECT_GT(amplitudeAt(mix, micOn, micOn + 0.4, 1000), 0.15);
    EXPECT_FALSE(QFile::exists(path("r.system.caf")));
    EXPECT_FALSE(QFile::exists(path("r.mic.caf")));
}

// The last moments before a stop are in the recording: the sound still on its way when the streams close
// (in the server, in the socket, in a block not yet full) is waited for and mixed in, on both sides.
TEST_F(Recorder, TheSoundUpToTheStopIsInTheRecording)
{
    test::SoundFeeder feeder;
    feeder.play({ { "spk", test::sine(700, 1.0), true, 48000, true }, { "micsrc", test::sine(1000, 1.0), true, 48000, true } });
    MeetingRecorder recorder;
    start(recorder);
    ASSERT_GE(waitForTone("r.system.caf", 700, 0), 0);
    ASSERT_GE(waitForTone("r.mic.caf", 1000, 0), 0);
    const double stopAsked = elapsed();
    finish(recorder.stop(path("r.m4a")));

    const std::vector<float> mix = test::decodeAudio(path("r.m4a"));
    for (const double hz : { 700.0, 1000.0 }) {
        SCOPED_TRACE(hz);
        EXPECT_GT(amplitudeAt(mix, stopAsked - 0.02, stopAsked - 0.005, hz), 0.15) << "stop asked at " << stopAsked;
    }
}

// A server that a busy machine holds back hands on the last sound seconds late: here three seconds, more than a
// stop once waited past its moment, with the sound still coming all the while. Each side waits for its own sound
// for as long as it keeps coming, the second as long as the first, so that neither track ends early. (A loaded
// machine can hold the server back entirely for seconds on top of the three: the stop here gives up only after
// ten seconds without sound, not the usual two, so that what is shown is the wait while sound comes.)
TEST_F(Recorder, TheSoundUpToTheStopIsInTheRecordingWhenTheServerHandsItOnLate)
{
    test::SoundFeeder feeder;
    feeder.play({ { "spk", test::sine(700, 1.0), true, 48000, true }, { "micsrc", test::sine(1000, 1.0), true, 48000, true } });
    QTemporaryDir linkFolder;
    test::LaggingLink link(linkFolder.path());
    MeetingRecorder::Timing timing;
    timing.lateSound = { 10s, 60s };
    MeetingRecorder recorder(timing);
    start(recorder);
    ASSERT_GE(waitForTone("r.system.caf", 700, 0), 0);
    ASSERT_GE(waitForTone("r.mic.caf", 1000, 0), 0);
    link.holdBack(3000ms);
    // The stop comes once the held-back sound flows again, three seconds behind.
    ASSERT_TRUE(test::spinUntil([&] { return link.lateBytes() > 0; }, 60000));
    const double stopAsked = elapsed();
    finish(recorder.stop(path("r.m4a")));

    const std::vector<float> mix = test::decodeAudio(path("r.m4a"));
    std::printf("%.2f s recorded, stop asked at %.2f s\n", double(mix.size()) / 16000, stopAsked);
    for (const double hz : { 700.0, 1000.0 }) {
        SCOPED_TRACE(hz);
        EXPECT_GT(amplitudeAt(mix, stopAsked - 0.5, stopAsked - 0.1, hz), 0.15) << "stop asked at " << stopAsked;
        EXPECT_GT(amplitudeAt(mix, stopAsked - 0.02, stopAsked - 0.005, hz), 0.15) << "stop asked at " << stopAsked;
    }
}

// Each side hands its sound on a tenth of a second at a time, and each block wakes the sound-server thread, the
// track's thread and the window's meter: counted against the sound recorded, there is a level (one after each
// block of either side) for no less than a tenth of a second of each side, beside the short blocks where a
// stream starts and where it closes. Blocks of half that length gave twice as many.
TEST_F(Recorder, EachSideHandsItsSoundOnATenthOfASecondAtATime)
{
    test::SoundFeeder feeder;
    feeder.play({ { "spk", test::sine(700, 1.0), true, 48000, true }, { "micsrc", test::sine(1000, 1.0), true, 48000, true } });
    MeetingRecorder recorder;
    start(recorder);
    ASSERT_GE(waitForTone("r.system.caf", 700, 2.0), 0);
    ASSERT_GE(waitForTone("r.mic.caf", 1000, 2.0), 0);
    finish(recorder.stop(path("r.m4a")));
    const int counted = levels;
    const double seconds = double(test::decodeAudio(path("r.m4a")).size()) / 16000;
    ASSERT_GT(seconds, 2.4);
    std::printf("%d levels for %.2f s of sound\n", counted, seconds);
    EXPECT_LE(counted, 2 * (seconds / 0.1 + 5));
}

TEST_F(Recorder, GivesUpTheComputerAudioAfterTwentyRestarts)
{
    test::SoundFeeder feeder;
    MeetingRecorder recorder(MeetingRecorder::Timing { 1ms, 1ms });
    std::mutex lock;
    std::vector<RecorderState> states;
    recorder.setOnState([&](RecorderState state) {
        std::lock_guard guard(lock);
        states.push_back(state);
    });
    const auto lastState = [&] {
        std::lock_guard guard(lock);
        return states.empty() ? std::optional<RecorderState>() : std::optional(states.back());
    };
    start(recorder);
    for (int k = 1; k <= MeetingRecorder::maxSystemRestarts; ++k) {
        killSystemStream(feeder, recorder);
        ASSERT_TRUE(test::spinUntil([&] { return recorder.status().systemRestarts == k && recorder.status().systemRunning; }))
            << "restart " << k;
    }
    killSystemStream(feeder, recorder);
    ASSERT_TRUE(test::spinUntil([&] { return !recorder.status().systemRunning; }));
    // The microphone goes on alone, the recording no longer paused for the side given up, and still ends in a
    // file.
    ASSERT_TRUE(test::spinUntil([&] { return lastState() == RecorderState::recording; }))
        << "the last state reported: " << (lastState() ? int(*lastState()) : -1);
    EXPECT_TRUE(recorder.isRecording());
    const int before = levels;
    ASSERT_TRUE(test::spinUntil([&] { return levels > before + 2; }));
    finish(recorder.stop(path("r.m4a")));
    EXPECT_EQ(recorder.status().systemRestarts, MeetingRecorder::maxSystemRestarts);
    EXPECT_FALSE(recorder.status().systemRunning);
    EXPECT_TRUE(QFile::exists(path("r.m4a")));
}

TEST_F(Recorder, AStopWhileARestartIsPendingDoesNotWaitForIt)
{
    test::SoundFeeder feeder;
    MeetingRecorder recorder(MeetingRecorder::Timing { 10min, 50ms });
    start(recorder);
    killSystemStream(feeder, recorder);
    ASSERT_TRUE(test::spinUntil([&] { return recorder.status().systemRestarts == 1 && !recorder.status().systemRunning; }));
    finish(recorder.stop(path("r.m4a")));
    EXPECT_EQ(recorder.status().systemRestarts, 1);
    EXPECT_FALSE(recorder.status().systemRunning);
    EXPECT_TRUE(QFile::exists(path("r.m4a")));
}

TEST_F(Recorder, FollowsTheDefaultInputAndGoesOnWithoutAMicrophone)
{
    // A headset: an output of its own whose sound its microphone hears.
    const QString headset = test::pactl({ "load-module", "module-null-sink", "sink_name=headset" });
    const QString headsetMic = test::pactl(
        { "load-module", "module-remap-source", "master=headset.monitor", "source_name=headsetmic" });
    test::SoundFeeder feeder;
    feeder.play({ { "micsrc", test::sine(1000, 1.0), true, 48000, true }, { "headset", test::sine(700, 1.0), true, 48000, true } });
    // A new null output starts after a long first block; a real headset is ready when it appears.
    auto listener = pulse::Context::connect("test");
    std::atomic<bool> heard { false };
    auto warmHeadset = listener->record("headsetmic", "test", { [&](const pulse::Frames&) { heard = true; }, {} });
    ASSERT_TRUE(test::spinUntil([&] { return heard.load(); }));
    MeetingRecorder recorder(MeetingRecorder::Timing { 200ms, 50ms });
    start(recorder);
    EXPECT_EQ(recorder.status().micSource, "mic");
    const double sounding = waitForTone("r.mic.caf", 1000, 0);
    ASSERT_GE(sounding, 0);

    // The headset is plugged in and becomes the default input.
    test::pactl({ "set-default-source", "headsetmic" });
    ASSERT_TRUE(test::spinUntil([&] { return recorder.status().micSource == "headsetmic"; }));
    // At the latest: the headset is heard from a moment before the test saw it.
    const double attached = elapsed();
    const double headsetOn = waitForTone("r.mic.caf", 700, attached);
    ASSERT_GE(headsetOn, attached);

    // Only a monitor is left as the default input: no microphone, and the recording goes on.
    // From the moment the server has switched: starting pactl alone can take longer than the margin on a
    // busy machine.
    test::pactl({ "set-default-source", "spk.monitor" });
    const double unplugged = elapsed();
    ASSERT_TRUE(test::spinUntil([&] { return recorder.status().micUnavailable; }));
    // At the latest: the headset was let go before the test saw it.
    const double letGo = elapsed();
    EXPECT_FALSE(recorder.status().micRunning);
    EXPECT_TRUE(recorder.status().systemRunning);
    recordFor(0.5);
    finish(recorder.stop(path("r.m4a")));
    warmHeadset->close();
    test::pactl({ "unload-module", headsetMic });
    test::pactl({ "unload-module", headset });

    const std::vector<float> mix = test::decodeAudio(path("r.m4a"));
    const double end = double(mix.size()) / 16000;
    EXPECT_GT(amplitudeAt(mix, sounding, sounding + 0.4, 1000), 0.1);
    EXPECT_LT(amplitudeAt(mix, sounding, sounding + 0.4, 700), 0.02);
    EXPECT_GT(amplitudeAt(mix, headsetOn, headsetOn + 0.4, 700), 0.1);
    EXPECT_LT(amplitudeAt(mix, attached + 0.2, unplugged, 1000), 0.02);
    EXPECT_LT(amplitudeAt(mix, letGo + 0.2, end, 700), 0.02);
    EXPECT_LT(amplitudeAt(mix, letGo + 0.2, end, 1000), 0.02);
}

// A headset unplugged on a server whose answers come late: the server falls back to the computer's own
// microphone, and the try that follows the headset's loss records it before the news of that new default
// arrives. The news then finds the microphone already on it, and leaves it recording instead of taking it down
// to attach it again.
TEST_F(Recorder, TheMicrophoneStaysOnANewDefaultInputItAlreadyRecords)
{
    QTemporaryDir folder;
    test::PulseDaemon daemon { folder.path() };
    test::pactl({ "load-module", "module-remap-source", "master=micsrc.monitor", "source_name=builtin" });
    const QString headset = test::moduleOf(QStringLiteral("source_name=mic"));
    ASSERT_FALSE(headset.isEmpty());
    QTemporaryDir linkFolder;
    test::LaggingLink link(linkFolder.path());
    // The try after the loss comes at once, long before the news of the new default; a failed try is not
    // tried again during the case.
    MeetingRecorder::Timing timing { 1h, 1ms, 60000ms };
    timing.lateSound = { 100ms, 500ms };
    MeetingRecorder recorder(timing);
    std::atomic<bool> back { false };
    recorder.setOnState([&](RecorderState state) {
        if (state == RecorderState::recording)
            back = true;
    });
    start(recorder);
    ASSERT_EQ(recorder.status().micSource, "mic");

    // Each answer a second late: the server's news of the new default, asked for once it tells of a
    // change, comes after the try has asked for the devices and before its stream runs.
    link.holdBack(1000ms);
    test::pactl({ "unload-module", headset });
    ASSERT_TRUE(test::spinUntil([&] { return back.load(); }, 60000));
    // A start while recording changes nothing; its answer comes once the recorder has handled the news,
    // which reached it before the stream it answers ran.
    finish(recorder.start(path("other.system.caf"), path("other.mic.caf")));
    const MeetingRecorder::Status status = recorder.status();
    EXPECT_TRUE(status.micRunning);
    EXPECT_EQ(status.micSource, "builtin");
}

// A headset plugged in as the recording starts, once the start has looked at the devices: the microphone moves
// to it, as it does for a headset plugged in later, instead of staying on the input the start found for the
// whole recording.
TEST_F(Recorder, TheMicrophoneFollowsADefaultInputChangedWhileTheRecordingStarts)
{
    // The test's own requests go to the server straight, the recorder's through a link that hands on the
    // server's answers late, so that the start's steps lie far apart.
    const QString direct = QStringLiteral("--server=unix:") + QString::fromStdString(pulse::localServerSocket());
    const QString headset = test::pactl(
        { direct, "load-module", "module-remap-source", "master=micsrc.monitor", "source_name=headsetmic" });
    const auto unplug = qScopeGuard([&] {
        test::pactl({ direct, "set-default-source", "mic" });
        test::pactl({ direct, "unload-module", headset });
    });
    QString mic;
    for (const QString& line : test::pactl({ direct, "list", "short", "sources" }).split('\n'))
        if (line.section('\t', 1, 1) == QStringLiteral("mic"))
            mic = line.section('\t', 0, 0);
    ASSERT_FALSE(mic.isEmpty());
    const auto micRecorded = [&] {
        for (const QString& line : test::pactl({ direct, "list", "short", "source-outputs" }).split('\n'))
            if (line.section('\t', 1, 1) == mic)
                return true;
        return false;
    };

    QTemporaryDir linkFolder;
    test::LaggingLink link(linkFolder.path());
    link.holdBack(2000ms);
    MeetingRecorder::Timing timing { 200ms, 50ms, 60000ms };
    timing.lateSound = { 100ms, 500ms };
    MeetingRecorder recorder(timing);
    QFuture<void> started = recorder.start(path("r.system.caf"), path("r.mic.caf"));
    // The start has found the devices and asked the server for its streams: the headset becomes the default
    // input while their answer is on its way.
    ASSERT_TRUE(test::spinUntil(micRecorded, 60000));
    test::pactl({ direct, "set-default-source", "headsetmic" });
    finish(started);
    ASSERT_TRUE(recorder.isRecording());
    EXPECT_TRUE(test::spinUntil([&] { return recorder.status().micSource == "headsetmic"; }, 60000))
        << "the microphone stays on " << recorder.status().micSource;
}

// A new default output on a server whose answers come later than the recorder waits for: the look at the
// devices that follows the news goes unanswered in time. The server then catches up, and a later look moves
// the computer's audio to the new output's monitor, instead of the recording keeping the output the user left
// (and losing the call on the new one) to its end.
TEST_F(Recorder, TheComputerAudioFollowsANewDefaultOutputOnceALateServerAnswersInTime)
{
    const QString direct = QStringLiteral("--server=unix:") + QString::fromStdString(pulse::localServerSocket());
    QTemporaryDir linkFolder;
    test::LaggingLink link(linkFolder.path());
    MeetingRecorder::Timing timing { 100ms, 50ms, 1000ms };
    timing.lateSound = { 100ms, 500ms };
    MeetingRecorder recorder(timing);
    start(recorder);
    ASSERT_EQ(recorder.status().systemSource, "spk.monitor");

    // Answers 2.5 s late, catching up by a fifth of a second each second: the news, the question it brings and
    // its answer each take the link once, so the look at the devices is answered more than the recorder's
    // second late (1.6 s, less what a busy machine spends between them); answers come in time about 7.5 s on.
    link.holdBack(2500ms, 0.8);
    test::pactl({ direct, "set-default-sink", "micsrc" });
    EXPECT_TRUE(test::spinUntil(
        [&] {
            const MeetingRecorder::Status status = recorder.status();
            return status.systemRunning && status.systemSource == "micsrc.monitor";
        },
        60000))
        << "the computer's audio stays on " << recorder.status().systemSource;
    EXPECT_TRUE(recorder.isRecording());
}

TEST_F(Recorder, RecordsTheComputerAloneWhenTheDefaultInputIsAMonitor)
{
    test::pactl({ "set-default-source", "micsrc.monitor" });
    test::SoundFeeder feeder;
    feeder.play({ { "spk", test::sine(440, 1.0), true, 48000, true } });
    MeetingRecorder recorder;
    start(recorder);
    EXPECT_TRUE(recorder.status().micUnavailable);
    recordFor(0.5);
    // The tracks, and the recording they become, are for the user alone.
    EXPECT_EQ(test::modeOf(path("r.system.caf")), 0600);
    EXPECT_EQ(test::modeOf(path("r.mic.caf")), 0600);
    finish(recorder.stop(path("r.m4a")));
    EXPECT_EQ(test::modeOf(path("r.m4a")), 0600);
    const std::vector<float> mix = test::decodeAudio(path("r.m4a"));
    EXPECT_GT(amplitudeAt(mix, double(mix.size()) / 16000 - 0.5, double(mix.size()) / 16000, 440), 0.15);
}

// A microphone plugged in while recording (at the start the default input was a monitor: no microphone) is
// recorded from then on, and a sound server that goes away and comes back brings it back with the computer's
// audio, as it brings back a microphone that recorded from the start.
TEST_F(Recorder, AMicrophonePluggedInWhileRecordingComesBackWithTheServer)
{
    QTemporaryDir folder;
    test::PulseDaemon daemon { folder.path() };
    test::pactl({ "set-default-source", "micsrc.monitor" });
    // No try of a lost side comes due during the case: only the server's return takes the sides back.
    MeetingRecorder recorder(MeetingRecorder::Timing { 1h, 50ms, 10000ms, 50ms });
    start(recorder);
    ASSERT_TRUE(recorder.status().micUnavailable);
    test::pactl({ "set-default-source", "mic" });
    ASSERT_TRUE(test::spinUntil([&] { return recorder.status().micRunning; }));
    EXPECT_EQ(recorder.status().micSource, "mic");

    daemon.kill();
    ASSERT_TRUE(test::spinUntil([&] {
        const auto s = recorder.status();
        return !s.systemRunning && !s.micRunning;
    }));
    daemon.start();
    // Both sides return in the one exchange that follows the server's return.
    ASSERT_TRUE(test::spinUntil([&] { return recorder.status().systemRunning; }, 30000));
    EXPECT_TRUE(recorder.status().micRunning);
    EXPECT_EQ(recorder.status().micSource, "mic");
    EXPECT_TRUE(recorder.isRecording());
}

// A full disk once went by with a log line while the clock ran on. Now the recording halts at once, says
// so, and both tracks keep every frame they got; once there is room again the stop's mix saves them.
TEST_F(Recorder, AFullDiskHaltsTheRecordingAndKeepsWhatWasWritten)
{
    test::SmallDisk disk(4 << 20);
    if (!disk.available())
        GTEST_SKIP() << "no private mounts here";
    test::SoundFeeder feeder;
    feeder.play({ { "spk", test::sine(440, 1.0), true, 48000, true }, { "micsrc", test::sine(1000, 1.0), true, 48000, true } });
    MeetingRecorder recorder;
    std::atomic<int> halts { 0 };
    std::atomic<bool> noSpace { false };
    recorder.setOnState([&](RecorderState state) {
        if (state == RecorderState::diskFull || state == RecorderState::writeFailed) {
            noSpace = state == RecorderState::diskFull;
            ++halts;
        }
    });
    recorder.setOnLevel([this](float) { ++levels; });
    finish(recorder.start(disk.filePath("r.system.caf"), disk.filePath("r.mic.caf")));
    origin = recorder.startSeconds();
    // Both tracks first hold a fifth of a second of their tones (the level count alone can run ahead of
    // one track on a busy machine), then the rest of the disk goes.
    ASSERT_TRUE(test::spinUntil([&] {
        return readTrack(disk.filePath("r.system.caf")).size() > 3200
            && readTrack(disk.filePath("r.mic.caf")).size() > 3200;
    }));
    disk.fill();
    ASSERT_TRUE(test::spinUntil([&] { return halts > 0; }));
    EXPECT_TRUE(noSpace);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(recorder.status().ended);
    EXPECT_FALSE(recorder.status().systemRunning);
    EXPECT_FALSE(recorder.status().micRunning);

    // Nothing reaches the tracks any more, and what they hold reads back whole.
    const std::vector<float> system = readTrack(disk.filePath("r.system.caf"));
    const std::vector<float> mic = readTrack(disk.filePath("r.mic.caf"));
    const int levelsAtHalt = levels;
    feeder.play({ { "spk", test::sine(440, 0.3) } });
    recordFor(0.3);
    EXPECT_EQ(levels, levelsAtHalt);
    EXPECT_EQ(readTrack(disk.filePath("r.system.caf")).size(), system.size());
    ASSERT_GT(system.size(), 1600u);
    ASSERT_GT(mic.size(), 1600u);
    EXPECT_GT(test::toneAmplitude(system.data() + system.size() - 1600, 1600, 440, 16000), 0.15);
    EXPECT_GT(test::toneAmplitude(mic.data() + mic.size() - 1600, 1600, 1000, 16000), 0.15);

    // Still full: the mix fails and the tracks stay. With room again, the tracks become the recording.
    EXPECT_THROW(finish(recorder.stop(disk.filePath("r.m4a"))), std::exception);
    EXPECT_EQ(readTrack(disk.filePath("r.mic.caf")).size(), mic.size());
    EXPECT_EQ(halts, 1);
    disk.empty();
    Mixdown::mix(disk.filePath("r.system.caf"), disk.filePath("r.mic.caf"), disk.filePath("r.m4a"));
    EXPECT_EQ(test::modeOf(disk.filePath("r.m4a")), 0600);
    const std::vector<float> mix = test::decodeAudio(disk.filePath("r.m4a"));
    EXPECT_NEAR(double(mix.size()), double(std::max(system.size(), mic.size())), 1600.0);
}

// Where the clicks of a train fed to the speakers and the microphone at once land in each track, and how
// far apart (ms): two independent devices, and one sound that both sources hear.
TEST_F(Recorder, ATrainOfClicksFedToBothSourcesAtOnceComesOutAligned)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> sinks; // where the clicks are played
        bool echo;                       // the microphone hears the speakers themselves
        double allowedMs;
    };
    const Case cases[] = {
        { "speakers and microphone", { "spk", "micsrc" }, false, 100.0 },
        { "the microphone hears the speakers", { "spk" }, true, 20.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString echo;
        if (c.echo) {
            echo = test::pactl({ "load-module", "module-remap-source", "master=spk.monitor", "source_name=echo" });
            test::pactl({ "set-default-source", "echo" });
        }
        // A quiet hum on the speakers reaches the level meter once the computer's audio flows (the
        // microphone hears nothing before); only then do the clicks go out.
        test::SoundFeeder feeder;
        feeder.play({ { "spk", test::sine(100, 1.0, 48000, 0.05f), true } });
        QTemporaryDir caseDir;
        MeetingRecorder recorder;
        std::atomic<float> loudest { 0 };
        recorder.setOnLevel([&](float level) { loudest = std::max(loudest.load(), level); });
        finish(recorder.start(caseDir.filePath("r.system.caf"), caseDir.filePath("r.mic.caf")));
        origin = recorder.startSeconds();
        ASSERT_TRUE(test::spinUntil([&] { return loudest > 0.05f; }));
        const double fedAt = elapsed();
        const auto clicks = test::clickTrain(0.1, 0.25, 10, 2.8);
        std::vector<test::SoundFeeder::Signal> train;
        for (const std::string& sink : c.sinks)
            train.push_back({ sink, clicks, false, 48000, true });
        feeder.play(std::move(train));
        const auto onsets = [&](const std::vector<float>& track) {
            std::vector<double> at;
            double quietUntil = (fedAt - 0.05) * 16000;
            for (std::size_t i = 0; i < track.size(); ++i)
                if (double(i) >= quietUntil && std::abs(track[i]) > 0.3f) {
                    at.push_back(double(i) / 16.0);
                    quietUntil = double(i) + 0.1 * 16000;
                }
            return at;
        };
        // However late a busy machine delivers them, the whole train lands in both tracks.
        test::spinUntil(
            [&] {
                return onsets(readTrack(caseDir.filePath("r.system.caf"))).size() >= 10
                       && onsets(readTrack(caseDir.filePath("r.mic.caf"))).size() >= 10;
            },
            30000);

        // A mix that cannot be written keeps both tracks: that is where the alignment shows.
        EXPECT_THROW(finish(recorder.stop(caseDir.filePath("missing/r.m4a"))), std::exception);
        const double stopped = elapsed();
        if (c.echo) {
            test::pactl({ "set-default-source", "mic" });
            test::pactl({ "unload-module", echo });
        }
        const std::vector<float> systemTrack = readTrack(caseDir.filePath("r.system.caf"));
        const std::vector<float> micTrack = readTrack(caseDir.filePath("r.mic.caf"));
        // Each track ends when its stream closed, within the stop, and no later: the sound that came before a
        // stream's first timing report, timed back, adds nothing to its length.
        EXPECT_LT(double(systemTrack.size()) / 16000, stopped + 0.03);
        EXPECT_LT(double(micTrack.size()) / 16000, stopped + 0.03);
        const auto s = onsets(systemTrack);
        const auto m = onsets(micTrack);
        const auto list = [](const std::vector<double>& at) {
            std::string out;
            for (const double t : at)
                out += std::to_string(int(t)) + " ";
            return out;
        };
        ASSERT_EQ(s.size(), 10u) << "system " << list(s) << "mic " << list(m) << "fed " << fedAt << ", feeder underflows "
                                 << feeder.underflows();
        ASSERT_EQ(m.size(), 10u) << "system " << list(s) << "mic " << list(m) << "fed " << fedAt << ", feeder underflows "
                                 << feeder.underflows();
        double worst = 0;
        for (std::size_t k = 0; k < s.size(); ++k)
            worst = std::max(worst, std::abs(s[k] - m[k]));
        std::printf("%s: the tracks are %.1f ms apart (worst click %.1f ms)\n", c.what, s[0] - m[0], worst);
        EXPECT_LT(worst, c.allowedMs);
    }
}

// A sound server that does not answer (here one held stopped, as a busy machine can hold it) refuses nothing:
// the start fails with the server's own failure, never as a refused microphone, and leaves no track behind.
TEST_F(Recorder, AServerThatDoesNotAnswerIsNoRefusedMicrophone)
{
    QTemporaryDir folder;
    test::PulseDaemon daemon { folder.path() };
    daemon.pause();
    const auto resume = qScopeGuard([&] { daemon.resume(); });
    MeetingRecorder recorder(MeetingRecorder::Timing { 1000ms, 300ms, 200ms });
    try {
        finish(recorder.start(path("r.system.caf"), path("r.mic.caf")));
        ADD_FAILURE() << "a start without an answer must fail";
    } catch (const CaptureError& e) {
        ADD_FAILURE() << "failed as the capture's own refusal: " << e.what();
    } catch (const pulse::Error& e) {
        EXPECT_NE(std::string(e.what()).find("sound server"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(Recorder, StartAndStopRefuseWhatTheyCannotDo)
{
    MeetingRecorder recorder;
    EXPECT_THROW(finish(recorder.stop(path("r.m4a"))), CaptureError);
    start(recorder);
    // A second start on a recording recorder changes nothing.
    finish(recorder.start(path("other.system.caf"), path("other.mic.caf")));
    EXPECT_FALSE(QFile::exists(path("other.system.caf")));
    finish(recorder.stop(path("r.m4a")));
    EXPECT_FALSE(recorder.isRecording());
    try {
        finish(recorder.stop(path("r.m4a")));
        ADD_FAILURE() << "a second stop must fail";
    } catch (const CaptureError& e) {
        EXPECT_EQ(e.kind(), CaptureError::notRecording);
    }
}

} // namespace
