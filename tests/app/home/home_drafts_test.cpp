#include "home_fixture.h"

#include "app/home/home_widgets.h"
#include "app/recording/drafts.h"
#include "app/recording/recording_files.h"
#include "app/recording/recording_recovery.h"
#include "platform/folders.h"
#include "platform/iso_time.h"
#include "support/fake_capture.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"

#include <QDir>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using apitest::Reply;
using apitest::Request;
using hometest::HomeTest;

const QString T1 = QStringLiteral("1767225600000");
const QString T2 = QStringLiteral("1767229200000");

class Drafts : public HomeTest
{
protected:
    Drafts()
    {
        folders::setDocumentsOverride(documents.path());
        folders::setAppDataOverride(documents.filePath("appdata"));
        QDir().mkpath(drafts::recordingsFolder());
    }
    ~Drafts() override
    {
        folders::setDocumentsOverride({});
        folders::setAppDataOverride({});
    }

    QString put(const QString& name)
    {
        QFile file(drafts::recordingsFolder() + "/" + name);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(4096, 'r'));
        return file.fileName();
    }
    bool exists(const QString& name) const { return QFile::exists(drafts::recordingsFolder() + "/" + name); }
    int uploads() const { return backend.count("POST", "/api/meetings"); }

    QTemporaryDir documents;
};

