#pragma once

#include "app/backend/account_files.h"
#include "app/backend/api.h"
#include "app/home/home_list.h"
#include "app/home/home_screen.h"
#include "app/home/home_screen_state.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/common/app_l10n.h"
#include "app/backend/device_timezone.h"
#include "app/shell/root_gate.h"
#include "app/shell/tessaline_app.h"
#include "app/sign_in/sign_in_gate_screen.h"
#include "app/sign_in/sign_in_methods.h"

#include "backend/test_backend.h"
#include "engine/engine_view.h"
#include "platform/google_sign_in.h"
#include "platform/link_intake.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "support/fake_identity_provider.h"
#include "support/wait.h"
#include "toolkit/layers.h"
#include "toolkit/snackbar.h"
#include "toolkit/timings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace shelltest {

using testbackend::Reply;
using testbackend::Request;
using testbackend::TestBackend;

inline const Json kAnonymous{{"user_id", "anon-1"}, {"email", nullptr}};
inline const Json kSignedIn{{"user_id", "user-7"}, {"email", "ann@example.com"}, {"auth_provider", "email"}};

// The real root app in a window of its own, against the scripted backend over real HTTP, with the
// preferences and the keychain in memory and the link intake on a socket of the test's own.
class ShellTest : public ::testing::Test
{
protected:
    ShellTest()
    {
        toolkit::timings().animate = false;
        // Snackbars follow each other without waiting for the one before to time out.
        toolkit::timings().snackbarMs = 1;
        Preferences::setInstance(prefs);
        SecureStore::setInstance(store);
        device_timezone::set(std::nullopt);
        api = std::make_shared<Api>(backend.baseUrl());
        Api::setInstance(api);
        google = std::make_unique<GoogleSignIn>(provider.config());
        google->setUrlOpener(browser.opener());
        GoogleSignIn::setInstance(google.get());
        intake = std::make_unique<LinkIntake>(runtime.filePath(QStringLiteral("links")));
        LinkIntake::setCurrent(intake.get());
        app_l10n::set(nullptr);
        backend.on("POST", "/api/client-events").reply(200, Json::object());
        // A home list an earlier test left stored would show before the decision.
        QFile::remove(HomeScreenState::homeCacheFile());
        QDir(account_files::accountsRoot()).removeRecursively();
    }

    ~ShellTest() override
    {
        closeApp();
        GoogleSignIn::setInstance(nullptr);
        LinkIntake::setCurrent(nullptr);
        Api::setInstance(nullptr);
        Preferences::setInstance(nullptr);
        SecureStore::setInstance(nullptr);
        toolkit::timings() = {};
    }

    // A first start: nothing stored; the backend registers the device and answers the profile.
    void firstStartBackend(const Json& me = kAnonymous)
    {
        backend.on("POST", "/api/register").reply(200, {{"token", "anon-token"}, {"user_id", "anon-1"}});
        backend.on("GET", "/api/me").reply(200, me);
    }

    // What a start after an earlier sign-in finds stored.
    void storedIdentity(const QString& token = QStringLiteral("user-token"), const QString& user = QStringLiteral("user-7"))
    {
        store->values.insert(QStringLiteral("token"), token);
        prefs->setString(QStringLiteral("user_id"), user);
    }

    // A start on a computer where the user is signed in: home opens.
    void startSignedIn()
    {
        storedIdentity();
        prefs->setBool(QStringLiteral("signed_in_before"), true);
        backend.on("GET", "/api/me").reply(200, kSignedIn);
        startApp();
        ASSERT_TRUE(waitForHome());
    }

    // Starts the root app in a window of 460 by 900, as the host does.
    void startApp()
    {
        view = std::make_unique<EngineView>();
        view->resize(460, 900);
        app = new TessalineApp(view.get());
        app->run();
        view->show();
        QApplication::setActiveWindow(view.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        snackbars = std::make_unique<QSignalSpy>(&toolkit::LayerManager::of(view.get())->snackbars(),
                                                 &toolkit::Snackbars::shown);
    }

    // Closes the window and waits until the home list it kept is on disk: a write that landed after the next
    // start had moved its stored list into place would replace that list.
    void closeApp()
    {
        view.reset();
        app = nullptr;
        home_list::waitForHomeCacheWrites();
    }

    RootGate* gate() const { return app ? app->rootGate() : nullptr; }
    SignInGateScreen* signInGate() const { return gate() ? gate()->signInGate() : nullptr; }
    SignInMethods* methods() const { return signInGate() ? signInGate()->methods() : nullptr; }
    HomeScreen* home() const { return gate() ? gate()->home() : nullptr; }

    // Waits until the gate has decided and shows the sign-in gate (or home).
    bool waitForGate() { return test::spinUntil([&] { return signInGate() && signInGate()->isVisible(); }); }
    bool waitForHome() { return test::spinUntil([&] { return home() && home()->isVisible(); }); }

    // The texts of the snackbars shown so far.
    QStringList snackbarTexts() const
    {
        QStringList texts;
        for (const QList<QVariant>& args : *snackbars)
            texts << args.at(0).toString();
        return texts;
    }

    static const AppLocalizations& l10n() { return app_l10n::current(); }

    static void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    static void enter(QLineEdit* field) { QTest::keyClick(field, Qt::Key_Return); }

    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    TestBackend backend;
    std::shared_ptr<Api> api;
    test::FakeIdentityProvider provider;
    test::FakeBrowser browser;
    std::unique_ptr<GoogleSignIn> google;
    QTemporaryDir runtime;
    std::unique_ptr<LinkIntake> intake;
    std::unique_ptr<EngineView> view;
    TessalineApp* app = nullptr;
    std::unique_ptr<QSignalSpy> snackbars;
};

} // namespace shelltest
