/*
 * Tests the test backend itself, from scripted routes up to the finished program. The scripted,
 * log and protocol tests set routes on a TestBackend, talk to it through HttpClient or a raw
 * socket, and compare the answers or the recorded requests. StatefulFlow puts a StatefulBackend on
 * top, whose tests register a device first and use the token they get for what follows. Where
 * something happens later, the tests wait on a condition with test::spinUntil instead of sleeping
 * for a fixed time. The last test starts the backend as a separate process and reads its output.
 */
#include "backend/stateful_backend.h"
#include "backend/test_backend.h"
#include "test_backend/http_client.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testbackend;
using test::HttpClient;

namespace {

// Sends one request for each row of a table and compares status, body and content type exactly, so
// the JSON bodies are written in the compact form the backend sends.
TEST(TestBackendScripted, AnswersAsScripted)
{
    TestBackend backend;
    backend.on("GET", "/api/me").reply(200, {{"user_id", "u1"}});
    backend.on("GET", "/api/html").reply(Reply::raw(502, "<html>Bad gateway</html>", "text/html"));
    backend.on("GET", "/api/created").reply(Reply::empty(204));
    backend.on("GET", "/api/headers").reply(Reply::json(200, {}).withHeader("Content-Disposition", "attachment; filename=\"a.zip\""));
    // The {id} placeholder stands for one path segment. Its decoded value reaches the handler
    // through params, while a path with a further segment does not match and gets the 404 below.
    backend.on("GET", "/api/meetings/{id}").handle([](Request& r) {
        return Reply::json(200, {{"id", r.params.value("id").toStdString()}});
    });

    struct Case
    {
        QString path;
        int status;
        QByteArray body;
        QByteArray contentType;
    };
    const Case cases[] = {
        {"/api/me", 200, R"({"user_id":"u1"})", "application/json"},
        {"/api/html", 502, "<html>Bad gateway</html>", "text/html"},
        {"/api/created", 204, "", ""},
        {"/api/meetings/m%2F1", 200, R"({"id":"m/1"})", "application/json"}, // an encoded "/" stays in the id
        {"/api/meetings/m1/extra", 404, R"({"error":"not found"})", "application/json"},
        {"/api/unknown", 404, R"({"error":"not found"})", "application/json"},
    };
    HttpClient client(backend.baseUrl());
    for (const Case& c : cases) {
        // Names the path in a failure message, since the rows share the same checks.
        SCOPED_TRACE(c.path.toStdString());
        const auto r = client.send("GET", c.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.header("Content-Type"), c.contentType);
    }
    EXPECT_EQ(client.send("GET", "/api/headers").header("Content-Disposition"), "attachment; filename=\"a.zip\"");
}

TEST(TestBackendScripted, QueuedAnswersComeFirstThenTheDefaultThenEarlierRoutes)
{
    TestBackend backend;
    backend.on("GET", "/api/me").reply(200, {{"from", "base"}});
    // The route added later is asked first. Its queued answers are used up in order, and the
    // reference is kept so that its default can be set further down. The word override is special
    // only in certain places and is an ordinary name here.
    Route& override = backend.on("GET", "/api/me").next(401, {{"error", "expired"}}).next(500);
    HttpClient client(backend.baseUrl());

    EXPECT_EQ(client.send("GET", "/api/me").status, 401);
    EXPECT_EQ(client.send("GET", "/api/me").status, 500);
    // The override has nothing left and no default: the earlier route answers.
    const auto third = client.send("GET", "/api/me");
    EXPECT_EQ(third.status, 200);
    EXPECT_EQ(third.json()["from"], "base");
    // The third request counts as a hit too, although this route passed it on: 401, 500 and the
    // pass make 3.
    EXPECT_EQ(override.hits(), 3);

    override.reply(Reply::next()); // explicit pass-through as a default
    EXPECT_EQ(client.send("GET", "/api/me").status, 200);
    // Replaces the pass-through default, so the earlier route is no longer reached.
    override.reply(418);
    EXPECT_EQ(client.send("GET", "/api/me").status, 418);
}

TEST(TestBackendScripted, DroppedConnectionGivesTheClientAnError)
{
    TestBackend backend;
    backend.on("POST", "/api/register").reply(Reply::dropped());
    HttpClient client(backend.baseUrl());
    const auto r = client.send("POST", "/api/register", "{}");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, QNetworkReply::RemoteHostClosedError);
    // At least one, not exactly one: the client may send the request again when the connection
    // closes before an answer.
    EXPECT_GE(backend.count("POST", "/api/register"), 1);
}

