#include "support/api_fixture.h"

#include "app/backend/analytics.h"
#include "app/shell/app_main.h"
#include "platform/app_end.h"
#include "platform/async.h"
#include "support/hostile_json.h"
#include "support/threads.h"

#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimeZone>

#include <cstdio>
#include <cstdlib>

using namespace apitest;
using namespace std::chrono_literals;

namespace {

// ---- identity against the stateful backend -----------------------------------------------------------

class ApiIdentity : public ApiTest
{
protected:
    ApiIdentity()
    {
        testbackend::StatefulBackend::Options options;
        options.dataDir = data.path();
        options.codeSent = [this](const QString&, const QString& code) { lastCode = code; };
        stateful = std::make_unique<testbackend::StatefulBackend>(backend, options);
    }

    QString storedToken() const { return store->values.value(QStringLiteral("token")); }
    QString deviceId() const { return prefs->getString(QStringLiteral("device_id")).value_or(QString()); }

    QTemporaryDir data;
    std::unique_ptr<testbackend::StatefulBackend> stateful;
    QString lastCode;
};

TEST_F(ApiIdentity, FirstStartRegistersTheDeviceAndLaterStartsSendNothing)
{
    test::await(api->init());
    ASSERT_EQ(backend.requests().size(), 1);
    const Request& reg = backend.last();
    EXPECT_EQ(reg.method, "POST");
    EXPECT_EQ(reg.path, "/api/register");
    EXPECT_FALSE(reg.hasHeader("Authorization"));
    EXPECT_EQ(deviceId().size(), 20);
    EXPECT_EQ(reg.bodyText(), QString(R"({"device_id":"%1","platform":"linux"})").arg(deviceId()));
    ASSERT_TRUE(api->token);
    EXPECT_EQ(storedToken(), *api->token);
    EXPECT_EQ(prefs->getString("user_id"), api->userId);

    // A later start loads what is stored and sends nothing.
    auto later = std::make_shared<Api>(backend.baseUrl());
    test::await(later->init());
    EXPECT_EQ(backend.requests().size(), 1);
    EXPECT_EQ(later->token, api->token);
    EXPECT_EQ(later->userId, api->userId);
}

TEST_F(ApiIdentity, StartWithTokenButNoUserIdFetchesIt)
{
    test::await(api->init());
    const auto user = api->userId;
    prefs->remove("user_id");
    auto later = std::make_shared<Api>(backend.baseUrl());
    test::await(later->init());
    EXPECT_EQ(backend.last().path, "/api/me");
    EXPECT_EQ(later->userId, user);
    EXPECT_EQ(prefs->getString("user_id"), user);
}

TEST_F(ApiIdentity, SignInKeepsTheDeviceSignOutAndDeletionChangeIt)
{
    test::await(api->init());
    const QString device = deviceId();
    const QString anonymous = *api->token;

    test::await(api->otpRequest("ann@example.com"));
    const Json profile = test::await(api->otpVerify("ann@example.com", lastCode));
    EXPECT_EQ(profile["email"], "ann@example.com");
    EXPECT_NE(*api->token, anonymous);
    EXPECT_EQ(storedToken(), *api->token);
    EXPECT_EQ(prefs->getString("user_id"), api->userId);
    EXPECT_EQ(deviceId(), device);
    EXPECT_EQ(test::await(api->getMe())["email"], "ann@example.com");

    const int before = backend.count("POST", "/api/register");
    const QString signedInToken = *api->token;
    test::await(api->signOut());
    EXPECT_NE(*api->token, signedInToken);
    EXPECT_EQ(storedToken(), *api->token);
    EXPECT_NE(deviceId(), device);
    EXPECT_EQ(deviceId().size(), 20);
    EXPECT_EQ(backend.count("POST", "/api/register"), before); // the answer carried the new account
    EXPECT_TRUE(test::await(api->getMe())["email"].is_null());

    const QString afterSignOut = deviceId();
    test::await(api->deleteAccount());
    EXPECT_EQ(backend.requests()[backend.requests().size() - 2].method, "DELETE");
    EXPECT_EQ(backend.last().path, "/api/register");
    EXPECT_NE(deviceId(), afterSignOut);
    EXPECT_EQ(backend.last().json()["device_id"], deviceId().toStdString());
    EXPECT_EQ(storedToken(), *api->token);
    EXPECT_EQ(test::await(api->getMe())["user_id"], api->userId->toStdString());
}

TEST_F(ApiIdentity, ExpiredTokenRecoversWithTheSameDeviceAndRetries)
{
    test::await(api->init());
    const QString device = deviceId();
    const QString old = *api->token;
    stateful->expireTokens();

    const Json me = test::await(api->getMe());
    EXPECT_TRUE(me.contains("user_id"));
    const QList<Request>& log = backend.requests();
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log[log.size() - 3].path, "/api/me");
    EXPECT_EQ(log[log.size() - 2].path, "/api/register");
    EXPECT_EQ(log[log.size() - 2].json()["device_id"], device.toStdString());
    EXPECT_EQ(log.last().path, "/api/me");
    EXPECT_EQ(log.last().bearer(), *api->token);
    EXPECT_NE(*api->token, old);
    EXPECT_EQ(storedToken(), *api->token);
    EXPECT_FALSE(api->recovering);
}

