// test-env: pulse
#include "app/packages/aurivox/linux/aurivox_plugin.h"
#include "app/packages/aurivox/linux/mixdown.h"
#include "aurivox/sound_feeder.h"
#include "engine/engine.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "support/file_modes.h"
#include "support/small_disk.h"
#include "support/wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include <sndfile.h>

namespace {

// Before any thread starts: the recorder's threads must see the small disks this program mounts.
[[maybe_unused]] const bool kPrivateMounts = test::usePrivateMounts();

// A track as the recorder leaves it: a tone in 32-bit float at 16 kHz, mono.
void writeToneTrack(const QString& file, double hz, double seconds)
{
    const int rate = 16000;
    const std::vector<float> samples = test::sine(hz, seconds, rate);
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    SNDFILE* track = sf_open(QFile::encodeName(file).constData(), SFM_WRITE, &info);
    ASSERT_NE(track, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(sf_writef_float(track, samples.data(), sf_count_t(samples.size())), sf_count_t(samples.size()));
    sf_close(track);
}

// The app's side of the plug-in's channels, over a private engine with the plug-in registered on it.
class Plugin : public ::testing::Test
{
protected:
    Engine engine;
    std::shared_ptr<AurivoxPlugin> plugin;
    MethodChannel channel { engine.appMessenger(), QString::fromLatin1(AurivoxPlugin::methodChannelName) };
    EventChannel levelChannel { engine.appMessenger(), QString::fromLatin1(AurivoxPlugin::levelChannelName) };
    QTemporaryDir dir;
    std::vector<double> levels;
    std::size_t levelEvents = 0;

    void SetUp() override
    {
        test::pactl({ "set-default-sink", "spk" });
        test::pactl({ "set-default-source", "mic" });
        test::keepOutputsRunning();
        AurivoxPlugin::registerWith(engine.pluginRegistry().registrarFor(QStringLiteral("AurivoxPlugin")));
    }

    MethodResult call(const std::string& method, const EncodableValue& arguments = {})
    {
        return test::await(channel.invokeMethod(method, arguments));
    }
    EncodableValue startArgs(const QString& name) { return EncodableMap { { "outputPath", path(name) } }; }
    QString path(const QString& name) const { return dir.filePath(name); }

    // Each event is a batch: the levels since the last, oldest first.
    void listen()
    {
        levelChannel.listen({ [this](const EncodableValue& v) {
            ++levelEvents;
            if (const EncodableList* batch = v.list()) {
                for (const EncodableValue& level : *batch)
                    levels.push_back(level.toNumber().value_or(-1));
            } else {
                levels.push_back(-1);
            }
        },
                              {}, {} });
    }
    // Waits until captured sound has reached the level meter, so both tracks hold frames.
    bool waitForLevels(std::size_t count = 3)
    {
        const std::size_t before = levels.size();
        return test::spinUntil([&] { return levels.size() >= before + count; });
    }
    static void expectError(const MethodResult& r, const std::string& code, const std::string& message)
    {
        ASSERT_TRUE(r.isError()) << "outcome " << int(r.outcome);
        EXPECT_EQ(r.error.code, code);
        EXPECT_EQ(r.error.message, message);
        EXPECT_TRUE(r.error.details.isNull());
    }
};

TEST_F(Plugin, RecordsTheCallAndTheMicrophoneIntoOneFileAndDeletesTheTracks)
{
    // Kept ahead of the outputs: a feeder starved by a busy machine would leave gaps in the tones it plays.
    test::SoundFeeder feeder;
    feeder.play({ { "spk", test::sine(440, 1.0), true, 48000, true }, { "micsrc", test::sine(1000, 1.0), true, 48000, true } });
    listen();

    const auto began = std::chrono::steady_clock::now();
    const MethodResult started = call("start", startArgs("1234.m4a"));
    const double startTook = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_TRUE(started.isSuccess());
    EXPECT_TRUE(started.value.isNull());
    EXPECT_EQ(call("isRecording").value, EncodableValue(true));
    EXPECT_TRUE(QFile::exists(path("1234.system.caf")));
    EXPECT_TRUE(QFile::exists(path("1234.mic.caf")));

    // Real time passes only while recording.
    ASSERT_TRUE(test::spinUntil([&] { return std::chrono::steady_clock::now() - began >= std::chrono::seconds(10); },
                                15000));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const MethodResult stopped = call("stop");
    const double stoppedBy = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_TRUE(stopped.isSuccess()) << stopped.error.message;
    EXPECT_EQ(stopped.value, EncodableValue(path("1234.m4a")));
    EXPECT_EQ(call("isRecording").value, EncodableValue(false));

    EXPECT_FALSE(QFile::exists(path("1234.system.caf")));
    EXPECT_FALSE(QFile::exists(path("1234.mic.caf")));
    const std::vector<float> mix = test::decodeAudio(path("1234.m4a"));
    // The mix spans the recording: at least from the start's answer to the stop's call, at most from the
    // start's call to the stop's answer, however long a busy machine takes over either.
    EXPECT_GE(double(mix.size()) / 16000, wall - startTook - 0.2);
    EXPECT_LE(double(mix.size()) / 16000, stoppedBy + 0.2);

    // Both tones are in the mix across the recording (once a fresh daemon's outputs have started); a
    // tone nobody played is not.
    const std::size_t second = 16000;
    for (std::size_t at = 3 * second; at + second <= mix.size(); at += 2 * second) {
        SCOPED_TRACE(at / second);
        EXPECT_GT(test::toneAmplitude(mix.data() + at, second, 440, 16000), 0.15);
        EXPECT_GT(test::toneAmplitude(mix.data() + at, second, 1000, 16000), 0.15);
        EXPECT_LT(test::toneAmplitude(mix.data() + at, second, 700, 16000), 0.02);
    }

    // One level per captured block of either source, all within 0..1, loud while the tones play.
    ASSERT_GT(levels.size(), 100u);
    for (double level : levels) {
        EXPECT_GE(level, 0.0);
        EXPECT_LE(level, 1.0);
    }
    EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), 1.0); // 4 × RMS 0.35 is clipped to 1
}

