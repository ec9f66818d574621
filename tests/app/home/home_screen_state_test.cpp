#include "support/api_fixture.h"
#include "support/fake_screen_host.h"

#include "app/backend/account_files.h"
#include "app/home/home_host.h"
#include "app/home/home_router.h"
#include "app/home/home_screen_state.h"
#include "app/recording/processing_options.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "toolkit/completion.h"

#include "app/l10n/gen/app_localizations.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using apitest::Reply;

Json meeting(const std::string& id, Json extra = Json::object())
{
    Json m = {{"id", id}, {"status", "ready"}, {"title", "Meeting " + id}, {"started_at", "2026-03-01T09:00:00Z"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m[it.key()] = it.value();
    return m;
}

// The home page's side as the state sees it, recording every call; a question is answered with `accept`.
class HomeHostFake final : public screentest::RecordingHost<HomeScreenHost>
{
public:
    using RecordingHost::RecordingHost;

    QCoro::Task<> afterFirstPaint() override
    {
        calls << "firstPaint";
        if (const std::shared_ptr<toolkit::Completion> painted = heldPaint)
            co_await painted->wait();
    }
    QCoro::Task<ProcessingOptions> askProcessingOptions(std::shared_ptr<const AppLocalizations>) override
    {
        calls << "processingOptions?";
        co_return ProcessingOptions{QStringLiteral("English"), QStringLiteral("now")};
    }
    QCoro::Task<bool> confirm(QString title, QString body, QString, QString) override
    {
        calls << "confirm:" + title + "|" + body;
        co_return accept;
    }
    QCoro::Task<QStringList> chooseFiles(QString, QString) override
    {
        calls << "chooseFiles";
        co_return QStringList();
    }

    bool accept = true;
    // When set, the page paints only once it completes: what waits for its first frame waits until then.
    std::shared_ptr<toolkit::Completion> heldPaint;
};

// The home screen's state without a window, against the scripted backend: its loads, the screens it pushes,
// the questions and sheets it asks its page for, and its messages.
class HomeState : public apitest::ApiTest
{
protected:
    HomeState()
    {
        signedIn();
        app_l10n::set(en);
        Clock::setInstance(clock);
        ScreenFactory::setInstance(factory);
        folders::setAppDataOverride(dir.filePath("appdata"));
        folders::setDocumentsOverride(dir.filePath("documents"));
        prefs->setBool("asked_language_once", true);
        backend.on("GET", "/api/meetings").handle([this](testbackend::Request&) {
            return Reply::json(200, {{"meetings", meetings}});
        });
        backend.on("GET", "/api/folders").reply(200, {{"folders", Json::array()}});
        backend.on("GET", "/api/me").handle([this](testbackend::Request&) { return Reply::json(200, profile); });
        backend.on("GET", "/api/teams").reply(200, {{"teams", Json::array()}});
        backend.on("PATCH", "/api/me").reply(200, Json::object());
        backend.on("POST", "/api/client-events").reply(200, Json::object());

        hooks.nudgesSync = [this](int count) -> QCoro::Task<> {
            calls << "nudges:" + QString::number(count);
            co_return;
        };
        hooks.widgetPromo = [this](int count) -> QCoro::Task<> {
            calls << "widgetPromo:" + QString::number(count);
            promoAfterLoads = loadsFinished;
            promoListBuilt = state && state->listBuilt();
            co_return;
        };
        hooks.privacyNoteOnce = [this]() -> QCoro::Task<> {
            calls << "privacyNote";
            co_return;
        };
        hooks.signInSheet = [this](QString reason) -> QCoro::Task<bool> {
            calls << "signIn:" + reason;
            co_return true;
        };
        hooks.languageQuestion = [this](QString current) -> QCoro::Task<std::optional<QString>> {
            calls << "language:" + current;
            co_return QStringLiteral("German");
        };
    }
    ~HomeState() override
    {
        state.reset();
        EXPECT_TRUE(screentest::noWidgets());
        ScreenFactory::setInstance(nullptr);
        Clock::setInstance(nullptr);
        app_l10n::set(nullptr);
        folders::setAppDataOverride({});
        folders::setDocumentsOverride({});
    }

    // Makes the state and starts its life cycle; the page's first paint is held back while `heldPaint` is set.
    void make(std::shared_ptr<toolkit::Completion> heldPaint = nullptr)
    {
        auto made = std::make_unique<HomeHostFake>(*factory);
        host = made.get();
        host->heldPaint = std::move(heldPaint);
        state = std::make_unique<HomeScreenState>(std::move(made), QStringList{}, hooks);
        QObject::connect(state.get(), &HomeScreenState::loadFinished, [this] { ++loadsFinished; });
        QObject::connect(state.get(), &HomeScreenState::message, [this](const QString& text) { messages << text; });
        state->initState();
    }
    // Makes the state and runs its life cycle until the first load has been applied.
    void start()
    {
        make();
        ASSERT_TRUE(test::spinUntil([&] { return loadsFinished >= 1; }));
    }
    int listLoads() const { return backend.count("GET", "/api/meetings"); }

    std::shared_ptr<const AppLocalizations> en{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(u"en"))};
    std::shared_ptr<FakeClock> clock =
        std::make_shared<FakeClock>(QDateTime::fromString(QStringLiteral("2026-03-02T10:00:00Z"), Qt::ISODate));
    std::shared_ptr<screentest::NamedScreens> factory = std::make_shared<screentest::NamedScreens>();
    QTemporaryDir dir;
    Json meetings = Json::array({meeting("m1"), meeting("m2")});
    Json profile = {{"user_id", "u1"}, {"auth_provider", "google"}, {"preferred_language", "English"}};
    HomeHooks hooks;
    QStringList calls;
    QStringList messages;
    int loadsFinished = 0;
    int promoAfterLoads = -1;
    bool promoListBuilt = false;
    HomeHostFake* host = nullptr;
    std::unique_ptr<HomeScreenState> state;
};

TEST_F(HomeState, TheFirstLoadWaitsForThePaintThenShowsTheListAndStartsThePlanners)
{
    start();
    EXPECT_EQ(host->calls.value(0), "firstPaint");
    ASSERT_TRUE(state->meetings);
    EXPECT_EQ(state->meetings->size(), 2u);
    EXPECT_TRUE(state->listBuilt());
    EXPECT_EQ(state->meetingRows().size(), 2u);
    EXPECT_FALSE(state->loadError);
    EXPECT_TRUE(calls.contains("nudges:2"));
    // The widget promotion writes to disk: it waits until the answer is on screen and the list is built, and
    // comes in a turn of its own.
    ASSERT_TRUE(test::spinUntil([&] { return calls.contains("widgetPromo:2"); }));
    EXPECT_EQ(promoAfterLoads, 1);
    EXPECT_TRUE(promoListBuilt);
    ASSERT_TRUE(test::spinUntil([&] { return calls.contains("privacyNote"); }));

    // A failed load in sight of the user says so in place of the list.
    QSignalSpy redraws(state.get(), &HomeScreenState::changed);
    backend.on("GET", "/api/meetings").reply(500);
    test::await(state->load());
    EXPECT_EQ(state->loadError, en->couldNotReachServer());
    EXPECT_GE(redraws.count(), 2);
    EXPECT_EQ(state->meetings->size(), 2u);
}

// Two loads overlap (the poll's and the one after a delete): the answers of the one asked first arrive last, and
// the list they bring is older than the one on screen. It neither replaces that list nor the stored one.
TEST_F(HomeState, ALoadThatEndsAfterALaterOneDoesNotBringBackItsOlderList)
{
    start();
    ASSERT_TRUE(state->meetings);
    backend.on("GET", "/api/teams").next(Reply::json(200, {{"teams", Json::array()}}).held())
        .reply(200, {{"teams", Json::array()}});
    auto earlier = state->load(true);
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1 && listLoads() == 2; }));

    meetings = Json::array({meeting("m1")});
    test::await(state->load(true));
    ASSERT_EQ(state->meetings->size(), 1u);

    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return earlier.isReady(); }));
    EXPECT_EQ(state->meetings->size(), 1u);
    home_list::waitForHomeCacheWrites();
    QFile cache(HomeScreenState::homeCacheFile());
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    const auto stored = home_list::decodeHomeCache(cache.readAll());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->meetings.size(), 1u);
}

