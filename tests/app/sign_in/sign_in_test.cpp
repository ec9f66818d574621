#include "support/shell_fixture.h"

#include "app/sign_in/auth_sheet.h"

#include <QNetworkAccessManager>

namespace {

using namespace shelltest;

class SignInTest : public ShellTest
{
protected:
    // The gate of a first start, online.
    void openGate()
    {
        firstStartBackend();
        startApp();
        ASSERT_TRUE(waitForGate());
    }

    // Types the address and asks for a code, up to the code step.
    void reachCodeStep(const QString& email = QStringLiteral("ann@example.com"))
    {
        type(methods()->emailField(), email);
        click(methods()->sendButton());
        ASSERT_TRUE(test::spinUntil([&] { return methods()->codeSent(); }));
    }

    bool waitIdle()
    {
        return test::spinUntil([&] { return !methods() || !methods()->busy(); });
    }

    QList<Json> clientEvents() const
    {
        QList<Json> events;
        for (const Request& r : backend.requestsTo("POST", "/api/client-events"))
            events << r.json();
        return events;
    }
};

TEST_F(SignInTest, CodeIsRequestedForTheTrimmedLowerCaseAddress)
{
    backend.on("POST", "/api/auth/otp/request").reply(200, {{"ok", true}});
    openGate();
    type(methods()->emailField(), QStringLiteral("  Ann.Lee@Example.COM "));
    enter(methods()->emailField());
    ASSERT_TRUE(test::spinUntil([&] { return methods()->codeSent(); }));

    ASSERT_EQ(backend.count("POST", "/api/auth/otp/request"), 1);
    const Request request = backend.requestsTo("POST", "/api/auth/otp/request").first();
    EXPECT_EQ(request.json(), (Json{{"email", "ann.lee@example.com"}}));
    EXPECT_EQ(request.bearer(), QStringLiteral("anon-token"));
    EXPECT_TRUE(methods()->sentToLabel()->isVisible());
    EXPECT_EQ(methods()->sentToLabel()->text(), l10n().weEmailedCode(QStringLiteral("ann.lee@example.com")));
    EXPECT_TRUE(methods()->codeField()->hasFocus());
    EXPECT_FALSE(methods()->emailField()->isVisible());

    // Back to the e-mail step: the address stays, the code goes.
    type(methods()->codeField(), QStringLiteral("12"));
    click(methods()->differentEmailButton());
    EXPECT_FALSE(methods()->codeSent());
    EXPECT_TRUE(methods()->emailField()->isVisible());
    EXPECT_EQ(methods()->emailField()->text(), QStringLiteral("  Ann.Lee@Example.COM "));
    EXPECT_TRUE(methods()->codeField()->text().isEmpty());
}

// The address is changed in its field while the code is on its way to the one typed before: the code step
// names the address the code went to, and the code is checked for that address.
TEST_F(SignInTest, TheCodeIsCheckedForTheAddressItWasSentTo)
{
    backend.on("POST", "/api/auth/otp/request").next(Reply::json(200, {{"ok", true}}).held());
    backend.on("POST", "/api/auth/otp/verify").reply(200, {{"token", "user-token"}, {"user_id", "user-7"}});
    openGate();
    type(methods()->emailField(), QStringLiteral("ann@example.com"));
    click(methods()->sendButton());
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    methods()->emailField()->clear();
    type(methods()->emailField(), QStringLiteral("bob@example.com"));
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return methods()->codeSent(); }));

    EXPECT_EQ(backend.requestsTo("POST", "/api/auth/otp/request").first().json(), (Json{{"email", "ann@example.com"}}));
    EXPECT_EQ(methods()->sentToLabel()->text(), l10n().weEmailedCode(QStringLiteral("ann@example.com")));
    backend.on("GET", "/api/me").reply(200, kSignedIn);
    type(methods()->codeField(), QStringLiteral("123456"));
    click(methods()->verifyButton());
    ASSERT_TRUE(waitForHome());
    EXPECT_EQ(backend.requestsTo("POST", "/api/auth/otp/verify").first().json(),
              (Json{{"email", "ann@example.com"}, {"code", "123456"}}));
}