// A meeting's record, received and decoded off the window's thread, renews an expired token as every call does.
TEST_F(ApiIdentity, AMeetingsRecordAfterTheTokenExpiredRecoversAndRetries)
{
    test::await(api->init());
    stateful->state().meetings["m1"] = {*api->userId, Json{{"id", "m1"}, {"status", "ready"}}, {}, 1};
    const QString old = *api->token;
    stateful->expireTokens();

    const Json meeting = test::await(api->getMeeting(QStringLiteral("m1")));
    EXPECT_EQ(meeting["id"], "m1");
    const QList<Request>& log = backend.requests();
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log[log.size() - 3].path, "/api/meetings/m1");
    EXPECT_EQ(log[log.size() - 2].path, "/api/register");
    EXPECT_EQ(log.last().path, "/api/meetings/m1");
    EXPECT_EQ(log.last().bearer(), *api->token);
    EXPECT_NE(*api->token, old);
}

TEST_F(ApiIdentity, ASignedInAccountWhoseTokenIsRefusedAsksForASignInAndRegistersNothing)
{
    test::await(api->init());
    test::await(api->otpRequest("ann@example.com"));
    test::await(api->otpVerify("ann@example.com", lastCode));
    prefs->setBool(QStringLiteral("signed_in_before"), true);
    int asked = 0;
    QObject::connect(api.get(), &Api::signInRequired, [&] { ++asked; });
    const int registrations = backend.count("POST", "/api/register");
    stateful->expireTokens();

    EXPECT_EQ(failure(api->getMe()).statusCode, 401);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(backend.count("POST", "/api/register"), registrations);
    EXPECT_FALSE(api->token.has_value());
    EXPECT_TRUE(storedToken().isEmpty());
    EXPECT_TRUE(api->signInNeeded);
    EXPECT_FALSE(api->recovering);

    // Nothing goes up meanwhile, not even after an anonymous registration (the sign-in gate's own).
    QTemporaryDir files;
    const QString recording = files.filePath(QStringLiteral("1767225600000.m4a"));
    QFile out(recording);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(2048, 'r'));
    out.close();
    test::await(api->init());
    EXPECT_EQ(failure(api->uploadMeeting(recording, {}, std::nullopt, std::nullopt, {})).statusCode, 401);
    EXPECT_EQ(backend.count("POST", "/api/meetings"), 0);

    // Signing in again ends it.
    test::await(api->otpRequest("ann@example.com"));
    test::await(api->otpVerify("ann@example.com", lastCode));
    EXPECT_FALSE(api->signInNeeded);
    EXPECT_EQ(test::await(api->getMe())["email"], "ann@example.com");
}

// After the refusal the sign-in gate is all the user has: its "Email me a code" must reach the backend with a
// token at once, not only after a restart.
TEST_F(ApiIdentity, AfterASignedInTokenIsRefusedEmailSignInWorksAtOnce)
{
    test::await(api->init());
    test::await(api->otpRequest("ann@example.com"));
    test::await(api->otpVerify("ann@example.com", lastCode));
    prefs->setBool(QStringLiteral("signed_in_before"), true);
    const QString device = deviceId();
    stateful->expireTokens();
    EXPECT_EQ(failure(api->getMe()).statusCode, 401);
    const int registrations = backend.count("POST", "/api/register");

    lastCode.clear();
    test::await(api->otpRequest("ann@example.com"));
    EXPECT_FALSE(lastCode.isEmpty());
    EXPECT_EQ(backend.count("POST", "/api/register"), registrations + 1);
    EXPECT_EQ(backend.last().path, "/api/auth/otp/request");
    EXPECT_EQ(backend.last().bearer(), *api->token);
    EXPECT_EQ(deviceId(), device);
    EXPECT_TRUE(api->signInNeeded); // still: nothing of the account's goes up before the sign-in
    test::await(api->otpVerify("ann@example.com", lastCode));
    EXPECT_FALSE(api->signInNeeded);
    EXPECT_EQ(test::await(api->getMe())["email"], "ann@example.com");
}

TEST_F(ApiIdentity, AKeyringThatCannotKeepATokenGetsNoNewAccount)
{
    // Reads find nothing and writes fail, as with a keyring that has no collection to write into: a first
    // start, and a recovery after an expired token.
    store->failWrites = true;
    try {
        test::await(api->init());
        ADD_FAILURE() << "no failure";
    } catch (const SecureStoreError& e) {
        EXPECT_EQ(api::friendlyError(e), text(&AppLocalizations::keyringUnavailable));
    }
    EXPECT_FALSE(api->token);

    api->token = QStringLiteral("expired");
    EXPECT_FALSE(test::await(api->recoverAuth(QStringLiteral("expired"))));
    EXPECT_EQ(backend.count("POST", "/api/register"), 0);
}

