// test-env: pulse
// The capture plug-in on a sound server that goes away (killed as a crash or a restart of PipeWire or
// PulseAudio would) and on devices that go away: what comes back, what is reported, and how much of the
// recording counts as captured.
#include "aurivox/pulse_daemon.h"
#include "aurivox/sound_feeder.h"
#include "app/packages/aurivox/linux/aurivox_plugin.h"
#include "engine/engine.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "support/wait.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

double amplitudeAt(const std::vector<float>& mix, double fromSeconds, double toSeconds, double hz)
{
    const auto from = std::size_t(std::max(0.0, fromSeconds) * 16000);
    const auto to = std::min(mix.size(), std::size_t(std::max(0.0, toSeconds) * 16000));
    return to > from ? test::toneAmplitude(mix.data() + from, to - from, hz, 16000) : 0.0;
}

class CaptureLoss : public ::testing::Test
{
public:
    QTemporaryDir dir;
    test::PulseDaemon daemon { dir.path() };
    Engine engine;
    std::unique_ptr<AurivoxPlugin> plugin;
    MethodChannel channel { engine.appMessenger(), QString::fromLatin1(AurivoxPlugin::methodChannelName) };
    EventChannel levelChannel { engine.appMessenger(), QString::fromLatin1(AurivoxPlugin::levelChannelName) };
    EventChannel stateChannel { engine.appMessenger(), QString::fromLatin1(AurivoxPlugin::stateChannelName) };
    std::unique_ptr<test::SoundFeeder> feeder;
    std::vector<std::string> states;
    bool heard = false; // a level of the tones has come
    QString micModule; // the microphone's module on the server
    // The test's clock starts when the start is answered; the recording's own time line starts somewhere
    // within the start call, up to startTook seconds earlier.
    SteadyClock::time_point began;
    double startTook = 0;
    // When the last stop was called and answered, on the test's clock.
    double stopAsked = 0;
    double stopAnswered = 0;

    void TearDown() override
    {
        feeder.reset();
        plugin.reset();
    }

