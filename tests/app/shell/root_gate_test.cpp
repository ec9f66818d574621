#include "support/refused_port.h"
#include "support/shell_fixture.h"

#include "app/common/account_end.h"
#include "app/home/home_view.h"
#include "app/recording/drafts.h"
#include "app/settings/settings_screen_state.h"
#include "app/common/privacy_sheet.h"
#include "platform/folders.h"
#include "toolkit/completion.h"
#include "toolkit/navigator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <functional>

namespace {

using namespace shelltest;

class RootGateTest : public ShellTest
{
protected:
    // Signs in at the gate with an e-mail and the code sent to it; answers whether the code was sent.
    bool signInWithCode()
    {
        type(methods()->emailField(), QStringLiteral("ann@example.com"));
        click(methods()->sendButton());
        if (!test::spinUntil([&] { return methods()->codeSent(); }))
            return false;
        type(methods()->codeField(), QStringLiteral("123456"));
        click(methods()->verifyButton());
        return true;
    }
};

TEST_F(RootGateTest, FirstStartOnlineRegistersAndShowsTheGateWithoutTheOfflineCard)
{
    firstStartBackend();
    backend.on("GET", "/api/me").next(Reply::json(200, kAnonymous).held());
    startApp();

    // The splash shows while the backend is asked.
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(gate()->splash()->isVisible());
    EXPECT_FALSE(gate()->gate().has_value());
    backend.releaseHeld();

    ASSERT_TRUE(waitForGate());
    EXPECT_FALSE(signInGate()->offlineCard()->isVisible());
    EXPECT_FALSE(gate()->splash()->isVisible());
    EXPECT_EQ(view->window()->windowTitle(), QStringLiteral("Tessaline"));
    ASSERT_EQ(backend.count("POST", "/api/register"), 1);
    const Json registration = backend.requestsTo("POST", "/api/register").first().json();
    EXPECT_EQ(registration["platform"], "linux");
    EXPECT_EQ(registration["device_id"].get<std::string>().size(), 20u);
    EXPECT_EQ(store->values.value(QStringLiteral("token")), QStringLiteral("anon-token"));
    EXPECT_FALSE(prefs->getBool(QStringLiteral("signed_in_before")).has_value());
    EXPECT_TRUE(gate()->listeningForLinks());
}

TEST_F(RootGateTest, FirstStartOfflineShowsTheOfflineCardAndRetryRegisters)
{
    backend.on("POST", "/api/register").reply(503, {{"error", "down"}});
    backend.on("GET", "/api/me").reply(200, kAnonymous);
    startApp();
    ASSERT_TRUE(waitForGate());
    EXPECT_TRUE(signInGate()->offlineCard()->isVisible());
    EXPECT_TRUE(snackbarTexts().isEmpty()); // the failure shows only as the card
    const int attempts = backend.count("POST", "/api/register");
    EXPECT_GE(attempts, 1);

    // What the user typed survives the retry.
    type(methods()->emailField(), QStringLiteral("ann@example.com"));
    backend.on("POST", "/api/register").next(Reply::json(200, {{"token", "anon-token"}, {"user_id", "anon-1"}}).held());
    click(signInGate()->retryButton());
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(signInGate()->retrying());
    EXPECT_FALSE(signInGate()->retryButton()->isVisible());
    backend.releaseHeld();

    ASSERT_TRUE(test::spinUntil([&] { return !signInGate()->offlineCard()->isVisible(); }));
    EXPECT_FALSE(signInGate()->retrying());
    EXPECT_EQ(backend.count("POST", "/api/register"), attempts + 1);
    EXPECT_EQ(methods()->emailField()->text(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(store->values.value(QStringLiteral("token")), QStringLiteral("anon-token"));
}

TEST_F(RootGateTest, RetryThatFailsAgainKeepsTheCardAndEndsRetrying)
{
    backend.on("POST", "/api/register").reply(503, Json::object());
    startApp();
    ASSERT_TRUE(waitForGate());
    click(signInGate()->retryButton());
    ASSERT_TRUE(test::spinUntil([&] { return !signInGate()->retrying(); }));
    EXPECT_TRUE(signInGate()->offlineCard()->isVisible());
    EXPECT_TRUE(signInGate()->retryButton()->isVisible());
}

TEST_F(RootGateTest, WhereTheGateLeadsAfterTheDecision)
{
    struct Case
    {
        const char* name;
        bool signedInBefore;
        std::optional<Reply> me; // none: the backend is not reachable at all
        bool home;
        bool offlineCard;
        bool signedInBeforeAfter;
    };
    const std::vector<Case> cases{
        {"signed in before, offline: home without any request succeeding", true, std::nullopt, true, false, true},
        {"signed in before, backend fails", true, Reply::json(500, Json::object()), true, false, true},
        {"signed in before, account lost its e-mail", true, Reply::json(200, kAnonymous), false, false, true},
        {"signed in elsewhere, e-mail on the profile", false, Reply::json(200, kSignedIn), true, false, true},
        {"anonymous account offline", false, std::nullopt, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<test::RefusedPort> away;
        if (!c.me) {
            // A backend that went away: its port refuses every connection.
            away.emplace();
            api = std::make_shared<Api>(away->baseUrl());
            Api::setInstance(api);
        } else {
            api = std::make_shared<Api>(backend.baseUrl());
            Api::setInstance(api);
            backend.on("GET", "/api/me").reply(*c.me);
        }
        prefs = std::make_shared<MemoryPreferences>();
        Preferences::setInstance(prefs);
        if (c.signedInBefore)
            prefs->setBool(QStringLiteral("signed_in_before"), true);
        storedIdentity();

        startApp();
        ASSERT_TRUE(test::spinUntil([&] { return gate() && gate()->gate().has_value() && !gate()->deciding(); }));
        EXPECT_EQ(gate()->gate(), !c.home);
        EXPECT_EQ(home() != nullptr && home()->isVisible(), c.home);
        if (!c.home)
            EXPECT_EQ(signInGate()->offlineCard()->isVisible(), c.offlineCard);
        EXPECT_EQ(prefs->getBool(QStringLiteral("signed_in_before")).value_or(false), c.signedInBeforeAfter);
        EXPECT_EQ(gate()->listeningForLinks(), !c.home);
        EXPECT_EQ(backend.count("POST", "/api/register"), 0);
        closeApp();
    }
}

TEST_F(RootGateTest, SignOutFromSettingsShowsTheGateAtOnce)
{
    startSignedIn();
    EXPECT_EQ(RootGate::current(), gate());

    test::await(account_end::signedOut());
    EXPECT_EQ(gate()->gate(), true);
    EXPECT_FALSE(gate()->offline());
    ASSERT_TRUE(waitForGate());
    EXPECT_FALSE(signInGate()->offlineCard()->isVisible());
    EXPECT_FALSE(prefs->contains(QStringLiteral("signed_in_before")));
    EXPECT_TRUE(test::spinUntil([&] { return home() == nullptr; }));
    EXPECT_TRUE(gate()->listeningForLinks());

    // Without a live gate, nothing happens.
    closeApp();
    EXPECT_EQ(RootGate::current(), nullptr);
    test::await(account_end::signedOut());
}

TEST_F(RootGateTest, ARefusedTokenOfASignedInAccountLeadsToTheGateKeepsTheDraftAndUploadsItAfterSignIn)
{
    // A recording of the signed-in account that could not go up yet.
    storedIdentity();
    QDir().mkpath(drafts::recordingsFolder());
    const QString draft = drafts::recordingsFolder() + QStringLiteral("/1767225600000.m4a");
    QFile file(draft);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'r'));
    file.close();
    bool refused = true;
    backend.on("GET", "/api/meetings").handle([&](Request& r) {
        if (r.bearer() == QLatin1String("user-token") && refused)
            return Reply::json(401, {{"error", "token expired"}});
        return Reply::json(200, {{"meetings", Json::array()}});
    });
    backend.on("GET", "/api/folders").reply(200, {{"folders", Json::array()}});
    backend.on("GET", "/api/teams").reply(200, {{"teams", Json::array()}});
    backend.on("POST", "/api/register").reply(200, {{"token", "anon-token"}, {"user_id", "anon-1"}});
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m1"}});
    startSignedIn();

    // The home screen's load is refused: the gate, no fresh anonymous account, the draft still here.
    ASSERT_TRUE(waitForGate());
    EXPECT_EQ(gate()->gate(), true);
    EXPECT_TRUE(test::spinUntil([&] { return home() == nullptr; }));
    EXPECT_EQ(backend.count("POST", "/api/register"), 0);
    EXPECT_EQ(backend.count("POST", "/api/meetings"), 0);
    EXPECT_FALSE(store->values.contains(QStringLiteral("token")));
    EXPECT_TRUE(QFile::exists(draft));

    // Signed in again, home uploads the draft into the account it was recorded for.
    refused = false;
    backend.on("POST", "/api/auth/otp/request").reply(200, {{"ok", true}});
    backend.on("POST", "/api/auth/otp/verify").reply(200, {{"token", "user-token-2"}, {"user_id", "user-7"}});
    ASSERT_TRUE(signInWithCode());
    ASSERT_TRUE(waitForHome());
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("POST", "/api/meetings") == 1; }));
    EXPECT_EQ(backend.requestsTo("POST", "/api/meetings").first().bearer(), QStringLiteral("user-token-2"));
    EXPECT_TRUE(test::spinUntil([&] { return !QFile::exists(draft); }));
}