// The gate's decision and home's first load start together on a computer without a token: one account is made,
// and both callers come back with it; a failed registration fails both.
TEST_F(ApiTest, StartsAtOnceShareOneRegistration)
{
    for (const bool registered : {true, false}) {
        SCOPED_TRACE(registered ? "registered" : "refused");
        store->values.clear();
        freshClient();
        backend.on("POST", "/api/register")
            .reply(registered ? Reply::json(200, {{"token", "anon"}, {"user_id", "a1"}}).held()
                              : Reply::json(503, {{"error", "down"}}).held());
        int ended = 0, failed = 0;
        auto run = [](QCoro::Task<> task, int* ended, int* failed) -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (...) {
                ++*failed;
            }
            ++*ended;
        };
        detach(run(api->init(), &ended, &failed));
        detach(run(api->init(), &ended, &failed));
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return ended == 2; }));
        EXPECT_EQ(backend.count("POST", "/api/register"), 1);
        EXPECT_EQ(failed, registered ? 0 : 2);
        EXPECT_EQ(api->token, registered ? std::optional<QString>(QStringLiteral("anon")) : std::nullopt);
        EXPECT_EQ(store->values.value(QStringLiteral("token")), registered ? QStringLiteral("anon") : QString());
    }
}

// ---- recovery rules, scripted ---------------------------------------------------------------------------

TEST_F(ApiTest, TwoAnswers401AtOnceRecoverOnceAndTheOtherFails)
{
    signedIn("old");
    backend.on("POST", "/api/register").reply(Reply::json(200, {{"token", "new"}, {"user_id", "u2"}}).held());
    for (const char* path : {"/api/stats", "/api/self"})
        backend.on("GET", path).next(Reply::json(401, {{"error", "Session expired"}}).held()).reply(200, {{"ok", true}});

    std::optional<Json> stats, self;
    std::optional<ApiException> statsError, selfError;
    auto run = [](QCoro::Task<Json> task, std::optional<Json>* ok, std::optional<ApiException>* failed) -> QCoro::Task<> {
        try {
            *ok = co_await std::move(task);
        } catch (const ApiException& e) {
            *failed = e;
        }
    };
    detach(run(api->getStats(), &stats, &statsError));
    detach(run(api->getSelf(), &self, &selfError));
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 2; }));
    backend.releaseHeld();
    // One call starts the recovery (its registration is held); the other fails at once with its 401 mapping.
    ASSERT_TRUE(test::spinUntil([&] { return (statsError || selfError) && backend.heldCount() == 1; }));
    const ApiException& failed = statsError ? *statsError : *selfError;
    EXPECT_EQ(failed.message, "Session expired");
    EXPECT_EQ(failed.statusCode, 401);
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return stats || self; }));
    EXPECT_EQ(backend.count("POST", "/api/register"), 1);
    EXPECT_EQ(backend.last().bearer(), "new");
    EXPECT_EQ(api->token, "new");
}

// A call still out with the token the device had (one a fresh backend no longer knows) is refused after a
// sign-in replaced that token: the signed-in token stays, in memory and in the keyring, and the call goes again
// with it. Before, the late refusal dropped the new token and sent a user who had just signed in back to the
// sign-in gate (or, before any sign-in, registered the device again).
TEST_F(ApiTest, ARefusalOfATokenReplacedWhileTheCallWasOutKeepsTheNewTokenAndSendsAgain)
{
    for (const bool signedInBefore : {true, false}) {
        SCOPED_TRACE(signedInBefore ? "signed in before" : "first sign-in");
        freshClient();
        signedIn("old");
        prefs->setBool(QStringLiteral("signed_in_before"), signedInBefore);
        backend.on("GET", "/api/stats").next(Reply::json(401, {{"error", "Session expired"}}).held()).reply(200, {{"ok", true}});
        backend.on("POST", "/api/auth/otp/verify").reply(200, {{"token", "new"}, {"user_id", "u2"}, {"email", "ann@example.com"}});
        int asked = 0;
        QObject::connect(api.get(), &Api::signInRequired, [&] { ++asked; });

        std::optional<Json> stats;
        bool failed = false;
        auto run = [](QCoro::Task<Json> task, std::optional<Json>* ok, bool* failed) -> QCoro::Task<> {
            try {
                *ok = co_await std::move(task);
            } catch (...) {
                *failed = true;
            }
        };
        detach(run(api->getStats(), &stats, &failed));
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        test::await(api->otpVerify(QStringLiteral("ann@example.com"), QStringLiteral("123456")));
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return stats || failed; }));

        EXPECT_TRUE(stats.has_value());
        EXPECT_EQ(backend.last().path, "/api/stats");
        EXPECT_EQ(backend.last().bearer(), "new");
        EXPECT_EQ(api->token, "new");
        EXPECT_EQ(store->values.value(QStringLiteral("token")), "new");
        EXPECT_FALSE(api->signInNeeded);
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(backend.count("POST", "/api/register"), 0);
    }
}