    void makePlugin(MeetingRecorder::Timing timing)
    {
        plugin = std::make_unique<AurivoxPlugin>(engine.platformMessenger(), timing);
        levelChannel.listen({ [this](const EncodableValue& batch) {
                                 if (const EncodableList* list = batch.list())
                                     for (const EncodableValue& level : *list)
                                         heard = heard || level.toNumber().value_or(0) > 0.1;
                             },
                              {}, {} });
        stateChannel.listen({ [this](const EncodableValue& v) { states.push_back(v.text() ? *v.text() : "?"); }, {}, {} });
    }
    // The call's tone on the speakers and the room's on the microphone, for as long as the server lives.
    // Kept ahead of the outputs: a feeder starved by a busy machine would leave gaps in the tones it plays.
    void playTones()
    {
        feeder = std::make_unique<test::SoundFeeder>();
        feeder->play({ { "spk", test::sine(440, 1.0), true, 48000, true },
                       { "micsrc", test::sine(1000, 1.0), true, 48000, true } });
    }
    MethodResult call(const std::string& method, const EncodableValue& arguments = {})
    {
        return test::await(channel.invokeMethod(method, arguments));
    }
    EncodableValue outputArgs() const { return EncodableMap { { "outputPath", output() } }; }
    QString output() const { return dir.filePath(QStringLiteral("1234.m4a")); }
    bool recording() { return call("isRecording").value == EncodableValue(true); }
    double elapsed() const { return std::chrono::duration<double>(SteadyClock::now() - began).count(); }
    // Starts, and waits until the tones are heard unless there are none to hear.
    void startRecording(bool tones = true)
    {
        const auto asked = SteadyClock::now();
        const MethodResult started = call("start", outputArgs());
        ASSERT_TRUE(started.isSuccess()) << started.error.message;
        began = SteadyClock::now();
        startTook = std::chrono::duration<double>(began - asked).count();
        // The tones are in the recording (a busy machine may start them late).
        heard = false;
        if (tones)
            ASSERT_TRUE(test::spinUntil([&] { return heard; }));
    }
    void recordUntil(double seconds)
    {
        ASSERT_TRUE(test::spinUntil([&] { return elapsed() >= seconds; }, int(seconds * 1000) + 10000));
    }
    // Stops and answers the mix, decoded.
    std::vector<float> stopAndDecode()
    {
        stopAsked = elapsed();
        const MethodResult stopped = call("stop");
        stopAnswered = elapsed();
        EXPECT_TRUE(stopped.isSuccess()) << stopped.error.message;
        EXPECT_EQ(stopped.value, EncodableValue(output()));
        return test::decodeAudio(output());
    }
    // What both tracks on disk hold once each has its tone over its last 0.4 s: how far both reach, and the
    // seconds of sound (not the silence the writer puts where none came) the poorer of the two holds. That is
    // what the recorder has taken in so far, wherever and however late a busy machine let it arrive.
    struct Held
    {
        double until = 0; // 0 while a track lacks its tone
        double sound = 0;
    };
    Held tonesInTheTracks() const
    {
        const std::vector<float> system = test::readTrack(dir.filePath(QStringLiteral("1234.system.caf")));
        const std::vector<float> mic = test::readTrack(dir.filePath(QStringLiteral("1234.mic.caf")));
        const double until = double(std::min(system.size(), mic.size())) / 16000;
        if (amplitudeAt(system, until - 0.4, until, 440) < 0.1 || amplitudeAt(mic, until - 0.4, until, 1000) < 0.1)
            return {};
        const auto sound = [](const std::vector<float>& track) {
            return double(std::count_if(track.begin(), track.end(), [](float v) { return v != 0.0f; })) / 16000;
        };
        return { until, std::min(sound(system), sound(mic)) };
    }
    // Waits until both tracks hold their tones, and answers what they hold then.
    Held waitForTonesInTheTracks()
    {
        Held held;
        test::spinUntil([&] { return (held = tonesInTheTracks()).until > 0; }, 20000);
        return held;
    }
    double captured()
    {
        const MethodResult answer = call("captured", outputArgs());
        EXPECT_TRUE(answer.isSuccess());
        return answer.value.toNumber().value_or(-1);
    }
};

TEST_F(CaptureLoss, BothSidesComeBackWhenTheServerReturns)
{
    struct Case
    {
        const char* what;
        double killedAt; // seconds into the recording
        double backAt;   // when the server is started again (a busy machine takes seconds to start it)
    };
    const Case cases[] = {
        { "killed at 1 s, back half a second later", 1.0, 1.5 },
        { "killed at 1 s, back at 5 s", 1.0, 5.0 },
        { "killed at 5 s, back half a second later", 5.0, 5.5 },
    };
    // Tries two seconds apart: the capture gives the server 40 s to come back, more than a busy machine takes to
    // start it again.
    makePlugin({ 2000ms, 300ms, 2000ms });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        states.clear();
        playTones();
        startRecording();
        recordUntil(c.killedAt);
        const Held held = waitForTonesInTheTracks();
        ASSERT_GT(held.until, 0) << "both tones reach their tracks";
        const double killAsked = elapsed();
        daemon.kill();
        // The server is gone by now at the latest: it is killed after its outputs' feeders, which a busy machine
        // takes a while to end.
        const double killed = elapsed();
        feeder.reset();
        ASSERT_TRUE(test::spinUntil([&] { return !states.empty(); }));
        EXPECT_EQ(states.front(), "paused");
        EXPECT_TRUE(recording()) << "the capture goes on while it gets its sides back";

        recordUntil(c.backAt);
        daemon.start();
        const double back = elapsed(); // the server takes clients from here on (or a moment before)
        playTones();
        ASSERT_TRUE(test::spinUntil([&] { return states.back() == "recording"; }, 20000));
        const double returned = elapsed();
        EXPECT_TRUE(recording());
        // The tones come through again (late on a busy machine) before the stretch compared below.
        heard = false;
        ASSERT_TRUE(test::spinUntil([&] { return heard; }, 20000));
        recordUntil(elapsed() + 3.0);
        const std::vector<float> mix = stopAndDecode();
        const double length = double(mix.size()) / 16000;
        EXPECT_EQ(states, (std::vector<std::string> { "paused", "recording" }));

        // The recording keeps its time line: the mix spans at least from the start's answer to the stop's call,
        // at most from the start's call to the stop's answer. A moment of the test's clock lies up to startTook
        // later in the mix.
        EXPECT_GE(length, stopAsked - 0.2);
        EXPECT_LE(length, stopAnswered + startTook + 0.2);
        // Both tones before the loss and again after the return, and silence while the server was gone.
        for (const double hz : { 440.0, 1000.0 }) {
            SCOPED_TRACE(hz);
            EXPECT_GT(amplitudeAt(mix, held.until - 0.4, held.until, hz), 0.1) << "what the tracks held before the loss";
            EXPECT_GT(amplitudeAt(mix, length - 1.5, length - 0.2, hz), 0.1);
            EXPECT_LT(amplitudeAt(mix, killed + startTook + 0.1, back - 0.1, hz), 0.02) << "silence while the server was gone";
        }
        // The time without a server was not captured (nor, on the test server, the up to 2 s its fresh
        // outputs take to deliver to a first listener).
        EXPECT_LT(captured(), length - (back - killed) + 0.1);
        EXPECT_GT(captured(), length - (returned - killAsked) - 3.0);
        std::printf("%s: back %.1f s after the kill, recording again %.1f s after that, captured %.1f of %.1f s\n",
                    c.what, back - killed, returned - back, captured(), length);
    }
}