TEST_F(SignInTest, InvalidInputSendsNothing)
{
    backend.on("POST", "/api/auth/otp/request").reply(200, {{"ok", true}});
    backend.on("POST", "/api/auth/otp/verify").reply(200, {{"token", "user-token"}, {"user_id", "user-7"}});
    openGate();

    struct Case
    {
        QString email;
        bool byEnter;
    };
    for (const Case& c : {Case{QString(), false}, Case{QStringLiteral("   "), true}, Case{QStringLiteral("ann.example.com"), false}}) {
        SCOPED_TRACE(c.email.toStdString());
        methods()->emailField()->clear();
        type(methods()->emailField(), c.email);
        if (c.byEnter)
            enter(methods()->emailField());
        else
            click(methods()->sendButton());
        ASSERT_TRUE(test::spinUntil([&] { return !snackbarTexts().isEmpty(); }));
        EXPECT_EQ(snackbarTexts().last(), l10n().enterEmailFirst());
        snackbars->clear();
        EXPECT_FALSE(methods()->codeSent());
    }
    EXPECT_EQ(backend.count("POST", "/api/auth/otp/request"), 0);

    methods()->emailField()->clear();
    reachCodeStep();
    for (const QString& code : {QString(), QStringLiteral("12345"), QStringLiteral(" 1234 ")}) {
        SCOPED_TRACE(code.toStdString());
        methods()->codeField()->clear();
        type(methods()->codeField(), code);
        enter(methods()->codeField());
        ASSERT_TRUE(test::spinUntil([&] { return !snackbarTexts().isEmpty(); }));
        EXPECT_EQ(snackbarTexts().last(), l10n().enterSixDigitCode());
        snackbars->clear();
    }
    EXPECT_EQ(backend.count("POST", "/api/auth/otp/verify"), 0);

    // The field takes at most six characters; a blank inside counts as one of them.
    methods()->codeField()->clear();
    type(methods()->codeField(), QStringLiteral("12 4567"));
    EXPECT_EQ(methods()->codeField()->text(), QStringLiteral("12 456"));
    click(methods()->verifyButton());
    ASSERT_TRUE(waitForHome());
    EXPECT_EQ(backend.requestsTo("POST", "/api/auth/otp/verify").first().json()["code"], "12 456");
}

TEST_F(SignInTest, RefusedCodeRequestsShowTheirMessageAndStayOnTheEmailStep)
{
    struct Case
    {
        Reply reply;
        QString shown;
    };
    openGate();
    const std::vector<Case> cases{
        {Reply::json(429, {{"error", "slow down"}}), l10n().tooManyCodes()},
        {Reply::json(400, {{"error", "Domain not allowed"}}), QStringLiteral("Domain not allowed")},
        {Reply::json(400, Json::object()), l10n().emailLooksWrong()},
        {Reply::json(200, {{"ok", true}}), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        backend.on("POST", "/api/auth/otp/request").next(c.reply);
        methods()->emailField()->clear();
        type(methods()->emailField(), QStringLiteral("ann@example.com"));
        click(methods()->sendButton());
        ASSERT_TRUE(waitIdle());
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(methods()->codeSent());
            continue;
        }
        ASSERT_FALSE(snackbarTexts().isEmpty());
        EXPECT_EQ(snackbarTexts().last(), c.shown);
        EXPECT_FALSE(methods()->codeSent());
        EXPECT_EQ(methods()->emailField()->text(), QStringLiteral("ann@example.com"));
        EXPECT_TRUE(methods()->sendButton()->isEnabled());
    }
}

