#include "support/api_fixture.h"
#include "support/fake_screen_host.h"

#include "app/backend/account_files.h"
#include "app/settings/export_file.h"
#include "app/settings/font_prefs.h"
#include "app/settings/settings_screen_state.h"
#include "app/common/app_l10n.h"
#include "platform/folders.h"

#include "app/l10n/gen/app_localizations.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using apitest::Reply;
using apitest::Request;

const Json kMe{{"user_id", "u1"}, {"email", "ann@example.com"}, {"auth_provider", "email"}};

// The settings screen's state without a window: the profile from the backend, and the page's hooks recording
// what the state asked of them.
class SettingsState : public apitest::ApiTest
{
protected:
    SettingsState()
    {
        signedIn();
        app_l10n::set(en);
        folders::setAppDataOverride(dir.filePath("data"));
        export_file::setDownloadsOverride(dir.filePath("Downloads"));
        backend.on("GET", "/api/me").reply(200, kMe);
        SettingsHooks hooks;
        hooks.signedOut = [this]() -> QCoro::Task<> {
            calls << "signedOut";
            co_return;
        };
        hooks.cancelNotifications = [this](const QString& schedule) { calls << "cancel:" + schedule; };
        hooks.closeAboveHome = [this] { calls << "closeAboveHome"; };
        hooks.confirmReplace = [this](QString name) -> QCoro::Task<bool> {
            calls << "replace?" + name;
            co_return replace;
        };
        hooks.chooseSaveFile = [this](QString, QString suggested) -> QCoro::Task<QString> {
            calls << "saveAs?" + QFileInfo(suggested).fileName();
            co_return QString();
        };
        hooks.shareFiles = [this](QStringList files, QString subject) -> QCoro::Task<> {
            calls << "share:" + files.join(',') + '|' + subject;
            co_return;
        };
        state = std::make_unique<SettingsScreenState>(std::move(hooks));
        state->initState();
        test::spinUntil([&] { return state->me.has_value(); });
    }
    ~SettingsState() override
    {
        EXPECT_TRUE(screentest::noWidgets());
        state.reset();
        app_l10n::set(nullptr);
        folders::setAppDataOverride({});
        export_file::setDownloadsOverride({});
    }

    void answerExport(const QByteArray& name)
    {
        backend.on("GET", "/api/export")
            .reply(Reply::raw(200, "PK-data", "application/zip")
                       .withHeader("Content-Disposition", "attachment; filename=\"" + name + "\""));
    }

    std::shared_ptr<const AppLocalizations> en{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(u"en"))};
    QTemporaryDir dir;
    QStringList calls;
    bool replace = false;
    std::unique_ptr<SettingsScreenState> state;
};

TEST_F(SettingsState, ARefusedSwitchIsPutBackAndSaysSo)
{
    ASSERT_TRUE(state->me);
    backend.on("PATCH", "/api/me").reply(500);
    QSignalSpy changed(state.get(), &SettingsScreenState::changed);
    QSignalSpy messages(state.get(), &SettingsScreenState::message);
    state->setEmailMinutes(false);
    EXPECT_EQ((*state->me)["ready_email_opt_out"], true);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(test::spinUntil([&] { return messages.count() == 1; }));
    EXPECT_EQ(messages.at(0).at(0).toString(), en->couldNotSaveTryAgain());
    EXPECT_FALSE(state->me->contains("ready_email_opt_out"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(backend.requestsTo("PATCH", "/api/me").first().json(), (Json{{"ready_email_opt_out", true}}));
}

// A PDF text size this computer could not remember is not taken: the size stays as it was, here, in what a
// later write of the preferences stores, and on the backend.
TEST_F(SettingsState, APickedTextSizeThatCannotBeStoredStaysAsItWas)
{
    FontPrefs::size().setValue(QStringLiteral("small"));
    prefs->setString(QStringLiteral("font_size"), QStringLiteral("small"));
    prefs->failSync = true;
    EXPECT_THROW(test::await(state->setFontSize(QStringLiteral("large"))), std::runtime_error);
    prefs->failSync = false;
    EXPECT_EQ(FontPrefs::size().value(), QStringLiteral("small"));
    EXPECT_EQ(prefs->getString(QStringLiteral("font_size")), QStringLiteral("small"));
    EXPECT_FALSE(state->me->contains("font_size"));
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.count("PATCH", "/api/me"), 0);
}

// A load asked before a change answers with the profile as it was then: once it is in, the change still shows,
// and the PDF text size of this computer stays the one picked. A change the backend refused meanwhile shows what
// the backend holds.
TEST_F(SettingsState, ALoadAskedBeforeAChangeDoesNotUndoIt)
{
    FontPrefs::size().setValue(QStringLiteral("small"));
    struct Case
    {
        const char* name;
        Json held;                   // the profile the pending load answers with
        std::function<void()> change;
        bool refused; // the backend refuses the update
        const char* key;
        Json shown;
    };
    const std::vector<Case> cases{
        {"auto-delete", Json{{"wipe_audio_after_processing", false}}, [&] { state->setWipeAudio(true); }, false,
         "wipe_audio_after_processing", true},
        {"e-mail", Json{{"ready_email_opt_out", false}}, [&] { state->setEmailMinutes(false); }, false,
         "ready_email_opt_out", true},
        {"footer line", Json{{"brand_line", "Old"}}, [&] { state->setBrandLine(QStringLiteral("New")); }, false,
         "brand_line", "New"},
        {"text size", Json{{"font_size", "small"}}, [&] { test::await(state->setFontSize(QStringLiteral("large"))); },
         false, "font_size", "large"},
        {"company name", Json{{"brand_name", "Old"}},
         [&] { test::await(state->saveLetterhead(QStringLiteral("New"), std::nullopt)); }, false, "brand_name", "New"},
        {"logo removed", Json{{"brand_logo", true}}, [&] { test::await(state->removeLogo()); }, false, "brand_logo",
         false},
        {"refused", Json{{"ready_email_opt_out", true}}, [&] { state->setEmailMinutes(true); }, true,
         "ready_email_opt_out", true},
    };
    backend.on("DELETE", "/api/me/brand-logo").reply(200);
    QSignalSpy messages(state.get(), &SettingsScreenState::message);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json profile = kMe;
        profile.update(c.held);
        backend.on("GET", "/api/me").next(Reply::json(200, profile).held());
        backend.on("PATCH", "/api/me").next(c.refused ? 500 : 200);
        const int refusals = int(messages.count());
        const auto loaded = test::leaveRunning(state->load());
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        const qsizetype asked = backend.requests().size();
        c.change();
        if (c.refused)
            ASSERT_TRUE(test::spinUntil([&] { return messages.count() == refusals + 1; }));
        ASSERT_TRUE(test::spinUntil([&] { return backend.requests().size() > asked; }));
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return *loaded; }));
        ASSERT_TRUE(state->me);
        EXPECT_EQ(state->me->value(c.key, Json()), c.shown);
        EXPECT_EQ(FontPrefs::size().value(), QString(c.name == std::string("text size") ? "large" : "small"));
        FontPrefs::size().setValue(QStringLiteral("small"));
        backend.clearRequests();
    }
}