// A full disk halts the recording at once and the states channel says why; the tracks keep what they got,
// and the stop makes them the recording once there is room again.
TEST_F(Plugin, AFullDiskHaltsTheRecordingSaysSoAndTheStopSavesItLater)
{
    test::SmallDisk disk(4 << 20);
    if (!disk.available())
        GTEST_SKIP() << "no private mounts here";
    test::SoundFeeder feeder;
    feeder.play({ { "spk", test::sine(440, 1.0), true }, { "micsrc", test::sine(1000, 1.0), true } });
    listen();
    EventChannel states(engine.appMessenger(), QString::fromLatin1(AurivoxPlugin::stateChannelName));
    std::vector<EncodableValue> events;
    states.listen({ [&](const EncodableValue& v) { events.push_back(v); }, {}, {} });

    const QString output = disk.filePath("1234.m4a");
    ASSERT_TRUE(call("start", EncodableMap { { "outputPath", output } }).isSuccess());
    // Half a second in the microphone's track, then the disk is full.
    ASSERT_TRUE(test::spinUntil([&] { return test::readTrack(disk.filePath("1234.mic.caf")).size() > 8000; }));
    EXPECT_TRUE(events.empty());
    disk.fill();
    ASSERT_TRUE(test::spinUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events[0], EncodableValue("disk_full"));
    EXPECT_EQ(call("isRecording").value, EncodableValue(false));

    disk.empty();
    const MethodResult stopped = call("stop");
    ASSERT_TRUE(stopped.isSuccess()) << stopped.error.message;
    EXPECT_EQ(stopped.value, EncodableValue(output));
    EXPECT_EQ(test::modeOf(output), 0600);
    EXPECT_FALSE(QFile::exists(disk.filePath("1234.mic.caf")));
    EXPECT_GE(test::decodeAudio(output).size(), 8000u);
    EXPECT_EQ(events.size(), 1u);
    states.cancel();
}