// A keyring that answers only when the test lets it, and tells the test when it is first asked.
class HeldKeyring final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (reads++ == 0 && onFirstRead)
            onFirstRead();
        const std::shared_ptr<toolkit::Completion> answer = toolkit::Completion::create();
        held.push_back(answer);
        co_await answer->wait();
        if (fail)
            throw SecureStoreError(QStringLiteral("The keyring is locked"));
        co_return values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        values.remove(key);
        co_return;
    }
    void release()
    {
        for (const auto& answer : std::exchange(held, {}))
            answer->complete(true);
    }

    QHash<QString, QString> values;
    bool fail = false;
    int reads = 0;
    std::function<void()> onFirstRead;
    std::vector<std::shared_ptr<toolkit::Completion>> held;
};

// Counts the paints of a widget.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) : QObject(widget), paints(0) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

// A computer where the user was signed in shows its stored home list before the keyring (and with it, on a desktop
// without a session bus, the bus) is asked; the decision that follows keeps home or replaces it with the gate.
TEST_F(RootGateTest, TheStoredHomeListShowsBeforeTheKeyringIsAskedAndTheDecisionFollows)
{
    struct Case
    {
        const char* name;
        bool keyringFails;
        Json me;
        bool home;
    };
    const std::vector<Case> cases{
        {"the account still has its e-mail: home stays", false, kSignedIn, true},
        {"the account lost its e-mail: the gate", false, kAnonymous, false},
        {"the keyring cannot be used: the gate says so", true, kSignedIn, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json meetings = Json::array({{{"id", "m1"}, {"title", "Stored one"}, {"status", "ready"}},
                                           {{"id", "m2"}, {"title", "Stored two"}, {"status", "ready"}}});
        QDir().mkpath(folders::appData());
        QFile cache(HomeScreenState::homeCacheFile());
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        cache.write(QByteArray::fromStdString(Json{{"meetings", meetings}, {"folders", Json::array()}}.dump()));
        cache.close();
        prefs = std::make_shared<MemoryPreferences>();
        Preferences::setInstance(prefs);
        prefs->setBool(QStringLiteral("signed_in_before"), true);
        prefs->setString(QStringLiteral("user_id"), QStringLiteral("user-7"));
        auto keyring = std::make_shared<HeldKeyring>();
        keyring->values.insert(QStringLiteral("token"), QStringLiteral("user-token"));
        keyring->fail = c.keyringFails;
        SecureStore::setInstance(keyring);
        api = std::make_shared<Api>(backend.baseUrl());
        Api::setInstance(api);
        backend.on("GET", "/api/me").reply(200, c.me);
        backend.on("GET", "/api/meetings").reply(200, {{"meetings", meetings}});

        std::optional<int> listPaintsAtFirstRead;
        PaintCounter* counter = nullptr;
        keyring->onFirstRead = [&] { listPaintsAtFirstRead = counter ? counter->paints : 0; };
        view = std::make_unique<EngineView>();
        view->resize(460, 900);
        app = new TessalineApp(view.get());
        app->run();
        ASSERT_TRUE(home());
        counter = new PaintCounter(home()->view()->list()->viewport());
        view->show();
        // The desktop activates the new window as the app starts, before its first frame: whether the app was
        // active before (in this program, an earlier case's window) must not matter.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        ASSERT_TRUE(test::spinUntil([&] { return keyring->reads > 0; }));
        ASSERT_TRUE(listPaintsAtFirstRead);
        EXPECT_GE(*listPaintsAtFirstRead, 1);
        EXPECT_EQ(home()->view()->model()->rowCount(), 4); // the chips, two meetings, the space at the end
        EXPECT_TRUE(gate()->deciding());

        keyring->release();
        ASSERT_TRUE(test::spinUntil([&] {
            keyring->release();
            return !gate()->deciding();
        }));
        EXPECT_EQ(gate()->gate(), !c.home);
        if (c.home) {
            ASSERT_TRUE(home());
            EXPECT_TRUE(home()->isVisible());
        } else {
            ASSERT_TRUE(waitForGate());
            EXPECT_EQ(signInGate()->isVisible(), true);
            EXPECT_EQ(gate()->keyringUnavailable(), c.keyringFails);
        }
        EXPECT_EQ(backend.count("POST", "/api/register"), 0);
        closeApp();
        SecureStore::setInstance(store);
        QFile::remove(HomeScreenState::homeCacheFile());
    }
}

// The profile a decision asked for comes back after the user signed in or out: it tells of the account before,
// and the screen the user reached stays.
TEST_F(RootGateTest, ADecisionAnsweredAfterTheUserSignedInOrOutLeavesTheScreenTheUserReached)
{
    struct Case
    {
        const char* name;
        bool signedInBefore; // home shows from the stored list while the decision waits; else a retry at the gate
        bool home;           // what shows once the user acted
    };
    const std::vector<Case> cases{
        {"signed in at the gate while a retry waits", false, true},
        {"signed out while the decision after the stored home waits", true, false},
    };
    backend.on("GET", "/api/meetings").reply(200, {{"meetings", Json::array()}});
    backend.on("GET", "/api/folders").reply(200, {{"folders", Json::array()}});
    backend.on("GET", "/api/teams").reply(200, {{"teams", Json::array()}});
    backend.on("POST", "/api/auth/otp/request").reply(200, {{"ok", true}});
    backend.on("POST", "/api/auth/otp/verify").reply(200, {{"token", "user-token"}, {"user_id", "user-7"}});
    backend.on("POST", "/api/auth/signout").reply(200, {{"token", "anon-token-2"}, {"user_id", "anon-2"}});
    // Every profile asked for before the user acts is held; each answers for the token it was asked with.
    bool hold = true;
    backend.on("GET", "/api/me").handle([&](Request& r) {
        const Reply reply = Reply::json(200, r.bearer() == QLatin1String("user-token") ? kSignedIn : kAnonymous);
        return hold ? reply.held() : reply;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hold = true;
        prefs = std::make_shared<MemoryPreferences>();
        Preferences::setInstance(prefs);
        store = std::make_shared<MemorySecureStore>();
        SecureStore::setInstance(store);
        api = std::make_shared<Api>(backend.baseUrl());
        Api::setInstance(api);

        if (c.signedInBefore) {
            storedIdentity();
            prefs->setBool(QStringLiteral("signed_in_before"), true);
            QDir().mkpath(folders::appData());
            QFile cache(HomeScreenState::homeCacheFile());
            ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
            cache.write(QByteArray::fromStdString(Json{{"meetings", Json::array()}, {"folders", Json::array()}}.dump()));
            cache.close();
            startApp();
            ASSERT_TRUE(waitForHome());
            // The decision's profile and the home load's.
            ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 2; }));
            ASSERT_TRUE(gate()->deciding());
            hold = false;
            test::await(api->signOut());
            test::await(account_end::signedOut());
        } else {
            backend.on("POST", "/api/register").next(503).reply(200, {{"token", "anon-token"}, {"user_id", "anon-1"}});
            startApp();
            ASSERT_TRUE(waitForGate());
            ASSERT_TRUE(signInGate()->offlineCard()->isVisible());
            click(signInGate()->retryButton());
            ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
            ASSERT_TRUE(gate()->deciding());
            hold = false;
            ASSERT_TRUE(signInWithCode());
            ASSERT_TRUE(waitForHome());
        }
        EXPECT_EQ(gate()->gate(), !c.home);

        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return !gate()->deciding(); }));
        EXPECT_EQ(gate()->gate(), !c.home);
        if (c.home) {
            ASSERT_TRUE(home());
            EXPECT_TRUE(home()->isVisible());
        } else {
            EXPECT_TRUE(test::spinUntil([&] { return home() == nullptr; }));
            ASSERT_TRUE(signInGate());
            EXPECT_TRUE(signInGate()->isVisible());
        }
        closeApp();
        QFile::remove(HomeScreenState::homeCacheFile());
    }
}