TEST(TestBackendScripted, HeldAnswerWaitsForTheTest)
{
    TestBackend backend;
    backend.on("GET", "/api/meetings").reply(Reply::json(200, {{"meetings", Json::array()}}).held());
    // Uses its own manager because HttpClient::send would block until the reply finishes, and this
    // one cannot finish before releaseHeld().
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(backend.baseUrl() + "/api/meetings")));
    // A held count of 1 shows that the request has arrived. Without this wait, the check that the
    // reply is unfinished would prove nothing.
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_FALSE(reply->isFinished());
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->readAll(), R"({"meetings":[]})");
    delete reply;
}

// A held answer whose client gave up (its connection closed while the answer was held) is passed over when the
// answers are let go, and the one held beside it still arrives, or is cut off when dropped.
TEST(TestBackendScripted, HeldAnswersOfClientsThatLeftArePassedOver)
{
    // Runs the same scene twice, as letting go and dropping both have to cope with a client that
    // has left.
    for (const bool release : {true, false}) {
        SCOPED_TRACE(release ? "released" : "dropped");
        TestBackend backend;
        // A client sends a request again once when its connection closes before any answer: that one is cut off.
        const Reply held = Reply::json(200, {{"meetings", Json::array()}}).held();
        // Two held answers serve the two clients. The default after them catches a request sent
        // again, which would otherwise get a 404.
        backend.on("GET", "/api/meetings").next(held).next(held).reply(Reply::dropped());
        const QNetworkRequest request(QUrl(backend.baseUrl() + "/api/meetings"));
        // With a manager each, the clients use separate connections, so aborting one leaves the
        // other open.
        QNetworkAccessManager leaving, staying;
        QNetworkReply* left = leaving.get(request);
        QNetworkReply* waiting = staying.get(request);
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 2; }));
        left->abort();
        // The count falls from 2 to 1 once the backend notices the closed connection. Only then is
        // it certain that the remaining answer belongs to the client that waits.
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        if (release)
            backend.releaseHeld();
        else
            backend.dropHeld();
        ASSERT_TRUE(test::spinUntil([&] { return waiting->isFinished(); }));
        // The staying client gets the full answer if it was released and a closed connection with
        // no body if it was dropped.
        EXPECT_EQ(waiting->error(), release ? QNetworkReply::NoError : QNetworkReply::RemoteHostClosedError);
        EXPECT_EQ(waiting->readAll(), release ? QByteArray(R"({"meetings":[]})") : QByteArray());
        EXPECT_EQ(backend.heldCount(), 0);
        delete left;
        delete waiting;
    }
}

TEST(TestBackendScripted, DelayedAnswerLetsAShortClientTimeOutFire)
{
    TestBackend backend;
    backend.on("GET", "/api/me").reply(Reply::json(200, {}).delayed(60000));
    HttpClient client(backend.baseUrl());
    // The client gives up after 50 ms, long before the answer due after 60000 ms, so no status is
    // received. The empty braces stand for a null body and no extra headers.
    const auto r = client.send("GET", "/api/me", {}, {}, 50);
    EXPECT_EQ(r.error, QNetworkReply::OperationCanceledError);
    EXPECT_EQ(r.status, 0);
}