// The gate is on screen while the first start registers the computer, and the user may sign in before that
// registration answers (a slow network). The account signed in to stays, in memory, in the keyring and as the
// owner of the files; the anonymous account made meanwhile is left unused.
TEST_F(ApiTest, ARegistrationThatAnswersAfterASignInLeavesTheSignedInAccount)
{
    struct Case
    {
        const char* name;
        std::function<QCoro::Task<Json>()> signIn;
    };
    const Case cases[] = {
        {"e-mail code", [&] { return api->otpVerify(QStringLiteral("ann@example.com"), QStringLiteral("123456")); }},
        {"Google", [&] { return api->authGoogle(QStringLiteral("google-id-token")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->values.clear();
        prefs->remove(QStringLiteral("user_id"));
        freshClient();
        backend.on("POST", "/api/register").reply(Reply::json(200, {{"token", "anon"}, {"user_id", "a1"}}).held());
        for (const char* path : {"/api/auth/otp/verify", "/api/auth/google"})
            backend.on("POST", path).reply(200, {{"token", "signed"}, {"user_id", "u1"}, {"email", "ann@example.com"}});

        bool ended = false;
        bool failed = false;
        auto run = [](QCoro::Task<> task, bool* ended, bool* failed) -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (...) {
                *failed = true;
            }
            *ended = true;
        };
        detach(run(api->init(), &ended, &failed));
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        test::await(c.signIn());
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return ended; }));

        EXPECT_FALSE(failed);
        EXPECT_EQ(api->token, "signed");
        EXPECT_EQ(api->userId, "u1");
        EXPECT_EQ(store->values.value(QStringLiteral("token")), "signed");
        EXPECT_EQ(prefs->getString(QStringLiteral("user_id")), "u1");
    }
}

// A start with a token but no user id asks the backend whose token it is; a sign-in that ends before that
// answer comes names the account, and the older token's user id does not replace it.
TEST_F(ApiTest, AUserIdThatAnswersAfterASignInLeavesTheSignedInAccount)
{
    api->token = QStringLiteral("device");
    store->values.insert(QStringLiteral("token"), QStringLiteral("device"));
    backend.on("GET", "/api/me").reply(Reply::json(200, {{"user_id", "d1"}}).held());
    backend.on("POST", "/api/auth/otp/verify").reply(200, {{"token", "signed"}, {"user_id", "u1"}, {"email", "ann@example.com"}});

    bool ended = false;
    auto run = [](QCoro::Task<> task, bool* ended) -> QCoro::Task<> {
        co_await std::move(task);
        *ended = true;
    };
    detach(run(api->init(), &ended));
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    test::await(api->otpVerify(QStringLiteral("ann@example.com"), QStringLiteral("123456")));
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return ended; }));

    EXPECT_EQ(api->token, "signed");
    EXPECT_EQ(api->userId, "u1");
    EXPECT_EQ(prefs->getString(QStringLiteral("user_id")), "u1");
}

TEST_F(ApiTest, RegistrationAndCodeVerificationAnswered401StartNoRecovery)
{
    backend.on("POST", "/api/register").reply(401, {{"error", "Blocked device"}});
    const ApiException reg = failure(api->init());
    EXPECT_EQ(reg.message, "Blocked device");
    EXPECT_EQ(backend.count("POST", "/api/register"), 1);

    signedIn();
    backend.clearRequests();
    backend.on("POST", "/api/auth/otp/verify").reply(401, {{"error", "nope"}});
    const ApiException verify = failure(api->otpVerify("a@b.c", "123456"));
    EXPECT_EQ(verify.message, text(&AppLocalizations::wrongCode));
    EXPECT_EQ(verify.statusCode, 401);
    EXPECT_EQ(backend.count("POST", "/api/register"), 0);
    EXPECT_EQ(api->token, "tok1");
}

TEST_F(ApiTest, WithoutATokenNoAuthorizationIsSentAndA401StartsNoRecovery)
{
    backend.on("GET", "/api/me").reply(401, {{"error", "Who are you?"}});
    const ApiException e = failure(api->getMe());
    EXPECT_EQ(e.statusCode, 401);
    EXPECT_FALSE(backend.last().hasHeader("Authorization"));
    EXPECT_EQ(backend.count("POST", "/api/register"), 0);
}

TEST_F(ApiTest, FailedRecoveryLeavesTheTokenClearedAndTheCallFailsWithIts401Mapping)
{
    signedIn();
    backend.on("GET", "/api/me").reply(401);
    backend.on("POST", "/api/register").reply(Reply::dropped());
    const ApiException e = failure(api->getMe());
    EXPECT_EQ(e.message, text(&AppLocalizations::couldNotLoadAccount));
    EXPECT_EQ(e.statusCode, 401);
    EXPECT_FALSE(api->token);
    EXPECT_FALSE(store->values.contains("token"));
    EXPECT_FALSE(api->recovering);
}

// ---- error mapping ------------------------------------------------------------------------------------

