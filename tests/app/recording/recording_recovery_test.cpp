#include "app/recording/recording_recovery.h"
#include "app/recording/recording_files.h"

#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/preferences.h"
#include "support/fake_capture.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RecordingRecovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folders::setDocumentsOverride(documents.path());
        Preferences::setInstance(prefs);
        folder = recording_files::recordingsFolder();
    }
    void TearDown() override
    {
        folders::setDocumentsOverride({});
        Preferences::setInstance(nullptr);
    }

    QString path(const QString& name) const { return folder + "/" + name; }
    static qint64 size(const QString& file) { return QFileInfo(file).size(); }
    static bool tracksExist(const QString& segment)
    {
        const QStringList tracks = recording_files::trackPaths(segment);
        return QFile::exists(tracks[0]) || QFile::exists(tracks[1]);
    }

    QTemporaryDir documents;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    test::FakeCaptureInstaller capture;
    QString folder;
};

TEST_F(RecordingRecovery, AKilledRecordingsTracksBecomeItsSegmentFiles)
{
    struct Case
    {
        const char* name;
        int segments;            // begun before the kill
        bool firstFinished;      // the first segment was mixed at a segment switch
        bool recoverable;
    };
    const std::vector<Case> cases = {
        {"killed during the first segment", 1, false, true},
        {"killed during the second segment", 2, true, true},
    };
    for (const Case& c : cases) {
        const QString first = path("1767225600000.m4a");
        const QString second = recording_files::segmentPath(first, 2);
        if (c.firstFinished)
            test::FakeCaptureScript::writeFile(first, 8000);
        else
            test::FakeCaptureScript::writeTracks(first);
        if (c.segments == 2)
            test::FakeCaptureScript::writeTracks(second);
        ASSERT_TRUE(recording_journal::markRecordingStarted(first));
        recording_journal::markRecordingSegment(c.segments);

        const auto orphan = test::await(recording_recovery::takeOrphanedRecording());
        ASSERT_TRUE(orphan) << c.name;
        EXPECT_EQ(orphan->recoverable, c.recoverable) << c.name;
        EXPECT_FALSE(orphan->tracksKept) << c.name;
        EXPECT_EQ(orphan->segments, c.segments) << c.name;
        EXPECT_GT(size(first), 0) << c.name;
        EXPECT_FALSE(tracksExist(first)) << c.name;
        if (c.segments == 2) {
            EXPECT_GT(size(second), 0) << c.name;
            EXPECT_FALSE(tracksExist(second)) << c.name;
        }
        // Reported once: the journal is gone.
        EXPECT_FALSE(test::await(recording_recovery::takeOrphanedRecording())) << c.name;
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
}

TEST_F(RecordingRecovery, AFailedMixKeepsTheTracksForTheNextTry)
{
    const QString first = path("1767225600000.m4a");
    test::FakeCaptureScript::writeTracks(first);
    recording_journal::markRecordingStarted(first);
    capture.script().recoverSucceeds = false;

    const auto orphan = test::await(recording_recovery::takeOrphanedRecording());
    ASSERT_TRUE(orphan);
    EXPECT_FALSE(orphan->recoverable);
    EXPECT_TRUE(orphan->tracksKept);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(tracksExist(first));

    // The next start tries again, journal or not.
    capture.script().recoverSucceeds = true;
    EXPECT_FALSE(test::await(recording_recovery::takeOrphanedRecording()));
    EXPECT_GT(size(first), 0);
    EXPECT_FALSE(tracksExist(first));
}

TEST_F(RecordingRecovery, OnlyMissingSegmentsOfThisAppsRecordingsAreMixed)
{
    const QString done = path("1767225600000.m4a");
    test::FakeCaptureScript::writeFile(done, 12000);
    test::FakeCaptureScript::writeTracks(done); // left behind by a kill right after the mix
    const QString empty = path("1767225700000.m4a");
    for (const QString& track : recording_files::trackPaths(empty))
        test::FakeCaptureScript::writeFile(track, 0);
    const QString foreign = path("notes.system.caf");
    test::FakeCaptureScript::writeFile(foreign, 64);
    const QString lost = path("1767225800000-p3.m4a");
    test::FakeCaptureScript::writeTracks(lost);

    test::FakeCaptureScript& script = capture.script();
    const auto fake = MeetingCapture::create();
    const auto made = test::await(recording_recovery::recoverLeftoverTracks(*fake));

    EXPECT_EQ(made, QStringList{lost});
    EXPECT_EQ(size(done), 12000); // a finished segment is never mixed again
    EXPECT_FALSE(tracksExist(empty)) << "tracks without a frame are removed";
    EXPECT_FALSE(QFile::exists(empty));
    EXPECT_TRUE(QFile::exists(foreign));
    EXPECT_FALSE(script.calls.contains("recover " + done));
}

// The app may end between a mix naming the segment's file and removing its tracks. Once that file goes with its
// draft (uploaded, discarded), the tracks must not make it again at a later start: the recording would come back
// as a draft to send a second time, or as a later segment no draft lists.
TEST_F(RecordingRecovery, TracksLeftBesideAMixedSegmentNeverMakeItAgainOnceItIsGone)
{
    struct Case
    {
        const char* name;
        int segment; // 1 is the first
    };
    const std::vector<Case> cases = {
        {"the first segment", 1},
        {"a later segment", 2},
    };
    const QString first = path("1767225600000.m4a");
    for (const Case& c : cases) {
        const QString mixed = c.segment == 1 ? first : recording_files::segmentPath(first, c.segment);
        test::FakeCaptureScript::writeFile(mixed, 12000);
        test::FakeCaptureScript::writeTracks(mixed);

        // The start after the kill.
        const auto fake = MeetingCapture::create();
        EXPECT_TRUE(test::await(recording_recovery::recoverLeftoverTracks(*fake)).isEmpty()) << c.name;
        EXPECT_EQ(size(mixed), 12000) << c.name;

        // The draft goes up, and its files with it; then the app starts again.
        QFile::remove(mixed);
        EXPECT_TRUE(test::await(recording_recovery::recoverLeftoverTracks(*fake)).isEmpty()) << c.name;
        EXPECT_FALSE(QFile::exists(mixed)) << c.name;
        EXPECT_FALSE(tracksExist(mixed)) << c.name;
        EXPECT_FALSE(capture.script().calls.contains("recover " + mixed)) << c.name;
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
}

} // namespace