// A later start of the app, as the desktop runs it for a link: it hands the link to this instance and ends.
int laterStart(const QString& server, const QStringList& args)
{
    QProcess child;
    child.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("link_intake_child")),
                QStringList{server} + args);
    if (!child.waitForStarted())
        return -1;
    if (!test::spinUntil([&] { return child.state() == QProcess::NotRunning; }, 20000))
        return -2;
    return child.exitCode();
}

TEST_F(RootGateTest, LinkFromALaterStartWhileTheGateShowsReachesHomeAfterSignIn)
{
    ASSERT_EQ(intake->claim({}), LinkIntake::Role::Primary);
    firstStartBackend();
    backend.on("POST", "/api/auth/otp/request").reply(200, {{"ok", true}});
    backend.on("POST", "/api/auth/otp/verify").reply(200, {{"token", "user-token"}, {"user_id", "user-7"}});
    startApp();
    ASSERT_TRUE(waitForGate());

    EXPECT_EQ(laterStart(intake->serverName(), {QStringLiteral("tessaline://share/Tok_1")}), 0);
    EXPECT_EQ(laterStart(intake->serverName(), {QStringLiteral("tessaline://record?mode=self")}), 0);
    EXPECT_EQ(gate()->capturedLinks(),
              (QStringList{QStringLiteral("tessaline://share/Tok_1"), QStringLiteral("tessaline://record?mode=self")}));

    // The profile after sign-in is slow: the splash shows and links are still caught meanwhile.
    backend.on("GET", "/api/me").next(Reply::json(200, kSignedIn).held());
    ASSERT_TRUE(signInWithCode());
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(gate()->splash()->isVisible());
    EXPECT_EQ(laterStart(intake->serverName(), {QStringLiteral("tessaline://share/third")}), 0);
    backend.releaseHeld();

    ASSERT_TRUE(waitForHome());
    EXPECT_EQ(home()->links(), (QStringList{QStringLiteral("tessaline://share/Tok_1"),
                                            QStringLiteral("tessaline://record?mode=self"),
                                            QStringLiteral("tessaline://share/third")}));
    EXPECT_TRUE(gate()->capturedLinks().isEmpty());
    EXPECT_FALSE(gate()->listeningForLinks());

    // Once home shows, links are no longer caught here.
    EXPECT_EQ(laterStart(intake->serverName(), {QStringLiteral("tessaline://record")}), 0);
    EXPECT_TRUE(gate()->capturedLinks().isEmpty());
    EXPECT_EQ(home()->links().size(), 3);
}