// A load asked before another account signed in on this computer (from Settings over home) answers after the
// sign-in with the list of the account before: that list is not stored as the new account's, whose next start
// would open on it.
TEST_F(HomeState, AListAskedBeforeAnotherAccountSignedInIsNotStoredAsItsOwn)
{
    start();
    home_list::waitForHomeCacheWrites();
    backend.on("GET", "/api/meetings").next(Reply::json(200, {{"meetings", meetings}}).held());
    auto earlier = state->load(true);
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));

    backend.on("POST", "/api/auth/otp/verify").reply(200, {{"token", "tok2"}, {"user_id", "u2"}});
    test::await(api->otpVerify(QStringLiteral("ben@example.com"), QStringLiteral("123456")));
    ASSERT_EQ(account_files::currentAccount(), QStringLiteral("u2"));

    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return earlier.isReady(); }));
    home_list::waitForHomeCacheWrites();
    EXPECT_FALSE(QFile::exists(HomeScreenState::homeCacheFile()));
}

TEST_F(HomeState, NothingButTheStoredListRunsBeforeThePagesFirstFrame)
{
    hooks.takeOrphanedRecording = [this]() -> QCoro::Task<std::optional<OrphanedRecording>> {
        calls << "orphan?";
        co_return std::nullopt;
    };
    const std::shared_ptr<toolkit::Completion> painted = toolkit::Completion::create();
    make(painted);
    // The window paints only once the X server has answered its showing: turns of the event loop come first.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(calls.contains("orphan?"));
    EXPECT_EQ(listLoads(), 0);

    painted->complete(true);
    ASSERT_TRUE(test::spinUntil([&] { return calls.contains("orphan?"); }));
    ASSERT_TRUE(test::spinUntil([&] { return loadsFinished >= 1; }));
    EXPECT_EQ(host->calls.count("firstPaint"), 1);
}

