/*
 * Checks the rules for a recording's files and figures: how segment, track and marks paths derive
 * from one another, how the clock reads, when a mark is accepted, and when a partial capture is
 * asked about. The path and number rules are run through tables of cases, while captured length
 * and deletion work on real files in a temporary folder that goes away with the test.
 */
#include "app/recording/drafts.h"
#include "app/recording/recording_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace recording_files;

// The base drops the extension and a closing -pN, so every segment leads to the same name, and a
// new segment is .m4a even when asked from a .wav. Marks and track files keep the -pN of the
// segment they are asked for. The tracks are compared in order, system before mic.
TEST(RecordingFiles, SegmentsOfOneRecordingShareTheFirstSegmentsName)
{
    struct Case
    {
        QString path;
        QString base;
        QString third;
        QString marks;
        QStringList tracks;
    };
    const std::vector<Case> cases = {
        {"/r/1767225600000.m4a", "/r/1767225600000", "/r/1767225600000-p3.m4a", "/r/1767225600000.marks.json",
         {"/r/1767225600000.system.caf", "/r/1767225600000.mic.caf"}},
        {"/r/1767225600000-p2.m4a", "/r/1767225600000", "/r/1767225600000-p3.m4a", "/r/1767225600000-p2.marks.json",
         {"/r/1767225600000-p2.system.caf", "/r/1767225600000-p2.mic.caf"}},
        {"/r/17-p12.wav", "/r/17", "/r/17-p3.m4a", "/r/17-p12.marks.json", {"/r/17-p12.system.caf", "/r/17-p12.mic.caf"}},
        // Only the very end of the path counts.
        {"/r.m4a/x-p2/17.m4a", "/r.m4a/x-p2/17", "/r.m4a/x-p2/17-p3.m4a", "/r.m4a/x-p2/17.marks.json",
         {"/r.m4a/x-p2/17.system.caf", "/r.m4a/x-p2/17.mic.caf"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(segmentBase(c.path), c.base) << c.path.toStdString();
        EXPECT_EQ(segmentPath(c.path, 3), c.third) << c.path.toStdString();
        EXPECT_EQ(drafts::marksFile(c.path), c.marks) << c.path.toStdString();
        EXPECT_EQ(trackPaths(c.path), c.tracks) << c.path.toStdString();
    }
    EXPECT_EQ(firstSegmentPath("/r", 1767225600123), "/r/1767225600123.m4a");
}

TEST(RecordingFiles, ClockShowsHoursOnlyFromTheFirstHour)
{
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, "00:00"}, {59, "00:59"}, {61, "01:01"}, {3599, "59:59"}, {3600, "1:00:00"}, {36061, "10:01:01"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(clockText(seconds), text) << seconds;
}

// Only the last mark counts, and a gap of exactly five seconds is enough: after 20, a mark at 24
// is refused and one at 25 taken. With no marks yet, even second 0 is accepted.
TEST(RecordingFiles, AMarkNeedsFiveSecondsSinceTheLast)
{
    struct Case
    {
        QList<int> marks;
        int t;
        bool taken;
    };
    const std::vector<Case> cases = {
        {{}, 0, true}, {{8}, 12, false}, {{8}, 13, true}, {{8}, 8, false}, {{0, 20}, 24, false}, {{0, 20}, 25, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(acceptsMark(c.marks, c.t), c.taken) << c.t;
}

// Both limits are exact: a recording of 60 s already qualifies, and 60% captured is enough not to
// ask. Of 60 s that is 36, so 35 asks and 36 does not; at 59 s even nothing captured stays silent.
TEST(RecordingFiles, PartialCaptureIsAskedPastAMinuteWithUnderSixtyPercent)
{
    struct Case
    {
        qint64 elapsed;
        qint64 captured;
        bool asks;
    };
    const std::vector<Case> cases = {
        {600, 240, true}, {59, 0, false}, {60, 35, true}, {60, 36, false}, {3600, 2159, true}, {3600, 2160, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(asksPartialCapture(c.elapsed, c.captured), c.asks) << c.elapsed << " " << c.captured;

    EXPECT_EQ(minutesRoundedUp(240), 4);
    EXPECT_EQ(minutesRoundedUp(241), 5);
    EXPECT_EQ(minutesRoundedUp(600), 10);
}

TEST(RecordingFiles, CapturedSecondsComeFromTheFileSizes)
{
    QTemporaryDir dir;
    // The file closes when the lambda returns, so its bytes are written out before its size is
    // read.
    const auto write = [&](const QString& name, qint64 bytes) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(bytes, 'x'));
        return file.fileName();
    };
    // Each file is rounded down on its own: two files of 1.99 s are 2 s, not 3.
    const QStringList files = {write("a.m4a", 960000), write("b.m4a", 7999), write("c.m4a", 7999)};
    // The sizes count at 4000 bytes a second: 960000 gives 240, and 7999 gives 1 for each small
    // file, where their sum of 15998 would give 3.
    EXPECT_EQ(capturedSeconds(files), 240 + 1 + 1);
    EXPECT_EQ(capturedSeconds({dir.filePath("missing.m4a")}), 0);
}

TEST(RecordingFiles, MarksFileIsRewrittenWholeAndDeletedWithTheRecording)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("17.m4a");
    const QString second = dir.filePath("17-p2.m4a");
    const QString marks = drafts::marksFile(first);
    ASSERT_TRUE(writeMarks(marks, {8, 13}));
    // The second write must replace the first; appended, the file would hold two arrays.
    ASSERT_TRUE(writeMarks(marks, {8, 13, 20}));
    QFile file(marks);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[8,13,20]");
    file.close();

    QStringList everything = {first, second, marks};
    for (const QString& segment : {first, second})
        everything += trackPaths(segment);
    // Creates the files still absent, so that each path is there to be deleted. The marks file
    // already exists and is left as written.
    for (const QString& path : everything) {
        QFile f(path);
        if (!f.exists())
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A recording with another base name in the same folder, which the deletion must not touch.
    const QString other = dir.filePath("18.m4a");
    QFile(other).open(QIODevice::WriteOnly);

    deleteRecording({first, second}, marks);
    for (const QString& path : everything)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFile::exists(other));

    // Writing into a folder that does not exist is reported as false.
    EXPECT_FALSE(writeMarks(dir.filePath("no-such-folder/17.marks.json"), {1}));
}

} // namespace