// Sends one request with escapes in path and query, and checks both the decoded values and the
// bytes as they were sent.
TEST(TestBackendLog, RecordsMethodPathQueryHeadersAndRawBody)
{
    TestBackend backend;
    backend.on("PATCH", "/api/people/{id}").reply(200);
    HttpClient client(backend.baseUrl());
    client.send("PATCH", "/api/people/p%201?q=a%20b&token=t", R"({"name":"Ann", "email":null})",
                {{"Authorization", "Bearer abc"}, {"X-Timezone", "Europe/Berlin"}, {"Content-Type", "application/json"}});

    // Must hold before last() is read, and shows that the request was recorded once.
    ASSERT_EQ(backend.requests().size(), 1);
    const Request& r = backend.last();
    EXPECT_EQ(r.method, "PATCH");
    // The same path in three forms: path is decoded and has no query, rawPath keeps the escapes,
    // and target also keeps the query.
    EXPECT_EQ(r.path, "/api/people/p 1");
    EXPECT_EQ(r.rawPath, "/api/people/p%201");
    EXPECT_EQ(r.target, "/api/people/p%201?q=a%20b&token=t");
    EXPECT_EQ(r.params.value("id"), "p 1");
    EXPECT_EQ(r.queryValue("q"), "a b");
    EXPECT_EQ(r.queryValue("token"), "t");
    // Asked for in lower case although sent as "Authorization": header lookup ignores case.
    EXPECT_EQ(r.header("authorization"), "Bearer abc");
    EXPECT_EQ(r.bearer(), "abc");
    EXPECT_EQ(r.header("X-Timezone"), "Europe/Berlin");
    EXPECT_FALSE(r.hasHeader("X-Missing"));
    EXPECT_EQ(r.bodyText(), R"({"name":"Ann", "email":null})"); // raw, key order and spacing as sent
    EXPECT_EQ(r.json()["name"], "Ann");
}

TEST(TestBackendLog, ParsesMultipartPartsInOrder)
{
    TestBackend backend;
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m1"}});
    HttpClient client(backend.baseUrl());

    // 3 << 20 is 3 * 1048576 = 3145728 bytes.
    const QByteArray big(3 << 20, 'x'); // larger than what a part keeps in memory
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multipart->append(test::textPart("client_upload_id", "1700000000000.m4a"));
    multipart->append(test::textPart("title", "Café ☕ planning"));
    multipart->append(test::filePart("audio", "1700000000000.m4a", "first"));
    multipart->append(test::filePart("audio", "1700000000000-p2.m4a", big));
    // Line breaks and dashes inside the content look like the start of a boundary. The parser must
    // go by the form's real boundary and keep these bytes.
    multipart->append(test::filePart("audio", "1700000000000-p3.m4a", "\r\n--not-a-boundary\r\n", "audio/mp4"));
    EXPECT_EQ(client.post("/api/meetings", multipart).status, 200);

    const Request& r = backend.last();
    ASSERT_TRUE(r.multipart);
    // Two text parts and three audio parts, in the order they were appended. The indexes below
    // rely on that order.
    ASSERT_EQ(r.parts.size(), 5);
    EXPECT_EQ(r.parts[0].name, "client_upload_id");
    // A part without a file name is a plain field, which is what tells it from a file with an
    // empty name.
    EXPECT_FALSE(r.parts[0].hasFileName);
    EXPECT_EQ(r.parts[0].text(), "1700000000000.m4a");
    EXPECT_EQ(r.parts[1].text(), "Café ☕ planning");
    const QList<Part> audio = r.partsNamed("audio");
    ASSERT_EQ(audio.size(), 3);
    EXPECT_EQ(audio[0].fileName, "1700000000000.m4a");
    EXPECT_EQ(audio[0].contentType, "application/octet-stream");
    EXPECT_EQ(audio[0].body, "first");
    EXPECT_EQ(audio[1].fileName, "1700000000000-p2.m4a");
    EXPECT_EQ(audio[1].size, big.size());
    // A part this large has its size recorded but its body left out, so code that reads body has
    // to check bodyKept first.
    EXPECT_FALSE(audio[1].bodyKept);
    EXPECT_EQ(audio[2].contentType, "audio/mp4");
    EXPECT_EQ(audio[2].body, "\r\n--not-a-boundary\r\n");

    QTemporaryDir dir;
    // savePart still gets at the content that was not kept in memory, and the file must match the
    // sent bytes in full.
    ASSERT_TRUE(r.savePart(audio[1], dir.filePath("p2")));
    QFile saved(dir.filePath("p2"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), big);
}