// The sound is back when the server answers again, not when a side's next try comes nor the recorder's next
// question to the server: with both an hour apart, the server's socket appearing again brings both sides back.
// What the recording misses beyond the outage, counted in frames (the mix's length less the frames the server
// delivered), is printed: the gap between the server's return and the first captured frame, and the sound a
// busy server had taken but not yet sent when it was killed, which went with it.
TEST_F(CaptureLoss, TheSoundIsBackAsSoonAsTheServerAnswers)
{
    // The server has ten seconds to answer the try its socket brings: a busy machine takes seconds over a fresh one.
    makePlugin({ 1h, 300ms, 10000ms, 1h });
    // What a recording misses without any outage (its sides start a moment after its time line does, longer
    // on a busy machine) is no part of the gap: it is counted first and taken out.
    playTones();
    startRecording();
    recordUntil(3.0);
    const std::vector<float> plain = stopAndDecode();
    const double usual = double(plain.size()) / 16000 - captured();
    feeder.reset();

    playTones();
    startRecording();
    recordUntil(1.5);
    const double killAsked = elapsed();
    daemon.kill();
    // The server is gone by here at the latest, and no sooner than the kill was asked: the kill ends its
    // outputs' players first, which a busy machine takes tenths of a second over while the server still delivers.
    const double killed = elapsed();
    feeder.reset();
    ASSERT_TRUE(test::spinUntil([&] { return !states.empty(); }));
    EXPECT_EQ(states.front(), "paused");
    recordUntil(killed + 1.0);
    daemon.start(); // answers once the server takes clients
    const double back = elapsed();
    playTones();
    ASSERT_TRUE(test::spinUntil([&] { return states.back() == "recording"; }, 20000));
    // The tones come through again (late on a busy machine) before the stretch compared below.
    heard = false;
    ASSERT_TRUE(test::spinUntil([&] { return heard; }, 20000));
    recordUntil(std::max(back + 2.0, elapsed() + 1.5));

    const std::vector<float> mix = stopAndDecode();
    EXPECT_EQ(states, (std::vector<std::string> { "paused", "recording" }));
    const double outage = back - killed;
    const double missed = double(mix.size()) / 16000 - captured();
    std::printf("server away %.2f s (its kill took %.2f s), sound missed %.2f s (%.2f s without an outage): %.2f s more, "
                "at the kill and after the return\n",
                outage, killed - killAsked, missed, usual, missed - usual - outage);
    EXPECT_GT(missed, outage - 0.2) << "the time without a server was not captured";
    EXPECT_GT(amplitudeAt(mix, double(mix.size()) / 16000 - 1.2, double(mix.size()) / 16000 - 0.2, 440), 0.1);
}