TEST_F(HomeState, AMeetingOpensOverHomeAndHomeReloadsSilentlyWhenItCloses)
{
    start();
    const int before = listLoads();
    test::await(state->openMeeting(meeting("m1")));
    EXPECT_TRUE(host->calls.contains("push:detail:m1"));
    EXPECT_EQ(listLoads(), before + 1);

    // In selection mode a tap selects instead.
    state->toggleSelect("m2");
    test::await(state->openMeeting(meeting("m1")));
    EXPECT_EQ(state->selected, (QStringList{"m2", "m1"}));
    EXPECT_EQ(host->calls.count("push:detail:m1"), 1);

    // Once home has gone nothing more is applied.
    host->isShown = false;
    EXPECT_FALSE(state->homeShown());
}

TEST_F(HomeState, TheSelectedMeetingsGoToTheShareSheetAsOneArchive)
{
    backend.on("GET", "/api/export/pdfs").next(Reply::json(500, {{"error", "PDFs are not ready"}}))
        .reply(Reply::raw(200, "PK-zip", "application/zip"));
    start();
    state->toggleSelect("m2");
    state->toggleSelect("m1");
    test::await(state->exportSelected());
    EXPECT_EQ(messages, QStringList{"PDFs are not ready"});
    EXPECT_EQ(state->selected.size(), 2);

    test::await(state->exportSelected());
    EXPECT_TRUE(state->selected.isEmpty());
    const QString share = host->calls.filter("share:").value(0);
    EXPECT_TRUE(share.endsWith("|" + en->pdfZipSubject(2))) << share.toStdString();
    EXPECT_TRUE(QFileInfo::exists(share.mid(6).section('|', 0, 0))) << share.toStdString();
}

// The selection changes while the archive is made (a meeting added to it, one of those exported taken out): once
// the archive goes to the share sheet, the meetings it holds leave the selection and the one added stays.
TEST_F(HomeState, AMeetingSelectedWhileTheArchiveIsMadeStaysSelected)
{
    backend.on("GET", "/api/export/pdfs").next(Reply::raw(200, "PK-zip", "application/zip").held());
    meetings = Json::array({meeting("m1"), meeting("m2"), meeting("m3")});
    start();
    state->toggleSelect("m2");
    state->toggleSelect("m1");
    auto exporting = state->exportSelected();
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));

    state->toggleSelect("m3");
    state->toggleSelect("m1");
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return exporting.isReady(); }));
    EXPECT_EQ(host->calls.filter("share:").size(), 1);
    EXPECT_EQ(state->selected, QStringList{"m3"});
}