TEST_F(Drafts, ARetrySendsEveryPartAndTheMarksThenDeletesTheDraft)
{
    const QString first = put(T1 + ".m4a");
    put(T1 + "-p10.m4a");
    put(T1 + "-p2.m4a");
    QFile marks(drafts::recordingsFolder() + "/" + T1 + ".marks.json");
    marks.open(QIODevice::WriteOnly);
    marks.write("[3.6, \"x\", 10]");
    marks.close();
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m1"}});
    processing_options::rememberProcessingOptions({QStringLiteral("Hindi"), QStringLiteral("now")});

    EXPECT_EQ(HomeDrafts::pendingDrafts(), QStringList{first});
    test::await(drafts->retryDraft(first, false));

    const Request& upload = backend.requestsTo("POST", "/api/meetings").value(0);
    QStringList parts;
    for (const auto& part : upload.partsNamed("audio"))
        parts << part.fileName;
    EXPECT_EQ(parts, (QStringList{T1 + ".m4a", T1 + "-p2.m4a", T1 + "-p10.m4a"}));
    EXPECT_EQ(upload.partsNamed("client_upload_id").value(0).text(), T1 + ".m4a");
    EXPECT_EQ(upload.partsNamed("started_at").value(0).text(), "2026-01-01T00:00:00.000Z");
    EXPECT_EQ(upload.partsNamed("marks").value(0).text(), "[4,10]");
    EXPECT_EQ(upload.partsNamed("output_language").value(0).text(), "Hindi");
    EXPECT_EQ(upload.partsNamed("tier").value(0).text(), "now");
    for (const char* absent : {"duration_sec", "title", "template", "parent_id", "consent_noted", "team_id"})
        EXPECT_TRUE(upload.partsNamed(absent).isEmpty()) << absent;

    EXPECT_FALSE(exists(T1 + ".m4a"));
    EXPECT_FALSE(exists(T1 + "-p2.m4a"));
    EXPECT_FALSE(exists(T1 + "-p10.m4a"));
    EXPECT_FALSE(exists(T1 + ".marks.json"));
    EXPECT_TRUE(HomeDrafts::pendingDrafts().isEmpty());
    EXPECT_EQ(host.loads, 1);
    EXPECT_TRUE(drafts->draftProgress().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Drafts, WithoutRememberedOptionsNeitherLanguageNorTierTravels)
{
    const QString first = put("notes.wav");
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m1"}});
    test::await(drafts->retryDraft(first, true));
    const Request& upload = backend.last();
    for (const char* absent : {"output_language", "tier", "started_at", "marks"})
        EXPECT_TRUE(upload.partsNamed(absent).isEmpty()) << absent;
}

// Names past year 9999 or before year 1 name no start the backend reads: the upload goes without one.
TEST_F(Drafts, ANameOutsideFourDigitYearsSendsNoStart)
{
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m1"}});
    for (const QString name : {"253402300800000.m4a", "253402300800000000.m4a"}) {
        SCOPED_TRACE(name.toStdString());
        const QString first = put(name);
        test::await(drafts->retryDraft(first, true));
        const Request& upload = backend.last();
        ASSERT_EQ(upload.partsNamed("audio").value(0).fileName, name);
        EXPECT_TRUE(upload.partsNamed("started_at").isEmpty()) << upload.partsNamed("started_at").value(0).text().toStdString();
    }
}

TEST_F(Drafts, EachDraftIsRetriedAutomaticallyOncePerRun)
{
    const QString newer = put(T2 + ".m4a");
    const QString older = put(T1 + ".m4a");
    backend.on("POST", "/api/meetings").next(Reply::json(503, Json::object())).reply(200, {{"id", "m2"}});

    // Two loads in a row: one retry per draft; the failed one stays and shows nothing.
    auto first = drafts->autoRetryDrafts(HomeDrafts::pendingDrafts());
    auto second = drafts->autoRetryDrafts(HomeDrafts::pendingDrafts());
    ASSERT_TRUE(test::spinUntil([&] { return first.isReady() && second.isReady(); }));
    EXPECT_EQ(uploads(), 2);
    EXPECT_EQ(backend.requestsTo("POST", "/api/meetings")[0].partsNamed("client_upload_id").value(0).text(),
              T2 + ".m4a");
    EXPECT_TRUE(exists(T2 + ".m4a"));
    EXPECT_FALSE(exists(T1 + ".m4a"));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(drafts->autoTried(), (QSet<QString>{newer, older}));

    test::await(drafts->autoRetryDrafts(HomeDrafts::pendingDrafts()));
    EXPECT_EQ(uploads(), 2);

    // The user's tap still retries it, and a failure then says so: "offline" only when no answer came.
    struct Failure {
        const char* name;
        Reply reply;
        QString message;
    };
    const Failure failures[] = {
        {"bad gateway", Reply::json(502, Json::object()), en().uploadFailedTryAgain()},
        {"the server's own words", Reply::json(503, {{"error", "Uploads are paused for maintenance."}}),
         QStringLiteral("Uploads are paused for maintenance.")},
        {"connection dropped", Reply::dropped(), en().stillOffline()},
    };
    DraftTile tile(*drafts, newer, host.catalogue);
    tile.resize(400, 72);
    tile.show();
    // Each message shows as soon as the one before it has gone.
    toolkit::timings().snackbarMs = 1;
    int tries = uploads();
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        messages.clear();
        backend.on("POST", "/api/meetings").reply(f.reply);
        QTest::mouseClick(&tile, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return messages == QStringList{f.message}; })) << messages.join(u'|').toStdString();
        // A connection dropped before any answer may be sent again once by the network layer itself.
        EXPECT_GT(uploads(), tries);
        tries = uploads();
        EXPECT_TRUE(exists(T2 + ".m4a"));
        EXPECT_FALSE(tile.uploading());
    }
    toolkit::timings() = {};
}

