// The states of the people list, a person's page, the teams list and a team's page against the stateful test
// backend, without any window: a host of the test's own records what each asked of its page.
#include "people_fixture.h"

#include "app/backend/meeting_record.h"
#include "app/people/people_screen_state.h"
#include "app/people/person_screen_state.h"
#include "app/people/team_detail_screen_state.h"
#include "app/people/teams_screen_state.h"
#include "platform/async.h"

#include <QApplication>
#include <QSignalSpy>

namespace {

using namespace peopletest;
namespace mr = meeting_record;

// Every call a state made of its page, as "openPerson p1 Maya"; what the page would show as messages; and a
// hook that plays the user's part in the person's actions.
class FakeHost final : public PeopleScreenHost,
                       public PersonScreenHost,
                       public TeamsScreenHost,
                       public TeamDetailScreenHost
{
public:
    QCoro::Task<> openPerson(QString personId, std::optional<QString> name) override
    {
        calls << "openPerson " + personId + " " + name.value_or("-");
        co_return;
    }
    QCoro::Task<> openMeeting(QString meetingId) override
    {
        calls << "openMeeting " + meetingId;
        co_return;
    }
    QCoro::Task<> openTeam(QString teamId) override
    {
        calls << "openTeam " + teamId;
        co_return;
    }
    QCoro::Task<> openTeamMeeting(QString teamId, QString meetingId, std::optional<Json> focus) override
    {
        calls << "openTeamMeeting " + teamId + " " + meetingId + " " +
                     QString::fromStdString(focus ? focus->dump() : std::string("-"));
        co_return;
    }
    QCoro::Task<> personActions(std::shared_ptr<Json> person, std::function<QCoro::Task<>()> saved) override
    {
        calls << "personActions " + mr::text(*person, "name");
        if (!userActs)
            co_return;
        QCoro::Task<bool> acting = userActs(*person);
        const bool changed = co_await std::move(acting);
        if (!changed)
            co_return;
        QCoro::Task<> reloading = saved();
        co_await std::move(reloading);
    }
    QCoro::Task<> shareText(QString text) override
    {
        calls << "shareText " + text;
        co_return;
    }
    TeamsScreenHost::Messenger messenger() override
    {
        QStringList* into = messages;
        return [into](const QString& text) { *into << text; };
    }

    QStringList calls;
    // Outlives the states, like the window the messages go to.
    QStringList* messages = new QStringList;
    // What the user does in the person's actions; true when the backend took a change.
    std::function<QCoro::Task<bool>(Json& person)> userActs;
};

class States : public PeopleAndTeams
{
protected:
    ~States() override
    {
        // No state built a widget.
        EXPECT_TRUE(QApplication::allWidgets().isEmpty());
        delete host.messages;
    }
    QString idOf(const QString& name)
    {
        for (const Json& person : test::await(Api::instance().listPeople(name)))
            if (mr::text(person, "name") == name)
                return mr::text(person, "id");
        return {};
    }
    // The user renames the person Maya, whom the backend already knows, and combines the two.
    static QCoro::Task<bool> combineWithMaya(Json& person)
    {
        const QString id = mr::text(person, "id");
        const QString name = QStringLiteral("Maya");
        const std::optional<QString> taken = co_await Api::instance().patchPerson(id, name);
        if (!taken)
            co_return false;
        co_await Api::instance().mergePerson(id, *taken);
        person["id"] = taken->toStdString();
        co_return true;
    }
    static QStringList names(const std::vector<Json>& records, const char* key = "name")
    {
        QStringList out;
        for (const Json& record : records)
            out << mr::text(record, key);
        return out;
    }