TEST_F(SignInTest, WrongCodeShowsItsMessageWithoutRegisteringAgain)
{
    backend.on("POST", "/api/auth/otp/request").reply(200, {{"ok", true}});
    backend.on("POST", "/api/auth/otp/verify").next(401, {{"error", "invalid code"}});
    openGate();
    reachCodeStep();
    const int registrations = backend.count("POST", "/api/register");
    type(methods()->codeField(), QStringLiteral("000000"));
    enter(methods()->codeField());
    ASSERT_TRUE(waitIdle());

    ASSERT_FALSE(snackbarTexts().isEmpty());
    EXPECT_EQ(snackbarTexts().last(), l10n().wrongCode());
    EXPECT_EQ(backend.count("POST", "/api/register"), registrations);
    EXPECT_EQ(store->values.value(QStringLiteral("token")), QStringLiteral("anon-token"));
    EXPECT_TRUE(methods()->codeSent());
    EXPECT_EQ(methods()->codeField()->text(), QStringLiteral("000000"));
    EXPECT_TRUE(signInGate()->isVisible());
}

TEST_F(SignInTest, CorrectCodeStoresTheAccountAndOpensHome)
{
    backend.on("POST", "/api/auth/otp/request").reply(200, {{"ok", true}});
    backend.on("POST", "/api/auth/otp/verify").next(Reply::json(200, {{"token", "user-token"}, {"user_id", "user-7"}}).held());
    openGate();
    reachCodeStep(QStringLiteral(" ANN@example.com"));
    type(methods()->codeField(), QStringLiteral("123456"));
    click(methods()->verifyButton());
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));

    // While the request runs, nothing else can start.
    EXPECT_TRUE(methods()->busy());
    EXPECT_FALSE(methods()->verifyButton()->isEnabled());
    EXPECT_FALSE(methods()->googleButton()->isEnabled());
    EXPECT_FALSE(methods()->differentEmailButton()->isEnabled());
    enter(methods()->codeField());
    EXPECT_EQ(backend.count("POST", "/api/auth/otp/verify"), 1);

    backend.on("GET", "/api/me").reply(200, kSignedIn);
    backend.releaseHeld();
    ASSERT_TRUE(waitForHome());
    const Json verify = backend.requestsTo("POST", "/api/auth/otp/verify").first().json();
    EXPECT_EQ(verify, (Json{{"email", "ann@example.com"}, {"code", "123456"}}));
    EXPECT_EQ(store->values.value(QStringLiteral("token")), QStringLiteral("user-token"));
    EXPECT_EQ(prefs->getString(QStringLiteral("user_id")), QStringLiteral("user-7"));
    EXPECT_EQ(api->token, QStringLiteral("user-token"));
    EXPECT_EQ(prefs->getBool(QStringLiteral("signed_in_before")), true);
    EXPECT_TRUE(snackbarTexts().isEmpty());
    // The profile is fetched with the new account before home opens.
    EXPECT_EQ(backend.requestsTo("GET", "/api/me").last().bearer(), QStringLiteral("user-token"));
}

TEST_F(SignInTest, GoogleAccountIsAdoptedAndOpensHome)
{
    backend.on("POST", "/api/auth/google").reply(200, {{"token", "g-token"}, {"user_id", "user-9"}});
    openGate();
    backend.on("GET", "/api/me").reply(200, kSignedIn);
    click(methods()->googleButton());
    ASSERT_TRUE(waitForHome());

    ASSERT_EQ(browser.opened.size(), 1);
    ASSERT_EQ(backend.count("POST", "/api/auth/google"), 1);
    EXPECT_EQ(backend.requestsTo("POST", "/api/auth/google").first().json(),
              (Json{{"id_token", test::FakeIdentityProvider::idToken().toStdString()}}));
    EXPECT_EQ(store->values.value(QStringLiteral("token")), QStringLiteral("g-token"));
    EXPECT_EQ(api->userId, QStringLiteral("user-9"));
    EXPECT_EQ(prefs->getBool(QStringLiteral("signed_in_before")), true);
    EXPECT_TRUE(clientEvents().isEmpty());
}

