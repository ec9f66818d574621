// test-env: dbus
#include "support/api_fixture.h"
#include "support/fake_screen_host.h"
#include "support/notification_server.h"

#include "app/backend/meeting_record.h"
#include "app/reminders/notifier.h"
#include "app/self/self_screen_state.h"
#include "app/common/app_l10n.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/local_notifications.h"
#include "platform/notification_scheduler.h"

#include "app/l10n/gen/app_localizations.h"

#include <QCoroFuture>
#include <QDir>
#include <QPromise>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

namespace {

const QTimeZone berlin("Europe/Berlin");

// The desktop's answer to whether notifications show, once the test gives it.
QCoro::Task<bool> answerOf(QFuture<bool> answer)
{
    co_return co_await answer;
}

Json notes()
{
    return {
        {"talks", Json::array({{{"id", "n1"}, {"title", "Morning walk"}, {"started_at", "2026-03-02T07:30:00Z"}}})},
        {"decisions", Json::array({{{"meeting_id", "n1"}, {"idx", 0}, {"text", "No phone after ten"},
                                    {"started_at", "2026-03-02T07:30:00Z"}}})},
        {"processing", 0},
    };
}

// The notes space's state without a window: the notes from the backend, the screens pushed over the space, and
// the daily prompt through the real notifier, with a desktop notification server on a private bus or without one.
class SelfState : public apitest::ApiTest
{
protected:
    static void SetUpTestSuite()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    SelfState()
    {
        signedIn();
        folders::setAppDataOverride(dir.path());
        Clock::setInstance(clock);
        Notifier::reset();
        app_l10n::set(en);
        ScreenFactory::setInstance(factory);
        backend.on("GET", "/api/self").reply(200, notes());
        auto made = std::make_unique<screentest::RecordingHost<>>(*factory);
        host = made.get();
        state = std::make_unique<SelfScreenState>(std::move(made));
    }
    ~SelfState() override
    {
        EXPECT_TRUE(screentest::noWidgets());
        state.reset();
        ScreenFactory::setInstance(nullptr);
        Notifier::reset();
        app_l10n::set(nullptr);
        Clock::setInstance(nullptr);
        folders::setAppDataOverride({});
    }

    int loads() const { return backend.count("GET", "/api/self"); }
    const ScheduledNotification* daily() const
    {
        for (const auto& n : Notifier::plugin().pending())
            if (n.id == Notifier::notificationId("self_daily"))
                return &n;
        return nullptr;
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeClock> clock =
        std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 28), QTime(22, 30), berlin));
    std::shared_ptr<const AppLocalizations> en{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(u"en"))};
    std::shared_ptr<screentest::NamedScreens> factory = std::make_shared<screentest::NamedScreens>();
    screentest::RecordingHost<>* host = nullptr;
    std::unique_ptr<SelfScreenState> state;
};

TEST_F(SelfState, APinShowsAtOnceAndARefusedOneIsPutBackWithAMessage)
{
    backend.on("POST", "/api/self/pin").reply(500);
    QSignalSpy changed(state.get(), &SelfScreenState::changed);
    QSignalSpy messages(state.get(), &SelfScreenState::message);
    test::await(state->load());
    ASSERT_EQ(changed.count(), 1);
    const Json decision = state->filtered(SelfScreenState::Kind::decisions).at(0);

    bool pinnedMeanwhile = false;
    QObject::connect(state.get(), &SelfScreenState::changed, state.get(), [&] {
        if (changed.count() == 2)
            pinnedMeanwhile = self_notes::pinned(state->filtered(SelfScreenState::Kind::decisions).at(0));
    });
    test::await(state->togglePin(SelfScreenState::Kind::decisions, decision));
    EXPECT_TRUE(pinnedMeanwhile);
    EXPECT_FALSE(self_notes::pinned(state->filtered(SelfScreenState::Kind::decisions).at(0)));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), en->couldNotPin());
    EXPECT_EQ(backend.count("POST", "/api/self/pin"), 1);
}