TEST_F(ApiTest, FailuresMapToTheirMessageInOrder)
{
    signedIn();
    struct Case
    {
        const char* name;
        Reply reply;
        QString message;
        std::optional<int> status;
        bool hasBody;
    };
    const QString fallback = text(&AppLocalizations::couldNotLoadAccount);
    const Case cases[] = {
        {"201 is a failure", Reply::json(201, {{"user_id", "u"}}), fallback, 201, true},
        {"204 is a failure", Reply::empty(204), fallback, 204, false},
        {"server text wins", Reply::json(500, {{"error", "Database down"}}), "Database down", 500, true},
        {"server text kept untrimmed", Reply::json(400, {{"error", " Bad input "}}), " Bad input ", 400, true},
        {"blank error falls back", Reply::json(500, {{"error", "   "}}), fallback, 500, true},
        {"error of another kind falls back", Reply::json(500, {{"error", 5}}), fallback, 500, true},
        {"array body gives no body", Reply::raw(500, "[1,2]", "application/json"), fallback, 500, false},
        {"not JSON", Reply::raw(502, "<html>Bad gateway</html>", "text/html"), fallback, 502, false},
        {"redirect is not followed", Reply::empty(302).withHeader("Location", "/api/elsewhere"), fallback, 302, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.on("GET", "/api/me").next(c.reply);
        const ApiException e = failure(api->getMe());
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.statusCode, c.status);
        EXPECT_EQ(e.body.has_value(), c.hasBody);
        EXPECT_EQ(QString::fromUtf8(e.what()), c.message);
    }
    EXPECT_EQ(backend.count("GET", "/api/elsewhere"), 0);

    // A status message of the call comes before the server's text; no fallback at all ends at the generic text.
    backend.on("POST", "/api/auth/otp/request").next(429, {{"error", "slow down"}});
    EXPECT_EQ(failure(api->otpRequest("a@b.c")).message, text(&AppLocalizations::tooManyCodes));
    backend.on("GET", "/api/raw").reply(500);
    EXPECT_EQ(failure(api->send("GET", "/api/raw")).message, text(&AppLocalizations::somethingWentWrong));
}

TEST_F(ApiTest, ASuccessfulAnswerThatIsNotJsonDecodesAsNothing)
{
    signedIn();
    backend.on("GET", "/api/plain").reply(Reply::raw(200, "hello", "text/plain"));
    backend.on("GET", "/api/empty").reply(Reply::empty(200));
    backend.on("GET", "/api/null").reply(Reply::raw(200, "null", "application/json"));
    EXPECT_FALSE(test::await(api->send("GET", "/api/plain")));
    EXPECT_FALSE(test::await(api->send("GET", "/api/empty")));
    EXPECT_TRUE(test::await(api->send("GET", "/api/null"))->is_null());
    // An endpoint that needs an object fails with a format failure, shown through friendlyError.
    backend.on("GET", "/api/me").reply(Reply::raw(200, "hello", "text/plain"));
    try {
        test::await(api->getMe());
        ADD_FAILURE() << "no failure";
    } catch (const ApiFormatError& e) {
        // The developer's description stays in the log; the user reads the catalogue's message.
        EXPECT_EQ(api::friendlyError(e), text(&AppLocalizations::somethingWentWrong));
        EXPECT_EQ(api::friendlyError(std::current_exception()), text(&AppLocalizations::somethingWentWrong));
    }
}

TEST_F(ApiTest, AnAnswerNestedTooDeepIsUnusableAndAWideOneReads)
{
    signedIn();
    backend.on("GET", "/api/meetings/deep").reply(Reply::raw(200, test::deepJson(), "application/json"));
    backend.on("GET", "/api/meetings/wide").reply(Reply::raw(200, test::wideJson(R"("id":"wide")"), "application/json"));
    EXPECT_THROW(test::await(api->getMeeting(QStringLiteral("deep"))), ApiFormatError);
    const Json wide = test::await(api->getMeeting(QStringLiteral("wide")));
    EXPECT_EQ(wide.size(), 80'001u);
    EXPECT_EQ(wide["id"], "wide");
    // The same through the failure path: no body to show, the fallback message.
    backend.on("GET", "/api/meetings/deep").reply(Reply::raw(500, test::deepJson(), "application/json"));
    try {
        test::await(api->getMeeting(QStringLiteral("deep")));
        ADD_FAILURE() << "no failure";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.statusCode, 500);
        EXPECT_FALSE(e.body);
    }
}

