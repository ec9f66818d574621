// test-env: pulse
#include "app/packages/aurivox/linux/pulse_audio.h"
#include "aurivox/lagging_link.h"
#include "aurivox/pulse_daemon.h"
#include "aurivox/sound_feeder.h"
#include "support/threads.h"
#include "support/wait.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

using pulse::Event;

struct Block
{
    std::vector<float> left; // channel 0
    std::size_t frames = 0;
    int rate = 0;
    int channels = 0;
    double time = 0;
    double readAt = 0;
};

// Collects what a record stream delivers, from the sound-server thread.
class Collector
{
public:
    pulse::RecordCallbacks callbacks()
    {
        return { [this](const pulse::Frames& f) {
                    Block b;
                    b.frames = f.frameCount;
                    b.rate = f.sampleRate;
                    b.channels = f.channels;
                    b.time = f.time;
                    b.readAt = pulse::monotonicSeconds();
                    for (std::size_t i = 0; i < f.frameCount; ++i)
                        b.left.push_back(f.samples[i * std::size_t(f.channels)]);
                    std::lock_guard lock(mutex_);
                    blocks_.push_back(std::move(b));
                },
                 [this](const std::string& reason) {
                     std::lock_guard lock(mutex_);
                     endReason_ = reason;
                     ended_ = true;
                 } };
    }
    std::vector<Block> blocks() const
    {
        std::lock_guard lock(mutex_);
        return blocks_;
    }
    std::size_t frames() const
    {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& b : blocks_)
            n += b.frames;
        return n;
    }
    bool ended() const
    {
        std::lock_guard lock(mutex_);
        return ended_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Block> blocks_;
    bool ended_ = false;
    std::string endReason_;
};

class EventLog
{
public:
    std::function<void(const Event&)> handler()
    {
        return [this](const Event& e) {
            std::lock_guard lock(mutex_);
            events_.push_back(e);
        };
    }
    bool has(Event::Kind kind, const std::string& name = {}) const
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : events_)
            if (e.kind == kind && (name.empty() || e.name == name))
                return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

void setDefaults(const QString& sink, const QString& source)
{
    test::pactl({ "set-default-sink", sink });
    test::pactl({ "set-default-source", source });
}

TEST(PulseDevices, TellsDefaultsAndWhetherTheInputIsAMonitor)
{
    struct Case
    {
        QString sink, source;
        pulse::Devices expected;
    };
    const Case cases[] = {
        { "spk", "mic", { "spk", "spk.monitor", "mic", false, true } },
        { "micsrc", "mic", { "micsrc", "micsrc.monitor", "mic", false, true } },
        // A desktop without a microphone often makes a monitor its default input: that is no microphone.
        { "spk", "spk.monitor", { "spk", "spk.monitor", "spk.monitor", true, true } },
    };
    auto context = pulse::Context::connect("devices test");
    for (const Case& c : cases) {
        setDefaults(c.sink, c.source);
        const pulse::Devices d = context->devices();
        SCOPED_TRACE(c.sink.toStdString() + " / " + c.source.toStdString());
        EXPECT_EQ(d.defaultSink, c.expected.defaultSink);
        EXPECT_EQ(d.defaultSinkMonitor, c.expected.defaultSinkMonitor);
        EXPECT_EQ(d.defaultSource, c.expected.defaultSource);
        EXPECT_EQ(d.defaultSourceIsMonitor, c.expected.defaultSourceIsMonitor);
        EXPECT_EQ(d.hasInputSource, c.expected.hasInputSource);
    }
    setDefaults("spk", "mic");
}

