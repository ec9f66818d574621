#include "app/packages/aurivox/linux/capture_error.h"
#include "app/packages/aurivox/linux/mixdown.h"
#include "app/packages/aurivox/linux/track_writer.h"
#include "support/no_more_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include <sndfile.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A disk that gives way under one file: once `after` bytes of it have been read, every read of it fails with
// `error` as a dying disk's does, or, with no error, finds the file ended, as one cut short under its reader does.
struct ReadFault
{
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t after = 0;
    int error = 0;
    std::int64_t read = 0;
};
// Other threads of the program read too, while a test arms and clears the fault.
std::atomic<ReadFault*> readFault{nullptr};

// A disk that cannot bring what was written to it onto stable storage (a write-back error): every sync of a file,
// or of a folder, fails as the system then says.
struct SyncFault
{
    bool folders = false;
    int failed = 0;
};
std::atomic<SyncFault*> syncFault{nullptr};

} // namespace

// This program's reads go through here, the sound-file library's among them; all but those of the failing file
// are the system's own.
extern "C" ssize_t read(int fd, void* into, size_t bytes)
{
    static const auto systemRead = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(::dlsym(RTLD_NEXT, "read"));
    ReadFault* fault = readFault.load();
    struct stat info{};
    if (!fault || ::fstat(fd, &info) != 0 || info.st_dev != fault->device || info.st_ino != fault->inode)
        return systemRead(fd, into, bytes);
    if (fault->read >= fault->after) {
        if (fault->error == 0)
            return 0;
        errno = fault->error;
        return -1;
    }
    const ssize_t n = systemRead(fd, into, std::min<std::size_t>(bytes, std::size_t(fault->after - fault->read)));
    if (n > 0)
        fault->read += n;
    return n;
}

extern "C" int fsync(int fd)
{
    static const auto systemSync = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    SyncFault* fault = syncFault.load();
    struct stat info{};
    if (!fault || ::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) != fault->folders)
        return systemSync(fd);
    ++fault->failed;
    errno = EIO;
    return -1;
}

namespace {

constexpr int kRate = 16000;

void writeTrack(const QString& path, const std::vector<float>& samples)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size())), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

// 500 Hz: 32 samples a period, so the tone's peak is a sample and the peak of the sum is exact.
std::vector<float> tone(double amplitude, double seconds)
{
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 500 * double(i) / kRate));
    return out;
}

std::vector<float> noise(double amplitude, double seconds, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(static_cast<float>(-amplitude), static_cast<float>(amplitude));
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
    for (float& s : out)
        s = uniform(random);
    return out;
}

struct Probe
{
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    double bitRate = 0;
    double duration = 0;
};

Probe probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels,bit_rate:format=duration",
                              "-of", "json", path});
    EXPECT_TRUE(ffprobe.waitForFinished(30000));
    const QJsonObject json = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    const QJsonObject stream = json["streams"].toArray().at(0).toObject();
    return {stream["codec_name"].toString(), stream["sample_rate"].toString().toInt(), stream["channels"].toInt(),
            stream["bit_rate"].toString().toDouble(), json["format"].toObject()["duration"].toString().toDouble()};
}

// The mixed file decoded back to 16 kHz mono float.
std::vector<float> decode(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", path, "-f", "f32le", "-ac", "1", "-ar", "16000", "-"});
    EXPECT_TRUE(ffmpeg.waitForFinished(30000));
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    std::vector<float> samples(static_cast<std::size_t>(raw.size()) / sizeof(float));
    std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
    return samples;
}

// The RMS away from both ends, where the encoder's start and end do not blur it.
double middleRms(const std::vector<float>& s)
{
    const std::size_t from = s.size() / 4;
    const std::size_t to = s.size() * 3 / 4;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

class MixdownTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString system = dir.filePath("1234.system.caf");
    QString mic = dir.filePath("1234.mic.caf");
    QString output = dir.filePath("1234.m4a");
};