TEST_F(ApiTest, AMeetingsRecordReadsTheSameHoweverItsBodyArrives)
{
    // Far past the network's own buffers, plain and compressed.
    signedIn();
    Json record = {{"id", "m1"}, {"segments", Json::array()}};
    for (int i = 0; i < 20'000; ++i)
        record["segments"].push_back({{"text", "segment " + std::to_string(i)}, {"start", i * 1.5}});
    const QByteArray text = QByteArray::fromStdString(record.dump());
    QByteArray deflated = qCompress(text);
    deflated.remove(0, 4); // the zlib stream, without the length qCompress puts before it
    backend.on("GET", "/api/meetings/plain").reply(Reply::raw(200, text, "application/json"));
    backend.on("GET", "/api/meetings/deflated")
        .reply(Reply::raw(200, deflated, "application/json").withHeader("Content-Encoding", "deflate"));
    for (const char* id : {"plain", "deflated"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(test::await(api->getMeeting(QString::fromLatin1(id))), record);
    }
}

TEST_F(ApiTest, ConnectionFailuresGiveTheNetworkMessageWithoutStatus)
{
    signedIn();
    api->timeouts().json = 100ms;
    backend.on("GET", "/api/dropped").reply(Reply::dropped());
    backend.on("GET", "/api/slow").reply(Reply::json(200, {}).held());
    // The status line arrives, then the connection closes before the body is whole.
    backend.on("GET", "/api/cut").reply(Reply::json(200, {{"meetings", Json::array()}}).cutOff(5));
    backend.on("GET", "/api/cut-error").reply(Reply::json(404, {{"error", "gone"}}).cutOff(3));
    // What came before the cut reads as a whole answer of its own.
    backend.on("GET", "/api/cut-whole").reply(Reply::raw(200, "{}" + QByteArray(40, ' '), "application/json").cutOff(2));
    // A meeting's record is received and decoded on the decoding thread: its failures read the same.
    backend.on("GET", "/api/meetings/dropped").reply(Reply::dropped());
    backend.on("GET", "/api/meetings/slow").reply(Reply::json(200, {{"id", "slow"}}).held());
    backend.on("GET", "/api/meetings/cut").reply(Reply::json(200, {{"id", "cut"}}).cutOff(5));
    // A whole object before the cut: the record's announced length is what counts.
    backend.on("GET", "/api/meetings/cut-whole")
        .reply(Reply::raw(200, R"({"id":"w"})" + QByteArray(40, ' '), "application/json").cutOff(10));

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refusedBase = QString("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    Api refused(refusedBase);

    const auto record = [](Api& client, QString id) -> QCoro::Task<std::optional<Json>> {
        QCoro::Task<Json> loading = client.getMeeting(id);
        co_return co_await std::move(loading);
    };
    struct Case
    {
        const char* name;
        std::function<QCoro::Task<std::optional<Json>>()> call;
    };
    const Case cases[] = {
        {"refused port", [&] { return refused.send("GET", "/api/me"); }},
        {"dropped connection", [&] { return api->send("GET", "/api/dropped"); }},
        {"time-out", [&] { return api->send("GET", "/api/slow"); }},
        {"200 cut off mid-body", [&] { return api->send("GET", "/api/cut"); }},
        {"404 cut off mid-body", [&] { return api->send("GET", "/api/cut-error"); }},
        {"200 cut off after a whole object", [&] { return api->send("GET", "/api/cut-whole"); }},
        {"record: refused port", [&] { return record(refused, QStringLiteral("m")); }},
        {"record: dropped connection", [&] { return record(*api, QStringLiteral("dropped")); }},
        {"record: time-out", [&] { return record(*api, QStringLiteral("slow")); }},
        {"record: 200 cut off mid-body", [&] { return record(*api, QStringLiteral("cut")); }},
        {"record: 200 cut off after a whole object", [&] { return record(*api, QStringLiteral("cut-whole")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ApiException e = failure(c.call());
        EXPECT_EQ(e.message, api::kNetworkErrorMessage());
        EXPECT_FALSE(e.statusCode);
        EXPECT_FALSE(e.body);
    }
    // The late answer changes nothing.
    backend.releaseHeld();
}

TEST_F(ApiTest, FriendlyErrorShowsTheMessage)
{
    EXPECT_EQ(api::friendlyError(ApiException("Shown as is", 500)), "Shown as is");
    EXPECT_EQ(api::friendlyError(std::runtime_error("Exception: plain")), "plain");
    EXPECT_EQ(api::friendlyError(std::make_exception_ptr(std::runtime_error("Disk full"))), "Disk full");
    EXPECT_EQ(api::friendlyError(std::make_exception_ptr(42)), text(&AppLocalizations::somethingWentWrong));
}

TEST_F(ApiTest, ATeamOrSharedMeetingAlreadyGoneCountsAsRemovedButOtherRefusalsFail)
{
    signedIn();
    struct Case
    {
        int status;
        const char* error; // the backend's text; none gives the call's own message
        bool fails;
    };
    const Case cases[] = {
        {200, nullptr, false},
        {404, "No such team.", false},
        {403, "Only the owner can do this.", true},
        {409, nullptr, true},
        {500, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const Json body = c.error ? Json{{"error", c.error}} : Json::object();
        backend.on("DELETE", "/api/teams/t1").reply(c.status, body);
        backend.on("DELETE", "/api/teams/t1/meetings/m1").reply(c.status, body);
        if (!c.fails) {
            EXPECT_NO_THROW(test::await(api->deleteTeam("t1")));
            EXPECT_NO_THROW(test::await(api->unshareTeamMeeting("t1", "m1")));
            continue;
        }
        const ApiException team = failure(api->deleteTeam("t1"));
        const ApiException meeting = failure(api->unshareTeamMeeting("t1", "m1"));
        EXPECT_EQ(team.statusCode, c.status);
        EXPECT_EQ(team.message, c.error ? QString(c.error) : text(&AppLocalizations::couldNotDeleteTryAgain));
        EXPECT_EQ(meeting.message, c.error ? QString(c.error) : text(&AppLocalizations::couldNotRemoveTryAgain));
    }
    backend.on("DELETE", "/api/teams/t1").reply(Reply::dropped());
    EXPECT_EQ(failure(api->deleteTeam("t1")).message, api::kNetworkErrorMessage());
}

// ---- settings and safety --------------------------------------------------------------------------------

TEST(ApiBaseUrl, OnlyHttpsExceptLoopback)
{
    struct Case
    {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"https://api.example.com", true},      {"https://api.example.com:8443", true},
        {"http://127.0.0.1:8080", true},        {"http://127.1.2.3", true},
        {"http://localhost:3000", true},        {"http://[::1]:9000", true},
        {"http://api.example.com", false},      {"http://192.168.1.5", false},
        {"ftp://127.0.0.1", false},             {"https://user:pw@api.example.com", false},
        {"", false},                            {"not a url", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Api::acceptableBaseUrl(c.url), c.ok) << c.url;
}

TEST_F(ApiTest, BaseAddressComesFromTheEnvironmentThenThePreferences)
{
    prefs->setString("backend_url", "https://prefs.example.com/");
    qunsetenv("TESSALINE_BACKEND_URL");
    EXPECT_EQ(Api::configuredBaseUrl(), "https://prefs.example.com");
    qputenv("TESSALINE_BACKEND_URL", "http://127.0.0.1:4000");
    EXPECT_EQ(Api::configuredBaseUrl(), "http://127.0.0.1:4000");
    qputenv("TESSALINE_BACKEND_URL", "http://evil.example.com");
    EXPECT_EQ(Api::configuredBaseUrl(), "");
    Api unconfigured;
    EXPECT_EQ(failure(unconfigured.getTemplates()).message, api::kNetworkErrorMessage());
    qunsetenv("TESSALINE_BACKEND_URL");
}

TEST_F(ApiTest, TheTokenNeverReachesTheLog)
{
    signedIn("secret-token-123");
    QStringList messages;
    static QStringList* sink;
    sink = &messages;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        sink->append(m);
    });
    backend.on("GET", "/api/meetings/{id}/pdf").reply(Reply::dropped());
    backend.on("GET", "/api/me").reply(401);
    backend.on("POST", "/api/register").reply(Reply::dropped());
    failure(api->downloadPdf("m1", "Minutes"));
    failure(api->getMe());
    qInstallMessageHandler(previous);
    for (const QString& m : messages)
        EXPECT_FALSE(m.contains("secret-token-123")) << m.toStdString();
}

// An address refused because it carries a user and password is named in the log without them, whether it comes
// from the environment, the preferences or the client's maker.
TEST_F(ApiTest, ARefusedAddressIsLoggedWithoutItsPassword)
{
    QStringList messages;
    static QStringList* sink;
    sink = &messages;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        sink->append(m);
    });
    const QString address = QStringLiteral("https://ann:hunter2@api.example.com");
    qputenv("TESSALINE_BACKEND_URL", address.toUtf8());
    EXPECT_EQ(Api::configuredBaseUrl(), "");
    qunsetenv("TESSALINE_BACKEND_URL");
    prefs->setString("backend_url", address);
    EXPECT_EQ(Api::configuredBaseUrl(), "");
    prefs->remove("backend_url");
    const Api made(address);
    EXPECT_EQ(made.baseUrl(), "");
    qInstallMessageHandler(previous);

    EXPECT_EQ(messages.size(), 3);
    for (const QString& m : messages) {
        EXPECT_FALSE(m.contains("hunter2")) << m.toStdString();
        EXPECT_TRUE(m.contains("api.example.com")) << m.toStdString();
    }
}

TEST(ApiDeviceId, TimeInBase36ThenTenRandomCharacters)
{
    const auto nowMicros = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const qint64 before = nowMicros();
    const QString a = Api::freshDeviceId();
    const QString b = Api::freshDeviceId();
    const qint64 after = nowMicros();
    EXPECT_EQ(a.size(), 20);
    EXPECT_TRUE(QRegularExpression("^[0-9a-z]{20}$").match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a.right(10), b.right(10));
    bool ok = false;
    const qint64 micros = a.left(10).toLongLong(&ok, 36);
    ASSERT_TRUE(ok);
    EXPECT_GE(micros, before);
    EXPECT_LE(micros, after);

    // The time is read in microseconds, not milliseconds scaled up: among a few identifiers made apart,
    // some time is not a whole millisecond.
    bool subMillisecond = false;
    for (int i = 0; i < 8 && !subMillisecond; ++i) {
        const qint64 start = nowMicros();
        while (nowMicros() == start) {
        }
        subMillisecond = Api::freshDeviceId().left(10).toLongLong(nullptr, 36) % 1000 != 0;
    }
    EXPECT_TRUE(subMillisecond);
}

// ---- start-up: time zone, error hooks, inert services --------------------------------------------------

TEST_F(ApiTest, TimeZoneGoesWithAuthenticatedCallsOnceKnown)
{
    signedIn();
    backend.on("GET", "/api/stats").reply(200);
    backend.on("GET", "/api/templates").reply(200, {{"templates", Json::array()}});
    test::await(api->getStats());
    EXPECT_FALSE(backend.last().hasHeader("X-Timezone"));

    device_timezone::startRead();
    ASSERT_TRUE(test::spinUntil([] { return device_timezone::name().has_value(); }));
    EXPECT_EQ(*device_timezone::name(), QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    test::await(api->getStats());
    EXPECT_EQ(backend.last().header("X-Timezone"), device_timezone::name()->toUtf8());
    test::await(api->getTemplates());
    EXPECT_FALSE(backend.last().hasHeader("X-Timezone"));
    EXPECT_FALSE(backend.last().hasHeader("Authorization"));
}

TEST_F(ApiTest, AnswersReadOffThreadThatComeAfterTheClientWentEndWithoutIt)
{
    // The meeting list and a meeting's record are read on the decoding thread, whose own client stays when this
    // one goes (a signed-out account's, a test's): an answer that comes after it fails without touching it.
    backend.on("GET", "/api/meetings")
        .reply(Reply::json(200, {{"meetings", Json::array({{{"id", "m1"}}})}, {"tips", Json::array({{{"id", "t1"}}})}}).held());
    backend.on("GET", "/api/meetings/m1").reply(Reply::json(200, {{"id", "m1"}}).held());
    const auto afterTheClientWent = [this](const char* name, auto call) {
        SCOPED_TRACE(name);
        api = std::make_shared<Api>(backend.baseUrl());
        Api::setInstance(api);
        signedIn();
        std::optional<typename decltype(call(*api))::value_type> answer;
        std::exception_ptr error;
        QCoro::Task<> running = test::detail::capture(call(*api), answer, error);
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        Api::setInstance(nullptr);
        api.reset();
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return running.isReady(); }));
        EXPECT_FALSE(answer);
        EXPECT_TRUE(error);
    };
    afterTheClientWent("the list", [](Api& client) { return client.listMeetings(); });
    afterTheClientWent("a record", [](Api& client) { return client.getMeeting(QStringLiteral("m1")); });
}

TEST_F(ApiTest, UncaughtAndToolkitErrorsAreReportedAsClientEvents)
{
    signedIn();
    backend.on("POST", "/api/client-events").reply(200);
    app_main::installUncaughtErrorHook();
    app_main::installToolkitErrorHook();

    detach([]() -> QCoro::Task<> {
        throw std::runtime_error("lost in a detached task");
        co_return;
    }());
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("POST", "/api/client-events") == 1; }));
    EXPECT_EQ(backend.last().bodyText(),
              R"({"kind":"zone_error","message":"lost in a detached task","context":{"platform":"linux","stack":""}})");

    qCritical("a widget could not be painted");
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("POST", "/api/client-events") == 2; }));
    const Json event = backend.last().json();
    EXPECT_EQ(event["kind"], app_main::kToolkitErrorKind);
    EXPECT_EQ(event["message"], "a widget could not be painted");
    EXPECT_EQ(event["context"]["platform"], "linux");
    EXPECT_TRUE(event["context"]["stack"].is_string());

    // A report that fails is swallowed and not reported again.
    backend.on("POST", "/api/client-events").reply(Reply::dropped());
    test::await(api->reportClientEvent("zone_error", "offline", Json::object()));
    setUncaughtErrorHook({});
}

