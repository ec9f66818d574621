/*
 * Plays a whole sign-in inside one process: the fake provider supplies the settings and the token
 * endpoint, and the fake browser takes the URL that a real one would open and can come back to the
 * loopback address the sign-in listens on. Tests that look only at the end go through run(), which
 * turns an account, a missing account or a thrown error into one Outcome. Tests that must act in
 * the middle call signIn() themselves, hold the pending result and await it after their visits or
 * cancel. The opener has to be set before signIn(), which calls it before returning.
 */
#include "platform/google_sign_in.h"
#include "platform/preferences.h"

#include "backend/test_backend.h"
#include "support/fake_identity_provider.h"
#include "support/hostile_json.h"
#include "support/wait.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using testbackend::Reply;
using testbackend::Request;
using testbackend::TestBackend;

namespace {

const QString kCode = test::FakeIdentityProvider::code();
const QString kIdToken = test::FakeIdentityProvider::idToken();

// The provider's form body, field by field.
QString field(const Request& r, const char* key)
{
    // Percent escapes are decoded, so %2F reads as a slash, while a plus stays a plus because
    // QUrlQuery does not take it for a space. A key that is absent gives an empty string.
    return QUrlQuery(QString::fromUtf8(r.body)).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

using FakeProvider = test::FakeIdentityProvider;
using Browser = test::FakeBrowser;

// Results and error kinds share one enum so that a table row can name its expected ending with a
// single value.
enum class Outcome
{
    Token,         // an account with the ID token
    NoToken,       // an account without an ID token
    Cancelled,     // none
    NotConfigured, // the errors by kind
    ClientNotAccepted,
    Provider,
    Network,
    NoBrowser,
};

// The ID token is filled for Outcome::Token alone; the other endings leave it empty.
struct Result
{
    Outcome outcome;
    std::optional<QString> idToken;
};

// Both the call and the wait stand inside the try, so an error is mapped whether signIn() throws
// it at once or it comes out of the wait.
Result run(GoogleSignIn& signIn)
{
    try {
        const std::optional<GoogleAccount> account = test::await(signIn.signIn());
        if (!account)
            return {Outcome::Cancelled, {}};
        return {account->idToken ? Outcome::Token : Outcome::NoToken, account->idToken};
    } catch (const GoogleSignInError& e) {
        // There is no default label, so a compiler that checks enum switches can point out a kind
        // added later.
        switch (e.kind) {
        case GoogleSignInError::Kind::NotConfigured:
            return {Outcome::NotConfigured, {}};
        case GoogleSignInError::Kind::ClientNotAccepted:
            return {Outcome::ClientNotAccepted, {}};
        case GoogleSignInError::Kind::Provider:
            return {Outcome::Provider, {}};
        case GoogleSignInError::Kind::Network:
            return {Outcome::Network, {}};
        case GoogleSignInError::Kind::NoBrowser:
            return {Outcome::NoBrowser, {}};
        }
    }
    // Reached only when an error's kind matches none of the cases above; it then counts as a
    // provider error.
    return {Outcome::Provider, {}};
}

// The sign-in runs to its end first; the checks then follow its path through what the fakes
// recorded: the opened URL, the posted form and the page the browser got back.
TEST(GoogleSignIn, CodeWithPkceAndStateIsExchangedForTheIdToken)
{
    FakeProvider provider;
    Browser browser;
    GoogleSignIn signIn(provider.config());
    signIn.setUrlOpener(browser.opener());

    // Nothing of the code, the secret or the tokens reaches the log.
    static QStringList logged;
    // qInstallMessageHandler() takes a plain function pointer, which a lambda with captures cannot
    // become, so the list is static. It therefore outlives the test and must be emptied in case
    // the test is repeated in the same process.
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        logged.append(m);
    });
    const Result result = run(signIn);
    // Put back before the first assertion: a failing ASSERT returns from the test and would leave
    // the handler swallowing the messages of later tests.
    qInstallMessageHandler(previous);

    ASSERT_EQ(result.outcome, Outcome::Token);
    EXPECT_EQ(result.idToken, kIdToken);