TEST_F(Plugin, StartWantsAnOutputPathText)
{
    const EncodableValue cases[] = {
        EncodableValue(),
        EncodableValue(EncodableList { "a.m4a" }),
        EncodableValue(EncodableMap { { "outputPath", 42 } }),
        EncodableValue(EncodableMap { { "outputPath", EncodableValue() } }),
        EncodableValue(EncodableMap { { "path", "a.m4a" } }),
    };
    for (const EncodableValue& arguments : cases) {
        expectError(call("start", arguments), "bad_args", "outputPath is required");
        // No recorder was made: nothing records and there is nothing to stop.
        EXPECT_EQ(call("isRecording").value, EncodableValue(false));
        expectError(call("stop"), "not_recording", "Not currently recording.");
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(Plugin, AnswersTheSimpleMethods)
{
    EXPECT_EQ(call("isSupported").value, EncodableValue(true));
    EXPECT_EQ(call("isSoundServerRunning").value, EncodableValue(true));
    const EncodableValue both(EncodableMap { { "system", true }, { "mic", true } });
    EXPECT_EQ(call("hasPermissions").value, both);
    EXPECT_EQ(call("requestPermissions").value, both);
    EXPECT_EQ(call("isRecording").value, EncodableValue(false));
    for (const char* unknown : { "Start", "record", "" })
        EXPECT_TRUE(call(unknown).isNotImplemented()) << unknown;
}

TEST_F(Plugin, AServerWithMonitorsOnlyHasNoMicrophone)
{
    // Take the one real input away: what is left are the outputs' monitors, and a monitor is no microphone.
    QString remap;
    for (const QString& line : test::pactl({ "list", "short", "modules" }).split('\n'))
        if (line.contains(QStringLiteral("module-remap-source")))
            remap = line.section('\t', 0, 0);
    ASSERT_FALSE(remap.isEmpty());
    test::pactl({ "unload-module", remap });

    EXPECT_EQ(call("hasPermissions").value, EncodableValue(EncodableMap { { "system", true }, { "mic", false } }));
    expectError(call("start", startArgs("nomic.m4a")), "start_failed", "Microphone permission was not granted.");
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    test::pactl({ "load-module", "module-remap-source", "master=micsrc.monitor", "source_name=mic" });
    test::pactl({ "set-default-source", "mic" });
    EXPECT_EQ(call("hasPermissions").value, EncodableValue(EncodableMap { { "system", true }, { "mic", true } }));
}

TEST_F(Plugin, OpensTheSoundSettingsWithAFixedProgram)
{
    // A stand-in for the mixer on PATH records how it was started.
    QDir(dir.path()).mkdir(QStringLiteral("bin"));
    const QString marker = path("opened");
    const QString script = path("bin/pavucontrol");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\necho \"args:$#\" > '%1'\n").arg(marker).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", path("bin").toUtf8() + ":" + savedPath);

    const MethodResult r = call("openPrivacySettings");
    qputenv("PATH", savedPath);
    ASSERT_TRUE(r.isSuccess());
    EXPECT_TRUE(r.value.isNull());
    ASSERT_TRUE(test::spinUntil([&] { return QFileInfo(marker).size() > 0; }));
    QFile m(marker);
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    EXPECT_EQ(m.readAll().trimmed(), QByteArray("args:0"));
}

TEST_F(Plugin, StartAndStopGoOneAtATime)
{
    listen();
    // A second start while the first is still starting is refused; the first goes on.
    std::optional<MethodResult> first;
    channel.invokeMethod("start", startArgs("rec"), [&](MethodResult r) { first = std::move(r); });
    expectError(call("start", startArgs("other.m4a")), "already_recording", "A recording is already running.");
    ASSERT_TRUE(test::spinUntil([&] { return first.has_value(); }));
    ASSERT_TRUE(first->isSuccess()) << first->error.message;

    // A path without an extension names its tracks after the whole file name.
    EXPECT_TRUE(QFile::exists(path("rec.system.caf")));
    EXPECT_TRUE(QFile::exists(path("rec.mic.caf")));

    // While recording: a start is refused and the recording goes on untouched.
    expectError(call("start", startArgs("other.m4a")), "already_recording", "A recording is already running.");
    EXPECT_EQ(call("isRecording").value, EncodableValue(true));
    EXPECT_FALSE(QFile::exists(path("other.system.caf")));
    ASSERT_TRUE(waitForLevels());

    // While stopping: it no longer records, a second stop finds nothing to stop, and a start is refused.
    std::optional<MethodResult> stopped;
    channel.invokeMethod("stop", {}, [&](MethodResult r) { stopped = std::move(r); });
    EXPECT_EQ(call("isRecording").value, EncodableValue(false));
    expectError(call("stop"), "not_recording", "Not currently recording.");
    expectError(call("start", startArgs("other.m4a")), "already_recording", "A recording is already running.");
    ASSERT_TRUE(test::spinUntil([&] { return stopped.has_value(); }));
    // A file name without an extension names no audio container: the mix fails and the tracks stay, so
    // the recording is not lost.
    expectError(*stopped, "stop_failed", stopped->error.message);
    EXPECT_FALSE(stopped->error.message.empty());
    EXPECT_TRUE(QFile::exists(path("rec.system.caf")));
    EXPECT_TRUE(QFile::exists(path("rec.mic.caf")));
    EXPECT_FALSE(QFile::exists(path("rec")));

    // Idle again: nothing to stop, and the next start is accepted.
    expectError(call("stop"), "not_recording", "Not currently recording.");
    ASSERT_TRUE(call("start", startArgs("next.m4a")).isSuccess());
    ASSERT_TRUE(waitForLevels());
    ASSERT_TRUE(call("stop").isSuccess());
}

TEST_F(Plugin, AStopThatComesWhileStartingStopsWhatTheStartStarted)
{
    listen();
    std::optional<MethodResult> started;
    std::optional<MethodResult> stopped;
    channel.invokeMethod("start", startArgs("quick.m4a"), [&](MethodResult r) { started = std::move(r); });
    channel.invokeMethod("stop", {}, [&](MethodResult r) { stopped = std::move(r); });
    ASSERT_TRUE(test::spinUntil([&] { return started && stopped; }));
    EXPECT_TRUE(started->isSuccess());
    // Stopped as soon as it started: either some sound made it into the tracks and is mixed, or none did
    // and there is nothing to mix.
    if (stopped->isError())
        expectError(*stopped, "stop_failed", "Not currently recording.");
    else
        EXPECT_EQ(stopped->value, EncodableValue(path("quick.m4a")));
    EXPECT_EQ(call("isRecording").value, EncodableValue(false));
    expectError(call("stop"), "not_recording", "Not currently recording.");
    EXPECT_TRUE(call("start", startArgs("after.m4a")).isSuccess());
    ASSERT_TRUE(waitForLevels());
    EXPECT_TRUE(call("stop").isSuccess());
}

TEST_F(Plugin, LevelsReachOnlyAnAttachedListenerWhileRecording)
{
    ASSERT_TRUE(call("start", startArgs("levels.m4a")).isSuccess());
    // Nobody listens: levels are dropped. Attaching mid-recording receives them from then on.
    listen();
    ASSERT_TRUE(waitForLevels(5));
    levelChannel.cancel();
    const std::size_t afterCancel = levels.size();
    ASSERT_TRUE(call("stop").isSuccess());
    listen();
    // A round trip after the stop: anything still in flight has arrived by now.
    EXPECT_EQ(call("isRecording").value, EncodableValue(false));
    EXPECT_EQ(levels.size(), afterCancel);
}

// Twenty levels a second (a block of each source every tenth of a second) reach the window's thread as half as
// many events, each holding every level since the last, none lost on the way.
TEST_F(Plugin, LevelsComeInBatchesAtMostTenASecond)
{
    listen();
    ASSERT_TRUE(call("start", startArgs("batches.m4a")).isSuccess());
    ASSERT_TRUE(waitForLevels(1));
    const std::size_t eventsBefore = levelEvents, levelsBefore = levels.size();
    QElapsedTimer wall;
    wall.start();
    test::spinUntil([] { return false; }, 2000);
    const double seconds = double(wall.elapsed()) / 1000;
    const std::size_t events = levelEvents - eventsBefore, received = levels.size() - levelsBefore;
    ASSERT_TRUE(call("stop").isSuccess());
    std::printf("%zu levels in %zu events over %.2f s\n", received, events, seconds);
    EXPECT_LE(double(events), seconds / 0.1 + 2);
    EXPECT_GT(received, events) << "several levels to an event";
    for (const double level : levels) {
        EXPECT_GE(level, 0.0);
        EXPECT_LE(level, 1.0);
    }
}

TEST_F(Plugin, WithoutASoundServerNothingIsGrantedAndStartFails)
{
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    const EncodableValue none(EncodableMap { { "system", false }, { "mic", false }, { "server", false } });
    EXPECT_EQ(call("hasPermissions").value, none);
    EXPECT_EQ(call("requestPermissions").value, none);
    EXPECT_EQ(call("isSoundServerRunning").value, EncodableValue(false));
    // No server refuses nothing: the start fails with the server's own failure, not as a refused microphone.
    const MethodResult started = call("start", startArgs("dead.m4a"));
    ASSERT_TRUE(started.isError());
    EXPECT_EQ(started.error.code, "start_failed");
    EXPECT_NE(started.error.message.find("sound server"), std::string::npos) << started.error.message;
    EXPECT_EQ(call("isRecording").value, EncodableValue(false));
    expectError(call("stop"), "not_recording", "Not currently recording.");
    qputenv("PULSE_SERVER", saved);
    EXPECT_TRUE(QDir(dir.path()).isEmpty()); // no track was created
}

TEST_F(Plugin, RecoversTheTracksOfARecordingThatWasNeverStopped)
{
    // A recording whose program went away without a stop: its recorder is dropped, its tracks stay.
    {
        test::SoundFeeder feeder;
        feeder.play({ { "spk", test::sine(440, 1.0), true, 48000, true }, { "micsrc", test::sine(1000, 1.0), true, 48000, true } });
        // Made before the recorder, so that it outlives the levels the recorder's end still hands on.
        std::atomic<int> loudBlocks { 0 };
        MeetingRecorder recorder;
        recorder.setOnLevel([&](float level) { loudBlocks += level > 0.5f ? 1 : 0; });
        QFuture<void> started = recorder.start(path("77.system.caf"), path("77.mic.caf"));
        ASSERT_TRUE(test::spinUntil([&] { return started.isFinished(); }));
        ASSERT_TRUE(test::spinUntil([&] { return loudBlocks >= 20; }));
    }
    ASSERT_TRUE(QFile::exists(path("77.system.caf")));
    ASSERT_TRUE(QFile::exists(path("77.mic.caf")));
    // What was still on its way when the recorder went away is lost, and on a busy machine one side may have
    // got further than the other: both sides are there up to where the shorter track ends.
    const std::size_t shorter = std::min(test::readTrack(path("77.system.caf")).size(), test::readTrack(path("77.mic.caf")).size());

    const MethodResult r = call("recover", startArgs("77.m4a"));
    ASSERT_TRUE(r.isSuccess()) << r.error.message;
    EXPECT_EQ(r.value, EncodableValue(path("77.m4a")));
    EXPECT_FALSE(QFile::exists(path("77.system.caf")));
    EXPECT_FALSE(QFile::exists(path("77.mic.caf")));
    const std::vector<float> mix = test::decodeAudio(path("77.m4a"));
    // The last moments both tracks hold are in the mix, with both tones.
    ASSERT_GT(shorter, 8000u);
    ASSERT_GE(mix.size(), shorter);
    const float* tail = mix.data() + shorter - 8000;
    EXPECT_GT(test::toneAmplitude(tail, 6400, 440, 16000), 0.15);
    EXPECT_GT(test::toneAmplitude(tail, 6400, 1000, 16000), 0.15);

    // Nothing left to recover, and what cannot be recovered.
    expectError(call("recover", startArgs("77.m4a")), "not_recording", "Not currently recording.");
    expectError(call("recover", EncodableMap { { "path", "77.m4a" } }), "bad_args", "outputPath is required");
    listen();
    ASSERT_TRUE(call("start", startArgs("88.m4a")).isSuccess());
    expectError(call("recover", startArgs("88.m4a")), "already_recording", "A recording is already running.");
    ASSERT_TRUE(waitForLevels());
    ASSERT_TRUE(call("stop").isSuccess());
}

// Two asks to recover one recording that overlap (the start's recovery, and the one of a home made again when the
// same account signs in once more) mix it once: both hear that its file is made, and that file holds it whole.
TEST_F(Plugin, RecoveriesOfOneRecordingThatOverlapMixItOnce)
{
    const int rate = 16000;
    const double seconds = 20;
    writeToneTrack(path("66.system.caf"), 440, seconds);
    writeToneTrack(path("66.mic.caf"), 1000, seconds);

    QCoro::Task<MethodResult> first = channel.invokeMethod("recover", startArgs("66.m4a"));
    QCoro::Task<MethodResult> second = channel.invokeMethod("recover", startArgs("66.m4a"));
    for (QCoro::Task<MethodResult>* task : { &first, &second }) {
        const MethodResult r = test::await(std::move(*task));
        ASSERT_TRUE(r.isSuccess()) << r.error.code << ": " << r.error.message;
        EXPECT_EQ(r.value, EncodableValue(path("66.m4a")));
    }
    EXPECT_FALSE(QFile::exists(path("66.system.caf")));
    EXPECT_FALSE(QFile::exists(path("66.mic.caf")));
    EXPECT_FALSE(QFile::exists(path("66.m4a.part")));
    const std::vector<float> mix = test::decodeAudio(path("66.m4a"));
    ASSERT_GE(mix.size(), std::size_t((seconds - 0.5) * rate));
    // Both tones from its start to its end, with no stretch of another mix's bytes in between.
    for (std::size_t at = 0; at + 8000 <= std::size_t((seconds - 0.5) * rate); at += 8000) {
        EXPECT_GT(test::toneAmplitude(mix.data() + at, 6400, 440, rate), 0.15) << "at " << at;
        EXPECT_GT(test::toneAmplitude(mix.data() + at, 6400, 1000, rate), 0.15) << "at " << at;
    }
}

// A mix that finds no room on the disk says so, apart from its other failures: freeing space is what lets it
// succeed. The tracks stay for that later mix.
TEST_F(Plugin, ARecoveryThatFindsTheDiskFullSaysSoAndSucceedsOnceThereIsRoom)
{
    test::SmallDisk disk(4 << 20);
    if (!disk.available())
        GTEST_SKIP() << "no private mounts here";
    writeToneTrack(disk.filePath("55.system.caf"), 440, 10);
    writeToneTrack(disk.filePath("55.mic.caf"), 1000, 10);
    const QString output = disk.filePath("55.m4a");
    const EncodableValue arguments = EncodableMap { { "outputPath", output } };

    disk.fill();
    const MethodResult full = call("recover", arguments);
    ASSERT_TRUE(full.isError());
    EXPECT_EQ(full.error.code, "disk_full") << full.error.message;
    EXPECT_TRUE(QFile::exists(disk.filePath("55.system.caf")));
    EXPECT_TRUE(QFile::exists(disk.filePath("55.mic.caf")));
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_FALSE(QFile::exists(Mixdown::partialPath(output)));

    disk.empty();
    const MethodResult mixed = call("recover", arguments);
    ASSERT_TRUE(mixed.isSuccess()) << mixed.error.code << ": " << mixed.error.message;
    EXPECT_EQ(mixed.value, EncodableValue(output));
    EXPECT_FALSE(QFile::exists(disk.filePath("55.system.caf")));
    EXPECT_GE(test::decodeAudio(output).size(), std::size_t(9.5 * 16000));
}

TEST_F(Plugin, AStartThatCannotCreateItsTracksFails)
{
    const MethodResult r = call("start", EncodableMap { { "outputPath", path("missing/folder/x.m4a") } });
    ASSERT_TRUE(r.isError());
    EXPECT_EQ(r.error.code, "start_failed");
    EXPECT_FALSE(r.error.message.empty());
    expectError(call("stop"), "not_recording", "Not currently recording.");
}

} // namespace
