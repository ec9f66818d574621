/*
 * Runs the API client's uploads and downloads against a test backend, then checks both the
 * requests the backend recorded and the files the client left on disk. A fixture test sets up
 * answers for a route, awaits a client call and inspects `backend.last()` or the returned path.
 * Answers given with `next` are used up one call at a time before the standing `reply` takes over,
 * so they must be queued before the call they are meant for. The plain `TEST` tables need no
 * backend: they feed names, headers and bytes straight to the functions that name downloads and
 * tell a document from an error page.
 */
#include "support/api_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

using namespace apitest;

namespace {

// Each test starts signed in with the token "tok1", which the expected headers and query strings
// below spell out. A device time zone is set too, so the missing X-Timezone header on an upload is
// not merely the effect of an unknown zone.
class ApiTransfers : public ApiTest
{
protected:
    ApiTransfers()
    {
        signedIn();
        device_timezone::set(QStringLiteral("Europe/Oslo"));
    }
    // The zone is set through a free function and not on the client, so it is cleared here to keep
    // it from reaching tests that run later in the same process.
    ~ApiTransfers() override { device_timezone::set(std::nullopt); }

    // Writes a file into the temporary folder and returns its path. The bytes are flushed when `f`
    // is destroyed on return, so the client sees the whole content when it opens the path. Reusing
    // a name replaces the earlier content.
    QString file(const QString& name, const QByteArray& content)
    {
        const QString path = recordings.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    // Gives an empty array when the file cannot be opened, so a comparison with non-empty content
    // fails for a missing file as well.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Keeps the parts in body order and repeats a name for each part that has it, so one
    // comparison checks order, presence and the number of audio segments.
    static QStringList names(const Request& r)
    {
        QStringList out;
        for (const auto& p : r.parts)
            out << p.name;
        return out;
    }
    // Gives the text of the first part with this name. A missing part and an empty one both come
    // back as an empty string; use `names` to tell them apart.
    static QString field(const Request& r, const QString& name)
    {
        const auto parts = r.partsNamed(name);
        return parts.isEmpty() ? QString() : parts.first().text();
    }

    // Removed with its content when the fixture is destroyed, so recordings written by one test
    // are not there for the next.
    QTemporaryDir recordings;
};

TEST_F(ApiTransfers, UploadSendsTheFieldsInOrderThenEverySegment)
{
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m42"}, {"status", "processing"}});
    const QString first = file("1700000000000.m4a", QByteArray(70000, 'a'));
    const QString second = file("1700000000000-p2.m4a", "second");
    const QString third = file("1700000000000-p3.m4a", "third");

    QList<std::pair<qint64, qint64>> progress;
    UploadFields fields;
    fields.extraParts = {second, third};
    fields.durationSec = 1312;
    // Berlin is one hour ahead of UTC on this date, so 10:30 local time has to arrive as 09:30
    // with a Z; sending the local time unconverted would fail the check below.
    fields.startedAt = QDateTime(QDate(2025, 3, 4), QTime(10, 30), QTimeZone("Europe/Berlin"));
    fields.parentId = "m1";
    fields.title = "  Weekly sync  ";
    fields.templateId = "standup";
    fields.consentNoted = true;
    fields.teamId = "t1";
    fields.marks = {12, 95};
    const QString id = test::await(api->uploadMeeting(
        first, [&](qint64 sent, qint64 total) { progress.append({sent, total}); }, QString("German"), QString("now"), fields));
    EXPECT_EQ(id, "m42");

    const Request& r = backend.last();
    EXPECT_EQ(r.header("Authorization"), "Bearer tok1");
    EXPECT_FALSE(r.hasHeader("X-Timezone"));
    // The text fields come before the audio, and the three audio parts share one name, so only
    // their order tells the server which segment comes first.
    EXPECT_EQ(names(r), QStringList({"client_upload_id", "duration_sec", "started_at", "parent_id", "title", "template",
                                     "consent_noted", "team_id", "output_language", "tier", "marks", "audio", "audio",
                                     "audio"}));
    // The upload id is the first segment's file name; the extra segments do not add ids of their
    // own.
    EXPECT_EQ(field(r, "client_upload_id"), "1700000000000.m4a");
    EXPECT_EQ(field(r, "duration_sec"), "1312");
    EXPECT_EQ(field(r, "started_at"), "2025-03-04T09:30:00.000Z");
    EXPECT_EQ(field(r, "title"), "Weekly sync");
    EXPECT_EQ(field(r, "consent_noted"), "true");
    // The marks travel as one JSON array in a single field, not as one field per mark.
    EXPECT_EQ(field(r, "marks"), "[12,95]");
    const auto audio = r.partsNamed("audio");
    ASSERT_EQ(audio.size(), 3);
    EXPECT_EQ(audio[0].fileName, "1700000000000.m4a");
    EXPECT_EQ(audio[0].size, 70000);
    EXPECT_EQ(audio[1].fileName, "1700000000000-p2.m4a");
    EXPECT_EQ(audio[1].body, "second");
    EXPECT_EQ(audio[2].fileName, "1700000000000-p3.m4a");
    EXPECT_EQ(audio[2].contentType, "application/octet-stream");

    // Progress climbs to exactly the encoded body's length, boundaries included.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), std::make_pair(r.bodySize, r.bodySize));
    for (int i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1].first, progress[i].first);
    // A finished upload also records in the preferences that a first recording was sent.
    EXPECT_EQ(prefs->getBool("analytics_first_recording_sent"), true);
}

TEST_F(ApiTransfers, UploadProgressFollowsWhatTheServerReceived)
{
    // A server behind a slow link: it takes 64 KiB every 2 ms, so most of the body waits on this computer.
    // Qt alone reports it sent as soon as the kernel took the bytes, megabytes ahead of the server.
    using namespace std::chrono_literals;
    // At this rate the 16 MiB file needs 256 reads of 64 KiB, so the upload lasts at least about
    // half a second. Polling every 5 ms then leaves room for far more than the ten progress steps
    // asked for at the end.
    backend.server().throttleReading(64 * 1024, 2ms);
    api->timeouts().progressPoll = 5ms;
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m1"}});
    const QString rec = file("1.m4a", QByteArray(16 << 20, 'a'));

    struct Seen
    {
        qint64 sent;
        qint64 total;
        // Sampled inside the progress callback, so each reported value is compared with what the
        // server had read at that same moment, not at the end of the upload.
        qint64 serverHad;
    };
    QList<Seen> seen;
    test::await(api->uploadMeeting(
        rec, [&](qint64 sent, qint64 total) { seen.append({sent, total, backend.server().bodyBytesRead()}); },
        std::nullopt, std::nullopt));

    ASSERT_GE(seen.size(), 2);
    const qint64 total = seen.last().total;
    // The total counts the multipart headers and boundaries as well as the file, so it must be
    // larger than the recording alone.
    EXPECT_GT(total, 16 << 20);
    EXPECT_EQ(seen.last().sent, total);
    EXPECT_EQ(seen.last().serverHad, total);
    // Ahead of the server, at most what it has not read yet: its own socket buffers and what this side's Qt
    // holds. Behind it, at most what Qt's network thread has handed to the kernel and not reported yet.
    const qint64 slack = 1 << 20;
    // The last report is left out because it equals the total. Every report before it must be
    // below the total, within 1 MiB of the server's count in both directions, and strictly smaller
    // than the one after it, so no value is reported twice.
    for (int i = 0; i + 1 < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(seen[i].sent, total);
        EXPECT_LE(seen[i].sent, seen[i].serverHad + slack);
        EXPECT_GE(seen[i].sent, seen[i].serverHad - slack);
        EXPECT_LT(seen[i].sent, seen[i + 1].sent);
    }
    EXPECT_GE(seen.size(), 10); // steps, not a jump
}

// A title of spaces counts as empty, as do an empty team id, an empty language and an absent tier.
// Fields left at their defaults are not sent either, so only the upload id and the audio remain.
// The empty callback shows that progress reporting is optional.
TEST_F(ApiTransfers, UploadLeavesOutFieldsThatAreEmpty)
{
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m1"}});
    const QString only = file("1.m4a", "x");
    UploadFields fields;
    fields.title = "   ";
    fields.teamId = "";
    test::await(api->uploadMeeting(only, {}, QString(""), std::nullopt, fields));
    EXPECT_EQ(names(backend.last()), QStringList({"client_upload_id", "audio"}));
}

TEST_F(ApiTransfers, UploadFileNamesCannotBreakThePartHeader)
{
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m1"}});
    const QString odd = file("a\"b; name=x.m4a", "x");
    test::await(api->uploadMeeting(odd, {}, std::nullopt, std::nullopt));
    const auto audio = backend.last().partsNamed("audio");
    ASSERT_EQ(audio.size(), 1);
    // A raw quote would end the quoted file name early and let the rest be read as further header
    // parameters, so it is sent as %22. The semicolon and the space may stay, as they are still
    // inside the quotes.
    EXPECT_EQ(audio[0].fileName, "a%22b; name=x.m4a");
    // The upload id is a part's body and not a header value, so it carries the file name
    // unescaped.
    EXPECT_EQ(field(backend.last(), "client_upload_id"), "a\"b; name=x.m4a");
}

TEST_F(ApiTransfers, UploadFailures)
{
    const QString rec = file("1.m4a", "x");
    struct Case
    {
        const char* name;
        Reply reply;
        QString message;
        // Empty when no HTTP answer arrived at all, as in the dropped case.
        std::optional<int> status;
    };
    // A 201 fails even though its body holds an id. The server's own error text is shown when
    // there is one; without it the general message stands in, and the status is kept in both
    // cases.
    const Case cases[] = {
        {"201 is a failure", Reply::json(201, {{"id", "m1"}}), text(&AppLocalizations::uploadFailedTryAgain), 201},
        {"server text", Reply::json(413, {{"error", "Recording too long"}}), "Recording too long", 413},
        {"401 is not recovered", Reply::json(401, Json::object()), text(&AppLocalizations::uploadFailedTryAgain), 401},
        {"dropped", Reply::dropped(), api::kNetworkErrorMessage(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.on("POST", "/api/meetings").reply(c.reply); // a default: the client may resend after a drop
        const ApiException e = failure(api->uploadMeeting(rec, {}, std::nullopt, std::nullopt));
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.statusCode, c.status);
    }
    // Counted after all the cases, this shows that the 401 did not make the client register the
    // device again, unlike a download answered with 401.
    EXPECT_EQ(backend.count("POST", "/api/register"), 0);
    EXPECT_TRUE(QFile::exists(rec)); // the caller keeps the recording

    // This one answer goes ahead of the standing dropped reply left by the last case. A 200
    // without an id is reported as a format error, a different type from the failures above.
    backend.on("POST", "/api/meetings").next(Reply::json(200, {{"status", "processing"}}));
    EXPECT_THROW(test::await(api->uploadMeeting(rec, {}, std::nullopt, std::nullopt)), ApiFormatError);
}

TEST_F(ApiTransfers, LogoUploadTypesAndFailures)
{
    backend.on("POST", "/api/me/brand-logo").reply(200);
    struct Case
    {
        const char* name;
        const char* type;
    };
    // The type follows the file's ending without regard to case, and an ending that is not
    // recognised, such as .gif, is sent as image/jpeg.
    for (const Case& c : {Case{"logo.PNG", "image/png"}, Case{"logo.webp", "image/webp"}, Case{"logo.jpg", "image/jpeg"},
                          Case{"logo.gif", "image/jpeg"}}) {
        SCOPED_TRACE(c.name);
        test::await(api->uploadBrandLogo(file(c.name, "img")));
        ASSERT_EQ(backend.last().parts.size(), 1);
        EXPECT_EQ(backend.last().parts[0].name, "logo");
        EXPECT_EQ(backend.last().parts[0].fileName, c.name);
        EXPECT_EQ(backend.last().parts[0].contentType, c.type);
        EXPECT_EQ(backend.last().header("Authorization"), "Bearer tok1");
    }
    // Unlike a refused recording, a refused logo shows neither the server's text nor its status:
    // the caller gets a fixed message only.
    backend.on("POST", "/api/me/brand-logo").next(413, {{"error", "too big"}});
    const ApiException refused = failure(api->uploadBrandLogo(file("big.png", "img")));
    EXPECT_EQ(refused.message, text(&AppLocalizations::couldNotUploadLogo));
    EXPECT_FALSE(refused.statusCode);
    // A connection failure reaches the caller unmapped.
    backend.on("POST", "/api/me/brand-logo").reply(Reply::dropped());
    EXPECT_THROW(test::await(api->uploadBrandLogo(file("x.png", "img"))), NetworkFailure);
}

TEST_F(ApiTransfers, DocumentsLandInThePrivateFolderUnderASafeName)
{
    // Each answer begins as a document of its kind does.
    backend.on("GET", "/api/meetings/{id}/{kind}").handle([](Request& r) {
        const QByteArray kind = r.params.value("kind").toUtf8();
        // The client checks the opening bytes of what it receives, so the pdf and docx answers
        // need their real signatures. Markdown has none and gets an empty head.
        const QByteArray head = kind == "pdf" ? "%PDF-" : kind == "docx" ? "PK\x03\x04" : "";
        return Reply::raw(200, head + "doc:" + kind, "application/octet-stream");
    });
    backend.on("GET", "/api/meetings/{id}/tasks/{idx}/ics").reply(Reply::raw(200, "BEGIN:VCALENDAR", "text/calendar"));
    struct Case
    {
        const char* name;
        // Held as a function because a QCoro task starts running as soon as it is created. Calling
        // it inside the loop keeps each request within its own case, so `backend.last()` is the
        // right one.
        std::function<QCoro::Task<QString>()> call;
        QString target;
        QString fileName;
        QByteArray content;
    };
    // The file names all differ, since a different document under a name already taken would not
    // get the plain path expected below. The docx literal is split in two because the d of "doc"
    // is a hex digit and would otherwise be read as part of the \x04 escape.
    const Case cases[] = {
        {"pdf", [&] { return api->downloadPdf("m1", "Q1: Planning & Review"); }, "/api/meetings/m1/pdf?token=tok1",
         "Q1-Planning-Review-minutes.pdf", "%PDF-doc:pdf"},
        {"pdf with language and sections",
         [&] { return api->downloadPdf("m 1", "Plan", QString("Norsk bokmål"), QString("summary,decisions")); },
         "/api/meetings/m%201/pdf?token=tok1&lang=Norsk%20bokm%C3%A5l&sections=summary%2Cdecisions", "Plan-minutes.pdf",
         "%PDF-doc:pdf"},
        {"docx", [&] { return api->downloadDocx("m1", "Plan"); }, "/api/meetings/m1/docx?token=tok1",
         "Plan-minutes.docx", QByteArray("PK\x03\x04" "doc:docx")},
        {"md", [&] { return api->downloadMd("m1", "Plan"); }, "/api/meetings/m1/md?token=tok1",
         "Plan-transcript.md", "doc:md"},
        {"ics", [&] { return api->downloadTaskIcs("m1", 2, "Send deck"); }, "/api/meetings/m1/tasks/2/ics?token=tok1",
         "Send-deck.ics", "BEGIN:VCALENDAR"},
        {"title of other characters only", [&] { return api->downloadPdf("m1", "日本語"); },
         "/api/meetings/m1/pdf?token=tok1", "-minutes.pdf", "%PDF-doc:pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = test::await(c.call());
        EXPECT_EQ(QString::fromUtf8(backend.last().target), c.target);
        // The token is already in the query of these addresses, so it is not sent a second time as
        // a header.
        EXPECT_FALSE(backend.last().hasHeader("Authorization"));
        EXPECT_EQ(path, downloads.path() + "/" + c.fileName);
        EXPECT_EQ(read(path), c.content);
    }
}

TEST(DocumentKinds, OnlyBytesThatAreADocumentOfTheirKindPass)
{
    using api::DocumentKind;
    struct Case
    {
        DocumentKind kind;
        QByteArray bytes;
        bool passes;
    };
    // A PDF must start at the very first byte, while a calendar may have a byte order mark and
    // line breaks before it. Markdown has no signature: empty text passes, but the lone \xE9 is
    // not valid UTF-8 and fails. An archive may also open with the record that begins an empty
    // zip. Arrays holding zero bytes are given their length, or they would end at the first zero.
    const Case cases[] = {
        {DocumentKind::Pdf, "%PDF-1.7\n...", true},
        {DocumentKind::Pdf, "<html><body>Bad gateway</body></html>", false},
        {DocumentKind::Pdf, "", false},
        {DocumentKind::Pdf, " %PDF-1.7", false},
        {DocumentKind::Word, QByteArray("PK\x03\x04\x14\x00", 6), true},
        {DocumentKind::Word, "%PDF-1.7", false},
        {DocumentKind::Word, "<html></html>", false},
        {DocumentKind::Markdown, "# Transcript\n\n**Maya:** Hello — ça va?", true},
        {DocumentKind::Markdown, "", true},
        {DocumentKind::Markdown, QByteArray("PK\x03\x04\x00\x00", 6), false},
        {DocumentKind::Markdown, "caf\xE9", false},
        {DocumentKind::Calendar, "BEGIN:VCALENDAR\r\nVERSION:2.0", true},
        {DocumentKind::Calendar, "\xEF\xBB\xBF\r\nBEGIN:VCALENDAR\r\n", true},
        {DocumentKind::Calendar, "<!doctype html>", false},
        {DocumentKind::Calendar, "", false},
        {DocumentKind::Archive, QByteArray("PK\x03\x04\x14\x00", 6), true},
        {DocumentKind::Archive, QByteArray("PK\x05\x06\x00\x00", 6), true},
        {DocumentKind::Archive, "<html><body>Bad gateway</body></html>", false},
        {DocumentKind::Archive, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(api::looksLike(c.kind, c.bytes), c.passes) << int(c.kind) << " " << c.bytes.toStdString();
}

TEST_F(ApiTransfers, AnErrorPageAnsweredWithSuccessIsNoDocument)
{
    // Every answer in this test has status 200, so nothing but the check of the content can turn
    // it down.
    const QByteArray page = "<html><body>502 Bad Gateway</body></html>";
    backend.on("GET", "/api/meetings/m1/pdf").reply(Reply::raw(200, page, "text/html"));
    backend.on("GET", "/api/meetings/m1/docx").reply(Reply::raw(200, page, "text/html"));
    // Markdown has no fixed opening to miss, so this answer holds a zero and a control byte where
    // the other routes get the HTML page.
    backend.on("GET", "/api/meetings/m1/md").reply(Reply::raw(200, QByteArray("\x00\x01", 2), "application/octet-stream"));
    backend.on("GET", "/api/meetings/m1/tasks/0/ics").reply(Reply::raw(200, page, "text/html"));
    backend.on("GET", "/api/export/pdfs").reply(Reply::raw(200, page, "text/html"));
    backend.on("GET", "/api/export").reply(Reply::raw(200, page, "text/html"));
    // The caller sees the same message as for a document that is not ready, so the page's text
    // does not reach the user.
    EXPECT_EQ(failure(api->downloadPdf("m1", "Plan")).message, text(&AppLocalizations::pdfNotReadyYet));
    EXPECT_EQ(failure(api->downloadDocx("m1", "Plan")).message, text(&AppLocalizations::docNotReadyYet));
    EXPECT_EQ(failure(api->downloadMd("m1", "Plan")).message, text(&AppLocalizations::transcriptNotReadyYet));
    EXPECT_EQ(failure(api->downloadTaskIcs("m1", 0, "Plan")).message, text(&AppLocalizations::couldNotBuildCalendarEvent));
    EXPECT_EQ(failure(api->downloadPdfZip({"a"})).message, text(&AppLocalizations::couldNotPreparePdfs));
    EXPECT_EQ(failure(api->downloadExport()).message, text(&AppLocalizations::couldNotPrepareExport));
    // Nothing was kept under a document's name.
    EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ApiTransfers, DownloadFailuresShowTheirMessage)
{
    // For a PDF the server's text is replaced by a fixed message and the body is not passed on,
    // but the status is kept.
    backend.on("GET", "/api/meetings/m1/pdf").reply(409, {{"error", "still processing"}});
    const ApiException pdf = failure(api->downloadPdf("m1", "Plan"));
    EXPECT_EQ(pdf.message, text(&AppLocalizations::pdfNotReadyYet));
    EXPECT_EQ(pdf.statusCode, 409);
    EXPECT_FALSE(pdf.body);

    // Here the server's text is shown when the answer has one. The 500 that follows has no body
    // and falls back to the general message.
    backend.on("GET", "/api/export/pdfs").next(409, {{"error", "One meeting is still processing."}}).next(500);
    EXPECT_EQ(failure(api->downloadPdfZip({"a"})).message, "One meeting is still processing.");
    EXPECT_EQ(failure(api->downloadPdfZip({"a"})).message, text(&AppLocalizations::couldNotPreparePdfs));

    // For an export, a 429 gets its own message even though the server sent a text. Other failures
    // show the server's text if present, then the general message.
    backend.on("GET", "/api/export").next(429, {{"error", "Wait"}}).next(500, {{"error", "Export broke"}}).next(500);
    EXPECT_EQ(failure(api->downloadExport()).message, text(&AppLocalizations::justExportedWait));
    EXPECT_EQ(failure(api->downloadExport()).message, "Export broke");
    EXPECT_EQ(failure(api->downloadExport()).message, text(&AppLocalizations::couldNotPrepareExport));

    // A lost connection comes back as an `ApiException` with the network message, unlike the logo
    // upload, which lets `NetworkFailure` through.
    backend.on("GET", "/api/meetings/m1/md").reply(Reply::dropped());
    EXPECT_EQ(failure(api->downloadMd("m1", "Plan")).message, api::kNetworkErrorMessage());
}

// A document kept earlier may still be offered by a share sheet, open in a viewer or attached to a mail. Another
// document of the same name (a meeting of the same title, other sections) arriving later goes beside it under that
// name and leaves it as it was; the same document again keeps its place.
TEST_F(ApiTransfers, ADocumentOfTheSameNameLeavesTheOneKeptBeforeAsItWas)
{
    backend.on("GET", "/api/meetings/m1/pdf").reply(Reply::raw(200, "%PDF- first meeting", "application/pdf").held());
    backend.on("GET", "/api/meetings/m2/pdf").reply(Reply::raw(200, "%PDF- second meeting", "application/pdf"));
    // Titles wholly in another script both become "-minutes.pdf".
    auto first = api->downloadPdf("m1", "週次会議");
    // Waits until the first request is held at the server, so the second download is certain to
    // start and finish while the first is still out.
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    const QString second = test::await(api->downloadPdf("m2", "定例会"));
    EXPECT_EQ(read(second).toStdString(), "%PDF- second meeting");
    backend.releaseHeld();
    const QString firstPath = test::await(std::move(first));
    // Read again after the late document was stored: writing both to one path would show the first
    // meeting's text here.
    EXPECT_EQ(read(second).toStdString(), "%PDF- second meeting") << "still offered";
    EXPECT_EQ(read(firstPath).toStdString(), "%PDF- first meeting");
    for (const QString& path : {firstPath, second}) {
        EXPECT_EQ(QFileInfo(path).fileName(), "-minutes.pdf");
        EXPECT_TRUE(QFileInfo(path).absoluteFilePath().startsWith(QFileInfo(downloads.path()).absoluteFilePath() + "/"));
        // The two files share a name but hold different bytes, so they lie in different folders.
        // Whichever folder holds them, the mask covers Qt's permission bits for group and others,
        // and none may be set.
        EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).permissions() & 0x0077, 0);
    }
    // The server sends the same bytes for the same title, so the path already in use is returned
    // and no further copy is made.
    EXPECT_EQ(test::await(api->downloadPdf("m2", "定例会")), second);
}

TEST_F(ApiTransfers, DownloadAnswered401RecoversAndRetriesWithTheNewToken)
{
    backend.on("POST", "/api/register").reply(200, {{"token", "fresh"}, {"user_id", "u1"}});
    // Only the first request is refused; the standing reply serves the retry.
    backend.on("GET", "/api/meetings/m1/pdf").next(401).reply(Reply::raw(200, "%PDF-", "application/pdf"));
    const QString path = test::await(api->downloadPdf("m1", "Plan"));
    EXPECT_EQ(read(path), "%PDF-");
    const auto tries = backend.requestsTo("GET", "/api/meetings/m1/pdf");
    ASSERT_EQ(tries.size(), 2);
    EXPECT_EQ(tries[0].queryValue("token"), "tok1");
    // The token is part of the address, so the retry has to build the address again; repeating the
    // old one would send the refused token once more.
    EXPECT_EQ(tries[1].queryValue("token"), "fresh");
    EXPECT_EQ(backend.count("POST", "/api/register"), 1);
}

TEST_F(ApiTransfers, ArchivesAreNamedByTheServerButStayInThePrivateFolder)
{
    struct Case
    {
        const char* disposition;
        const char* fileName;
    };
    // A name with a path in it, or one that is only dots after trimming, is dropped whole for the
    // fallback, not shortened to its last part. Control characters are taken out and the rest is
    // kept. An unquoted name ends at the semicolon.
    const Case cases[] = {
        {"attachment; filename=\"minutes 2025.zip\"", "minutes 2025.zip"},
        {"attachment; filename=export.zip; size=3", "export.zip"},
        {"attachment; filename=\"../../.bashrc\"", "tessaline-export.zip"},
        {"attachment; filename=\"..\"", "tessaline-export.zip"},
        {"attachment; filename=\"  .  \"", "tessaline-export.zip"},
        {"attachment; filename=\"a\x01\x1f\x7f.zip\"", "a.zip"},
        {"inline", "tessaline-export.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disposition);
        backend.on("GET", "/api/export/pdfs").next(Reply::raw(200, "PK", "application/zip").withHeader("Content-Disposition", c.disposition));
        const QString path = test::await(api->downloadPdfZip({"a b", "c,d"}));
        // Several cases end at the fallback name. They all get the same path because every answer
        // holds the same bytes, and a document that is already there keeps its place; different
        // bodies would break this comparison.
        EXPECT_EQ(path, downloads.path() + "/" + c.fileName);
        // Each id is encoded by itself and the ids are then joined with plain commas, so the comma
        // inside "c,d" becomes %2C and does not split it into two ids.
        EXPECT_EQ(backend.last().target, "/api/export/pdfs?ids=a%20b,c%2Cd&token=tok1");
    }
    backend.on("GET", "/api/export").reply(Reply::raw(200, "PK", "application/zip"));
    EXPECT_EQ(test::await(api->downloadExport()), downloads.path() + "/tessaline-export.zip");
    EXPECT_EQ(backend.last().target, "/api/export?token=tok1");
    EXPECT_EQ(QFileInfo(downloads.path()).permissions() & 0x0077, 0); // nobody else may read
}

// A name the file system refuses (over 255 bytes, or too long for the temporary name of the atomic write)
// would make a ready document look like a failed download.
TEST_F(ApiTransfers, LongNamesAreCutToFitWithTheirEnding)
{
    const QString longName = QString(300, QLatin1Char('x')) + ".zip";
    backend.on("GET", "/api/export/pdfs")
        .reply(Reply::raw(200, "PK", "application/zip")
                   .withHeader("Content-Disposition", ("attachment; filename=\"" + longName + "\"").toUtf8()));
    const QString archive = test::await(api->downloadPdfZip({"a"}));
    // The whole name is held to 200 bytes with its ending included: 196 for the stem and 4 for
    // ".zip".
    EXPECT_EQ(QFileInfo(archive).fileName(), QString(196, QLatin1Char('x')) + ".zip");
    EXPECT_EQ(QFileInfo(archive).absolutePath(), QFileInfo(downloads.path()).absoluteFilePath());

    backend.on("GET", "/api/meetings/m1/pdf").reply(Reply::raw(200, "%PDF-", "application/pdf"));
    const QString pdf = test::await(api->downloadPdf("m1", QString(400, QLatin1Char('T'))));
    EXPECT_EQ(read(pdf), "%PDF-");
    // The cut falls on the finished name, so the "-minutes" added after the title is lost along
    // with most of the title, and only ".pdf" survives.
    EXPECT_EQ(QFileInfo(pdf).fileName(), QString(196, QLatin1Char('T')) + ".pdf");
}

TEST(ApiNames, PrivateFileName)
{
    struct Case
    {
        QString name;
        QString kept;
    };
    // The limit counts UTF-8 bytes, not characters. A hundred of these with ".pdf" make 204 bytes,
    // so the stem may take 196, which is 98 of them.
    const QString e = QString::fromUtf8("é"); // two bytes
    // Names with a slash or backslash, names of only dots and names with nothing left once control
    // characters are gone give the fallback. For the long name starting "a.", keeping everything
    // after the dot as an ending would leave no room for a stem, so it is simply cut at 200 bytes.
    const Case cases[] = {
        {"plain.pdf", "plain.pdf"},
        {" spaced .md ", "spaced .md"},
        {"a/b.pdf", "fallback"},
        {"a\\b.pdf", "fallback"},
        {".", "fallback"},
        {"..", "fallback"},
        {"\x01\x02", "fallback"},
        {"bell\x07.pdf", "bell.pdf"},
        {QString(201, QLatin1Char('a')), QString(200, QLatin1Char('a'))},
        {QString(199, QLatin1Char('a')) + ".pdf", QString(196, QLatin1Char('a')) + ".pdf"},
        // Cut at a whole character, never inside one.
        {QString(100, e[0]) + ".pdf", QString(98, e[0]) + ".pdf"},
        // An "ending" that is most of the name is not kept as one.
        {"a." + QString(250, QLatin1Char('b')), "a." + QString(198, QLatin1Char('b'))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(api::privateFileName(c.name, "fallback"), c.kept) << c.name.toStdString();
}

TEST(ApiNames, ExportFileName)
{
    struct Case
    {
        // Empty when the answer had no such header at all, which gives the same fallback as a
        // header without a file name.
        std::optional<QString> header;
        QString name;
    };
    // Quotes and surrounding spaces are removed, and parameters after the name are ignored. The
    // tab is dropped without a replacement, giving "tabhere.zip", while an empty name or one with
    // a separator gives the fallback.
    const Case cases[] = {
        {QString("attachment; filename=\"tessaline-2025.zip\""), "tessaline-2025.zip"},
        {QString("attachment; filename=plain.zip"), "plain.zip"},
        {QString("attachment; filename=\" spaced.zip \"; x=1"), "spaced.zip"},
        {QString("attachment; filename=\"a/b.zip\""), "tessaline-export.zip"},
        {QString("attachment; filename=\"a\\\\b.zip\""), "tessaline-export.zip"},
        {QString("attachment; filename=\"\""), "tessaline-export.zip"},
        {QString("attachment; filename=\"tab\there.zip\""), "tabhere.zip"},
        {QString("attachment"), "tessaline-export.zip"},
        {std::nullopt, "tessaline-export.zip"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(api::exportFileName(c.header), c.name) << c.header.value_or("<none>").toStdString();
}

TEST(ApiNames, SafeName)
{
    struct Case
    {
        QString title;
        QString name;
    };
    // Characters other than ASCII letters, digits, underscores, hyphens and white space are
    // dropped first, then each run of white space becomes one hyphen. In "Planning & Review" the
    // ampersand goes, the two spaces left behind merge, and a single hyphen results; the other
    // order would give several. No-break and other Unicode spaces count as white space, and a
    // title of only dropped characters gives an empty name.
    const Case cases[] = {
        {"Q1: Planning & Review", "Q1-Planning-Review"},
        {"  spaced   out\ttitle ", "spaced-out-title"},
        {"keep_under-score", "keep_under-score"},
        {"../../etc/passwd", "etcpasswd"},
        {"Café Ünïcode", "Caf-ncode"},
        {"日本語", ""},
        {QString::fromUtf8("Team\u00a0Sync"), "Team-Sync"},
        {QString::fromUtf8("a \u00a0\u2003 b"), "a-b"},
        {QString::fromUtf8("\u00a0edge\u00a0"), "edge"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Api::safeName(c.title), c.name) << c.title.toStdString();
}

TEST_F(ApiTransfers, AudioAddressCarriesTheCurrentToken)
{
    EXPECT_EQ(api->audioUrl("m 1"), backend.baseUrl() + "/api/meetings/m%201/audio?token=tok1");
    // The token is read when the address is built, so an address made before a token change keeps
    // the old one. The plus and the slash must be encoded, since a bare plus in a query is often
    // read as a space.
    api->token = "a+b/c";
    EXPECT_EQ(api->audioUrl("m1"), backend.baseUrl() + "/api/meetings/m1/audio?token=a%2Bb%2Fc");
}

} // namespace