// Two changes of one field on their way at once, one answered while the other waits: a refusal leaves the field
// showing the newest change the backend may hold (still on its way or taken), or what it showed before both when
// both were refused; this computer's PDF text size follows what the profile shows.
TEST_F(SettingsState, ARefusalShowsTheNewestChangeTheBackendMayHold)
{
    struct Field
    {
        const char* key;
        QString before, first, second;
        std::function<void(SettingsScreenState&, QString)> set;
    };
    const Field line{"brand_line", "Old", "A", "B", [](SettingsScreenState& s, QString v) { s.setBrandLine(v); }};
    const Field size{"font_size", "small", "large", "medium",
                     [](SettingsScreenState& s, QString v) { test::await(s.setFontSize(v)); }};
    struct Case
    {
        const Field* field;
        bool firstTaken;
        bool secondTaken;
        bool firstAnsweredFirst; // else the first answer waits until the second has its answer
        int shown;               // 0: the value before both, 1: the first change's, 2: the second's
    };
    const Case cases[] = {
        {&line, false, true, true, 2},   {&line, false, true, false, 2}, {&line, false, false, true, 0},
        {&line, false, false, false, 0}, {&line, true, false, true, 1},  {&line, true, false, false, 1},
        {&size, false, true, true, 2},   {&size, false, false, true, 0}, {&size, true, false, false, 1},
    };
    for (const Case& c : cases) {
        const Field& f = *c.field;
        SCOPED_TRACE(testing::Message() << f.key << ": first taken " << c.firstTaken << ", second taken "
                                        << c.secondTaken << ", first answered first " << c.firstAnsweredFirst);
        FontPrefs::size().setValue(QStringLiteral("small"));
        backend.on("PATCH", "/api/me").handle([&c, &f](Request& r) {
            const bool first = r.json().value(f.key, Json()) == f.first.toStdString();
            const Reply reply = (first ? c.firstTaken : c.secondTaken) ? Reply::json(200, Json::object())
                                                                       : Reply::json(500, {{"error", "busy"}});
            return first == c.firstAnsweredFirst ? reply : reply.held();
        });
        state = std::make_unique<SettingsScreenState>(SettingsHooks{});
        Json profile = kMe;
        profile[f.key] = f.before.toStdString();
        state->me = profile;
        QSignalSpy messages(state.get(), &SettingsScreenState::message);
        const int refusals = int(!c.firstTaken) + int(!c.secondTaken);
        const bool earlyRefused = !(c.firstAnsweredFirst ? c.firstTaken : c.secondTaken);
        const qsizetype asked = backend.requests().size();
        f.set(*state, f.first);
        f.set(*state, f.second);
        ASSERT_TRUE(test::spinUntil([&] { return backend.requests().size() == asked + 2 && backend.heldCount() == 1; }));
        if (earlyRefused)
            ASSERT_TRUE(test::spinUntil([&] { return messages.count() == 1; }));
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return messages.count() == refusals; }));
        const QString shown = c.shown == 0 ? f.before : c.shown == 1 ? f.first : f.second;
        EXPECT_EQ(state->me->value(f.key, Json()), shown.toStdString());
        if (f.key == std::string("font_size"))
            EXPECT_EQ(FontPrefs::size().value(), shown);
    }
}