TEST(PulseRecord, DeliversTheSinkMonitorAsFloatStampedOnTheMonotonicClock)
{
    setDefaults("spk", "mic");
    // The tone is kept ahead of the speakers, so that a busy machine cannot leave gaps in what they play.
    test::keepOutputsRunning();
    test::SoundFeeder feeder;
    feeder.play({ { "spk", test::sine(440, 1.0), true, 48000, true } });
    auto context = pulse::Context::connect("record test");
    Collector collector;
    const double opened = pulse::monotonicSeconds();
    auto stream = context->record("spk.monitor", "record test", collector.callbacks());
    ASSERT_TRUE(test::spinUntil([&] { return collector.frames() >= 48000; }));
    const double closing = pulse::monotonicSeconds();
    stream->close();

    const auto blocks = collector.blocks();
    ASSERT_GE(blocks.size(), 3u);
    // Blocks come in the monitor's own format, each at least the block length asked for but the last, which
    // the close ends; the stamps begin when the stream was opened, follow one another as the frames say, and
    // never put a block's sound after the moment it was read (that moment is late on a busy machine, the
    // stamps are not).
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        EXPECT_GT(b.rate, 0);
        EXPECT_GT(b.channels, 0);
        if (i + 1 < blocks.size())
            EXPECT_GE(double(b.frames) / b.rate, 0.049) << "block " << i;
        EXPECT_LE(b.time + double(b.frames) / b.rate, b.readAt + 0.015) << "block " << i;
        EXPECT_GE(b.time, opened - 0.5) << "block " << i;
        if (i + 1 < blocks.size()) {
            const double expectedNext = b.time + double(b.frames) / b.rate;
            EXPECT_NEAR(blocks[i + 1].time, expectedNext, 0.010) << "block " << i;
        }
    }
    // The tone comes back at the level it was played (0.5 amplitude); skip the first blocks, which may
    // hold silence from before the feeder started.
    std::vector<float> tail;
    for (std::size_t i = blocks.size() / 2; i < blocks.size(); ++i)
        tail.insert(tail.end(), blocks[i].left.begin(), blocks[i].left.end());
    EXPECT_NEAR(test::toneAmplitude(tail.data(), tail.size(), 440, blocks.back().rate), 0.5, 0.05);
    EXPECT_NEAR(test::rms(tail.data(), tail.size()), 0.354, 0.04);
    // The sound runs up to the close: what was still on its way then is handed on before it returns.
    EXPECT_GE(blocks.back().time + double(blocks.back().frames) / blocks.back().rate, closing - 0.005);
}

// A close hands on the sound up to its moment and nothing after it: the part block it hands on is the stream's
// last, also when the closing thread is slow to take the loop back while the sound goes on. Here the part block's
// own callback holds the sound-server thread until a tenth of a second more has come, as heard by a stream of
// another connection, so that more than a block lies in the socket by the time the close goes on.
TEST(PulseRecord, AClosesPartBlockIsTheLast)
{
    setDefaults("spk", "mic");
    test::keepOutputsRunning();
    auto other = pulse::Context::connect("other listener");
    Collector heard;
    auto otherStream = other->record("spk.monitor", "other listener", heard.callbacks());
    auto context = pulse::Context::connect("close test");
    std::atomic<bool> closing { false };
    std::mutex mutex;
    std::vector<double> duringClose; // the seconds of each block handed on while the close ran
    pulse::RecordCallbacks callbacks;
    callbacks.onFrames = [&](const pulse::Frames& f) {
        if (!closing)
            return;
        const double seconds = double(f.frameCount) / f.sampleRate;
        {
            std::lock_guard lock(mutex);
            duringClose.push_back(seconds);
        }
        if (seconds >= 0.049)
            return;
        const std::size_t from = heard.frames();
        const double giveUp = pulse::monotonicSeconds() + 10;
        while (heard.frames() < from + std::size_t(f.sampleRate) / 10 && pulse::monotonicSeconds() < giveUp)
            std::this_thread::yield();
    };
    auto stream = context->record("spk.monitor", "close test", callbacks);
    ASSERT_TRUE(test::spinUntil([&] { return heard.frames() >= 24000; }));
    closing = true;
    stream->close();
    otherStream->close();

    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i + 1 < duringClose.size(); ++i)
        EXPECT_GE(duringClose[i], 0.049) << "block " << i << " of " << duringClose.size() << " handed on by the close";
}