TEST(TestBackendLog, LargeBodiesAreSpooledToDiskAndStillParsed)
{
    TestBackend backend;
    // Both settings have to be made before the request arrives. The body of over 200 KB is far
    // beyond the 1024 bytes allowed in memory and goes to a file in the spool folder.
    backend.server().setMemoryLimit(1024);
    QTemporaryDir spool;
    backend.server().setSpoolDir(spool.path());
    backend.on("POST", "/api/meetings").reply(200);
    HttpClient client(backend.baseUrl());

    const QByteArray audio(200 * 1024, 'a');
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multipart->append(test::textPart("tier", "now"));
    multipart->append(test::filePart("audio", "rec.m4a", audio));
    EXPECT_EQ(client.post("/api/meetings", multipart).status, 200);

    const Request& r = backend.last();
    ASSERT_TRUE(r.bodyFile);
    // A spooled request has its content in bodyFile and leaves body empty; bodySize holds the
    // length in either case checked here.
    EXPECT_TRUE(r.body.isEmpty());
    // The whole body is more than the 204800 bytes of audio because it also holds the boundaries,
    // the part headers and the tier field.
    EXPECT_GT(r.bodySize, audio.size());
    ASSERT_EQ(r.parts.size(), 2);
    EXPECT_EQ(r.parts[0].text(), "now");
    EXPECT_EQ(r.parts[1].size, audio.size());
    // Spooling the request does not keep a part out of memory: 200 KB is small enough for the
    // part's own body, unlike the 3 MB part in the test above.
    EXPECT_EQ(r.parts[1].body, audio);
}

