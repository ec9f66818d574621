#include "app/recording/drafts.h"
#include "platform/folders.h"
#include "support/hostile_json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString T = QStringLiteral("1767225600000");

class Drafts : public ::testing::Test
{
protected:
    QString put(const QString& name, const QByteArray& content = "audio")
    {
        QFile file(dir.filePath(name));
        QDir().mkpath(QFileInfo(file).path());
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return file.fileName();
    }

    QTemporaryDir dir;
};

TEST_F(Drafts, ARecordingInSegmentsIsOneDraftWithItsPartsInOrderAndItsMarks)
{
    const QString first = put(T + ".m4a");
    const QString p2 = put(T + "-p2.m4a");
    const QString p10 = put(T + "-p10.m4a");
    put(T + ".marks.json", "[3.6, \"a text\", 10, null, [1], true]");
    // The capture plug-in's tracks and a folder below are no drafts.
    put(T + ".m4a.system.caf");
    put(T + ".mic.caf");
    put("sub/1767225700000.m4a");

    EXPECT_EQ(drafts::pendingDrafts(dir.path()), QStringList{first});
    EXPECT_EQ(drafts::draftSegments(first), (QStringList{p2, p10}));
    EXPECT_EQ(drafts::draftMarks(first), (QList<qint64>{4, 10}));
    EXPECT_EQ(drafts::draftStartTime(first), QDateTime::fromMSecsSinceEpoch(T.toLongLong()));
}

TEST_F(Drafts, LatestRecordingFirstAndOnlyTheirFirstSegments)
{
    const QString older = put("1767225600000.m4a");
    const QString newer = put("1767225900000.wav");
    put("1767225900000-p2.wav");
    const QString notes = put("notes.wav");
    put("x.m4a.tmp");
    put("readme.txt");
    EXPECT_EQ(drafts::pendingDrafts(dir.path()), (QStringList{notes, newer, older}));
    EXPECT_EQ(drafts::draftStartTime(notes), std::nullopt);
}

TEST_F(Drafts, NoRecordingsFolderNoDrafts)
{
    EXPECT_TRUE(drafts::pendingDrafts(dir.filePath("missing")).isEmpty());

    folders::setDocumentsOverride(dir.path());
    EXPECT_EQ(drafts::recordingsFolder(), dir.filePath("recordings"));
    EXPECT_TRUE(drafts::pendingDrafts().isEmpty());
    const QString first = put("recordings/" + T + ".m4a");
    EXPECT_EQ(drafts::pendingDrafts(), QStringList{first});
    folders::setDocumentsOverride({});
}

TEST_F(Drafts, LaterSegmentsBelongOnlyToTheirOwnRecording)
{
    const QString first = put(T + ".m4a");
    const QString p3 = put(T + "-p3.wav");
    const QString p2 = put(T + "-p2.m4a");
    put(T + "1-p2.m4a");         // another recording whose name begins the same
    put(T + "-p.m4a");           // no number
    put(T + "-p2.m4a.mic.caf");  // a track of a segment
    put(T + "-p4.mp3");          // not a recording's type
    EXPECT_EQ(drafts::draftSegments(first), (QStringList{p2, p3}));
}

TEST_F(Drafts, MarksThatCannotBeReadAreNoMarks)
{
    struct Case
    {
        QByteArray file;
        QList<qint64> marks;
    };
    const Case cases[] = {
        {"[12, 95]", {12, 95}},
        {"[0.5, 2.4999, -0.5]", {1, 2, -1}},
        {"[]", {}},
        {"{\"marks\": [1]}", {}},
        {"[1, 2", {}},
        {"", {}},
        {"[1e300, 7]", {7}},
        {test::deepJson(), {}},
        {test::wideJson(R"("marks": [1])"), {}},
    };
    const QString first = put(T + ".m4a");
    EXPECT_TRUE(drafts::draftMarks(first).isEmpty());
    for (const Case& c : cases) {
        put(T + ".marks.json", c.file);
        EXPECT_EQ(drafts::draftMarks(first), c.marks) << c.file.toStdString();
    }
}

TEST_F(Drafts, StartTimeComesFromTheNameUpToItsFirstDot)
{
    struct Case
    {
        QString name;
        std::optional<qint64> ms;
    };
    const Case cases[] = {
        {"1767225600000.m4a", 1767225600000},
        {"1767225600000.part.wav", 1767225600000},
        {"0.m4a", 0},
        {"17672256x0000.m4a", std::nullopt},
        {"meeting.m4a", std::nullopt},
        {".m4a", std::nullopt},
        // Past any time the backend can read: no start rather than a wrapped-around year.
        {"99999999999999999.m4a", std::nullopt},
        {"-99999999999999999.m4a", std::nullopt},
        // Only four-digit years from 1 to 9999 are written as the backend reads them.
        {"253402300799999.m4a", 253402300799999},   // 9999-12-31T23:59:59.999Z
        {"253402300800000.m4a", std::nullopt},      // 10000-01-01
        {"-62135596800000.m4a", -62135596800000},   // 0001-01-01T00:00:00Z
        {"-62135596800001.m4a", std::nullopt},      // the last moment of year 0
    };
    for (const Case& c : cases) {
        const auto start = drafts::draftStartTime(dir.filePath(c.name));
        ASSERT_EQ(start.has_value(), c.ms.has_value()) << c.name.toStdString();
        if (start) {
            EXPECT_EQ(start->toMSecsSinceEpoch(), *c.ms);
            EXPECT_EQ(start->timeSpec(), Qt::LocalTime);
        }
    }
}

} // namespace