TEST_F(MixdownTest, OneGainBringsTheLoudestSampleTo90PercentLiftingAtMostFourfold)
{
    struct Case
    {
        const char* name;
        std::optional<std::vector<float>> system; // none: no track file at all
        std::optional<std::vector<float>> mic;
        double amplitude; // of the mixed tone
        double seconds;
    };
    const Case cases[] = {
        {"a quiet peak of 0.1 is lifted 4 times, not 9", tone(0.05, 2), tone(0.05, 2), 0.4, 2},
        {"a peak of 1.8 is halved", tone(0.9, 2), tone(0.9, 2), 0.9, 2},
        {"the microphone alone, without a system track", std::nullopt, tone(0.3, 2), 0.9, 2},
        {"an empty system track beside 100000 frames", std::vector<float>{}, tone(0.45, 100000.0 / kRate), 0.9, 6.25},
        // The sum peaks at 0.9 while both play (gain 1); after the microphone ends the system track goes on alone.
        {"the longer track sets the length", tone(0.45, 3), tone(0.45, 0.5), 0.45, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(system);
        QFile::remove(mic);
        if (c.system)
            writeTrack(system, *c.system);
        if (c.mic)
            writeTrack(mic, *c.mic);
        Mixdown::mix(system, mic, output);

        const Probe p = probe(output);
        EXPECT_NEAR(p.duration, c.seconds, 0.1);
        const std::vector<float> mixed = decode(output);
        EXPECT_NEAR(double(mixed.size()) / kRate, c.seconds, 0.1);
        EXPECT_NEAR(middleRms(mixed), c.amplitude / std::numbers::sqrt2, 0.05 * c.amplitude);
        // The tracks are the caller's to delete.
        EXPECT_EQ(QFile::exists(system), c.system.has_value());
        EXPECT_TRUE(QFile::exists(mic));
    }
}

TEST_F(MixdownTest, SilenceStaysSilentAtFullLength)
{
    writeTrack(system, std::vector<float>(3 * kRate, 0.0f));
    writeTrack(mic, std::vector<float>(2 * kRate, 0.0f));
    Mixdown::mix(system, mic, output);
    EXPECT_NEAR(probe(output).duration, 3.0, 0.1);
    const std::vector<float> mixed = decode(output);
    EXPECT_NEAR(double(mixed.size()) / kRate, 3.0, 0.1);
    EXPECT_TRUE(std::all_of(mixed.begin(), mixed.end(), [](float v) { return std::fabs(v) < 1e-4f; }));
}

TEST_F(MixdownTest, WritesAac16kHzMonoAt32kbps)
{
    writeTrack(system, noise(0.3, 10, 1));
    writeTrack(mic, noise(0.3, 7, 2));
    // A recording already at the output path is replaced, and nothing is left under the temporary name.
    QFile old(output);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older recording");
    old.close();

    Mixdown::mix(system, mic, output);

    const Probe p = probe(output);
    EXPECT_EQ(p.codec, "aac");
    EXPECT_EQ(p.sampleRate, 16000);
    EXPECT_EQ(p.channels, 1);
    EXPECT_NEAR(p.bitRate, 32000, 3000);
    EXPECT_NEAR(p.duration, 10.0, 0.1);
    EXPECT_FALSE(QFile::exists(Mixdown::partialPath(output)));
}

TEST_F(MixdownTest, NothingRecordedIsNotRecordingAndTouchesNothing)
{
    struct Case
    {
        const char* name;
        bool systemFile;
        bool micFile;
        QByteArray content; // of each file that exists; empty: a track of 0 frames
    };
    const Case cases[] = {
        {"neither track exists", false, false, {}},
        {"both tracks hold no frames", true, true, {}},
        {"neither file is a track", true, true, "not audio at all"},
        {"stereo files are not tracks", true, true, "stereo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [path, exists] : {std::pair{system, c.systemFile}, std::pair{mic, c.micFile}}) {
            QFile::remove(path);
            if (!exists)
                continue;
            if (c.content.isEmpty()) {
                writeTrack(path, {});
            } else if (c.content == "stereo") {
                SF_INFO info{};
                info.samplerate = kRate;
                info.channels = 2;
                info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
                SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
                const std::vector<float> frames = tone(0.5, 1);
                sf_writef_float(file, frames.data(), static_cast<sf_count_t>(frames.size() / 2));
                sf_close(file);
            } else {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(c.content);
            }
        }
        try {
            Mixdown::mix(system, mic, output);
            FAIL() << "mixed nothing into a recording";
        } catch (const CaptureError& e) {
            EXPECT_EQ(e, CaptureError(CaptureError::notRecording));
            EXPECT_STREQ(e.what(), "Not currently recording.");
        }
        EXPECT_EQ(QFile::exists(system), c.systemFile);
        EXPECT_EQ(QFile::exists(mic), c.micFile);
        EXPECT_FALSE(QFile::exists(output));
        EXPECT_FALSE(QFile::exists(Mixdown::partialPath(output)));
    }
}

// A track as the recorder writes it, whose last `lostBytes` never reached the disk: the power went while it
// recorded, after the length in its header had been brought up to date but before the frames it counts were
// on the disk.
void writeTrackWithLostTail(const QString& path, const std::vector<float>& samples, qint64 lostBytes)
{
    {
        CafTrackSink sink(path);
        TrackWriteError error;
        ASSERT_EQ(sink.write(samples.data(), std::int64_t(samples.size()), error), std::int64_t(samples.size()));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() - lostBytes));
}

