#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>

namespace {

// A recording whose process is killed keeps every frame that reached its track before the kill.
TEST(TrackWriterKilled, TrackStaysReadableWithEveryFrameWrittenBefore)
{
    QTemporaryDir dir;
    const QString track = dir.filePath("1234.mic.caf");
    QProcess child;
    child.start(QDir(QCoreApplication::applicationDirPath()).filePath("track_writer_child"), {track});
    ASSERT_TRUE(child.waitForStarted());

    // Let it write for a while (three seconds of sound), and kill it while it goes on writing.
    qint64 reported = 0;
    QByteArray pending;
    while (reported < 48000) {
        ASSERT_TRUE(child.waitForReadyRead(10000)) << "the child stopped reporting";
        pending += child.readAllStandardOutput();
        const qsizetype lastLine = pending.lastIndexOf('\n');
        if (lastLine < 0)
            continue;
        const QList<QByteArray> lines = pending.left(lastLine).split('\n');
        reported = lines.last().trimmed().toLongLong();
        pending = pending.mid(lastLine + 1);
    }
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(track).constData(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, 16000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_GE(info.frames, reported);
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    ASSERT_EQ(sf_readf_float(file, samples.data(), info.frames), info.frames);
    sf_close(file);
    for (sf_count_t k = 0; k < info.frames; ++k)
        ASSERT_EQ(samples[k], static_cast<float>(k % 16000) / 16000.0f) << "frame " << k;
}

} // namespace
