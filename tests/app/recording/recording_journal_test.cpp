/*
 * Checks the journal that lets an app killed during a recording find that recording at its next
 * start. The journal is one JSON text under a single preference key, holding the path, the local
 * start time and the segment count. Starting a recording writes it, later segments update the
 * count, and either a clean end clears it or the next start takes it, which also removes it. Clock
 * and Preferences are process-wide instances, so a test installs its own before calling the
 * journal and resets them afterwards. The fixture tests use a store in memory that counts syncs,
 * while the last test uses a real settings file.
 */
#include "app/recording/recording_journal.h"

#include "platform/clock.h"
#include "platform/preferences.h"
#include "support/hostile_json.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Lets the tests plant raw text and look at the stored value without going through the journal's
// own functions, so it has to be the same key the journal uses.
const QString kKey = QStringLiteral("live_recording");

// gtest builds a new fixture object for each test, so every test starts with an empty store, a
// sync count of its own and the clock back at its first instant.
class RecordingJournal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Half-hour offset: a start written in UTC instead of local time shows at once.
        qputenv("TZ", "Asia/Kolkata");
        // The fixture keeps its own pointers to both fakes, so a test can move the time or make a
        // sync fail after they are installed.
        Clock::setInstance(clock);
        Preferences::setInstance(prefs);
    }
    // The instances and TZ outlive the fixture, so without this reset later tests in the same
    // process would run on this test's fakes and time zone.
    void TearDown() override
    {
        Clock::setInstance(nullptr);
        Preferences::setInstance(nullptr);
        qunsetenv("TZ");
    }

    // A missing journal and an empty one both read as an empty string here; tests that care about
    // the difference ask contains().
    QString journalText() const { return prefs->getString(kKey).value_or(QString()); }

    // This instant is 1772352000250 ms since the epoch, the number in some of the file names, and
    // 13:30:00.250 in the fixture's +05:30 zone.
    std::shared_ptr<FakeClock> clock =
        std::make_shared<FakeClock>(QDateTime::fromString(QStringLiteral("2026-03-01T08:00:00.250Z"), Qt::ISODateWithMs));
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
};

TEST_F(RecordingJournal, EveryWriteIsOnDiskBeforeTheCallReturns)
{
    ASSERT_TRUE(recording_journal::markRecordingStarted(QStringLiteral("/rec/1772352000250.m4a")));
    EXPECT_EQ(prefs->syncs, 1);
    // The whole text is compared, so the order of the keys, the milliseconds and the missing zone
    // offset are all part of the expected format.
    EXPECT_EQ(journalText(),
              QStringLiteral(R"({"path":"/rec/1772352000250.m4a","started_at":"2026-03-01T13:30:00.250","segments":1})"));

    // Only the count changes; the path and the start written earlier must survive the rewrite.
    recording_journal::markRecordingSegment(3);
    EXPECT_EQ(prefs->syncs, 2);
    EXPECT_EQ(journalText(),
              QStringLiteral(R"({"path":"/rec/1772352000250.m4a","started_at":"2026-03-01T13:30:00.250","segments":3})"));

    ASSERT_TRUE(recording_journal::clearRecordingJournal());
    EXPECT_EQ(prefs->syncs, 3);
    EXPECT_FALSE(prefs->contains(kKey));
}

// 23:59:59.007 UTC on 28 February plus 5:30 is 05:29:59.007 on 1 March, so the date moves too and
// the milliseconds keep their leading zeros. The count is back at 1, not the 4 of the replaced
// journal.
TEST_F(RecordingJournal, AGivenStartIsWrittenInLocalTimeAndReplacesAnEarlierJournal)
{
    recording_journal::markRecordingStarted(QStringLiteral("/rec/old.m4a"));
    recording_journal::markRecordingSegment(4);
    const QDateTime start = QDateTime::fromString(QStringLiteral("2026-02-28T23:59:59.007Z"), Qt::ISODateWithMs);
    recording_journal::markRecordingStarted(QStringLiteral("/rec/new.m4a"), start);
    EXPECT_EQ(journalText(),
              QStringLiteral(R"({"path":"/rec/new.m4a","started_at":"2026-03-01T05:29:59.007","segments":1})"));
}

TEST_F(RecordingJournal, AFailedSyncIsReportedToTheCaller)
{
    prefs->failSync = true;
    EXPECT_FALSE(recording_journal::markRecordingStarted(QStringLiteral("/rec/a.m4a")));
    recording_journal::markRecordingSegment(2); // swallows its failure
    EXPECT_FALSE(recording_journal::clearRecordingJournal());
}