    FakeHost host;
};

TEST_F(States, PeopleSearchOpenAPersonAndSearchAgainAfterAChange)
{
    // Only the searches the test starts run.
    intervals().peopleSearchDebounce = std::chrono::hours(1);
    PeopleScreenState state(host, en);
    QSignalSpy changed(&state, &PeopleScreenState::changed);
    test::await(state.search(QString()));
    ASSERT_TRUE(state.people);
    EXPECT_EQ(names(*state.people).size(), 2);
    EXPECT_EQ(changed.size(), 1);

    // The typed text is what the searches after a page or a change ask for.
    state.queued("maya");
    test::await(state.search("maya"));
    ASSERT_EQ(names(*state.people), QStringList({"Maya"}));
    const Json maya = state.people->front();
    backend.clearRequests();
    test::await(state.openPerson(maya));
    EXPECT_EQ(host.calls, QStringList({"openPerson " + mr::text(maya, "id") + " Maya"}));
    ASSERT_EQ(backend.requestsTo("GET", "/api/people").size(), 1);
    EXPECT_EQ(backend.requestsTo("GET", "/api/people")[0].queryValue("q"), "maya");

    // A person without an id opens nothing.
    test::await(state.openPerson(Json{{"name", "Nobody"}}));
    EXPECT_EQ(host.calls.size(), 1);

    // Closed without a change: no search; renamed by the backend: the list searches again and shows the name.
    backend.clearRequests();
    test::await(state.editPerson(maya));
    EXPECT_EQ(host.calls.last(), "personActions Maya");
    EXPECT_TRUE(backend.requestsTo("GET", "/api/people").isEmpty());
    host.userActs = [](Json& person) -> QCoro::Task<bool> {
        const QString id = mr::text(person, "id"), name = QStringLiteral("Maya Lindqvist");
        const std::optional<QString> taken = co_await Api::instance().patchPerson(id, name);
        co_return !taken;
    };
    state.queued(QString());
    test::await(state.editPerson(maya));
    EXPECT_EQ(backend.requestsTo("GET", "/api/people").size(), 1);
    EXPECT_TRUE(names(*state.people).contains("Maya Lindqvist"));

    backend.on("GET", "/api/people").next(500);
    test::await(state.search(QString()));
    EXPECT_EQ(state.error, en->peopleCouldNotLoadPull());
    EXPECT_TRUE(names(*state.people).contains("Maya Lindqvist"));
}

TEST_F(States, APersonLoadsOpensAMeetingAndFollowsACombination)
{
    addMeetingNaming("m4", "Maja");
    const QString maja = idOf("Maja"), maya = idOf("Maya");
    PersonScreenState state(host, maja, QString("Maja"), en);
    EXPECT_EQ(state.title(), "Maja");
    QSignalSpy changed(&state, &PersonScreenState::changed);

    // Nobody to edit before the page has loaded.
    test::await(state.editPerson());
    EXPECT_TRUE(host.calls.isEmpty());

    test::await(state.load());
    EXPECT_TRUE(state.loaded);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(names(state.meetings, "title"), QStringList({"Hallway chat"}));

    backend.clearRequests();
    test::await(state.openMeeting("m4"));
    test::await(state.openMeeting(QString()));
    EXPECT_EQ(host.calls, QStringList({"openMeeting m4"}));
    EXPECT_EQ(backend.count("GET", "/api/people/" + maja + "/overview"), 1);

    // Combined with Maya, the page goes on with her: her three meetings under her name.
    host.userActs = combineWithMaya;
    test::await(state.editPerson());
    EXPECT_EQ(host.calls.last(), "personActions Maja");
    EXPECT_EQ(state.personId, maya);
    EXPECT_EQ(state.title(), "Maya");
    EXPECT_EQ(state.meetings.size(), 3u);

    // A later failure keeps what was shown, with the backend's own message.
    backend.on("GET", "/api/people/" + maya + "/overview").next(404, {{"error", "This person does not exist."}});
    test::await(state.load());
    EXPECT_EQ(state.error, "This person does not exist.");
    EXPECT_EQ(state.meetings.size(), 3u);
}

TEST_F(States, APersonsPageShowsNoOverviewOlderThanTheOneShown)
{
    addMeetingNaming("m4", "Maja");
    const QString maja = idOf("Maja"), maya = idOf("Maya");
    PersonScreenState state(host, maja, QString("Maja"), en);
    test::await(state.load());

    // A refresh of Maja's page is slow to come: the backend answered it before what follows.
    const Json before = test::await(Api::instance().getPersonOverview(maja));
    backend.on("GET", "/api/people/" + maja + "/overview").next(Reply::json(200, before).held());
    const std::shared_ptr<const bool> refreshed = test::leaveRunning(state.load());
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));

    // Meanwhile the user combines Maja with Maya, and the page goes on with her.
    host.userActs = combineWithMaya;
    test::await(state.editPerson());
    ASSERT_EQ(state.personId, maya);
    ASSERT_EQ(state.meetings.size(), 3u);

    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return *refreshed; }));
    EXPECT_EQ(state.title(), "Maya");
    ASSERT_TRUE(state.person);
    EXPECT_EQ(mr::text(*state.person, "id"), maya);
    EXPECT_EQ(state.meetings.size(), 3u);
}