// A later start brings a link while the splash shows at a first start: it is held like the links that arrive at
// the sign-in gate, and reaches home whichever way the decision goes.
TEST_F(RootGateTest, LinkFromALaterStartWhileTheSplashShowsIsKept)
{
    ASSERT_EQ(intake->claim({}), LinkIntake::Role::Primary);
    const QString link = QStringLiteral("tessaline://share/Splash_1");
    backend.on("GET", "/api/shares/{token}").reply(404, {{"detail", "Not found"}});
    struct Case
    {
        const char* name;
        bool signedIn;
    };
    for (const Case& c : {Case{"to the sign-in gate", false}, Case{"to home", true}}) {
        SCOPED_TRACE(c.name);
        if (c.signedIn)
            storedIdentity();
        firstStartBackend(c.signedIn ? kSignedIn : kAnonymous);
        backend.on("GET", "/api/me").next(Reply::json(200, c.signedIn ? kSignedIn : kAnonymous).held());
        startApp();
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        ASSERT_TRUE(gate()->splash()->isVisible());
        EXPECT_EQ(laterStart(intake->serverName(), {link}), 0);
        backend.releaseHeld();

        if (c.signedIn) {
            ASSERT_TRUE(waitForHome());
            EXPECT_EQ(home()->links(), QStringList{link});
        } else {
            ASSERT_TRUE(waitForGate());
            EXPECT_EQ(gate()->capturedLinks(), QStringList{link});
        }
        closeApp();
        QFile::remove(HomeScreenState::homeCacheFile());
    }
}