// Raw HTTP over one socket: two pipelined requests, the second with a chunked body, on a kept-alive connection.
TEST(TestBackendProtocol, KeepAliveChunkedAndPipelinedRequests)
{
    TestBackend backend;
    // Echoes the body, so the answers show how the server put each one together.
    backend.on("POST", "/api/ask").handle([](Request& r) { return Reply::raw(200, r.body, "text/plain"); });
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, backend.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // Both requests go out in one write, so the second is there before the first is answered. Its
    // chunks are 3 bytes "abc" and 4 bytes "defg", the size line's ";ext=1" is an extension to be
    // skipped, and the chunk of size 0 ends the body.
    socket.write("POST /api/ask HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"
                 "POST /api/ask HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "3\r\nabc\r\n4;ext=1\r\ndefg\r\n0\r\n\r\n");
    QByteArray answer;
    // Answers may arrive in pieces, so the text is gathered until there are two status lines and
    // the second body is complete.
    ASSERT_TRUE(test::spinUntil([&] {
        answer += socket.readAll();
        return answer.count("HTTP/1.1 200 OK") == 2 && answer.endsWith("abcdefg");
    }));
    EXPECT_TRUE(answer.contains("Content-Length: 5\r\n\r\nhello"));
    // HTTP/1.1 connections stay open unless one side asks to close, so the socket must still be
    // connected after both answers.
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    ASSERT_EQ(backend.requests().size(), 2);
    EXPECT_EQ(backend.requests()[1].bodyText(), "abcdefg");
    EXPECT_EQ(backend.connectionCount(), 1);
}

TEST(TestBackendProtocol, MalformedRequestIsRefused)
{
    TestBackend backend;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, backend.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // The first line has no target and no version, so it cannot be read as a request line.
    socket.write("NONSENSE\r\n\r\n");
    QByteArray answer;
    ASSERT_TRUE(test::spinUntil([&] {
        answer += socket.readAll();
        // Either end of the wait will do: the server has closed the connection, or the headers of
        // the answer are complete.
        return socket.state() == QAbstractSocket::UnconnectedState || answer.contains("\r\n\r\n");
    }));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 400"));
}

// --- the stateful backend -------------------------------------------------------------------------------

class StatefulFlow : public ::testing::Test
{
protected:
    // Starts the stateful backend on a data folder of the test's own, with a processing delay of
    // 20 ms so that uploads turn ready quickly. Sign-in codes go to the list named sent instead of
    // to a mailbox, which lets a test read the code it needs.
    StatefulFlow()
    {
        StatefulBackend::Options options;
        options.dataDir = data.path();
        options.processingDelayMs = 20;
        options.codeSent = [this](const QString& email, const QString& code) { sent.append({email, code}); };
        stateful = std::make_unique<StatefulBackend>(backend, options);
    }

    // The order of these members matters. The folder and the backend are made before stateful,
    // which uses them, and destroyed after it, and the client needs the backend's address when it
    // is initialized.
    QTemporaryDir data;
    TestBackend backend;
    std::unique_ptr<StatefulBackend> stateful;
    QList<std::pair<QString, QString>> sent;
    HttpClient client{backend.baseUrl()};
};

// Follows one user from an anonymous device account through sign-in by code to an upload, first
// while it is processing and then when it is ready.
TEST_F(StatefulFlow, RegisterSignInUploadListAndReady)
{
    const auto reg = client.json("POST", "/api/register", {{"device_id", "dev1"}, {"platform", "linux"}});
    ASSERT_EQ(reg.status, 200);
    const QByteArray anon = QByteArray::fromStdString(reg.json()["token"].get<std::string>());
    const std::string anonUser = reg.json()["user_id"];
    // The same device registering again (a recovery) gets the same account with a new token.
    const auto again = client.json("POST", "/api/register", {{"device_id", "dev1"}, {"platform", "linux"}});
    EXPECT_EQ(again.json()["user_id"], anonUser);
    EXPECT_NE(again.json()["token"], reg.json()["token"]);

    const auto me = client.send("GET", "/api/me", {}, {{"Authorization", "Bearer " + anon}});
    EXPECT_EQ(me.status, 200);
    EXPECT_TRUE(me.json()["email"].is_null());
    EXPECT_EQ(client.send("GET", "/api/me").status, 401);

    EXPECT_EQ(client.json("POST", "/api/auth/otp/request", {{"email", "Ann@Example.com"}}).status, 200);
    ASSERT_EQ(sent.size(), 1);
    // The address was typed with capitals and is used in lower case, so both spellings mean the
    // same account.
    EXPECT_EQ(sent[0].first, "ann@example.com");
    // A wrong code is refused but does not use up the right one, which still works in the next
    // request.
    EXPECT_EQ(client.json("POST", "/api/auth/otp/verify", {{"email", "ann@example.com"}, {"code", "000000x"}}).status, 401);
    // Sent with the anonymous token, as an app that is already registered would do. The answer
    // brings another token, and the uploads below use that one.
    const auto verified = client.json("POST", "/api/auth/otp/verify",
                                      {{"email", "ann@example.com"}, {"code", sent[0].second.toStdString()}}, anon);
    ASSERT_EQ(verified.status, 200);
    EXPECT_EQ(verified.json()["email"], "ann@example.com");
    EXPECT_EQ(verified.json()["auth_provider"], "email");
    const QByteArray token = QByteArray::fromStdString(verified.json()["token"].get<std::string>());

    stateful->setProcessingDelayMs(600000); // finished by hand below, so "processing" can be seen first
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multipart->append(test::textPart("client_upload_id", "1700000000000.m4a"));
    multipart->append(test::textPart("started_at", "2025-03-04T09:30:00.000Z"));
    // Form fields are text. The marks come back as a JSON array further down.
    multipart->append(test::textPart("marks", "[12,95]"));
    multipart->append(test::filePart("audio", "1700000000000.m4a", "AAAA"));
    multipart->append(test::filePart("audio", "1700000000000-p2.m4a", "BBBB"));
    const auto upload = client.post("/api/meetings", multipart, token);
    ASSERT_EQ(upload.status, 200);
    const std::string id = upload.json()["id"];

    const auto list = client.send("GET", "/api/meetings", {}, {{"Authorization", "Bearer " + token}});
    ASSERT_EQ(list.json()["meetings"].size(), 1u);
    EXPECT_EQ(list.json()["meetings"][0]["status"], "processing");
    // The list leaves the summary out; it is read from the meeting's own path below.
    EXPECT_FALSE(list.json()["meetings"][0].contains("summary_json"));
    // The token goes in the query here instead of in a header, and the PDF and audio paths accept
    // it there.
    const QString pdfPath = QString("/api/meetings/%1/pdf?token=%2").arg(QString::fromStdString(id), QString(token));
    EXPECT_EQ(client.send("GET", pdfPath).status, 409); // not ready yet

    // Completes the pending work at once, so the long delay set above is not waited for.
    stateful->finishProcessing();
    const auto full = client.send("GET", QString::fromStdString("/api/meetings/" + id), {}, {{"Authorization", "Bearer " + token}}).json();
    EXPECT_FALSE(full["title"].get<std::string>().empty());
    EXPECT_FALSE(full["summary_json"]["summary"].get<std::string>().empty());
    EXPECT_GE(full["transcript_json"]["segments"].size(), 3u);
    EXPECT_EQ(full["marks"], Json::array({12, 95}));
    EXPECT_EQ(full["started_at"], "2025-03-04T09:30:00.000Z");

    const auto pdf = client.send("GET", pdfPath);
    EXPECT_EQ(pdf.status, 200);
    // "%PDF-" is the signature that a PDF file starts with.
    EXPECT_TRUE(pdf.body.startsWith("%PDF-"));
    const auto audio = client.send("GET", QString("/api/meetings/%1/audio?token=%2").arg(QString::fromStdString(id), QString(token)));
    // Two parts were uploaded, "AAAA" and "BBBB", and this path without a part number answers with
    // the first, not with both joined.
    EXPECT_EQ(audio.body, "AAAA");
    EXPECT_EQ(client.send("GET", QString("/api/meetings/%1/pdf?token=wrong").arg(QString::fromStdString(id))).status, 401);
    // The anonymous account the device used before signing in does not see the meeting.
    EXPECT_EQ(client.send("GET", QString::fromStdString("/api/meetings/" + id), {}, {{"Authorization", "Bearer " + anon}}).status,
              404);
}

// Keeps the fixture's short delay and asks until the meeting is ready, so here it is the timer
// that finishes the work and not finishProcessing().
TEST_F(StatefulFlow, MeetingTurnsReadyAfterTheProcessingDelay)
{
    const auto reg = client.json("POST", "/api/register", {{"device_id", "dev4"}, {"platform", "linux"}});
    const QByteArray token = QByteArray::fromStdString(reg.json()["token"].get<std::string>());
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multipart->append(test::textPart("client_upload_id", "a.m4a"));
    multipart->append(test::filePart("audio", "a.m4a", "AAAA"));
    const std::string id = client.post("/api/meetings", multipart, token).json()["id"];
    // The request inside the condition runs an event loop of its own while it waits for its
    // answer.
    ASSERT_TRUE(test::spinUntil([&] {
        return client.send("GET", QString::fromStdString("/api/meetings/" + id), {}, {{"Authorization", "Bearer " + token}})
                   .json()["status"] == "ready";
    }));
}

TEST_F(StatefulFlow, ExpiredTokensAnswer401AndCodesAreRateLimited)
{
    const auto reg = client.json("POST", "/api/register", {{"device_id", "dev2"}, {"platform", "linux"}});
    const QByteArray token = QByteArray::fromStdString(reg.json()["token"].get<std::string>());
    EXPECT_EQ(client.send("GET", "/api/me", {}, {{"Authorization", "Bearer " + token}}).status, 200);
    // The same token is tried before and after, so the 401 can come only from the expiry.
    stateful->expireTokens();
    EXPECT_EQ(client.send("GET", "/api/me", {}, {{"Authorization", "Bearer " + token}}).status, 401);

    // Five codes for one address are granted and the sixth is refused. The malformed address after
    // that gets 400, not 429.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(client.json("POST", "/api/auth/otp/request", {{"email", "bob@example.com"}}).status, 200);
    EXPECT_EQ(client.json("POST", "/api/auth/otp/request", {{"email", "bob@example.com"}}).status, 429);
    EXPECT_EQ(client.json("POST", "/api/auth/otp/request", {{"email", "not an address"}}).status, 400);
}

TEST_F(StatefulFlow, ExportAnswersWithAFileNameAndRefusesASecondWithinTheHour)
{
    const auto reg = client.json("POST", "/api/register", {{"device_id", "dev3"}, {"platform", "linux"}});
    const QString token = QString::fromStdString(reg.json()["token"].get<std::string>());
    const auto first = client.send("GET", "/api/export?token=" + token);
    EXPECT_EQ(first.status, 200);
    EXPECT_TRUE(first.header("Content-Disposition").startsWith("attachment; filename=\"tessaline-export-"));
    // These four bytes open a ZIP archive that has at least one entry.
    EXPECT_TRUE(first.body.startsWith("PK\x03\x04"));
    // The second export follows at once with the same token, so it falls within the limit.
    EXPECT_EQ(client.send("GET", "/api/export?token=" + token).status, 429);
}

// Goes through the paths in a table and sends each request twice, with the token and without it.
TEST_F(StatefulFlow, EveryListAScreenLoadsAnswersForASignedInUserOnly)
{
    const auto reg = client.json("POST", "/api/register", {{"device_id", "dev5"}, {"platform", "linux"}});
    const QByteArray token = QByteArray::fromStdString(reg.json()["token"].get<std::string>());
    const QList<std::pair<QByteArray, QByteArray>> auth{{"Authorization", "Bearer " + token}};
    struct Case
    {
        QByteArray method;
        QString path;
        const char* key;
        // The JSON type is checked along with the key, so a list that is empty for a new account
        // still has to be an array and not null.
        Json::value_t type;
    };
    const QList<Case> cases{
        {"GET", "/api/teams", "teams", Json::value_t::array},
        {"GET", "/api/tasks", "tasks", Json::value_t::array},
        {"GET", "/api/people", "people", Json::value_t::array},
        {"GET", "/api/search?q=sync", "results", Json::value_t::array},
        {"GET", "/api/folders", "folders", Json::value_t::array},
        {"GET", "/api/self", "todos", Json::value_t::array},
        {"GET", "/api/stats", "total_minutes", Json::value_t::number_unsigned},
        {"POST", "/api/prep", "briefs", Json::value_t::object},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // For GET the body is a null QByteArray, which makes HttpClient send a plain GET. POST
        // needs a JSON body even when there are no titles.
        const QByteArray body = c.method == "POST" ? QByteArray(R"({"titles":[]})") : QByteArray();
        const auto answer = client.send(c.method, c.path, body, auth + QList<std::pair<QByteArray, QByteArray>>{{"Content-Type", "application/json"}});
        ASSERT_EQ(answer.status, 200);
        ASSERT_TRUE(answer.json().contains(c.key));
        EXPECT_EQ(answer.json()[c.key].type(), c.type);
        EXPECT_EQ(client.send(c.method, c.path, body).status, 401);
    }
    // The templates go without a token, each with the id and the label the recording screen shows.
    const Json templates = client.send("GET", "/api/templates").json()["templates"];
    // Without this check an empty list would skip the loop below and pass.
    ASSERT_FALSE(templates.empty());
    for (const Json& t : templates) {
        EXPECT_FALSE(t.value("id", "").empty());
        EXPECT_FALSE(t.value("label", "").empty());
    }
    // The release check goes without a token and announces nothing newer than the app.
    const auto release = client.send("GET", "/api/desktop/latest");
    EXPECT_EQ(release.status, 200);
    EXPECT_EQ(release.json()["version"], "1.3.2");
}

TEST_F(StatefulFlow, TalkRatioOfAReadyMeetingSharesTheTranscriptsTime)
{
    const auto reg = client.json("POST", "/api/register", {{"device_id", "dev6"}, {"platform", "linux"}});
    const QByteArray token = QByteArray::fromStdString(reg.json()["token"].get<std::string>());
    const QList<std::pair<QByteArray, QByteArray>> auth{{"Authorization", "Bearer " + token}};
    // Ten minutes, so the meeting is surely still processing when the insights are first asked
    // for.
    stateful->setProcessingDelayMs(600000);
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multipart->append(test::textPart("client_upload_id", "b.m4a"));
    multipart->append(test::filePart("audio", "b.m4a", "AAAA"));
    const QString id = QString::fromStdString(client.post("/api/meetings", multipart, token).json()["id"].get<std::string>());
    // A meeting that is not ready answers with an empty array rather than an error.
    EXPECT_EQ(client.send("GET", "/api/meetings/" + id + "/insights", {}, auth).json()["talk_ratio"], Json::array());

    stateful->finishProcessing();
    const Json ratio = client.send("GET", "/api/meetings/" + id + "/insights", {}, auth).json()["talk_ratio"];
    // With fewer than two entries the check of the order below would compare nothing.
    ASSERT_GE(ratio.size(), 2u);
    double total = 0;
    for (size_t i = 0; i < ratio.size(); ++i) {
        total += ratio[i]["share"].get<double>();
        // Shares come largest first. Equal neighbours are allowed, and the first entry has none
        // before it.
        if (i > 0)
            EXPECT_GE(ratio[i - 1]["share"].get<double>(), ratio[i]["share"].get<double>());
    }
    // Shares are fractions of 1, not percentages. The tolerance allows for rounding when doubles
    // are added.
    EXPECT_NEAR(total, 1.0, 1e-9);
    EXPECT_EQ(client.send("GET", "/api/meetings/" + id + "/participants", {}, auth).json()["participants"], Json::array());
    EXPECT_EQ(client.send("GET", "/api/meetings/nope/insights", {}, auth).status, 404);
}

// The program: starts, writes its port, and prints the sign-in codes it "sends".
TEST(TestBackendProgram, WritesItsPortAndPrintsCodes)
{
    // Declared before the process, so the folder is removed only after the process object is gone.
    QTemporaryDir dir;
    QProcess program;
    const QString portFile = dir.filePath("port");
    program.start(QCoreApplication::applicationDirPath() + "/tessaline-test-backend",
                  {"--port-file", portFile, "--data-dir", dir.filePath("data"), "--processing-seconds", "1"});
    ASSERT_TRUE(program.waitForStarted());
    // The program writes its port once it has started. A file that does not exist yet has size 0,
    // so this waits for both the file and its content.
    ASSERT_TRUE(test::spinUntil([&] { return QFile(portFile).size() > 0; }));
    QFile f(portFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The content of the file goes into the address as it stands, so it must hold the digits of
    // the port and nothing else.
    HttpClient client("http://127.0.0.1:" + QString::fromLatin1(f.readAll()));
    EXPECT_EQ(client.json("POST", "/api/auth/otp/request", {{"email", "cli@example.com"}}).status, 200);
    // Reading the output empties the process's buffer, so the text is gathered here and the checks
    // further down search all of it.
    QByteArray out;
    ASSERT_TRUE(test::spinUntil([&] {
        out += program.readAllStandardOutput();
        return out.contains("Sign-in code for cli@example.com: ");
    }));

    // Each upload is told with its audio and its fields, and so is the moment it is ready.
    const auto reg = client.json("POST", "/api/register", {{"device_id", "dev7"}, {"platform", "linux"}});
    const QByteArray token = QByteArray::fromStdString(reg.json()["token"].get<std::string>());
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multipart->append(test::textPart("client_upload_id", "c.m4a"));
    multipart->append(test::textPart("duration_sec", "5"));
    multipart->append(test::filePart("audio", "c.m4a", "AAAAAA"));
    const std::string id = client.post("/api/meetings", multipart, token).json()["id"];
    // Processing was set to 1 second on the command line, so the message comes about that long
    // after the upload.
    ASSERT_TRUE(test::spinUntil([&] {
        out += program.readAllStandardOutput();
        return out.contains(QByteArray::fromStdString("Meeting " + id + " is ready"));
    }));
    // The upload message comes before the one about being ready, so it is already in the gathered
    // text. The 6 bytes are the length of "AAAAAA".
    EXPECT_TRUE(out.contains(QByteArray::fromStdString("Upload " + id + ": 1 audio part(s), 6 bytes in ")));
    // The fields are named in the order they were sent, and the audio part is not among them.
    EXPECT_TRUE(out.contains("; fields client_upload_id,duration_sec\n"));
    // The program runs until it is stopped. Waiting for its end makes sure it no longer uses the
    // folder when that is removed.
    program.kill();
    program.waitForFinished();
}

} // namespace
