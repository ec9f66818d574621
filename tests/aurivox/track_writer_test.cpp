#include "app/packages/aurivox/linux/track_writer.h"

#include "support/file_modes.h"
#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>

#include <sndfile.h>

namespace {

// Before any thread starts: every thread must see the small disks this program mounts.
[[maybe_unused]] const bool kPrivateMounts = test::usePrivateMounts();

constexpr double kStart = 5000.0; // a recording's start on the monotonic clock

// The time of a buffer whose first frame belongs at `frame`; half a frame away from the start, so that
// truncation toward zero lands on the frame itself whatever the rounding of the seconds.
double timeOfFrame(double frame)
{
    return kStart + (frame + (frame < 0 ? -0.5 : 0.5)) / TrackWriter::sampleRate;
}

// A track in memory that remembers every write, and can be told to fail some of them.
class MemorySink final : public TrackSink
{
public:
    struct Shared
    {
        std::mutex mutex;
        std::vector<float> samples;
        std::vector<std::int64_t> writes;
        std::vector<int> failingWrites; // indexes of the writes that fail
        std::int64_t partialWriteFrames = -1;
    };

    explicit MemorySink(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    std::int64_t write(const float* samples, std::int64_t frames, TrackWriteError& error) override
    {
        std::lock_guard lock(shared_->mutex);
        const int index = static_cast<int>(shared_->writes.size());
        shared_->writes.push_back(frames);
        if (std::find(shared_->failingWrites.begin(), shared_->failingWrites.end(), index) != shared_->failingWrites.end()) {
            const std::int64_t kept = std::max<std::int64_t>(shared_->partialWriteFrames, 0);
            shared_->samples.insert(shared_->samples.end(), samples, samples + kept);
            error = {"disk full", true};
            return kept;
        }
        shared_->samples.insert(shared_->samples.end(), samples, samples + frames);
        return frames;
    }

private:
    std::shared_ptr<Shared> shared_;
};

struct Track
{
    std::shared_ptr<MemorySink::Shared> memory = std::make_shared<MemorySink::Shared>();
    std::vector<TrackWriteError> failures; // as the writer reported them
    std::unique_ptr<TrackWriter> writer = std::make_unique<TrackWriter>(
        std::make_unique<MemorySink>(memory), kStart, "mic", [this](const TrackWriteError& e) { failures.push_back(e); });
};

// A buffer already in the track format whose samples count 1, 2, 3 ... so that silence (0) and cuts
// show in what was written.
AudioBuffer counting(std::int64_t frames, double atFrame)
{
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (std::int64_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(i + 1);
    return AudioBuffer::fromFloats(samples, TrackWriter::sampleRate, 1, timeOfFrame(atFrame));
}

struct Placed
{
    std::int64_t frames;
    double atFrame;
};

struct PlacementCase
{
    const char* name;
    std::vector<Placed> buffers;
    std::vector<std::int64_t> writes; // the sizes handed to the track, in order
    std::int64_t length;
    std::vector<std::pair<std::int64_t, float>> samples; // some (frame, value) of the result
};

TEST(TrackWriter, PlacesEveryBufferByItsTime)
{
    const PlacementCase cases[] = {
        {"first buffer exactly at the start", {{1000, 0}}, {1000}, 1000, {{0, 1.0f}, {999, 1000.0f}}},
        {"gap of exactly 1600 frames is closed", {{1000, 0}, {1000, 2600}}, {1000, 1000}, 2000, {{1000, 1.0f}}},
        {"gap of 1601 frames is filled with silence",
         {{1000, 0}, {1000, 2601}},
         {1000, 1601, 1000},
         3601,
         {{1000, 0.0f}, {2600, 0.0f}, {2601, 1.0f}}},
        {"gap of 20000 frames in chunks of 8192",
         {{1000, 0}, {1000, 21000}},
         {1000, 8192, 8192, 3616, 1000},
         22000,
         {{20999, 0.0f}, {21000, 1.0f}}},
        {"overlap of 1600 frames is written as it comes", {{4000, 0}, {1000, 2400}}, {4000, 1000}, 5000, {{4000, 1.0f}}},
        {"overlap of 1601 frames cuts the front of the buffer",
         {{4000, 0}, {4000, 2399}},
         {4000, 2399},
         6399,
         {{3999, 4000.0f}, {4000, 1602.0f}, {6398, 4000.0f}}},
        {"overlap longer than the buffer drops it", {{4000, 0}, {1000, 0}}, {4000}, 4000, {}},
        // Two sources rarely begin at the same moment: an empty track places its first buffer to the frame.
        {"first buffer 100 frames late starts after silence", {{1000, 100}}, {100, 1000}, 1100, {{99, 0.0f}, {100, 1.0f}}},
        {"first buffer 100 frames early loses what lies before the start", {{1000, -100}}, {900}, 900, {{0, 101.0f}}},
        {"more than 1600 frames early loses what lies before the start", {{4000, -2000}}, {2000}, 2000, {{0, 2001.0f}}},
        {"ending before the start drops it", {{1000, -3000}}, {}, 0, {}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        Track track;
        for (const Placed& b : c.buffers)
            track.writer->append(counting(b.frames, b.atFrame));
        track.writer->drain();
        EXPECT_EQ(track.memory->writes, c.writes);
        EXPECT_EQ(track.writer->framesWritten(), c.length);
        ASSERT_EQ(static_cast<std::int64_t>(track.memory->samples.size()), c.length);
        for (const auto& [frame, value] : c.samples)
            EXPECT_EQ(track.memory->samples[frame], value) << "frame " << frame;
    }
}

std::vector<float> sine(double frequency, double amplitude, int rate, int channels, std::int64_t fromFrame, std::int64_t frames)
{
    std::vector<float> out(static_cast<std::size_t>(frames * channels));
    for (std::int64_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(fromFrame + i) / rate);
        for (int ch = 0; ch < channels; ++ch)
            out[i * channels + ch] = static_cast<float>(v);
    }
    return out;
}

float rmsOf(const std::vector<float>& s, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return static_cast<float>(std::sqrt(sum / double(to - from)));
}

// Buffers of 10 ms as capture hands them over; a resampler made anew for each of them would lose its
// filter history at every boundary and the tone would click 100 times a second.
TEST(TrackWriter, ResamplesAContinuousToneWithoutSeams)
{
    Track track;
    const int rate = 48000;
    const std::int64_t per = 480;
    for (int k = 0; k < 200; ++k) {
        const std::int64_t from = k * per;
        track.writer->append(AudioBuffer::fromFloats(sine(440, 0.5, rate, 2, from, per), rate, 2,
                                                     kStart + double(from) / rate));
    }
    track.writer->drain();
    const std::vector<float>& out = track.memory->samples;
    // Two seconds at 16 kHz, less the few frames that the resampler holds back once.
    EXPECT_NEAR(double(out.size()), 32000.0, 64.0);
    // The largest step a 440 Hz tone of this size can take between two samples at 16 kHz.
    const float peak = 0.5f * std::numbers::sqrt2_v<float>; // the two channels add up in mono
    const float maxStep = peak * 2 * std::numbers::pi_v<float> * 440 / 16000 * 1.1f;
    for (std::size_t i = 200; i < out.size(); ++i)
        ASSERT_LE(std::fabs(out[i] - out[i - 1]), maxStep) << "seam at frame " << i;
    EXPECT_NEAR(rmsOf(out, 200, out.size()), peak / std::numbers::sqrt2_v<float>, 0.02);
}

TEST(TrackWriter, FollowsASourceThatChangesItsFormat)
{
    Track track;
    // One second of a stereo float source at 48 kHz, then a mono 16-bit source at 44.1 kHz (another
    // microphone) from one second on.
    for (int k = 0; k < 10; ++k)
        track.writer->append(AudioBuffer::fromFloats(sine(300, 0.5, 48000, 2, k * 4800, 4800), 48000, 2, kStart + k * 0.1));
    for (int k = 0; k < 10; ++k) {
        std::vector<std::int16_t> s16;
        for (float v : sine(300, 0.25, 44100, 1, k * 4410, 4410))
            s16.push_back(static_cast<std::int16_t>(std::lround(v * 32767)));
        track.writer->append(AudioBuffer::fromS16(s16, 44100, 1, kStart + 1.0 + k * 0.1));
    }
    track.writer->drain();
    const std::vector<float>& out = track.memory->samples;
    EXPECT_NEAR(double(out.size()), 32000.0, 128.0);
    EXPECT_NEAR(rmsOf(out, 1000, 15000), 0.5, 0.02);  // stereo 0.5 + 0.5 at -3 dB each, as RMS
    EXPECT_NEAR(rmsOf(out, 17000, 31000), 0.25 / std::numbers::sqrt2, 0.01);
}

TEST(TrackWriter, PassesTheTrackFormatThroughUntouchedAndKeepsItsLevel)
{
    Track track;
    std::vector<float> samples = sine(1000, 0.3, 16000, 1, 0, 1600);
    samples[7] = 0.123456789f; // survives only if nothing converts it
    track.writer->append(AudioBuffer::fromFloats(samples, 16000, 1, timeOfFrame(0)));
    track.writer->append(AudioBuffer::fromFloats(std::vector<float>(800, 0.5f), 16000, 1, timeOfFrame(1600)));
    track.writer->drain();
    ASSERT_EQ(track.memory->samples.size(), 2400u);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), track.memory->samples.begin()));
    EXPECT_FLOAT_EQ(track.writer->lastLevel(), 0.5f);