TEST_F(CaptureLoss, ASideLostForGoodEndsTheCaptureAndItsStopStillSavesIt)
{
    struct Case
    {
        const char* what;
        std::function<void(CaptureLoss&)> lose;
        bool systemGoesOn; // the computer's audio is in the mix to the end
    };
    const Case cases[] = {
        { "the server is gone for good", [](CaptureLoss& t) { t.daemon.kill(); t.feeder.reset(); }, false },
        { "the microphone is unloaded and no other is there",
          [](CaptureLoss& t) { test::pactl({ "unload-module", t.micModule }); }, true },
    };
    // Tries a twentieth of a second apart, so that a side's tries are used up in a second; the server has two
    // seconds to answer a start on a busy machine.
    makePlugin({ 50ms, 50ms, 2000ms });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        states.clear();
        micModule = test::moduleOf(QStringLiteral("source_name=mic"));
        playTones();
        startRecording();
        recordUntil(1.5);
        const Held held = waitForTonesInTheTracks();
        ASSERT_GT(held.until, 0) << "both tones reach their tracks";
        // The loss happens somewhere in between: pactl takes its time on a busy machine.
        const double lost = elapsed();
        c.lose(*this);
        const double lostBy = elapsed();
        ASSERT_TRUE(test::spinUntil([&] { return !states.empty() && states.back() == "stopped"; }, 20000));
        EXPECT_EQ(states, (std::vector<std::string> { "paused", "stopped" }));
        EXPECT_FALSE(recording()) << "the capture ended by itself";
        recordUntil(lostBy + 2.0);

        const double wall = elapsed();
        const std::vector<float> mix = stopAndDecode();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("1234.system.caf")));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("1234.mic.caf")));
        // What the tracks held before the loss is in the mix, up to its end.
        EXPECT_GT(amplitudeAt(mix, held.until - 0.4, held.until, 440), 0.1);
        EXPECT_GT(amplitudeAt(mix, held.until - 0.4, held.until, 1000), 0.1);
        if (c.systemGoesOn) {
            EXPECT_GT(amplitudeAt(mix, lost + 0.2, double(mix.size()) / 16000 - 0.1, 440), 0.1);
        }
        // Only what came before the loss counts as captured, not the seconds after it. The recording's time line
        // begins within the start call, up to startTook before the test's clock.
        EXPECT_GT(captured(), held.sound - 0.05) << "the sound the tracks held before the loss counts";
        EXPECT_LT(captured(), lostBy + startTook + 0.5);
        EXPECT_LT(captured(), wall + startTook - 1.5);
        EXPECT_TRUE(call("stop").isError()) << "the recording is over";

        feeder.reset();
        daemon.kill();
        daemon.start();
    }
}

// A microphone that is there but cannot be recorded when the recording starts (the server takes no more recorders
// of it) is lost from the start: the app hears so, while the computer's audio records.
TEST_F(CaptureLoss, AMicrophoneThatCannotBeRecordedAtTheStartIsReportedLost)
{
    // No try of the microphone comes during the test: what the app hears is what the start reported.
    makePlugin({ 1h, 1h, 2000ms });
    std::optional<test::TakenSource> taken;
    ASSERT_NO_THROW(taken.emplace("mic"));
    startRecording(false);
    ASSERT_TRUE(recording()) << "the computer's audio records";
    ASSERT_TRUE(test::spinUntil([&] { return !states.empty(); }));
    EXPECT_EQ(states, std::vector<std::string> { "paused" });
    taken.reset();
    EXPECT_TRUE(call("stop").isSuccess());
}