// The app started for a link while nobody is signed in, and a later start brought another while the gate
// showed: after sign-in home opens both, the one that started the app first.
TEST_F(RootGateTest, TheLinkThatStartedTheAppIsOpenedBeforeTheLinksCaughtAtTheGate)
{
    const auto launch = LinkIntake::parseArguments({QStringLiteral("tessaline://share/Launch_1")}, QDir::currentPath());
    ASSERT_EQ(intake->claim(launch), LinkIntake::Role::Primary);
    firstStartBackend();
    backend.on("POST", "/api/auth/otp/request").reply(200, {{"ok", true}});
    backend.on("POST", "/api/auth/otp/verify").reply(200, {{"token", "user-token"}, {"user_id", "user-7"}});
    // Neither share is there any more: each link ends in a message, with no question holding up the next.
    backend.on("GET", "/api/shares/{token}").reply(404, {{"detail", "Not found"}});
    startApp();
    ASSERT_TRUE(waitForGate());
    EXPECT_EQ(laterStart(intake->serverName(), {QStringLiteral("tessaline://share/Later_2")}), 0);

    backend.on("GET", "/api/me").reply(200, kSignedIn);
    ASSERT_TRUE(signInWithCode());
    ASSERT_TRUE(waitForHome());

    const auto previews = [&] {
        QStringList paths;
        for (const Request& r : backend.requests())
            if (r.method == "GET" && r.path.startsWith("/api/shares/"))
                paths << r.path;
        return paths;
    };
    ASSERT_TRUE(test::spinUntil([&] { return previews().contains(QStringLiteral("/api/shares/Later_2")); }));
    EXPECT_EQ(previews(), (QStringList{QStringLiteral("/api/shares/Launch_1"), QStringLiteral("/api/shares/Later_2")}));
}

} // namespace