TEST_F(HomeState, OneSelectedMeetingGoesToTheShareSheetUnderASubjectCountingOnePdf)
{
    backend.on("GET", "/api/export/pdfs").reply(Reply::raw(200, "PK-zip", "application/zip"));
    start();
    state->toggleSelect("m1");
    test::await(state->exportSelected());
    const QString share = host->calls.filter("share:").value(0);
    EXPECT_TRUE(share.endsWith(QStringLiteral("|Meeting minutes (1 PDF)"))) << share.toStdString();
}

// The archive arrives but this computer cannot keep it (a full disk; here its folder cannot be made, a file has that
// name): the user is told the PDFs could not be prepared, nothing goes to the share sheet, and the selection stays
// for another try.
TEST_F(HomeState, AnArchiveThatCannotBeKeptHereSaysSoAndKeepsTheSelection)
{
    backend.on("GET", "/api/export/pdfs").reply(Reply::raw(200, "PK-zip", "application/zip"));
    start();
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    folders::setPrivateTempOverride(dir.filePath("blocker/downloads"));
    state->toggleSelect("m2");
    state->toggleSelect("m1");

    test::await(state->exportSelected());
    EXPECT_EQ(backend.count("GET", "/api/export/pdfs"), 1);
    EXPECT_EQ(messages, QStringList{en->couldNotPreparePdfs()});
    EXPECT_TRUE(host->calls.filter("share:").isEmpty());
    EXPECT_EQ(state->selected, (QStringList{"m2", "m1"}));
    EXPECT_FALSE(state->exporting);
}

TEST_F(HomeState, ASharedMeetingIsAddedOnlyWhenThePageSaysYesAndThenOpensOnTop)
{
    backend.on("GET", "/api/shares/{token}").reply(200, {{"title", "Weekly sync"}});
    backend.on("POST", "/api/shares/{token}/import").reply(200, {{"id", "m9"}});
    start();
    host->accept = false;
    test::await(state->homeRouter().onLink("tessaline://share/Tok_1"));
    EXPECT_TRUE(host->calls.contains("confirm:" + en->addMeetingTitle() + "|" + en->addMeetingBody("\"Weekly sync\"")));
    EXPECT_EQ(backend.count("POST", "/api/shares/Tok_1/import"), 0);

    host->accept = true;
    const int before = listLoads();
    test::await(state->homeRouter().onLink("tessaline://share/Tok_1"));
    EXPECT_EQ(backend.count("POST", "/api/shares/Tok_1/import"), 1);
    EXPECT_EQ(listLoads(), before + 1);
    EXPECT_EQ(host->calls.last(), "open:detail:m9");

    // A record link closes what is above home first.
    test::await(state->homeRouter().onLink("tessaline://record"));
    EXPECT_EQ(host->calls.mid(host->calls.size() - 2), (QStringList{"closeAboveHome", "push:recording"}));
}