// A note's decisions as the backend keeps them: an item is addressed by its place, and a deletion moves the
// items after it up. Loads can be held back, to come after what the user did meanwhile.
class SelfStateOverANote : public SelfState
{
protected:
    SelfStateOverANote()
    {
        backend.on("GET", "/api/self").handle([this](apitest::Request&) {
            Json decisions = Json::array();
            for (std::size_t i = 0; i < kept.size(); ++i)
                decisions.push_back(
                    {{"meeting_id", "n1"}, {"idx", i}, {"text", kept[i]}, {"started_at", "2026-03-02T07:30:00Z"}});
            Json data = notes();
            data["decisions"] = decisions;
            const apitest::Reply reply = apitest::Reply::json(200, data);
            return holdLoads ? reply.held() : reply;
        });
        backend.on("PATCH", "/api/meetings/n1/minutes/items").handle([this](apitest::Request& request) {
            const Json body = request.json();
            const int idx = body.value("idx", -1);
            if (idx < 0 || idx >= int(kept.size()))
                return apitest::Reply::json(404, {{"error", "This item does not exist."}});
            if (body.value("delete", false))
                kept.erase(kept.begin() + idx);
            else
                kept[std::size_t(idx)] = body.value("text", "");
            const apitest::Reply reply = apitest::Reply::json(200, Json::object());
            return holdChanges ? reply.held() : reply;
        });
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> shown;
        for (const Json& item : state->filtered(SelfScreenState::Kind::decisions))
            shown.push_back(self_notes::itemText(item).toStdString());
        return shown;
    }
    // The decision shown with that text, as the list hands it to an action.
    Json shownItem(const std::string& text) const
    {
        for (const Json& item : state->filtered(SelfScreenState::Kind::decisions))
            if (self_notes::itemText(item).toStdString() == text)
                return item;
        ADD_FAILURE() << "not shown: " << text;
        return Json::object();
    }

    std::vector<std::string> kept;
    bool holdLoads = false;
    // The backend makes a change at once but its answer is held back.
    bool holdChanges = false;
};

TEST_F(SelfStateOverANote, AChangeMadeRightAfterADeletionReachesTheItemTheUserChose)
{
    struct Case
    {
        const char* what;
        bool deleteSecond; // else the second is edited
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"the next item deleted too", true, {"Cycle to work"}},
        {"the next item edited", false, {"Read on Sundays, after breakfast", "Cycle to work"}},
    };
    for (const auto& c : cases) {
        kept = {"No phone after ten", "Read on Sundays", "Cycle to work"};
        holdLoads = false;
        test::await(state->load());
        ASSERT_EQ(texts(), (std::vector<std::string>{"No phone after ten", "Read on Sundays", "Cycle to work"}));

        // The first deletion is taken by the backend, but the notes it loads again are slow to come.
        holdLoads = true;
        const Json first = state->filtered(SelfScreenState::Kind::decisions).at(0);
        const auto deleted = test::leaveRunning(state->deleteItem(SelfScreenState::Kind::decisions, first));
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; })) << c.what;
        ASSERT_EQ(texts(), (std::vector<std::string>{"Read on Sundays", "Cycle to work"})) << c.what;

        // Meanwhile the user changes the item now shown first.
        const Json next = state->filtered(SelfScreenState::Kind::decisions).at(0);
        const auto changed = test::leaveRunning(
            c.deleteSecond ? state->deleteItem(SelfScreenState::Kind::decisions, next)
                           : state->editItem(SelfScreenState::Kind::decisions, next, "Read on Sundays, after breakfast"));
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 2; })) << c.what;

        holdLoads = false;
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return *deleted && *changed; })) << c.what;
        EXPECT_EQ(kept, c.left) << c.what;
    }
}

TEST_F(SelfStateOverANote, NotesThatComeAfterNewerOnesAreNotShown)
{
    kept = {"No phone after ten", "Read on Sundays", "Cycle to work", "Garden bench"};
    test::await(state->load());

    // A reload is slow to come; meanwhile a deletion is taken and the notes it loads again are shown.
    holdLoads = true;
    const std::shared_ptr<const bool> reloaded = test::leaveRunning(state->load());
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    holdLoads = false;
    test::await(state->deleteItem(SelfScreenState::Kind::decisions, shownItem("No phone after ten")));
    ASSERT_EQ(texts(), (std::vector<std::string>{"Read on Sundays", "Cycle to work", "Garden bench"}));

    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return *reloaded; }));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Read on Sundays", "Cycle to work", "Garden bench"}));
    // What the user deletes next is the item they chose.
    test::await(state->deleteItem(SelfScreenState::Kind::decisions, shownItem("Cycle to work")));
    EXPECT_EQ(kept, (std::vector<std::string>{"Read on Sundays", "Garden bench"}));
}