// A close waits for the sound still on its way for as long as it keeps coming, up to a cap past its moment.
TEST(PulseRecord, ACloseWaitsWhileSoundKeepsComingUpToItsCap)
{
    using std::chrono::milliseconds;
    const pulse::LateSound limits { milliseconds(2000), milliseconds(10000) };
    const auto least = std::chrono::microseconds(200000);
    struct Case
    {
        const char* what;
        double began, lastArrival;
        double deadline;
    };
    // The moment is at 100 s.
    const Case cases[] = {
        { "nothing came since the close began", 100.5, 100.5, 102.5 },
        { "sound keeps coming", 100.5, 104.0, 106.0 },
        { "sound that trickles on is given up at the cap", 100.5, 109.0, 110.0 },
        { "a close that begins past the cap waits two blocks", 115.0, 115.0, 115.2 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(pulse::lateSoundDeadline(100.0, c.began, c.lastArrival, limits, least), c.deadline) << c.what;
}

// A server that never catches up (here it hands the sound on at a quarter of its pace, and has fallen a second
// behind) cannot hold a close: it gives up at its cap past the moment, with the sound still coming, and hands
// on what came by then.
TEST(PulseRecord, ACloseGivesUpOnAServerThatNeverCatchesUp)
{
    setDefaults("spk", "mic");
    test::keepOutputsRunning();
    QTemporaryDir folder;
    test::LaggingLink link(folder.path());
    auto context = pulse::Context::connect("trickle test");
    Collector collector;
    auto stream = context->record("spk.monitor", "trickle test", collector.callbacks());
    ASSERT_TRUE(test::spinUntil([&] { return collector.frames() > 0; }));
    link.holdBack(std::chrono::milliseconds(0), 4.0);
    const auto behind = [&] {
        const auto blocks = collector.blocks();
        const Block& last = blocks.back();
        return pulse::monotonicSeconds() - (last.time + double(last.frames) / last.rate);
    };
    ASSERT_TRUE(test::spinUntil([&] { return link.lateBytes() > 0 && behind() >= 1.0; }, 30000));
    const double moment = pulse::monotonicSeconds();
    // Sound keeps coming all the while: only the cap ends the wait.
    stream->closeAt(moment, { std::chrono::milliseconds(2000), std::chrono::milliseconds(500) });

    const auto blocks = collector.blocks();
    const Block& last = blocks.back();
    EXPECT_LT(last.time + double(last.frames) / last.rate, moment - 0.25);
}

// Write calls made so far by this process's sound-server threads, as the kernel counts them.
long soundThreadWrites()
{
    long writes = 0;
    for (const QString& thread : test::threadsNamed("sound-server")) {
        QFile io(thread + "/io");
        if (!io.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : io.readAll().split('\n'))
            if (line.startsWith("syscw:"))
                writes += line.mid(6).trimmed().toLong();
    }
    return writes;
}

// While sound flows, the sound-server thread reads what came and sleeps: it writes nothing of its own. A loop
// that woke itself through a pipe wrote it for every pass, hundreds of times a second. The connection keeps to
// the socket here, as with a server that shares no memory: through shared memory, the pieces taken are handed
// back to the server through the shared ring, which wakes it, so the writes there follow the pieces it sends.
TEST(PulseRecord, TheSoundThreadWakesItselfForNothingWhileSoundFlows)
{
    QTemporaryDir dir;
    QFile conf(dir.filePath("client.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("enable-shm = no\n");
    conf.close();
    ASSERT_FALSE(qEnvironmentVariableIsSet("PULSE_CLIENTCONFIG"));
    qputenv("PULSE_CLIENTCONFIG", conf.fileName().toUtf8());
    auto restore = qScopeGuard([] { qunsetenv("PULSE_CLIENTCONFIG"); });
    setDefaults("spk", "mic");
    test::keepOutputsRunning();
    test::SoundFeeder feeder;
    feeder.play({ { "spk", test::sine(440, 1.0), true, 48000, true } });
    auto context = pulse::Context::connect("quiet test");
    Collector collector;
    auto stream = context->record("spk.monitor", "quiet test", collector.callbacks());
    ASSERT_TRUE(test::spinUntil([&] { return collector.frames() >= 12000; }));
    const long writesBefore = soundThreadWrites();
    const std::size_t blocksBefore = collector.blocks().size();
    ASSERT_TRUE(test::spinUntil([&] { return collector.blocks().size() >= blocksBefore + 20; }));
    const long writes = soundThreadWrites() - writesBefore;
    stream->close();
    // The stream's timing reports are asked for now and then; nothing else is written.
    EXPECT_LT(writes, 10) << "over 20 blocks of sound";
}

// Where the clicks of a train lie on the monotonic clock, as a stream stamped them.
std::vector<double> clickTimes(const std::vector<Block>& blocks)
{
    std::vector<double> at;
    double quietUntil = 0;
    for (const Block& b : blocks)
        for (std::size_t i = 0; i < b.left.size(); ++i) {
            const double t = b.time + double(i) / b.rate;
            if (t >= quietUntil && std::abs(b.left[i]) > 0.3f) {
                at.push_back(t);
                quietUntil = t + 0.01;
            }
        }
    return at;
}

// A click train played on the speakers, over and over, and a stream of a connection of its own that hears it:
// what another stream's stamps are compared with.
class ClickReference : public Collector
{
    test::SoundFeeder feeder_;
    std::unique_ptr<pulse::Context> context_;

public:
    explicit ClickReference(std::vector<float> train)
    {
        feeder_.play({ { "spk", std::move(train), true, 48000, true } });
        context_ = pulse::Context::connect("reference");
        stream = context_->record("spk.monitor", "reference", callbacks());
    }

    std::unique_ptr<pulse::RecordStream> stream; // closed before its connection goes
};

// Every click the reference heard from `from` to `to` is in `blocks`, stamped alike: each timing report is good to
// a few milliseconds (10 ms on a busy machine), and the clicks of the trains played are 50 ms apart or more, so
// that the nearest click is always the same one. Answers how many clicks were compared.
std::size_t expectClicksStampedAlike(const std::vector<Block>& blocks, const std::vector<Block>& referenceBlocks,
                                     double from, double to)
{
    const auto got = clickTimes(blocks);
    std::size_t compared = 0;
    for (const double t : clickTimes(referenceBlocks)) {
        if (t < from || t > to)
            continue;
        ++compared;
        const auto nearest = std::min_element(got.begin(), got.end(), [&](double a, double b) {
            return std::abs(a - t) < std::abs(b - t);
        });
        if (nearest == got.end()) {
            ADD_FAILURE() << "no click at all, the reference heard one at " << t - from << " s";
            break;
        }
        EXPECT_NEAR(*nearest, t, 0.015) << "click at " << t - from << " s";
    }
    return compared;
}

// A stream opened while clicks play must hand on the frames that came before the server's first timing
// report (without them its first block begins late, and so does a track that starts with it), and stamp
// every click where a stream that was running long before stamps it, also while its own sound-server
// thread is held up: a stamp comes from the moment the server made its report, not from when it was read.
TEST(PulseRecord, KeepsTheFramesBeforeTheFirstTimingReportAndStampsEveryClickAlike)
{
    setDefaults("spk", "mic");
    test::keepOutputsRunning();
    ClickReference reference(test::clickTrain(0.0, 0.05, 120, 6.0));
    ASSERT_TRUE(test::spinUntil([&] { return clickTimes(reference.blocks()).size() >= 10; }));

    auto context = pulse::Context::connect("late");
    // A second stream of the same connection, once armed, holds the sound-server thread for 150 ms; its
    // blocks of 1 ms make that start at once, before the first timing report of the stream under test.
    std::atomic<bool> armed { false };
    std::atomic<bool> holding { false };
    std::atomic<bool> release { false };
    auto busy = context->record("spk.monitor", "busy", { [&](const pulse::Frames&) {
                                                            if (!armed || holding.exchange(true))
                                                                return;
                                                            while (!release)
                                                                std::this_thread::yield();
                                                        },
                                                         {} },
                                std::chrono::milliseconds(1));
    Collector late;
    const std::vector<Block> heardBeforeAsked = reference.blocks();
    const double asked = pulse::monotonicSeconds();
    auto lateStream = context->record("spk.monitor", "late", late.callbacks());
    const double returned = pulse::monotonicSeconds();
    armed = true;
    ASSERT_TRUE(test::spinUntil([&] { return holding.load(); }));
    const double heldFrom = pulse::monotonicSeconds();
    test::spinUntil([&] { return pulse::monotonicSeconds() - heldFrom >= 0.15; });
    release = true;
    ASSERT_TRUE(test::spinUntil([&] { return late.frames() >= 48000; }));
    lateStream->close();
    busy->close();
    const auto end = [](const Block& b) { return b.time + double(b.frames) / b.rate; };
    const auto blocks = late.blocks();
    ASSERT_FALSE(blocks.empty());
    // The reference's own connection may deliver later on a busy machine: it is heard out over the whole
    // stretch the stream under test recorded, so that every click of that stretch is compared.
    ASSERT_TRUE(test::spinUntil([&] {
        const auto r = reference.blocks();
        return !r.empty() && end(r.back()) >= end(blocks.back());
    }));
    reference.stream->close();
    const auto referenceBlocks = reference.blocks();
    // Sound flows from the moment the stream runs: what came while the thread was held is there too, and none
    // of it is placed before the stream was asked for (a report of a busy server places it late, and the
    // earliest of a few is kept). The moment is told on the output's clock, by which every block is stamped: a
    // busy machine can hold the test server up, and its output then plays what it owes at once, behind our
    // clock, so that the first sound a new stream gets is older than the moment it was asked for; it is no older
    // than the sound the reference had got by then.
    const double outputAtAsked = std::min(asked, end(heardBeforeAsked.back()));
    EXPECT_GT(blocks.front().time, outputAtAsked - 0.005) << "asked for at " << asked;
    EXPECT_LT(blocks.front().time, returned + 0.05);
    for (std::size_t i = 1; i < blocks.size(); ++i)
        EXPECT_NEAR(blocks[i].time, blocks[i - 1].time + double(blocks[i - 1].frames) / blocks[i - 1].rate, 0.015)
            << "block " << i;
    const double from = blocks.front().time + 0.02;
    const double to = std::min(end(blocks.back()), end(referenceBlocks.back())) - 0.02;
    EXPECT_GE(expectClicksStampedAlike(blocks, referenceBlocks, from, to), 15u);
}

// A stream that ends, or is closed, while the sound it has read still waits for its time to settle keeps that
// sound, each click where a stream that was running before stamps it. Here the wait is made longer than the case,
// so that all the stream has read is still held when its server is killed or it is closed.
TEST(PulseRecord, KeepsTheSoundWaitingForItsTimeWhenItEndsOrCloses)
{
    struct Case
    {
        const char* name;
        bool serverDies;
    };
    for (const Case& c : { Case { "the server dies", true }, Case { "the stream is closed", false } }) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        test::PulseDaemon daemon { folder.path() };
        ClickReference reference(test::clickTrain(0.0, 0.25, 40, 10.0));
        ASSERT_TRUE(test::spinUntil([&] { return clickTimes(reference.blocks()).size() >= 2; }));

        auto context = pulse::Context::connect("held");
        Collector held;
        std::vector<pulse::RecordRequest> requests;
        requests.push_back({ "spk.monitor", "held", held.callbacks(), std::chrono::milliseconds(50), std::chrono::minutes(10) });
        std::vector<pulse::RecordOutcome> started = context->record(std::move(requests));
        ASSERT_TRUE(started.front().stream) << started.front().error;
        const std::size_t heardThen = reference.frames();
        ASSERT_TRUE(test::spinUntil([&] { return reference.frames() >= heardThen + 48000; }));
        ASSERT_EQ(held.frames(), 0u) << "the sound was not held";
        if (c.serverDies) {
            daemon.kill();
            ASSERT_TRUE(test::spinUntil([&] { return held.ended(); }));
        }
        started.front().stream->close();
        reference.stream->close();

        // A busy machine may leave the stream a little behind the reference when the server dies.
        EXPECT_GE(held.frames(), 24000u);
        const auto blocks = held.blocks();
        if (!blocks.empty())
            EXPECT_GE(expectClicksStampedAlike(blocks, reference.blocks(), blocks.front().time + 0.02, blocks.back().time), 2u);
    }
}

TEST(PulseRecord, PlacesTheSoundAfterASuspendedDeviceWakesWhereItReallyIs)
{
    // An idle output is suspended by the server and woken when sound plays again; the time in between
    // must show as a gap, not vanish.
    auto context = pulse::Context::connect("suspend test");
    Collector collector;
    auto stream = context->record("spk.monitor", "suspend test", collector.callbacks());
    ASSERT_TRUE(test::spinUntil([&] { return collector.blocks().size() >= 3; }));
    test::pactl({ "suspend-sink", "spk", "1" });
    const double suspended = pulse::monotonicSeconds();
    ASSERT_TRUE(test::spinUntil([&] { return pulse::monotonicSeconds() - suspended >= 0.6; }));
    // The device wakes somewhere within the pactl call, which a busy machine may take tenths of a second over.
    const double resuming = pulse::monotonicSeconds();
    test::pactl({ "suspend-sink", "spk", "0" });
    const double resumed = pulse::monotonicSeconds();
    // Heard out until a tenth of a second of sound has come after the wake-up: on a busy machine the blocks
    // from before the suspension may still be arriving when it ends.
    ASSERT_TRUE(test::spinUntil([&] {
        double after = 0;
        for (const Block& b : collector.blocks())
            if (b.readAt > resumed)
                after += double(b.frames) / b.rate;
        return after >= 0.1;
    }));
    stream->close();

    const auto blocks = collector.blocks();
    // The first block that begins after the suspension started is stamped after the wake-up was asked for.
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        const double expected = blocks[i - 1].time + double(blocks[i - 1].frames) / blocks[i - 1].rate;
        if (blocks[i].time - expected > 0.1) {
            EXPECT_GE(blocks[i].time, resuming - 0.05) << std::fixed << "the wake-up was asked for at " << resuming
                                                       << " and done by " << resumed;
            return;
        }
    }
    ADD_FAILURE() << "no gap where the device slept";
}

TEST(PulseRecord, EndsWhenItsDeviceGoesAwayInsteadOfMovingElsewhere)
{
    const QString module = test::pactl({ "load-module", "module-null-sink", "sink_name=gone" });
    auto context = pulse::Context::connect("end test");
    Collector collector;
    auto stream = context->record("gone.monitor", "end test", collector.callbacks());
    ASSERT_TRUE(test::spinUntil([&] { return collector.frames() > 0; }));
    test::pactl({ "unload-module", module });
    EXPECT_TRUE(test::spinUntil([&] { return collector.ended(); }));
    stream->close();
    stream->close(); // twice is harmless
}

// A stream whose server dies hands on the sound it read before the end, also the block it was gathering: here a
// block of a second, half of which has come when the server is killed (as a stream of another connection,
// reading a twentieth of a second at a time, hears it).
TEST(PulseRecord, AStreamWhoseServerDiesHandsOnTheBlockItWasGathering)
{
    QTemporaryDir folder;
    test::PulseDaemon daemon { folder.path() };
    auto other = pulse::Context::connect("other listener");
    Collector heard;
    auto otherStream = other->record("spk.monitor", "other listener", heard.callbacks());
    auto context = pulse::Context::connect("end test");
    Collector collector;
    auto stream = context->record("spk.monitor", "end test", collector.callbacks(), std::chrono::seconds(1));
    ASSERT_TRUE(test::spinUntil([&] { return collector.frames() > 0; }));
    const std::size_t firstBlock = collector.frames();
    const std::size_t heardThen = heard.frames();
    const std::size_t half = firstBlock / 2;
    ASSERT_TRUE(test::spinUntil([&] { return heard.frames() >= heardThen + half; }));
    daemon.kill();
    ASSERT_TRUE(test::spinUntil([&] { return collector.ended(); }));
    EXPECT_GE(collector.frames(), firstBlock + half / 2) << "first block " << firstBlock;
    stream->close();
    otherStream->close();
}

TEST(PulseRecord, FailsForAnUnknownSource)
{
    auto context = pulse::Context::connect("unknown test");
    Collector collector;
    EXPECT_THROW(context->record("no-such-source", "x", collector.callbacks()), pulse::Error);
}

// Streams started together each come out on their own: one source that is not there fails its own stream only.
TEST(PulseRecord, StreamsStartedTogetherStartOrFailEachOnItsOwn)
{
    auto context = pulse::Context::connect("together test");
    Collector speakers;
    Collector missing;
    Collector microphone;
    std::vector<pulse::RecordRequest> requests;
    requests.push_back({ "spk.monitor", "speakers", speakers.callbacks() });
    requests.push_back({ "no-such-source", "missing", missing.callbacks() });
    requests.push_back({ "mic", "microphone", microphone.callbacks() });
    std::vector<pulse::RecordOutcome> started = context->record(std::move(requests));
    ASSERT_EQ(started.size(), 3u);
    ASSERT_TRUE(started[0].stream);
    EXPECT_EQ(started[0].stream->source(), "spk.monitor");
    EXPECT_FALSE(started[1].stream);
    EXPECT_NE(started[1].error.find("no-such-source"), std::string::npos) << started[1].error;
    ASSERT_TRUE(started[2].stream);
    EXPECT_EQ(started[2].stream->source(), "mic");
    EXPECT_TRUE(test::spinUntil([&] { return speakers.frames() > 0 && microphone.frames() > 0; }));
    started[0].stream->close();
    started[2].stream->close();
    EXPECT_EQ(missing.frames(), 0u);
}

TEST(PulseEvents, ReportsChangedDefaultsAndRemovedDevices)
{
    setDefaults("spk", "mic");
    auto context = pulse::Context::connect("events test");
    EventLog log;
    context->setEventHandler(log.handler());

    test::pactl({ "set-default-source", "spk.monitor" });
    EXPECT_TRUE(test::spinUntil([&] { return log.has(Event::Kind::DefaultSourceChanged, "spk.monitor"); }));
    test::pactl({ "set-default-sink", "micsrc" });
    EXPECT_TRUE(test::spinUntil([&] { return log.has(Event::Kind::DefaultSinkChanged, "micsrc"); }));
    EXPECT_FALSE(log.has(Event::Kind::DefaultSourceChanged, "mic")); // only what changed is told

    const QString module = test::pactl({ "load-module", "module-null-sink", "sink_name=brief" });
    test::pactl({ "unload-module", module });
    EXPECT_TRUE(test::spinUntil([&] { return log.has(Event::Kind::SinkRemoved); }));
    EXPECT_TRUE(test::spinUntil([&] { return log.has(Event::Kind::SourceRemoved); })); // its monitor
    setDefaults("spk", "mic");
    EXPECT_TRUE(test::spinUntil([&] { return log.has(Event::Kind::DefaultSourceChanged, "mic"); }));

    context->setEventHandler({}); // stops delivery
}

TEST(PulseContext, FailsQuicklyWithoutAServer)
{
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    EXPECT_THROW(pulse::Context::connect("dead test", std::chrono::milliseconds(2000)), pulse::Error);
    qputenv("PULSE_SERVER", saved);
}

} // namespace