// A suggested folder taken or a suggestion dismissed while a load is under way: the list that load reads may be
// older than the change, and it comes in after it. The row keeps the change the backend took, on screen and in the
// stored list; a load asked for after the backend took it shows the meeting as the backend has it.
TEST_F(HomeState, ALoadReadBeforeTheBackendTookAFolderSuggestionsAnswerDoesNotTakeItBack)
{
    struct Case
    {
        const char* name;
        bool take;        // the suggested folder is taken, else the suggestion is dismissed
        bool askedBefore; // the load is asked before the change, else while the change is on its way
    };
    const Case cases[] = {
        {"taken, load asked before", true, true},
        {"taken, load answered while on its way", true, false},
        {"dismissed, load asked before", false, true},
        {"dismissed, load answered while on its way", false, false},
    };
    meetings = Json::array({meeting("m1", {{"folder_suggested", "f1"}}), meeting("m2")});
    backend.on("GET", "/api/folders").reply(200, {{"folders", Json::array({{{"id", "f1"}, {"name", "Clients"}},
                                                                           {{"id", "f2"}, {"name", "Team"}}})}});
    backend.on("PATCH", "/api/meetings/{id}").reply(200, Json::object());
    start();
    const auto shown = [&] {
        for (const Json& m : *state->meetings) {
            if (m.value("id", "") == "m1")
                return m;
        }
        return Json();
    };
    const auto change = [&](const Case& c) {
        return c.take ? state->acceptFolderSuggestion("m1") : state->dismissFolderSuggestion("m1");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The backend's list still reads the meeting as it was before the change.
        meetings = Json::array({meeting("m1", {{"folder_suggested", "f1"}}), meeting("m2")});
        test::await(state->load(true));
        ASSERT_EQ(shown().value("folder_suggested", ""), "f1");
        home_list::waitForHomeCacheWrites();
        if (c.askedBefore) {
            backend.on("GET", "/api/teams").next(Reply::json(200, {{"teams", Json::array()}}).held())
                .reply(200, {{"teams", Json::array()}});
            auto earlier = state->load(true);
            ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
            test::await(change(c));
            backend.releaseHeld();
            ASSERT_TRUE(test::spinUntil([&] { return earlier.isReady(); }));
        } else {
            backend.on("PATCH", "/api/meetings/{id}").next(Reply::json(200, Json::object()).held())
                .reply(200, Json::object());
            auto changing = change(c);
            ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
            test::await(state->load(true));
            backend.releaseHeld();
            ASSERT_TRUE(test::spinUntil([&] { return changing.isReady(); }));
        }
        const Json m1 = shown();
        EXPECT_TRUE(m1.value("folder_suggested", Json()).is_null());
        EXPECT_EQ(m1.value("folder_id", ""), c.take ? "f1" : "");
        home_list::waitForHomeCacheWrites();
        QFile cache(HomeScreenState::homeCacheFile());
        ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
        const auto stored = home_list::decodeHomeCache(cache.readAll());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->meetings.at(0).value("folder_id", ""), c.take ? "f1" : "");
        EXPECT_TRUE(stored->meetings.at(0).value("folder_suggested", Json()).is_null());

        // Moved elsewhere since: the next load shows where the backend has it.
        meetings = Json::array({meeting("m1", {{"folder_id", "f2"}}), meeting("m2")});
        test::await(state->load(true));
        EXPECT_EQ(shown().value("folder_id", ""), "f2");
    }
}

// A folder made while a load is under way, whose folder list the backend read before it made the folder: the load
// answers last, and the new folder keeps its chip and stays the filter shown; a load asked for after it shows the
// folders as the backend has them.
TEST_F(HomeState, AFolderMadeWhileALoadIsUnderWayKeepsItsChipWhenThatLoadAnswersLast)
{
    backend.on("POST", "/api/folders").reply(200, {{"folder", {{"id", "f9"}, {"name", "Clients"}}}});
    start();
    backend.on("GET", "/api/teams").next(Reply::json(200, {{"teams", Json::array()}}).held())
        .reply(200, {{"teams", Json::array()}});
    auto earlier = state->load(true);
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    test::await(state->createFolder("Clients"));
    ASSERT_EQ(state->folderName("f9"), "Clients");

    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return earlier.isReady(); }));
    EXPECT_EQ(state->folderName("f9"), "Clients");
    EXPECT_EQ(state->folderFilter, "f9");
    home_list::waitForHomeCacheWrites();
    QFile cache(HomeScreenState::homeCacheFile());
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    const auto stored = home_list::decodeHomeCache(cache.readAll());
    ASSERT_TRUE(stored);
    EXPECT_EQ(home_list::folderName(stored->folders, "f9"), "Clients");

    // Deleted elsewhere since.
    test::await(state->load(true));
    EXPECT_FALSE(state->folderName("f9"));
}

TEST_F(HomeState, TheSignInNudgeAndTheLanguageQuestionGoThroughThePagesSheets)
{
    profile = {{"user_id", "u1"}};
    prefs->setBool("asked_language_once", false);
    start();
    ASSERT_TRUE(test::spinUntil([&] { return calls.filter("language:").size() == 1; }));
    EXPECT_TRUE(test::spinUntil([&] { return backend.count("PATCH", "/api/me") >= 2; }));
    EXPECT_EQ(prefs->getString("preferred_language"), "German");
    EXPECT_TRUE(state->signInNudge);

    test::await(state->signInFromNudge());
    EXPECT_TRUE(calls.contains("signIn:" + en->signInReasonAccount()));
    EXPECT_FALSE(state->signInNudge);
}

} // namespace