// Notes the backend read before it took a deletion, whose answer comes in after the deletion was made while the
// notes loaded after it do not come (a pull or the poll, asked before the deletion), show the item deleted: it
// must not come back, nor its note's later items at the places they had before it.
TEST_F(SelfStateOverANote, NotesReadBeforeADeletionWasTakenDoNotBringItBack)
{
    struct Case
    {
        const char* what;
        bool deletionHeld; // the stale notes come while the deletion is on its way, else after it was taken
    };
    const Case cases[] = {
        {"the notes come after the deletion was taken", false},
        {"the notes come while the deletion is on its way", true},
    };
    for (const auto& c : cases) {
        kept = {"No phone after ten", "Read on Sundays", "Cycle to work"};
        holdLoads = false;
        holdChanges = false;
        test::await(state->load());

        holdLoads = true;
        const std::shared_ptr<const bool> reloaded = test::leaveRunning(state->load());
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; })) << c.what;
        holdLoads = false;
        holdChanges = c.deletionHeld;
        // The notes loaded again after the deletion fail to come.
        backend.on("GET", "/api/self").next(500);
        const std::shared_ptr<const bool> deleted =
            test::leaveRunning(state->deleteItem(SelfScreenState::Kind::decisions, shownItem("No phone after ten")));
        if (c.deletionHeld)
            ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 2; })) << c.what;
        else
            ASSERT_TRUE(test::spinUntil([&] { return *deleted; })) << c.what;
        ASSERT_EQ(texts(), (std::vector<std::string>{"Read on Sundays", "Cycle to work"})) << c.what;

        holdChanges = false;
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return *reloaded && *deleted; })) << c.what;
        EXPECT_EQ(texts(), (std::vector<std::string>{"Read on Sundays", "Cycle to work"})) << c.what;
        // What the user deletes next is the item they chose.
        test::await(state->deleteItem(SelfScreenState::Kind::decisions, shownItem("Read on Sundays")));
        EXPECT_EQ(kept, (std::vector<std::string>{"Cycle to work"})) << c.what;
    }
}

// The same for an edit: the text the backend holds must stay on screen, and be the one the next edit starts from.
TEST_F(SelfStateOverANote, NotesReadBeforeAnEditWasTakenDoNotTakeItBack)
{
    kept = {"No phone after ten", "Read on Sundays"};
    test::await(state->load());

    holdLoads = true;
    const std::shared_ptr<const bool> reloaded = test::leaveRunning(state->load());
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    holdLoads = false;
    // The notes loaded again after the edit fail to come.
    backend.on("GET", "/api/self").next(500);
    test::await(state->editItem(SelfScreenState::Kind::decisions, shownItem("Read on Sundays"), "Read on Saturdays"));
    ASSERT_EQ(kept, (std::vector<std::string>{"No phone after ten", "Read on Saturdays"}));

    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return *reloaded; }));
    EXPECT_EQ(texts(), (std::vector<std::string>{"No phone after ten", "Read on Saturdays"}));
}

// Notes the backend read before it took a to-do's tick, whose answer comes in after the tick was made (a pull or
// the poll, asked before the tick or while it was on its way), show the to-do as it was: the tick the backend
// holds must stay on screen.
TEST_F(SelfState, NotesReadBeforeATickWasTakenDoNotTakeItBack)
{
    const QString done = QStringLiteral("/api/meetings/n1/tasks/0/done");
    Json readBefore = notes();
    readBefore["todos"] = Json::array({{{"meeting_id", "n1"}, {"idx", 0}, {"task", "Book the dentist"}}});
    backend.on("GET", "/api/self").reply(200, readBefore);
    const auto ticked = [this] {
        return meeting_record::flag(state->filtered(SelfScreenState::Kind::todos).at(0), "done");
    };
    for (const bool askedBefore : {true, false}) {
        SCOPED_TRACE(askedBefore ? "asked before the tick" : "asked while the tick is on its way");
        test::await(state->load());
        ASSERT_FALSE(ticked());
        const Json todo = state->filtered(SelfScreenState::Kind::todos).at(0);
        if (askedBefore) {
            backend.on("POST", done).reply(200);
            backend.on("GET", "/api/self").next(apitest::Reply::json(200, readBefore).held());
            const std::shared_ptr<const bool> reloaded = test::leaveRunning(state->load());
            ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
            test::await(state->toggleTodo(todo));
            ASSERT_TRUE(ticked());
            backend.releaseHeld();
            ASSERT_TRUE(test::spinUntil([&] { return *reloaded; }));
        } else {
            backend.on("POST", done).next(apitest::Reply::json(200, Json::object()).held());
            const std::shared_ptr<const bool> tickTaken = test::leaveRunning(state->toggleTodo(todo));
            ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
            test::await(state->load());
            backend.releaseHeld();
            ASSERT_TRUE(test::spinUntil([&] { return *tickTaken; }));
        }
        EXPECT_TRUE(ticked());
    }
}