// At a start after a crash the recovery may still be mixing a later segment's tracks when the first load retries the
// drafts: the draft waits for that segment instead of going up without it and leaving it unseen, its first file gone.
TEST_F(Drafts, NoAutomaticRetryWhileASegmentOfTheDraftWaitsForItsMix)
{
    struct Case
    {
        const char* name;
        QStringList files; // beside the draft's first segment, named after it
        QStringList sent;  // once every segment is mixed
        bool waits;
        bool ofAnotherRecording = false; // the files are named after another recording
    };
    const std::vector<Case> cases = {
        {"a later segment's tracks", {"-p2.m4a", "-p3.system.caf", "-p3.mic.caf"}, {".m4a", "-p2.m4a", "-p3.m4a"}, true},
        {"one track of a later segment", {"-p2.mic.caf"}, {".m4a", "-p2.m4a"}, true},
        {"tracks beside a segment already mixed", {"-p2.m4a", "-p2.system.caf", "-p2.mic.caf"}, {".m4a", "-p2.m4a"},
         false},
        {"another recording's tracks", {"-p2.system.caf", "-p2.mic.caf"}, {".m4a"}, false, true},
    };
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m"}});
    const QDir folder(drafts::recordingsFolder());
    qint64 start = T1.toLongLong();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case a recording of its own: a draft is retried automatically once per run.
        const QString stem = QString::number(start++);
        const QString first = put(stem + ".m4a");
        for (const QString& file : c.files)
            put((c.ofAnotherRecording ? T2 : stem) + file);
        const int before = uploads();
        test::await(drafts->autoRetryDrafts({first}));
        EXPECT_EQ(uploads() - before, c.waits ? 0 : 1);
        EXPECT_EQ(QFile::exists(first), c.waits);
        if (c.waits) {
            EXPECT_FALSE(drafts->autoTried().contains(first));
            // The recovery mixes the tracks into their segment: the next load sends the draft whole.
            for (const QString& file : c.files) {
                if (file.endsWith(".caf")) {
                    QFile::remove(folder.filePath(stem + file));
                    put(stem + file.section('.', 0, 0) + ".m4a");
                }
            }
            test::await(drafts->autoRetryDrafts({first}));
            ASSERT_EQ(uploads() - before, 1);
        }
        QStringList expected;
        for (const QString& file : c.sent)
            expected << stem + file;
        QStringList sent;
        for (const auto& part : backend.last().partsNamed("audio"))
            sent << part.fileName;
        EXPECT_EQ(sent, expected);
        EXPECT_TRUE(folder.entryList({stem + "*.m4a"}, QDir::Files).isEmpty());
        for (const QString& name : folder.entryList(QDir::Files))
            QFile::remove(folder.filePath(name));
    }
}

// A draft tapped at a start after a crash, while the recovery still mixes one of its later segments, goes up once that
// segment is in its file, instead of without it, the segment then left unseen with the draft's first file gone.
TEST_F(Drafts, ATappedDraftWaitsForTheSegmentTheRecoveryMixes)
{
    test::FakeCaptureInstaller capture;
    capture.script().holdRecovers = true;
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m"}});
    const QString first = put(T1 + ".m4a");
    const QString second = recording_files::segmentPath(first, 2);
    test::FakeCaptureScript::writeTracks(second);

    const auto mixing = MeetingCapture::create();
    auto recovery = recording_recovery::recoverLeftoverTracks(*mixing);
    auto retry = drafts->retryDraft(first, false);
    EXPECT_TRUE(drafts->draftProgress().contains(first)) << "the row shows its upload from the tap on";
    capture.script().releaseRecovers();
    EXPECT_EQ(test::await(std::move(recovery)), QStringList{second});
    test::await(std::move(retry));

    ASSERT_EQ(uploads(), 1);
    QStringList sent;
    for (const auto& part : backend.last().partsNamed("audio"))
        sent << part.fileName;
    EXPECT_EQ(sent, (QStringList{T1 + ".m4a", T1 + "-p2.m4a"}));
    EXPECT_TRUE(QDir(drafts::recordingsFolder()).entryList(QDir::Files).isEmpty());
}