TEST_F(States, TeamsLoadCreateAndJoinOpenTheTeamAndFailuresAreMessages)
{
    auto* state = new TeamsScreenState(host, en);
    QSignalSpy changed(state, &TeamsScreenState::changed);
    test::await(state->load());
    EXPECT_EQ(names(*state->teams), QStringList({"Product crew", "Northwind rollout"}));
    EXPECT_EQ(changed.size(), 1);

    backend.clearRequests();
    test::await(state->create("  Design guild "));
    ASSERT_EQ(backend.requestsTo("POST", "/api/teams").size(), 1);
    EXPECT_EQ(backend.requestsTo("POST", "/api/teams")[0].json(), Json({{"name", "Design guild"}}));
    ASSERT_EQ(host.calls.size(), 1);
    EXPECT_TRUE(host.calls[0].startsWith("openTeam "));
    // Loaded before the team's page opened, and again when it closed.
    EXPECT_EQ(backend.count("GET", "/api/teams"), 2);
    EXPECT_TRUE(names(*state->teams).contains("Design guild"));

    test::await(state->create("   "));
    test::await(state->join(""));
    EXPECT_EQ(host.calls.size(), 1);

    stateful->state().teams.teams["t3"] = Team{"t3", "Sales", "u2", "SALES7", {"u2"}, {}};
    test::await(state->join(" SALES7 "));
    EXPECT_EQ(host.calls.last(), "openTeam t3");
    test::await(state->join("WRONG1"));
    EXPECT_EQ(*host.messages, QStringList({"No team has this code — check it and try again."}));

    // A failed creation is said in the window also when the user has left the list meanwhile.
    backend.on("POST", "/api/teams").next(Reply::json(500, Json::object()).held());
    QCoro::Task<> creating = state->create("Another");
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    delete state;
    backend.releaseHeld();
    test::await(std::move(creating));
    EXPECT_EQ(host.messages->last(), en->couldNotCreateTeam());
    EXPECT_EQ(host.calls.size(), 2);
}

TEST_F(States, ATeamLoadsInOrderAndItsActionsGoThroughTheHost)
{
    TeamDetailScreenState state(host, "t1", en);
    QSignalSpy changed(&state, &TeamDetailScreenState::changed);
    QSignalSpy closing(&state, &TeamDetailScreenState::closeRequested);
    test::await(state.load());
    // The team, its tasks, the profile: a change after each.
    EXPECT_EQ(changed.size(), 3);
    EXPECT_TRUE(state.isOwner());
    EXPECT_EQ(state.joinCode(), "K7QX2M");
    EXPECT_EQ(state.displayName, "Ana Ruiz");
    EXPECT_TRUE(state.taskGroups().front().own);

    test::await(state.shareCode());
    test::await(state.openMeeting("m2", Json{{"idx", 0}, {"task", "Book the room"}}));
    test::await(state.openMeeting(QString()));
    EXPECT_EQ(host.calls, QStringList({"shareText " + en->joinTeamShareText("Product crew", "K7QX2M"),
                                       R"(openTeamMeeting t1 m2 {"idx":0,"task":"Book the room"})"}));

    // Only finished meetings are offered; sharing one loads the team again and says so.
    stateful->state().meetings.at("m2").record["status"] = "processing";
    const std::optional<std::vector<Json>> offered = test::await(state.shareableMeetings());
    ASSERT_TRUE(offered);
    EXPECT_EQ(names(*offered, "id"), QStringList({"m1"}));
    stateful->state().teams.teams["t1"].meetings.clear();
    test::await(state.shareMeeting("m1"));
    EXPECT_EQ(mr::list(*state.team, "meetings").size(), 1u);
    EXPECT_EQ(host.messages->last(), en->sharedToTeam());
    stateful->state().meetings.at("m1").record["status"] = "processing";
    EXPECT_FALSE(test::await(state.shareableMeetings()));
    EXPECT_EQ(host.messages->last(), en->noFinishedMeetingsToShare());

    // A refused removal and a refused deletion are messages; the page stays.
    backend.on("DELETE", "/api/teams/t1/meetings/m1").next(403, {{"error", "Not yours."}});
    test::await(state.removeMeeting("m1"));
    EXPECT_EQ(host.messages->last(), "Not yours.");
    backend.on("DELETE", "/api/teams/t1").next(500);
    test::await(state.leaveOrDelete());
    EXPECT_EQ(host.messages->last(), en->couldNotDeleteTryAgain());
    EXPECT_TRUE(closing.isEmpty());

    test::await(state.leaveOrDelete());
    EXPECT_EQ(closing.size(), 1);
    EXPECT_EQ(stateful->state().teams.teams.count("t1"), 0u);
}

} // namespace