// The same for a pin, whose own reload fails to come: the pin the backend holds must stay on screen.
TEST_F(SelfState, NotesReadBeforeAPinWasTakenDoNotTakeItBack)
{
    const auto pinned = [this] { return self_notes::pinned(state->filtered(SelfScreenState::Kind::decisions).at(0)); };
    for (const bool askedBefore : {true, false}) {
        SCOPED_TRACE(askedBefore ? "asked before the pin" : "asked while the pin is on its way");
        backend.on("GET", "/api/self").reply(200, notes());
        test::await(state->load());
        ASSERT_FALSE(pinned());
        const Json decision = state->filtered(SelfScreenState::Kind::decisions).at(0);
        if (askedBefore) {
            backend.on("POST", "/api/self/pin").reply(200);
            backend.on("GET", "/api/self").next(apitest::Reply::json(200, notes()).held()).next(500);
            const std::shared_ptr<const bool> reloaded = test::leaveRunning(state->load());
            ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
            test::await(state->togglePin(SelfScreenState::Kind::decisions, decision));
            ASSERT_TRUE(pinned());
            backend.releaseHeld();
            ASSERT_TRUE(test::spinUntil([&] { return *reloaded; }));
        } else {
            backend.on("POST", "/api/self/pin").next(apitest::Reply::json(200, Json::object()).held());
            const std::shared_ptr<const bool> pinTaken =
                test::leaveRunning(state->togglePin(SelfScreenState::Kind::decisions, decision));
            ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
            test::await(state->load());
            backend.on("GET", "/api/self").next(500);
            backend.releaseHeld();
            ASSERT_TRUE(test::spinUntil([&] { return *pinTaken; }));
        }
        EXPECT_TRUE(pinned());
    }
}

TEST_F(SelfState, ANoteAndARecordingOpenOverTheSpaceAndTheNotesLoadAgainAfterwards)
{
    test::await(state->load());
    // The meeting page: loaded again whatever it closed with.
    test::await(state->openNote("n1"));
    EXPECT_EQ(host->calls, QStringList{"push:detail:n1"});
    EXPECT_EQ(loads(), 2);

    // A recording loads again only when it kept something.
    test::await(state->record());
    EXPECT_EQ(loads(), 2);
    host->results.push_back(true);
    test::await(state->record());
    EXPECT_EQ(loads(), 3);
    EXPECT_EQ(host->calls, (QStringList{"push:detail:n1", "push:recording:self", "push:recording:self"}));

    // Once the space has gone nothing opens.
    host->isShown = false;
    test::await(state->openNote("n1"));
    test::await(state->record());
    EXPECT_EQ(host->calls.size(), 3);
    EXPECT_EQ(factory->made_.size(), 3);
}

TEST_F(SelfState, TheDailyPromptIsStoredAndScheduledThroughTheNotifier)
{
    test::NotificationServer server;
    ASSERT_TRUE(server.registered());
    QSignalSpy prompt(state.get(), &SelfScreenState::dailyPromptChanged);
    EXPECT_FALSE(state->dailyPrompt().on);
    EXPECT_EQ(state->dailyPrompt().time(), QTime(21, 0));

    test::await(state->switchDailyPrompt(true));
    EXPECT_EQ(prompt.count(), 1);
    EXPECT_TRUE(state->dailyPrompt().on);
    EXPECT_EQ(prefs->getBool("self_prompt_on"), true);
    ASSERT_NE(daily(), nullptr);
    EXPECT_EQ(daily()->daily, QTime(21, 0));

    test::await(state->setDailyPromptTime(QTime(7, 15)));
    EXPECT_EQ(prompt.count(), 2);
    EXPECT_EQ(state->dailyPrompt().time(), QTime(7, 15));
    ASSERT_NE(daily(), nullptr);
    EXPECT_EQ(daily()->daily, QTime(7, 15));
    EXPECT_EQ(daily()->due, QDateTime(QDate(2026, 3, 29), QTime(7, 15), berlin).toUTC());

    test::await(state->switchDailyPrompt(false));
    EXPECT_EQ(prompt.count(), 3);
    EXPECT_EQ(prefs->getBool("self_prompt_on"), false);
    EXPECT_EQ(prefs->getInt("self_prompt_hour"), 7);
    EXPECT_EQ(daily(), nullptr);
}