// A draft tapped while one of its later segments waits for a mix that no recovery runs (the one at the start failed
// for it, or a full disk kept it from its file while recording) tries that mix first: the draft goes up whole once
// it succeeds, and stays whole on this computer when it fails, instead of going up without the segment and leaving
// its tracks to a file no draft lists.
TEST_F(Drafts, ATappedDraftMixesItsWaitingSegmentBeforeItGoesUp)
{
    struct Case
    {
        const char* name;
        bool mixSucceeds;
    };
    const Case cases[] = {
        {"the mix succeeds", true},
        {"the mix fails again", false},
    };
    test::FakeCaptureInstaller capture;
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m"}});
    const QDir folder(drafts::recordingsFolder());
    qint64 start = T1.toLongLong();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture.script().recoverSucceeds = c.mixSucceeds;
        messages.clear();
        const QString stem = QString::number(start++);
        const QString first = put(stem + ".m4a");
        const QString second = put(stem + "-p2.m4a");
        const QString third = recording_files::segmentPath(first, 3);
        test::FakeCaptureScript::writeTracks(third);
        const int before = uploads();

        test::await(drafts->retryDraft(first, false));

        EXPECT_TRUE(capture.script().calls.contains("recover " + third));
        EXPECT_TRUE(drafts->draftProgress().isEmpty());
        if (c.mixSucceeds) {
            ASSERT_EQ(uploads() - before, 1);
            QStringList sent;
            for (const auto& part : backend.last().partsNamed("audio"))
                sent << part.fileName;
            EXPECT_EQ(sent, (QStringList{stem + ".m4a", stem + "-p2.m4a", stem + "-p3.m4a"}));
            EXPECT_TRUE(folder.entryList(QDir::Files).isEmpty()) << folder.entryList(QDir::Files).join(", ").toStdString();
            EXPECT_TRUE(messages.isEmpty());
        } else {
            EXPECT_EQ(uploads() - before, 0);
            EXPECT_TRUE(QFile::exists(first));
            EXPECT_TRUE(QFile::exists(second));
            for (const QString& track : recording_files::trackPaths(third))
                EXPECT_TRUE(QFile::exists(track)) << track.toStdString();
            EXPECT_EQ(messages, QStringList{en().couldNotSaveTryAgain()});
            EXPECT_EQ(HomeDrafts::pendingDrafts(), QStringList{first});
        }
        for (const QString& name : folder.entryList(QDir::Files))
            QFile::remove(folder.filePath(name));
    }
}

TEST_F(Drafts, NoAutomaticRetryWhileRecordingOrImporting)
{
    put(T1 + ".m4a");
    put(T2 + ".m4a");
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m"}});

    host.recording = true;
    test::await(drafts->autoRetryDrafts(HomeDrafts::pendingDrafts()));
    EXPECT_EQ(uploads(), 0);
    EXPECT_TRUE(drafts->autoTried().isEmpty());
    host.recording = false;

    // An import holds its upload open.
    QFile imported(documents.filePath("import.m4a"));
    imported.open(QIODevice::WriteOnly);
    imported.write("x");
    imported.close();
    backend.on("POST", "/api/meetings").next(Reply::json(200, {{"id", "i1"}}).held());
    auto run = imports->importPaths({imported.fileName()});
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    test::await(drafts->autoRetryDrafts(HomeDrafts::pendingDrafts()));
    EXPECT_EQ(uploads(), 1);
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return run.isReady(); }));

    // A recording that starts during the pass stops it after the draft in flight.
    backend.on("POST", "/api/meetings").handle([&](Request&) {
        host.recording = true;
        return Reply::json(200, {{"id", "m"}});
    });
    test::await(drafts->autoRetryDrafts(HomeDrafts::pendingDrafts()));
    EXPECT_EQ(uploads(), 2);
    EXPECT_FALSE(exists(T2 + ".m4a"));
    EXPECT_TRUE(exists(T1 + ".m4a"));
}