    ASSERT_EQ(browser.opened.size(), 1);
    const QUrlQuery asked(browser.opened.first());
    auto askedValue = [&](const char* k) { return asked.queryItemValue(QString::fromLatin1(k), QUrl::FullyDecoded); };
    EXPECT_EQ(askedValue("client_id"), QStringLiteral("client-1.apps"));
    EXPECT_EQ(askedValue("response_type"), QStringLiteral("code"));
    EXPECT_EQ(askedValue("scope"), QStringLiteral("openid email"));
    EXPECT_EQ(askedValue("code_challenge_method"), QStringLiteral("S256"));
    EXPECT_GE(askedValue("state").size(), 40);
    const QUrl redirect(askedValue("redirect_uri"));
    EXPECT_EQ(redirect.scheme(), QStringLiteral("http"));
    EXPECT_EQ(redirect.host(), QStringLiteral("127.0.0.1"));
    // The port differs from run to run, so only its presence is checked; QUrl::port() gives -1 for
    // an address without one.
    EXPECT_GT(redirect.port(), 0);

    ASSERT_EQ(provider.server.count("POST", "/token"), 1);
    const Request token = provider.server.requestsTo("POST", "/token").first();
    EXPECT_EQ(token.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(field(token, "grant_type"), QStringLiteral("authorization_code"));
    EXPECT_EQ(field(token, "code"), kCode);
    EXPECT_EQ(field(token, "client_id"), QStringLiteral("client-1.apps"));
    EXPECT_EQ(field(token, "client_secret"), QStringLiteral("s3cret+/"));
    // OAuth wants the token request to repeat the redirect address of the authorize request
    // exactly, so it is compared with the recorded one and not with a literal.
    EXPECT_EQ(field(token, "redirect_uri"), askedValue("redirect_uri"));
    // The verifier sent with the code is the one whose challenge went to the authorize endpoint.
    const QString verifier = field(token, "code_verifier");
    EXPECT_EQ(verifier.size(), 64);
    // The challenge is worked out again from the verifier that arrived at the token endpoint, so a
    // verifier made anew between the two requests would fail here.
    EXPECT_EQ(google_sign_in::challengeFor(verifier), askedValue("code_challenge"));

    // The browser's page may still be on its way when run() returns, hence the wait.
    ASSERT_TRUE(test::spinUntil([&] { return browser.finalStatus.size() == 1; }));
    EXPECT_EQ(browser.finalStatus.first(), 200);
    for (const QString& line : logged) {
        EXPECT_FALSE(line.contains(kCode)) << line.toStdString();
        EXPECT_FALSE(line.contains(kIdToken)) << line.toStdString();
        // Only the part before the plus sign is looked for, so an escaped spelling such as
        // s3cret%2B%2F would be found as well.
        EXPECT_FALSE(line.contains(QStringLiteral("s3cret"))) << line.toStdString();
    }
}

// Each row scripts one ending of the conversation, either in the redirect or in the token
// endpoint's answer, and also states how many token requests it may cause.
TEST(GoogleSignIn, OutcomesOfTheProviderAndTheTokenEndpoint)
{
    struct Case
    {
        const char* name;
        QList<QPair<QString, QString>> redirectWith;
        std::optional<Reply> tokenReply; // none: the default answer with an ID token
        Outcome expected;
        int tokenRequests; // -1: at least one (the network stack may try a dropped request again)
    };
    const auto p = [](const char* k, const char* v) { return QPair<QString, QString>(QString::fromLatin1(k), QString::fromLatin1(v)); };
    // Rows that fail in the redirect expect 0 token requests, since there is no code to exchange.
    // Once a code came back, an answer with status 200 but no readable ID token still yields an
    // account: missing field, broken JSON and oversized JSON all end as NoToken, not as an error.
    // A refused client ends as ClientNotAccepted at either stage.
    const QList<Case> cases{
        {"consent denied", {p("error", "access_denied")}, {}, Outcome::Cancelled, 0},
        {"client refused at consent", {p("error", "invalid_client")}, {}, Outcome::ClientNotAccepted, 0},
        {"client not allowed", {p("error", "unauthorized_client")}, {}, Outcome::ClientNotAccepted, 0},
        {"other provider error", {p("error", "server_error")}, {}, Outcome::Provider, 0},
        {"redirect without code", {}, {}, Outcome::Provider, 0},
        {"token endpoint refuses the client", {p("code", "c")}, Reply::json(401, {{"error", "invalid_client"}}),
         Outcome::ClientNotAccepted, 1},
        {"code no longer valid", {p("code", "c")}, Reply::json(400, {{"error", "invalid_grant"}}), Outcome::Provider, 1},
        {"token endpoint fails", {p("code", "c")}, Reply::raw(500, "oops"), Outcome::Provider, 1},
        {"answer without ID token", {p("code", "c")}, Reply::json(200, {{"access_token", "at"}}), Outcome::NoToken, 1},
        {"answer that is not JSON", {p("code", "c")}, Reply::raw(200, "<html>"), Outcome::NoToken, 1},
        {"answer nested a million deep", {p("code", "c")}, Reply::raw(200, test::deepJson()), Outcome::NoToken, 1},
        {"answer of 80,000 keys", {p("code", "c")}, Reply::raw(200, test::wideJson()), Outcome::NoToken, 1},
        {"token endpoint hangs up", {p("code", "c")}, Reply::dropped(), Outcome::Network, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fakes are built anew for each row, so the request counts start at zero.
        FakeProvider provider;
        provider.redirectWith = c.redirectWith;
        if (c.tokenReply)
            provider.server.on("POST", "/token").reply(*c.tokenReply);
        Browser browser;
        GoogleSignIn signIn(provider.config());
        signIn.setUrlOpener(browser.opener());
        EXPECT_EQ(run(signIn).outcome, c.expected);
        if (c.tokenRequests < 0)
            EXPECT_GE(provider.server.count("POST", "/token"), 1);
        else
            EXPECT_EQ(provider.server.count("POST", "/token"), c.tokenRequests);
        // Once the result is in, the object must be idle again, after errors as well as after an
        // account.
        EXPECT_FALSE(signIn.running());
    }
}

TEST(GoogleSignIn, AnswerWithAnotherStateIsTurnedAwayAndTheSignInGoesOn)
{
    FakeProvider provider;
    Browser browser;
    GoogleSignIn signIn(provider.config());
    // The first visit comes back with a forged state; the real one follows.
    signIn.setUrlOpener([&](const QUrl& url) {
        // Keeps the genuine authorize URL without visiting it, so that the test can play the real
        // consent later.
        browser.opened.append(url);
        const QUrl redirect(QUrlQuery(url).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QUrl forged = redirect;
        // Right path and a code, but a state the sign-in did not issue: answered with 400.
        forged.setQuery(QStringLiteral("code=evil&state=guess"));
        browser.visit(forged);
        QUrl elsewhere = redirect;
        // A path other than the redirect's own, as browsers ask for by themselves: answered with
        // 404.
        elsewhere.setPath(QStringLiteral("/favicon.ico"));
        browser.visit(elsewhere);
        return true;
    });
    // run() would block until the end, and the checks below need the sign-in while it is still
    // waiting.
    auto pending = signIn.signIn();
    ASSERT_TRUE(test::spinUntil([&] { return browser.finalStatus.size() == 2; }));
    // The two visits may be answered in either order, so the statuses are looked up and not
    // compared by position.
    EXPECT_TRUE(browser.finalStatus.contains(400));
    EXPECT_TRUE(browser.finalStatus.contains(404));
    EXPECT_TRUE(signIn.running());
    // The forged code must not have been passed on to the provider.
    EXPECT_EQ(provider.server.count("POST", "/token"), 0);

    browser.visit(browser.opened.first());
    const std::optional<GoogleAccount> account = test::await(std::move(pending));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->idToken, kIdToken);
    const Request token = provider.server.requestsTo("POST", "/token").first();
    // The exchanged code is the provider's and not the forged "evil".
    EXPECT_EQ(field(token, "code"), kCode);
}

// Connections that send part of a request and go away (a tab closed mid-load, another program poking at the
// port) leave nothing behind: a later connection, which may be given the same socket object's memory, reads
// only its own request.
TEST(GoogleSignIn, ARequestBrokenOffLeavesNothingForTheNextConnection)
{
    FakeProvider provider;
    Browser browser;
    GoogleSignIn signIn(provider.config());
    signIn.setUrlOpener(browser.opener(false));
    auto pending = signIn.signIn();
    // Checked without waiting: the opener has already been called when signIn() returns.
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl redirect(
        QUrlQuery(browser.opened.first()).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    QUrl elsewhere = redirect;
    elsewhere.setPath(QStringLiteral("/favicon.ico"));

    // Whether a new socket object gets the memory of a freed one is up to the allocator, so many
    // rounds give it the chance.
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        QTcpSocket poke;
        poke.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
        ASSERT_TRUE(test::spinUntil([&] { return poke.state() == QAbstractSocket::ConnectedState; }));
        // Stops before the request line ends. Were these bytes kept for the next connection, its
        // request would begin with them and no longer read as one for /favicon.ico.
        poke.write("GET /?state=stale");
        // Closes only after the written bytes have gone out, so the fragment does get sent.
        poke.disconnectFromHost();
        ASSERT_TRUE(test::spinUntil([&] { return poke.state() == QAbstractSocket::UnconnectedState; }));
        // A whole request after it is answered for itself.
        const qsizetype answered = browser.finalStatus.size();
        browser.visit(elsewhere);
        // The count is taken before the visit, so the status read next belongs to this round and
        // not to an earlier one.
        ASSERT_TRUE(test::spinUntil([&] { return browser.finalStatus.size() > answered; }));
        EXPECT_EQ(browser.finalStatus.last(), 404);
    }
    EXPECT_TRUE(signIn.running());

    // After thirty broken requests the same sign-in still takes the genuine answer.
    browser.visit(browser.opened.first());
    const std::optional<GoogleAccount> account = test::await(std::move(pending));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->idToken, kIdToken);
}

// Three ways to end without an account, none of them an error: the result is empty and nothing is
// thrown. The blocks share one provider so that the token requests can be counted over all of
// them.
TEST(GoogleSignIn, EndsAsCancelledWhenNobodyComesBackOrTheAppCancels)
{
    FakeProvider provider;
    {
        SCOPED_TRACE("browser limit");
        Browser browser;
        GoogleSignIn signIn(provider.config());
        signIn.setUrlOpener(browser.opener(false)); // the user closes the browser
        // Shortened before the sign-in starts, so that the test does not sit out the usual wait
        // for a browser.
        signIn.timings().browser = std::chrono::milliseconds(30);
        EXPECT_EQ(run(signIn).outcome, Outcome::Cancelled);
        EXPECT_EQ(browser.opened.size(), 1);
    }
    {
        SCOPED_TRACE("cancel");
        Browser browser;
        GoogleSignIn signIn(provider.config());
        signIn.setUrlOpener(browser.opener(false));
        auto pending = signIn.signIn();
        EXPECT_TRUE(signIn.running());
        signIn.cancel();
        EXPECT_FALSE(test::await(std::move(pending)).has_value());
    }
    {
        SCOPED_TRACE("a second sign-in replaces the first");
        Browser browser;
        GoogleSignIn signIn(provider.config());
        signIn.setUrlOpener(browser.opener(false));
        auto first = signIn.signIn();
        // The first sign-in was opened in a browser that does not come back; the opener is swapped
        // before the second so that this one completes.
        signIn.setUrlOpener(browser.opener(true));
        auto second = signIn.signIn();
        // The replaced sign-in must get an answer of its own, or whoever awaits it would wait on.
        EXPECT_FALSE(test::await(std::move(first)).has_value());
        const auto account = test::await(std::move(second));
        ASSERT_TRUE(account);
        EXPECT_EQ(account->idToken, kIdToken);
    }
    // Just the replacing sign-in got as far as a code, so the three blocks together make one token
    // request.
    EXPECT_EQ(provider.server.count("POST", "/token"), 1);
}

TEST(GoogleSignIn, RefusesToStartWithoutUsableSettings)
{
    FakeProvider provider;
    struct Case
    {
        const char* name;
        std::function<void(GoogleSignInConfig&)> change;
        // What the fake opener reports back; it also decides below whether an opening is expected.
        bool browserWorks;
        Outcome expected;
    };
    // The first three rows spoil one setting each, such as a client id of two spaces, which counts
    // as missing. The last keeps the settings and lets the opener fail.
    const QList<Case> cases{
        {"no client id", [](GoogleSignInConfig& c) { c.clientId = QStringLiteral("  "); }, true, Outcome::NotConfigured},
        {"token endpoint in the clear", [](GoogleSignInConfig& c) { c.tokenUrl = QUrl(QStringLiteral("http://example.com/token")); },
         true, Outcome::NotConfigured},
        {"authorize endpoint of another scheme",
         [](GoogleSignInConfig& c) { c.authorizeUrl = QUrl(QStringLiteral("file:///etc/passwd")); }, true, Outcome::NotConfigured},
        {"no browser", [](GoogleSignInConfig&) {}, false, Outcome::NoBrowser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GoogleSignInConfig config = provider.config();
        c.change(config);
        Browser browser;
        browser.works = c.browserWorks;
        GoogleSignIn signIn(config);
        signIn.setUrlOpener(browser.opener());
        EXPECT_EQ(run(signIn).outcome, c.expected);
        // Unusable settings are refused before the opener is called, which gives 0 openings. With
        // usable settings the opener is asked once and its failure ends the sign-in.
        EXPECT_EQ(browser.opened.size(), c.browserWorks ? 0 : 1);
        EXPECT_FALSE(signIn.running());
    }
}

TEST(GoogleSignIn, SettingsComeFromTheEnvironmentThenThePreferences)
{
    auto prefs = std::make_shared<MemoryPreferences>();
    Preferences::setInstance(prefs);
    // Unset first, so that the environment of the machine running the tests cannot decide the
    // result.
    qunsetenv("TESSALINE_GOOGLE_CLIENT_ID");
    qunsetenv("TESSALINE_GOOGLE_TOKEN_URL");

    // Settings are read afresh at each fromSettings() call, so each call below sees the changes
    // made so far. With no client id the sign-in is off, yet both endpoints have their defaults.
    GoogleSignInConfig none = GoogleSignInConfig::fromSettings();
    EXPECT_FALSE(none.enabled());
    EXPECT_EQ(none.authorizeUrl, QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")));
    EXPECT_EQ(none.tokenUrl, QUrl(QStringLiteral("https://oauth2.googleapis.com/token")));

    prefs->setString(QStringLiteral("google_client_id"), QStringLiteral(" from-prefs "));
    prefs->setString(QStringLiteral("google_token_url"), QStringLiteral("http://127.0.0.1:9/token"));
    GoogleSignInConfig fromPrefs = GoogleSignInConfig::fromSettings();
    // Spaces around a stored value are trimmed: " from-prefs " becomes "from-prefs".
    EXPECT_EQ(fromPrefs.clientId, QStringLiteral("from-prefs"));
    EXPECT_EQ(fromPrefs.tokenUrl, QUrl(QStringLiteral("http://127.0.0.1:9/token")));

    qputenv("TESSALINE_GOOGLE_CLIENT_ID", "from-env");
    // The preference is still set here, so this shows that the environment wins.
    EXPECT_EQ(GoogleSignInConfig::fromSettings().clientId, QStringLiteral("from-env"));
    qunsetenv("TESSALINE_GOOGLE_CLIENT_ID");
    // The instance is shared by the whole process; later tests must not find this one's values.
    Preferences::setInstance(nullptr);
}

TEST(GoogleSignIn, PkceValuesAreFreshAndWellFormed)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(google_sign_in::challengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    const QString a = google_sign_in::makeVerifier();
    EXPECT_EQ(a.size(), 64);
    EXPECT_NE(a, google_sign_in::makeVerifier());
    // These are the characters PKCE allows in a verifier, none of which needs escaping in a form.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9._~-]+$")).match(a).hasMatch());
    EXPECT_NE(google_sign_in::makeState(), google_sign_in::makeState());
}

} // namespace