// A change of the prompt that waits for the desktop to say it shows notifications (the first ask of this run)
// while the user switches the prompt off: the switch decides, whether the earlier change would have reached the
// schedule or failed to.
TEST_F(SelfState, APromptChangeOvertakenByALaterOneLeavesTheLaterOneStanding)
{
    struct Case
    {
        const char* what;
        bool onBefore;
        std::function<QCoro::Task<>(SelfScreenState&)> first;
        // A folder where the schedule's file belongs: nothing can be written there.
        bool scheduleFails;
        QTime time;
    };
    const auto newTime = [](SelfScreenState& s) { return s.setDailyPromptTime(QTime(7, 15)); };
    const Case cases[] = {
        {"a new time that reaches the schedule", true, newTime, false, QTime(7, 15)},
        {"a new time that fails", true, newTime, true, QTime(7, 15)},
        {"switched on", false, [](SelfScreenState& s) { return s.switchDailyPrompt(true); }, false, QTime(21, 0)},
        {"scheduled again as the space opens", true,
         [](SelfScreenState&) { return SelfScreenState::reassertDailyPrompt(); }, false, QTime(21, 0)},
    };
    test::NotificationServer server;
    ASSERT_TRUE(server.registered());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Notifier::reset();
        const QString schedule = LocalNotifications::scheduleFile();
        QDir(schedule).removeRecursively();
        QFile::remove(schedule);
        prefs->setBool("self_prompt_on", c.onBefore);
        prefs->setInt("self_prompt_hour", 21);
        prefs->setInt("self_prompt_min", 0);
        Notifier::plugin();
        if (c.scheduleFails)
            ASSERT_TRUE(QDir().mkpath(schedule));
        QSignalSpy messages(state.get(), &SelfScreenState::message);

        // The desktop answers once the switch is made: a reply that comes on the bus's thread before the change
        // waits for it would end the change at once.
        QPromise<bool> present;
        present.start();
        Notifier::askPresence = [answer = present.future()] { return answerOf(answer); };
        const auto ended = test::leaveRunning(c.first(*state));
        ASSERT_FALSE(*ended) << "the desktop has not answered yet";
        test::await(state->switchDailyPrompt(false));
        present.addResult(true);
        present.finish();
        ASSERT_TRUE(test::spinUntil([&] { return *ended; }));

        EXPECT_FALSE(state->dailyPrompt().on);
        EXPECT_EQ(prefs->getBool("self_prompt_on"), false);
        EXPECT_EQ(state->dailyPrompt().time(), c.time);
        EXPECT_EQ(daily(), nullptr);
        EXPECT_EQ(messages.count(), 0);
        QDir(schedule).removeRecursively();
    }
}

TEST_F(SelfState, WithoutNotificationsThePromptStaysOffWithAMessage)
{
    QSignalSpy prompt(state.get(), &SelfScreenState::dailyPromptChanged);
    QSignalSpy messages(state.get(), &SelfScreenState::message);
    test::await(state->switchDailyPrompt(true));
    EXPECT_EQ(prompt.count(), 0);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), en->notificationsOffForApp());
    EXPECT_FALSE(prefs->contains("self_prompt_on"));
    EXPECT_FALSE(state->dailyPrompt().on);
    EXPECT_EQ(daily(), nullptr);
}

// The prompt set in an earlier run, when the desktop showed notifications; now it shows none. A new time cannot
// reach the schedule, which keeps the earlier one: the sheet and the stored prompt keep it too, and the user is
// told why.
TEST_F(SelfState, WithoutNotificationsANewTimeLeavesThePromptAsItWasWithAMessage)
{
    prefs->setBool("self_prompt_on", true);
    prefs->setInt("self_prompt_hour", 21);
    prefs->setInt("self_prompt_min", 0);
    ScheduledNotification earlier;
    earlier.id = Notifier::notificationId("self_daily");
    earlier.payload = QStringLiteral("self");
    Notifier::plugin().scheduleDaily(earlier, QTime(21, 0));
    QSignalSpy messages(state.get(), &SelfScreenState::message);

    test::await(state->setDailyPromptTime(QTime(7, 15)));
    EXPECT_TRUE(state->dailyPrompt().on);
    EXPECT_EQ(state->dailyPrompt().time(), QTime(21, 0));
    EXPECT_EQ(prefs->getInt("self_prompt_hour"), 21);
    ASSERT_NE(daily(), nullptr);
    EXPECT_EQ(daily()->daily, QTime(21, 0));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), en->notificationsOffForApp());
}

} // namespace