TEST_F(ApiTest, CampaignTapIsSentAndItsFailureIgnored)
{
    signedIn();
    backend.on("POST", "/api/campaign-tap").reply(500);
    api->campaignTap("spring");
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("POST", "/api/campaign-tap") == 1; }));
    EXPECT_EQ(backend.last().bodyText(), R"({"campaign":"spring"})");
}

TEST_F(ApiTest, AnalyticsOnlyNotesTheFirstUpload)
{
    EXPECT_FALSE(test::await(Analytics::ensure()));
    test::await(Analytics::recordingUploaded());
    EXPECT_EQ(prefs->getBool("analytics_first_recording_sent"), true);
    const int syncs = prefs->syncs;
    test::await(Analytics::recordingUploaded());
    EXPECT_EQ(prefs->syncs, syncs);
    EXPECT_TRUE(backend.requests().isEmpty());
}

// ---- the end of the program -------------------------------------------------------------------------

class ApiEnd : public ApiTest
{
};

// A client that lives as long as the program keeps a thread that reads its sockets; a server that closes a kept
// connection as the application object is torn down wakes it, and the program crashed after everything went well.
// The backend's client and the decoding thread's client end, with their threads, before the application object
// goes. (Run in a process of its own: the decoding thread does not start again.)
TEST_F(ApiEnd, TheClientsThatLastAsLongAsTheProgramEndWithTheirThreadsBeforeTheApplicationObject)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto end = [this] {
        signedIn();
        backend.on("GET", "/api/meetings/m1").reply(200, {{"id", "m1"}, {"status", "ready"}});
        backend.on("GET", "/api/me").reply(200, {{"user_id", "u1"}});
        // A record read on the decoding thread, and a call read on this one: a connection kept by each client.
        const bool answered = test::await(api->getMeeting(QStringLiteral("m1")))["id"] == "m1" &&
                              test::await(api->getMe())["user_id"] == "u1";
        const auto counted = [] {
            return test::threadsNamed("QNetworkAccessM").size() + test::threadsNamed("json decoder").size();
        };
        const qsizetype before = counted();
        // As in the program, only the shared instance holds the client.
        api.reset();
        app_end::run();
        // A thread that has ended its event loop has done its last work; the system lets it go a moment later.
        qsizetype after = 0;
        test::spinUntil([&] { return (after = counted()) == 0; });
        std::fprintf(stderr, "answered %d, threads %lld before the end, %lld after\n", int(answered),
                     static_cast<long long>(before), static_cast<long long>(after));
        std::fflush(stderr);
        std::_Exit(answered && before == 3 && after == 0 ? 0 : 1);
    };
    EXPECT_EXIT(end(), ::testing::ExitedWithCode(0), "");
}

} // namespace