// Loads overlap (the first one, the one after signing in from the account tile, a pull): the answer of a load
// asked before another one that has answered already is older than what shows, and leaves the profile and this
// computer's PDF text size as the later one set them.
TEST_F(SettingsState, AnOlderLoadAnsweringLastDoesNotTakeBackALaterOne)
{
    const Json before{{"user_id", "anon"}, {"font_size", "large"}};
    const Json after{{"user_id", "u1"}, {"email", "ann@example.com"}, {"auth_provider", "email"}, {"font_size", "medium"}};
    struct Case
    {
        bool olderAnswersFirst;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(testing::Message() << "older answers first " << c.olderAnswersFirst);
        FontPrefs::size().setValue(QStringLiteral("small"));
        backend.on("GET", "/api/me").next(Reply::json(200, before).held()).next(Reply::json(200, after));
        ASSERT_NO_FATAL_FAILURE(overlapLoads([&] { return state->load(); }, c.olderAnswersFirst));
        ASSERT_TRUE(state->me);
        EXPECT_EQ(*state->me, after);
        EXPECT_EQ(FontPrefs::size().value(), QStringLiteral("medium"));
    }
}

// A change the backend refuses only after a later load showed the profile (signing in from the account tile loads
// the account signed in) leaves the field as that load has it, and this computer's PDF text size with it, instead
// of putting back what showed before the change, the value of the account before.
TEST_F(SettingsState, ARefusalAfterALaterLoadLeavesTheFieldAsLoaded)
{
    const Json anonymous{{"user_id", "anon"}, {"wipe_audio_after_processing", false}, {"ready_email_opt_out", false},
                         {"font_size", "small"}};
    const Json signedInProfile{{"user_id", "u2"},
                               {"email", "ben@example.com"},
                               {"auth_provider", "email"},
                               {"wipe_audio_after_processing", true},
                               {"ready_email_opt_out", true},
                               {"font_size", "medium"}};
    struct Case
    {
        const char* key;
        std::function<void()> change;
    };
    const std::vector<Case> cases{
        {"wipe_audio_after_processing", [&] { state->setWipeAudio(true); }},
        {"ready_email_opt_out", [&] { state->setEmailMinutes(false); }},
        {"font_size", [&] { test::await(state->setFontSize(QStringLiteral("large"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        FontPrefs::size().setValue(QStringLiteral("small"));
        backend.on("GET", "/api/me").next(200, anonymous).next(200, signedInProfile);
        test::await(state->load());
        QSignalSpy messages(state.get(), &SettingsScreenState::message);
        backend.on("PATCH", "/api/me").next(Reply::json(500, {{"error", "busy"}}).held());
        c.change();
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        test::await(state->load());
        ASSERT_EQ(state->me->value(c.key, Json()), signedInProfile[c.key]);
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return messages.count() == 1; }));
        EXPECT_EQ(messages.at(0).at(0).toString(), en->couldNotSaveTryAgain());
        EXPECT_EQ(state->me->value(c.key, Json()), signedInProfile[c.key]);
        EXPECT_EQ(FontPrefs::size().value(), QStringLiteral("medium"));
    }
}

TEST_F(SettingsState, TheExportIsKeptInDownloadsAndHandedToTheShareSheet)
{
    answerExport("tessaline-export.zip");
    test::await(state->exportData());
    const QString kept = QDir(export_file::downloadsFolder()).filePath("tessaline-export.zip");
    EXPECT_EQ(calls, QStringList{"share:" + kept + "|" + en->myDataSubject()});
    EXPECT_FALSE(state->exporting);

    // A file of that name stays when the user will not replace it: the copy in the app's own folder is shared.
    calls.clear();
    test::await(state->exportData());
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], "replace?tessaline-export.zip");
    EXPECT_TRUE(calls[1].startsWith("share:")) << calls[1].toStdString();
    EXPECT_FALSE(calls[1].startsWith("share:" + kept));
}

TEST_F(SettingsState, SigningOutClosesEveryScreenAboveHomeAndEndsAtTheGate)
{
    const QString schedule = account_files::notificationSchedule();
    const QString cache = account_files::homeCacheFile();
    QDir().mkpath(QFileInfo(cache).path());
    QFile(cache).open(QIODevice::WriteOnly);

    backend.on("POST", "/api/auth/signout").next(500).reply(200, {{"token", "anon-2"}, {"user_id", "anon-2"}});
    QSignalSpy messages(state.get(), &SettingsScreenState::message);
    test::await(state->signOut());
    EXPECT_TRUE(calls.isEmpty());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), en->signOutFailed());
    EXPECT_TRUE(QFile::exists(cache));

    test::await(state->signOut());
    EXPECT_EQ(calls, (QStringList{"cancel:" + schedule, "closeAboveHome", "signedOut"}));
    EXPECT_FALSE(QFile::exists(cache));
}

} // namespace
