// Signing out and deleting the account from settings, in the real app: both end at the sign-in gate with the
// account's token gone from the keychain and its cached meeting list gone from this computer.
#include "account_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

namespace {

using shelltest::Reply;
using shelltest::Request;

class AccountEnd : public settingstest::AccountShellTest
{
protected:
    AccountEnd()
    {
        backend.on("GET", "/api/meetings").reply(200, {{"meetings", Json::array()}});
        backend.on("GET", "/api/folders").reply(200, {{"folders", Json::array()}});
        backend.on("GET", "/api/teams").reply(200, {{"teams", Json::array()}});
    }

    // Home of a signed-in account, with its list cached, and settings open over it.
    void openSettings()
    {
        startSignedIn();
        cache = HomeScreenState::homeCacheFile();
        ASSERT_TRUE(test::spinUntil([&] { return QFile::exists(cache); }));
        AccountShellTest::openSettings();
    }
    // The sign-in gate shows, settings and home are gone, and nothing of the account stays.
    void expectSignedOut()
    {
        ASSERT_TRUE(waitForGate());
        EXPECT_TRUE(test::spinUntil([&] { return settings() == nullptr && home() == nullptr; }));
        EXPECT_NE(store->values.value("token"), "user-token");
        EXPECT_FALSE(QFile::exists(cache));
        EXPECT_FALSE(prefs->contains("signed_in_before"));
    }

    // The signed-in account's cached home list.
    QString cache;
};

TEST_F(AccountEnd, SignOutEndsAtTheGate)
{
    openSettings();
    backend.on("POST", "/api/auth/signout").reply(200, {{"token", "anon-2"}, {"user_id", "anon-2"}});
    choose("signout");
    expectSignedOut();
    EXPECT_EQ(store->values.value("token"), "anon-2");
    EXPECT_EQ(backend.count("POST", "/api/auth/signout"), 1);
    EXPECT_EQ(backend.requestsTo("POST", "/api/auth/signout").last().bearer(), "user-token");
}

// The user leaves settings by its back button while the backend ends the account: the account has ended all the
// same, and the app shows the sign-in gate instead of the ended account's home.
TEST_F(AccountEnd, LeavingSettingsWhileTheAccountEndsStillEndsAtTheGate)
{
    backend.on("POST", "/api/register").reply(200, {{"token", "anon-3"}, {"user_id", "anon-3"}});
    struct Case
    {
        const char* action;
        const char* method;
        const char* path;
        Json answer;
    };
    const Case cases[] = {
        {"signout", "POST", "/api/auth/signout", {{"token", "anon-2"}, {"user_id", "anon-2"}}},
        {"delete", "DELETE", "/api/me", Json::object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        openSettings();
        backend.on(c.method, c.path).next(Reply::json(200, c.answer).held());
        if (c.action == std::string("delete"))
            confirmDeletion();
        else
            choose(c.action);
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        click(settings()->appBar()->backButton());
        ASSERT_TRUE(test::spinUntil([&] { return settings() == nullptr && home() && home()->isVisible(); }));
        backend.releaseHeld();
        expectSignedOut();
        closeApp();
    }
}

TEST_F(AccountEnd, AFailedSignOutStaysAndSaysSo)
{
    openSettings();
    backend.on("POST", "/api/auth/signout").reply(500);
    choose("signout");
    ASSERT_TRUE(test::spinUntil([&] { return snackbarTexts().contains(l10n().signOutFailed()); }));
    EXPECT_TRUE(settings()->isVisible());
    EXPECT_EQ(store->values.value("token"), "user-token");
    EXPECT_TRUE(QFile::exists(cache));
}

TEST_F(AccountEnd, DeletionAsksThenEndsAtTheGate)
{
    openSettings();
    backend.on("DELETE", "/api/me").reply(200, Json::object());
    backend.on("POST", "/api/register").reply(200, {{"token", "anon-3"}, {"user_id", "anon-3"}});

    // Cancel sends nothing.
    choose("delete");
    ASSERT_TRUE(test::spinUntil([&] { return button(l10n().cancel()) != nullptr; }));
    button(l10n().cancel())->click();
    ASSERT_TRUE(test::spinUntil([&] { return button(l10n().delete_()) == nullptr; }));
    EXPECT_EQ(backend.count("DELETE", "/api/me"), 0);

    choose("delete");
    ASSERT_TRUE(test::spinUntil([&] { return button(l10n().delete_()) != nullptr; }));
    button(l10n().delete_())->click();
    expectSignedOut();
    EXPECT_EQ(backend.count("DELETE", "/api/me"), 1);
    // A new device account took the place of the deleted one.
    EXPECT_EQ(store->values.value("token"), "anon-3");
}

// A home load asked before the deletion whose list comes while this computer registers anew: no account is in
// charge of this computer's files then, and the deleted account's meetings must not be stored in their place,
// where the next account's start would take them up.
TEST_F(AccountEnd, AHomeListThatComesAfterTheDeletionIsNotStored)
{
    openSettings();
    backend.on("DELETE", "/api/me").reply(200, Json::object());
    backend.on("GET", "/api/meetings")
        .next(Reply::json(200, {{"meetings", Json::array({{{"id", "m-ann"}, {"title", "Ann's board meeting"},
                                                          {"status", "ready"}}})}}).held());
    QSignalSpy loaded(home()->state(), &HomeScreenState::loadFinished);
    detach(home()->state()->load(true));
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    // The list comes once the backend has deleted the account, and the registration waits until it is in.
    backend.on("POST", "/api/register").handle([&](Request&) {
        backend.releaseHeld();
        return Reply::json(200, {{"token", "anon-3"}, {"user_id", "anon-3"}}).held();
    });
    confirmDeletion();
    ASSERT_TRUE(test::spinUntil([&] { return loaded.size() == 1; }));
    ASSERT_EQ(backend.heldCount(), 1);
    home_list::waitForHomeCacheWrites();
    backend.releaseHeld();
    expectSignedOut();

    QStringList stored;
    QDirIterator it(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), {"home_cache.json"},
                    QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        stored << it.next();
    EXPECT_EQ(stored, QStringList());
}

TEST_F(AccountEnd, AFailedDeletionStaysAndSaysSo)
{
    openSettings();
    backend.on("DELETE", "/api/me").reply(500);
    choose("delete");
    ASSERT_TRUE(test::spinUntil([&] { return button(l10n().delete_()) != nullptr; }));
    button(l10n().delete_())->click();
    ASSERT_TRUE(test::spinUntil([&] { return snackbarTexts().contains(l10n().deleteFailedTryAgain()); }));
    EXPECT_TRUE(settings()->isVisible());
    EXPECT_EQ(store->values.value("token"), "user-token");
}

} // namespace