TEST_F(CaptureLoss, SilenceIsCapturedAudio)
{
    // A muted microphone and an idle output: exact digital zeros, which compress to almost nothing.
    makePlugin({});
    test::pactl({ "set-source-mute", "mic", "1" });
    feeder = std::make_unique<test::SoundFeeder>();
    feeder->play({ { "spk", {} }, { "micsrc", {} } });
    startRecording(false);
    recordUntil(30.0);
    const double wall = elapsed();
    const std::vector<float> mix = stopAndDecode();
    EXPECT_GE(double(mix.size()) / 16000, stopAsked - 0.2);
    EXPECT_LE(double(mix.size()) / 16000, stopAnswered + startTook + 0.2);
    EXPECT_EQ(states, std::vector<std::string>());

    const qint64 bytes = QFileInfo(output()).size();
    std::printf("30 s of silence: %lld bytes (%.0f B/s), captured %.1f of %.1f s\n", (long long)bytes,
                double(bytes) / wall, captured(), wall);
    EXPECT_LT(double(bytes) / 4000, 0.6 * wall) << "the file's size alone would call most of it lost";
    EXPECT_GT(captured(), wall - 1.5);
    EXPECT_LE(captured(), stopAnswered + startTook + 0.2);
}

// A server that a busy machine holds back delivers the last moments before a stop late: the stop waits for them,
// so that the recording runs up to the stop with the sound the server took. A server that does not go on again
// does not hold the stop: what it delivered before is saved.
TEST_F(CaptureLoss, AStopKeepsTheLateSoundOfAServerHeldBackAndDoesNotWaitForAHungOne)
{
    struct Case
    {
        const char* what;
        bool goesOn; // the server goes on while the stop waits
    };
    const Case cases[] = {
        { "held back from half a second before the stop until after it", true },
        { "hung until the stop is over", false },
    };
    makePlugin({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playTones();
        startRecording();
        recordUntil(1.5);
        // What the server has handed on before it is held back: a busy server hands it on late.
        const Held held = waitForTonesInTheTracks();
        ASSERT_GT(held.until, 0) << "both tones reach their tracks";
        const double heldBack = elapsed();
        daemon.pause();
        recordUntil(heldBack + 0.5);
        std::optional<MethodResult> stopped;
        stopAsked = elapsed();
        channel.invokeMethod("stop", {}, [&](MethodResult result) { stopped = std::move(result); });
        // When the server went on: a stop gives up the sound of a side that has been quiet for two seconds.
        double resumed = 0;
        if (c.goesOn) {
            recordUntil(stopAsked + 0.3);
            daemon.resume();
            resumed = elapsed();
        }
        ASSERT_TRUE(test::spinUntil([&] { return stopped.has_value(); }, 30000));
        stopAnswered = elapsed();
        daemon.resume();
        ASSERT_TRUE(stopped->isSuccess()) << stopped->error.message;

        const std::vector<float> mix = test::decodeAudio(output());
        const double length = double(mix.size()) / 16000;
        EXPECT_LE(length, stopAnswered + startTook + 0.2);
        EXPECT_GT(amplitudeAt(mix, held.until - 0.4, held.until, 440), 0.1);
        EXPECT_GT(amplitudeAt(mix, held.until - 0.4, held.until, 1000), 0.1);
        if (c.goesOn) {
            // The recording's time line is ahead of the test's clock (by up to startTook): the stop lies at
            // stopAsked or later in the mix, and the sound from where the tracks stood when the server was held
            // back up to there came late.
            EXPECT_GE(length, stopAsked - 0.05) << "the sound up to the stop is in the recording";
            EXPECT_GT(captured(), held.sound + (stopAsked - held.until) - 0.2)
                << "as the server delivered it, not filled in (server going on " << resumed - stopAsked
                << " s after the stop was asked, stop answered at " << stopAnswered << " s)";
        } else {
            EXPECT_GT(captured(), held.sound - 0.05) << "what came before the server hung is kept";
        }
        std::printf("%s: stop asked at %.2f s, the mix %.2f s long, %.2f s captured\n", c.what, stopAsked, length,
                    captured());
        feeder.reset();
    }
}

} // namespace