// A segment count can only update a readable journal. With none there it neither creates one nor
// syncs, and unreadable text stays as it was until a take drops it.
TEST_F(RecordingJournal, ASegmentCountWithoutAJournalWritesNothing)
{
    recording_journal::markRecordingSegment(2);
    EXPECT_FALSE(prefs->contains(kKey));
    EXPECT_EQ(prefs->syncs, 0);

    prefs->setString(kKey, QStringLiteral("not json"));
    recording_journal::markRecordingSegment(2);
    EXPECT_EQ(journalText(), QStringLiteral("not json"));
}

TEST_F(RecordingJournal, TakingWithoutAJournalAnswersNone)
{
    EXPECT_EQ(recording_journal::takeOrphanedRecording(), std::nullopt);
}

TEST_F(RecordingJournal, TakingReadsTheJournalOnceAndRemovesItWhateverItHolds)
{
    struct Case
    {
        const char* text;
        std::optional<int> segments; // none: the journal cannot be read
    };
    // A missing or null count reads as 1. A fraction is cut, so 3.9 gives 3, and 1e300 is held at
    // the largest int. A count of another type, an unreadable start or a missing path rejects the
    // whole journal.
    const Case cases[] = {
        {R"({"path":"/r/a.m4a","started_at":"2026-03-01T13:00:00.000","segments":1})", 1},
        {R"({"path":"/r/a.m4a","started_at":"2026-03-01T13:00:00.000"})", 1},
        {R"({"path":"/r/a.m4a","started_at":"2026-03-01T13:00:00.000","segments":null})", 1},
        {R"({"path":"/r/a.m4a","started_at":"2026-03-01T13:00:00.000","segments":2.0})", 2},
        {R"({"path":"/r/a.m4a","started_at":"2026-03-01T13:00:00.000","segments":3.9})", 3},
        {R"({"path":"/r/a.m4a","started_at":"2026-03-01T13:00:00.000","segments":1e300})", 2147483647},
        {R"({"path":"/r/a.m4a","started_at":"2026-03-01T13:00:00.123456","segments":2})", 2},
        {R"({"path":"/r/a.m4a","started_at":"2026-03-01T13:00:00.000","segments":"2"})", std::nullopt},
        {R"({"path":"/r/a.m4a","started_at":"2026-03-01T13:00:00.000","segments":true})", std::nullopt},
        {R"({"path":"/r/a.m4a","started_at":"yesterday","segments":1})", std::nullopt},
        {R"({"path":"/r/a.m4a","started_at":12345,"segments":1})", std::nullopt},
        {R"({"started_at":"2026-03-01T13:00:00.000","segments":1})", std::nullopt},
        {R"({"path":null,"started_at":"2026-03-01T13:00:00.000"})", std::nullopt},
        {R"(["/r/a.m4a","2026-03-01T13:00:00.000",1])", std::nullopt},
        {R"({"path":"/r/a.m4a","started_at":"2026-03-01T13:00)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prefs->setString(kKey, QString::fromUtf8(c.text));
        const int syncsBefore = prefs->syncs;
        const auto orphan = recording_journal::takeOrphanedRecording();
        EXPECT_FALSE(prefs->contains(kKey));
        // Taking has to sync the removal, or a kill right afterwards could bring the same
        // recording back; how many syncs it uses is left open.
        EXPECT_GT(prefs->syncs, syncsBefore);
        ASSERT_EQ(orphan.has_value(), c.segments.has_value());
        if (orphan) {
            EXPECT_EQ(orphan->segments, *c.segments);
            EXPECT_EQ(orphan->path, QStringLiteral("/r/a.m4a"));
        }
        EXPECT_EQ(recording_journal::takeOrphanedRecording(), std::nullopt);
    }
}

TEST_F(RecordingJournal, AJournalNestedTooDeepIsDroppedAndAWideOneReads)
{
    prefs->setString(kKey, QString::fromLatin1(test::deepJson()));
    EXPECT_EQ(recording_journal::takeOrphanedRecording(), std::nullopt);
    EXPECT_FALSE(prefs->contains(kKey));
    prefs->setString(kKey, QString::fromLatin1(test::wideJson(
                               R"("path":"/r/a.m4a","started_at":"2026-03-01T13:00:00.000","segments":2)")));
    const auto orphan = recording_journal::takeOrphanedRecording();
    ASSERT_TRUE(orphan);
    EXPECT_EQ(orphan->segments, 2);
}