TEST_F(SignInTest, CancelledGoogleSignInIsSilent)
{
    openGate();
    provider.redirectWith = {{QStringLiteral("error"), QStringLiteral("access_denied")}};
    click(methods()->googleButton());
    EXPECT_TRUE(methods()->busy());
    ASSERT_TRUE(waitIdle());

    // A browser the user simply closes ends the same way once the listener gives up.
    google->setUrlOpener(browser.opener(false));
    google->timings().browser = std::chrono::milliseconds(20);
    click(methods()->googleButton());
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(browser.opened.size(), 2);
    EXPECT_TRUE(snackbarTexts().isEmpty());
    EXPECT_TRUE(clientEvents().isEmpty());
    EXPECT_EQ(backend.count("POST", "/api/auth/google"), 0);
    EXPECT_TRUE(signInGate()->isVisible());
    EXPECT_TRUE(methods()->googleButton()->isEnabled());
}

TEST_F(SignInTest, FailedGoogleSignInShowsItsMessageAndReportsSignInFailed)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        QString shown;
        QString errorCode;
    };
    const std::vector<Case> cases{
        {"the provider fails",
         [&] { provider.redirectWith = {{QStringLiteral("error"), QStringLiteral("server_error")}}; },
         l10n().googleSignInFailed(), QStringLiteral("GoogleSignInError")},
        {"no ID token comes back",
         [&] { provider.server.on("POST", "/token").next(200, {{"access_token", "at"}}); },
         l10n().googleSignInFailed(), QStringLiteral("MissingIdToken")},
        {"the backend refuses with a text of its own",
         [&] { backend.on("POST", "/api/auth/google").next(403, {{"error", "token audience mismatch"}}); },
         l10n().googleSignInFailed(), QStringLiteral("ApiException")},
        {"the provider does not accept the client",
         [&] { provider.redirectWith = {{QStringLiteral("error"), QStringLiteral("invalid_client")}}; },
         l10n().googleSignInNotEnabled(), QStringLiteral("ApiException:10")},
        {"no client id in this build",
         [&] {
             GoogleSignInConfig none = provider.config();
             none.clientId.clear();
             google = std::make_unique<GoogleSignIn>(none);
             google->setUrlOpener(browser.opener());
             GoogleSignIn::setInstance(google.get());
         },
         l10n().googleSignInNotEnabled(), QStringLiteral("ApiException:10")},
    };
    openGate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        provider.redirectWith = {{QStringLiteral("code"), test::FakeIdentityProvider::code()}};
        backend.clearRequests();
        snackbars->clear();
        c.arrange();
        click(methods()->googleButton());
        ASSERT_TRUE(test::spinUntil([&] { return !snackbarTexts().isEmpty(); }));
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(snackbarTexts(), QStringList{c.shown});
        ASSERT_TRUE(test::spinUntil([&] { return clientEvents().size() == 1; }));
        const Json event = clientEvents().first();
        EXPECT_EQ(event["kind"], "sign_in_failed");
        EXPECT_EQ(event["context"], (Json{{"provider", "google"}, {"error_code", c.errorCode.toStdString()}}));
        const QString message = QString::fromStdString(event["message"].get<std::string>());
        EXPECT_TRUE(message.startsWith(QStringLiteral("google sign-in failed: "))) << message.toStdString();
        EXPECT_FALSE(message.contains(test::FakeIdentityProvider::idToken()));
        EXPECT_TRUE(signInGate()->isVisible());
        EXPECT_TRUE(methods()->googleButton()->isEnabled());
    }
}