    // An empty buffer changes nothing, the level included.
    track.writer->append(AudioBuffer::fromFloats({}, 16000, 1, timeOfFrame(2400)));
    track.writer->drain();
    EXPECT_EQ(track.writer->framesWritten(), 2400);
    EXPECT_FLOAT_EQ(track.writer->lastLevel(), 0.5f);
}

QStringList capturedWarnings;
void captureWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedWarnings << message;
}

// A write that fails (a full disk) once only cost its own buffer, and the track went on with a hole that
// nobody was told about. Now the track stops there, keeps what reached it and says so once.
TEST(TrackWriter, TheFirstFailedWriteStopsTheTrackAndSaysSoOnce)
{
    struct Case
    {
        const char* name;
        std::vector<Placed> buffers;
        std::vector<int> failing;
        std::int64_t partial;
        std::vector<std::int64_t> writes;
        std::int64_t length;
    };
    const Case cases[] = {
        {"a buffer", {{1000, 0}, {1000, 1000}, {1000, 2000}}, {1}, 0, {1000, 1000}, 1000},
        // Half of it reached the disk: the track counts what is really there.
        {"half a buffer", {{1000, 0}, {1000, 1000}, {1000, 2000}}, {1}, 500, {1000, 1000}, 1500},
        // Silence that cannot be written is a failure like any other: the buffer after it never comes.
        {"silence", {{1000, 0}, {1000, 5000}, {1000, 6000}}, {1}, 0, {1000, 4000}, 1000},
        {"the first write", {{1000, 0}, {1000, 1000}}, {0}, 0, {1000}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track track;
        track.memory->failingWrites = c.failing;
        track.memory->partialWriteFrames = c.partial;
        capturedWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
        for (const Placed& b : c.buffers)
            track.writer->append(counting(b.frames, b.atFrame));
        track.writer->drain();
        qInstallMessageHandler(previous);
        EXPECT_EQ(track.memory->writes, c.writes);
        EXPECT_EQ(track.writer->framesWritten(), c.length);
        EXPECT_EQ(static_cast<std::int64_t>(track.memory->samples.size()), c.length);
        EXPECT_TRUE(track.writer->failed());
        ASSERT_EQ(track.failures.size(), 1u);
        EXPECT_EQ(track.failures[0].reason, "disk full");
        EXPECT_TRUE(track.failures[0].noSpace);
        EXPECT_EQ(capturedWarnings, QStringList{"[Tessaline] track write failed: disk full"});
    }
}

// The real thing: a CAF track on a file system of a few pages. Every frame that reached the disk reads
// back, in order, and the writer knows the disk is full.
TEST(TrackWriter, ACafTrackOnAFullDiskKeepsEveryFrameWritten)
{
    test::SmallDisk disk(64 * 1024);
    if (!disk.available())
        GTEST_SKIP() << "no private mounts here";
    const QString path = disk.filePath("1234.mic.caf");
    std::vector<TrackWriteError> failures;
    std::mutex mutex;
    auto writer = TrackWriter::create(path, kStart, "mic", [&](const TrackWriteError& e) {
        std::lock_guard lock(mutex);
        failures.push_back(e);
    });
    // 32 buffers of 0.1 s, 200 KiB of samples in all: far more than fits.
    std::vector<float> fed;
    for (int k = 0; k < 32; ++k) {
        const std::vector<float> samples = sine(440, 0.5, 16000, 1, k * 1600, 1600);
        fed.insert(fed.end(), samples.begin(), samples.end());
        writer->append(AudioBuffer::fromFloats(samples, 16000, 1, timeOfFrame(k * 1600)));
    }
    writer->drain();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].noSpace) << failures[0].reason;
    const std::int64_t written = writer->framesWritten();
    EXPECT_GT(written, 8000);
    EXPECT_LT(written, std::int64_t(fed.size()));
    writer.reset();

    EXPECT_EQ(test::modeOf(path), 0600);
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, written);
    std::vector<float> back(static_cast<std::size_t>(info.frames));
    EXPECT_EQ(sf_readf_float(file, back.data(), info.frames), info.frames);
    sf_close(file);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), fed.begin()));
}

TEST(TrackWriter, WritesACafTrackOfFloatAt16kHzMono)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("1234.mic.caf");
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(100000, 'x'));
    stale.close();

    std::vector<float> samples = sine(440, 0.5, 16000, 1, 0, 3000);
    {
        auto writer = TrackWriter::create(path, kStart, "mic");
        writer->append(AudioBuffer::fromFloats(samples, 16000, 1, timeOfFrame(0)));
        writer->append(AudioBuffer::fromFloats(samples, 16000, 1, timeOfFrame(5000)));
        writer->drain();
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.samplerate, 16000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.frames, 8000);
    std::vector<float> back(8000);
    EXPECT_EQ(sf_readf_float(file, back.data(), 8000), 8000);
    sf_close(file);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), back.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + 3000, back.begin() + 5000, [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), back.begin() + 5000));
}

TEST(TrackWriter, CreationFailsWithTheReasonWhenTheFolderIsMissing)
{
    QTemporaryDir dir;
    try {
        TrackWriter::create(dir.filePath("missing/1234.system.caf"), kStart, "system");
        FAIL() << "created a track in a folder that does not exist";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("1234.system.caf"));
    }
}

} // namespace
