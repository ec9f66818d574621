// test-env: dbus
// A private session bus only: gnome-keyring starts on demand, without a login keyring, so the Secret Service
// answers reads with nothing and refuses every write.
#include "support/shell_fixture.h"

#include <QEventLoop>
#include <QLabel>
#include <QTimer>

namespace {

using namespace shelltest;

// Waits like test::spinUntil, but inside a running event loop: the Secret Service's answers (QtKeychain over
// libsecret) are not delivered while QTest::qWaitFor spins, and arrive at once in a running loop. The first answer
// comes after the bus has started gnome-keyring and its prompter has failed to start, which a busy machine takes
// well over ten seconds to do.
bool loopUntil(const std::function<bool()>& condition, int timeoutMs = 60000)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer check;
    check.callOnTimeout([&] {
        if (condition())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

class KeyringMissingTest : public ShellTest
{
protected:
    KeyringMissingTest()
    {
        SecureStore::setInstance(keychain);
        firstStartBackend();
        backend.on("POST", "/api/auth/otp/request").reply(200, {{"ok", true}});
        backend.on("POST", "/api/auth/otp/verify").reply(200, {{"token", "user-token"}, {"user_id", "user-7"}});
    }

    bool keyringCardShown() const
    {
        return signInGate() && signInGate()->offlineCard()->isVisible() &&
               signInGate()->cardText()->text() == l10n().keyringUnavailable() &&
               !signInGate()->cardTitle()->isVisible();
    }

    std::shared_ptr<KeychainStore> keychain = std::make_shared<KeychainStore>(QStringLiteral("TessalineTest"));
};

TEST_F(KeyringMissingTest, TheGateTellsOfTheKeyringAndNoAccountIsMade)
{
    startApp();
    ASSERT_TRUE(loopUntil([&] { return signInGate() && signInGate()->isVisible(); }));
    EXPECT_TRUE(keyringCardShown());
    EXPECT_TRUE(gate()->keyringUnavailable());
    EXPECT_FALSE(gate()->offline());
    EXPECT_TRUE(signInGate()->retryButton()->isVisible());
    EXPECT_EQ(signInGate()->retryButton()->text(), l10n().retryAction());
    EXPECT_EQ(backend.count("POST", "/api/register"), 0);

    // Retry asks the keyring again; it is still unusable, so the card stays and still no account is made.
    click(signInGate()->retryButton());
    ASSERT_TRUE(loopUntil([&] { return !signInGate()->retrying(); }));
    EXPECT_TRUE(keyringCardShown());
    EXPECT_EQ(backend.count("POST", "/api/register"), 0);

    // A correct code: the keyring cannot keep the sign-in, and the user reads why, not the service's words.
    type(methods()->emailField(), QStringLiteral("ann@example.com"));
    click(methods()->sendButton());
    ASSERT_TRUE(loopUntil([&] { return methods()->codeSent(); }));
    type(methods()->codeField(), QStringLiteral("123456"));
    click(methods()->verifyButton());
    ASSERT_TRUE(loopUntil([&] { return !snackbarTexts().isEmpty(); }));
    EXPECT_EQ(snackbarTexts(), QStringList{l10n().keyringUnavailable()});
    EXPECT_EQ(backend.count("POST", "/api/auth/otp/verify"), 1);
    EXPECT_FALSE(api->token);
    EXPECT_TRUE(signInGate()->isVisible());
    EXPECT_EQ(backend.count("POST", "/api/register"), 0);
}

} // namespace