TEST_F(SignInTest, SheetOffersNotNowOnlyWithAReasonAndAnswersWhetherTheUserSignedIn)
{
    startSignedIn();
    toolkit::LayerManager* layers = toolkit::LayerManager::of(view.get());
    auto sheet = [&] { return layers->topLayer() ? qobject_cast<SignInSheet*>(layers->topLayer()->content()) : nullptr; };

    {
        SCOPED_TRACE("with a reason, Not now");
        auto answer = auth_sheet::showSignInSheet(home(), l10n().signInReasonAccount());
        ASSERT_TRUE(sheet());
        ASSERT_TRUE(sheet()->notNow());
        click(sheet()->notNow());
        ASSERT_TRUE(test::spinUntil([&] { return answer.isReady(); }));
        EXPECT_FALSE(test::await(std::move(answer)));
    }
    {
        SCOPED_TRACE("without a reason, signed in by code");
        backend.on("POST", "/api/auth/otp/request").reply(200, {{"ok", true}});
        backend.on("POST", "/api/auth/otp/verify").reply(200, {{"token", "t2"}, {"user_id", "user-7"}});
        auto answer = auth_sheet::showSignInSheet(home());
        ASSERT_TRUE(sheet());
        EXPECT_EQ(sheet()->notNow(), nullptr);
        SignInMethods* panel = sheet()->methods();
        type(panel->emailField(), QStringLiteral("ann@example.com"));
        click(panel->sendButton());
        ASSERT_TRUE(test::spinUntil([&] { return panel->codeSent(); }));
        type(panel->codeField(), QStringLiteral("654321"));
        click(panel->verifyButton());
        ASSERT_TRUE(test::spinUntil([&] { return answer.isReady(); }));
        EXPECT_TRUE(test::await(std::move(answer)));
    }
    {
        SCOPED_TRACE("closed while a request runs");
        backend.on("POST", "/api/auth/otp/request").next(Reply::json(429, Json::object()).held());
        auto answer = auth_sheet::showSignInSheet(home(), l10n().signInReasonAccount());
        ASSERT_TRUE(sheet());
        type(sheet()->methods()->emailField(), QStringLiteral("ann@example.com"));
        click(sheet()->methods()->sendButton());
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        QTest::keyClick(layers->topLayer(), Qt::Key_Escape);
        ASSERT_TRUE(test::spinUntil([&] { return answer.isReady(); }));
        EXPECT_FALSE(test::await(std::move(answer)));
        snackbars->clear();
        QSignalSpy answered(&api->network(), &QNetworkAccessManager::finished);
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return answered.size() == 1; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(snackbarTexts().isEmpty());
    }
}

// The sheet closed while the browser still shows Google's page: the sign-in ends with it, and a browser that
// comes back later finds nobody listening, instead of signing the computer in behind a screen that said no.
TEST_F(SignInTest, ClosingTheSheetEndsAGoogleSignInStillInTheBrowser)
{
    startSignedIn();
    toolkit::LayerManager* layers = toolkit::LayerManager::of(view.get());
    google->setUrlOpener(browser.opener(false));
    auto answer = auth_sheet::showSignInSheet(home(), l10n().signInReasonAccount());
    ASSERT_TRUE(layers->topLayer());
    auto* sheet = qobject_cast<SignInSheet*>(layers->topLayer()->content());
    ASSERT_TRUE(sheet);
    click(sheet->methods()->googleButton());
    ASSERT_EQ(browser.opened.size(), 1);
    ASSERT_TRUE(google->running());

    QTest::keyClick(layers->topLayer(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return answer.isReady(); }));
    EXPECT_FALSE(test::await(std::move(answer)));
    EXPECT_FALSE(google->running());

    browser.visit(browser.opened.first());
    ASSERT_TRUE(test::spinUntil([&] { return browser.finalStatus.size() == 1; }));
    EXPECT_NE(browser.finalStatus.first(), 200);
    EXPECT_EQ(backend.count("POST", "/api/auth/google"), 0);
}

} // namespace