// After a power cut the tracks keep what reached the disk: the mix holds all of it, whatever the header claims.
TEST_F(MixdownTest, ATrackWhoseTailNeverReachedTheDiskIsMixedUpToItsLastFrame)
{
    struct Case
    {
        const char* name;
        double systemSeconds;
        qint64 systemLost; // bytes
        double micSeconds;
        qint64 micLost;
        double mixedSeconds;
    };
    const Case cases[] = {
        {"the microphone's tail", 5, 0, 10, 2 * kRate * 4, 8},
        {"both tails", 10, 4 * kRate * 4, 10, 3 * kRate * 4 - 2, 7},
        {"no tail lost", 5, 0, 6, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeTrackWithLostTail(system, tone(0.2, c.systemSeconds), c.systemLost);
        writeTrackWithLostTail(mic, noise(0.2, c.micSeconds, 5), c.micLost);
        Mixdown::mix(system, mic, output);
        EXPECT_NEAR(probe(output).duration, c.mixedSeconds, 0.1);
        // The microphone's noise is heard after the computer's tone has ended.
        const std::vector<float> mixed = decode(output);
        ASSERT_GT(mixed.size(), std::size_t((c.mixedSeconds - 0.5) * kRate));
        const std::vector<float> last(mixed.end() - kRate / 2, mixed.end() - kRate / 4);
        EXPECT_GT(middleRms(last), 0.05);
        QFile::remove(output);
    }
}

// The tracks are there, but this program may open no more files (nor may any other, when the system's table is
// full): the mix fails and says why, rather than taking them for tracks without a frame, which the app removes.
TEST_F(MixdownTest, TracksThatCannotBeOpenedForNowAreNoEmptyRecording)
{
    writeTrack(system, tone(0.3, 1));
    writeTrack(mic, tone(0.3, 1));
    std::string failure;
    try {
        const test::NoMoreFiles full;
        Mixdown::mix(system, mic, output);
    } catch (const CaptureError& e) {
        failure = std::string("taken for an empty recording: ") + e.what();
    } catch (const std::runtime_error& e) {
        failure = e.what();
    }
    EXPECT_NE(failure.find("1234."), std::string::npos) << failure;
    EXPECT_EQ(failure.find("empty"), std::string::npos) << failure;
    EXPECT_TRUE(QFile::exists(system));
    EXPECT_TRUE(QFile::exists(mic));
    EXPECT_FALSE(QFile::exists(output));
}

// A track that stops reading midway (the disk gives way, the file is cut short under the mix)
// fails the mix with the reason: a mix that counted as done would be kept as the recording without the rest of the
// meeting, and its tracks removed.
TEST_F(MixdownTest, ATrackThatFailsMidwayFailsTheMix)
{
    struct Case
    {
        const char* name;
        bool systemFails; // else the microphone's track
        double after; // the bytes read before the fault, in track files: the first reading finds the peak
        int error;
        const char* reason;
    };
    const Case cases[] = {
        {"the disk gives way while the microphone is mixed", false, 1.5, EIO, "Input/output error"},
        {"the disk gives way while the peak is found", true, 0.5, EIO, "Input/output error"},
        {"the system track is cut short while it is mixed", true, 1.5, 0, "before the length in its header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeTrack(system, noise(0.3, 4, 1));
        writeTrack(mic, noise(0.3, 4, 2));
        const QString failing = c.systemFails ? system : mic;
        struct stat info{};
        ASSERT_EQ(::stat(QFile::encodeName(failing).constData(), &info), 0);
        ReadFault fault{info.st_dev, info.st_ino, std::int64_t(c.after * double(info.st_size)), c.error};
        readFault = &fault;
        std::string failure;
        try {
            Mixdown::mix(system, mic, output);
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        readFault = nullptr;
        EXPECT_GT(fault.read, 0) << "the fault was never met";
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        EXPECT_NE(failure.find(QFile::encodeName(failing).toStdString()), std::string::npos) << failure;
        EXPECT_FALSE(QFile::exists(output));
        EXPECT_FALSE(QFile::exists(Mixdown::partialPath(output)));
        EXPECT_TRUE(QFile::exists(system));
        EXPECT_TRUE(QFile::exists(mic));
    }
}

// The tracks are removed once the mix is done, so the mix is only done once its file, and the name it took, are on
// the disk: a sync that fails fails the mix, and the tracks stay.
TEST_F(MixdownTest, AMixThatCannotReachTheDiskFails)
{
    struct Case
    {
        const char* name;
        bool folders;
        bool olderKept; // the recording that was at the output path before
    };
    const Case cases[] = {
        {"the mixed file", false, true},
        {"the folder that names it", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeTrack(system, tone(0.3, 1));
        writeTrack(mic, tone(0.3, 1));
        QFile old(output);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("an older recording");
        old.close();
        SyncFault fault{c.folders};
        syncFault = &fault;
        std::string failure;
        try {
            Mixdown::mix(system, mic, output);
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        syncFault = nullptr;
        EXPECT_GT(fault.failed, 0) << "nothing was synced";
        EXPECT_NE(failure.find("Input/output error"), std::string::npos) << failure;
        EXPECT_NE(failure.find("1234.m4a"), std::string::npos) << failure;
        if (c.olderKept) {
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), "an older recording");
            old.close();
        }
        EXPECT_FALSE(QFile::exists(Mixdown::partialPath(output)));
        EXPECT_TRUE(QFile::exists(system));
        EXPECT_TRUE(QFile::exists(mic));
    }
}

TEST_F(MixdownTest, AnOutputThatCannotBeWrittenFailsWithTheReason)
{
    writeTrack(mic, tone(0.3, 1));
    const QString unreachable = dir.filePath("missing/1234.m4a");
    try {
        Mixdown::mix(system, mic, unreachable);
        FAIL() << "reported a recording that was never written";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("1234.m4a"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(QFile::exists(mic));
}

// A mix that dies half-way leaves its work under the temporary name only: nothing at the output path
// could be taken for a finished recording (and uploaded truncated).
TEST_F(MixdownTest, AMixKilledHalfWayLeavesNoRecordingBehind)
{
    writeTrack(system, noise(0.3, 600, 3));
    writeTrack(mic, noise(0.3, 600, 4));
    QProcess child;
    child.start(QDir(QCoreApplication::applicationDirPath()).filePath("mixdown_child"), {system, mic, output});
    ASSERT_TRUE(child.waitForStarted());
    const QString partial = Mixdown::partialPath(output);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(partial).size() > 0 || child.state() == QProcess::NotRunning; }, 30000));
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the mix ended before it could be killed";
    EXPECT_FALSE(QFile::exists(output));
}

TEST(CaptureError, DescriptionsAreTheTextsTheAppShows)
{
    const std::pair<CaptureError::Kind, const char*> cases[] = {
        {CaptureError::noDisplay, "No display available to attach the audio capture to."},
        {CaptureError::micPermissionDenied, "Microphone permission was not granted."},
        {CaptureError::notRecording, "Not currently recording."},
    };
    for (const auto& [kind, text] : cases) {
        const CaptureError error(kind);
        EXPECT_STREQ(error.what(), text);
        EXPECT_EQ(error.localizedDescription(), QString::fromUtf8(text));
        EXPECT_EQ(error, CaptureError(kind));
    }
    EXPECT_FALSE(CaptureError(CaptureError::noDisplay) == CaptureError(CaptureError::notRecording));
}

} // namespace