TEST_F(Drafts, TheRowFollowsTheUploadAndATapDuringItDoesNothing)
{
    const QString first = put(T1 + ".m4a");
    backend.on("POST", "/api/meetings").next(Reply::json(200, {{"id", "m1"}}).held());
    DraftTile tile(*drafts, first, host.catalogue);
    tile.resize(400, 72);
    tile.show();
    const auto texts = [&] {
        QStringList shown;
        for (QLabel* label : tile.findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty())
                shown << label->text();
        }
        return shown;
    };
    EXPECT_EQ(texts(), (QStringList{en().draftNotUploadedTitle(), en().draftNotUploadedSubtitle()}));

    auto retry = drafts->retryDraft(first, true);
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(tile.uploading());
    // The server holds its answer with the whole body read: the row shows it all but the last byte.
    EXPECT_TRUE(test::spinUntil([&] { return texts() == QStringList{en().uploadingPercent(100)}; }));
    QTest::mouseClick(&tile, Qt::LeftButton);
    test::await(drafts->retryDraft(first, false));
    EXPECT_EQ(uploads(), 1);

    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return retry.isReady(); }));
    EXPECT_FALSE(tile.uploading());
    EXPECT_EQ(uploads(), 1);
}

TEST_F(Drafts, TheRowsBadgeFollowsTheThemeAndCentresItsRing)
{
    const QString first = put(T1 + ".m4a");
    DraftTile tile(*drafts, first, host.catalogue);
    tile.resize(400, 72);
    tile.show();
    QWidget* badge = tile.badge();
    // A point on the badge's disc below its icon.
    const QPoint onDisc = badge->mapTo(&tile, QPoint(badge->width() / 2, badge->height() - 5));
    QColor seen[2];
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), dark).apply(*qApp);
        seen[dark] = tile.grab().toImage().pixelColor(onDisc);
        EXPECT_EQ(seen[dark].rgb(), toolkit::Theme::current().colors().errorContainer.rgb());
    }
    EXPECT_NE(seen[0], seen[1]);
    toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(*qApp);

    backend.on("POST", "/api/meetings").next(Reply::json(200, {{"id", "m1"}}).held());
    auto retry = drafts->retryDraft(first, true);
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    toolkit::ProgressRing* ring = tile.spinner();
    ASSERT_TRUE(ring->isVisible());
    EXPECT_LT(ring->width(), badge->width());
    EXPECT_EQ(ring->mapTo(&tile, ring->rect().center()), badge->mapTo(&tile, badge->rect().center()));
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return retry.isReady(); }));
}

// Home goes (a sign-out) while a draft goes up: the recording is on the server once the upload ends, and its
// files go all the same, or the next run would upload it a second time.
TEST_F(Drafts, ADraftUploadedAfterHomeHasGoneIsDeleted)
{
    const QString first = put(T1 + ".m4a");
    put(T1 + "-p2.m4a");
    backend.on("POST", "/api/meetings").next(Reply::json(200, {{"id", "m1"}}).held());
    auto retry = drafts->retryDraft(first, true);
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    delete drafts;
    drafts = nullptr;
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return retry.isReady(); }));

    EXPECT_FALSE(exists(T1 + ".m4a"));
    EXPECT_FALSE(exists(T1 + "-p2.m4a"));
    EXPECT_TRUE(HomeDrafts::pendingDrafts().isEmpty());
    EXPECT_EQ(host.loads, 0);
}

TEST_F(Drafts, ARecordingThatCannotBeDeletedAfterItsUploadEndsTheRetry)
{
    const QString first = put(T1 + ".m4a");
    put(T1 + "-p2.m4a");
    backend.on("POST", "/api/meetings").handle([&](Request&) {
        QFile::remove(first);
        return Reply::json(200, {{"id", "m1"}});
    });
    EXPECT_THROW(test::await(drafts->retryDraft(first, true)), std::runtime_error);
    EXPECT_TRUE(exists(T1 + "-p2.m4a"));
    EXPECT_EQ(host.loads, 0);
    EXPECT_TRUE(drafts->draftProgress().isEmpty());
}

} // namespace