namespace {

using namespace shelltest;

// The first load ends while the user has search open over home: the privacy note waits for home.
TEST_F(RootGateTest, ThePrivacyNoteWaitsUntilHomeIsShownAgain)
{
    storedIdentity();
    prefs->setBool(QStringLiteral("signed_in_before"), true);
    Json me = kSignedIn;
    me["preferred_language"] = "en"; // no language question before the note
    backend.on("GET", "/api/me").reply(200, me);
    backend.on("GET", "/api/meetings").next(Reply::json(200, {{"meetings", Json::array()}}).held());
    startApp();
    ASSERT_TRUE(waitForHome());
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    toolkit::Navigator* nav = toolkit::Navigator::of(home());
    ASSERT_TRUE(nav);
    click(home()->view()->searchButton());
    ASSERT_TRUE(test::spinUntil([&] { return nav->depth() == 2; }));

    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return prefs->getBool(QStringLiteral("privacy_note_shown")) == true; }));
    toolkit::LayerManager* layers = toolkit::LayerManager::of(home());
    QCoreApplication::processEvents();
    EXPECT_EQ(layers->layerCount(), 0);

    nav->pop();
    ASSERT_TRUE(test::spinUntil([&] {
        return layers->topLayer() && qobject_cast<privacy_sheet::PrivacySheet*>(layers->topLayer()->content());
    }));
}

} // namespace