// The key here holds a number instead of text, which must not leave the entry stuck in the store.
TEST_F(RecordingJournal, AJournalOfAnotherKindIsDroppedToo)
{
    prefs->setInt(kKey, 7);
    EXPECT_EQ(recording_journal::takeOrphanedRecording(), std::nullopt);
    EXPECT_FALSE(prefs->contains(kKey));
}

TEST_F(RecordingJournal, RecordedTimeIsTheWallClockSpanSinceTheStart)
{
    recording_journal::markRecordingStarted(QStringLiteral("/r/a.m4a"));
    clock->advanceMs(754'321);
    const auto orphan = recording_journal::takeOrphanedRecording();
    ASSERT_TRUE(orphan);
    EXPECT_DOUBLE_EQ(orphan->recordedSec(), 754.321);
    EXPECT_EQ(orphan->startedAt, clock->now().addMSecs(-754'321));

    // A start written by another zone's clock (with its offset) still measures the true span.
    prefs->setString(kKey, QStringLiteral(R"({"path":"/r/a.m4a","started_at":"2026-03-01T09:00:00.250+01:00"})"));
    // 09:00:00.250+01:00 is 08:00:00.250 UTC, the fixture's first instant, and the clock still
    // stands 754.321 s past it.
    const auto zoned = recording_journal::takeOrphanedRecording();
    ASSERT_TRUE(zoned);
    EXPECT_DOUBLE_EQ(zoned->recordedSec(), 754.321);
}

// Whether a recording is recoverable depends on the file at the journal's path when it is taken.
// The orphan is reported either way, with its path and count intact.
TEST_F(RecordingJournal, OnlyAFirstSegmentWithContentIsRecoverable)
{
    QTemporaryDir dir;
    const QString full = dir.filePath(QStringLiteral("1772352000250.m4a"));
    const QString empty = dir.filePath(QStringLiteral("1772352000999.m4a"));
    QFile f(full);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Four bytes are no playable audio, so this case shows that content of any kind is enough.
    f.write("ftyp");
    // Closing flushes the buffered bytes; until then the file could still look empty on disk.
    f.close();
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.close();

    struct Case
    {
        QString path;
        bool recoverable;
    };
    const Case cases[] = {
        {full, true},
        {empty, false},
        {dir.filePath(QStringLiteral("never-written.m4a")), false}, // cut short during its first segment
        {dir.path(), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        recording_journal::markRecordingStarted(c.path);
        recording_journal::markRecordingSegment(2);
        const auto orphan = recording_journal::takeOrphanedRecording();
        ASSERT_TRUE(orphan);
        EXPECT_EQ(orphan->recoverable, c.recoverable);
        EXPECT_EQ(orphan->segments, 2);
        EXPECT_EQ(orphan->path, c.path);
    }
}

// Runs without the fixture, so the journal goes through a real settings file.
TEST(RecordingJournalFile, TheJournalOutlivesAProcessThatNeverClosedItsStore)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.ini"));
    auto running = std::make_shared<SettingsPreferences>(file);
    Preferences::setInstance(running);
    ASSERT_TRUE(recording_journal::markRecordingStarted(QStringLiteral("/rec/1772352000250.m4a")));
    recording_journal::markRecordingSegment(2);

    // The first store is never destroyed or synced by anyone else, as after a kill: the file itself must
    // already hold the journal.
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray onDisk = raw.readAll();
    EXPECT_TRUE(onDisk.contains("live_recording")) << onDisk.toStdString();
    // The settings file escapes the quotes inside the stored JSON, so the bytes searched for are
    // segments, a backslash, a quote and then :2.
    EXPECT_TRUE(onDisk.contains("segments\\\":2")) << onDisk.toStdString();

    // A second store on the same file plays the restarted app, while the first is still held and
    // so cannot have written anything on destruction.
    auto next = std::make_shared<SettingsPreferences>(file);
    Preferences::setInstance(next);
    const auto orphan = recording_journal::takeOrphanedRecording();
    ASSERT_TRUE(orphan);
    EXPECT_EQ(orphan->path, QStringLiteral("/rec/1772352000250.m4a"));
    EXPECT_EQ(orphan->segments, 2);

    // Taken means gone from the file as well, so a second start does not report it again.
    SettingsPreferences after(file);
    EXPECT_FALSE(after.contains(kKey));
    Preferences::setInstance(nullptr);
}

} // namespace
