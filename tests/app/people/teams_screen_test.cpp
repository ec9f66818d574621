// The teams list, a team's page and a shared meeting's read-only view against the stateful test backend, driven
// with real clicks.
#include "people_fixture.h"
#include "support/pull.h"

#include "app/people/team_detail_screen.h"
#include "app/people/team_meeting_screen.h"
#include "app/people/teams_screen.h"
#include "toolkit/controls.h"
#include "toolkit/waiting_view.h"

#include <array>

#include <QLabel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>

namespace {

using namespace peopletest;

// Fixture for the tests of the teams list. openList() has to run first: it sets `list`, which
// cards() and the tests read without a null check.
class Teams : public PeopleAndTeams
{
protected:
    TeamsScreen* openList()
    {
        list = show(new TeamsScreen(en));
        // Either outcome ends the wait, so a test that scripts a failing first load gets through
        // here as well. The result of the wait is not checked, so a load that never answers shows
        // up only in the test's own expectations.
        test::spinUntil([&] { return list->state()->teams || list->state()->error; });
        QCoreApplication::processEvents();
        return list;
    }
    // Reads the titles from the model, not from the painted rows, so teams scrolled out of view
    // count too.
    QStringList cards() const
    {
        QStringList out;
        // A hidden list counts as no cards, whatever its model still holds. isHidden() looks at
        // the list's own hidden flag, while isVisible() would also be false because of a hidden
        // parent.
        if (list->list()->isHidden())
            return out;
        QAbstractItemModel* model = list->list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 0).data().toString();
        return out;
    }
    TeamsScreen* list = nullptr;
};

TEST_F(Teams, CardsShowCountsAndTheOwnersSuffix)
{
    openList();
    EXPECT_EQ(cards(), QStringList({"Product crew", "Northwind rollout"}));
    // This changes only the backend. The open screen learns of it through the load() below, which
    // then has to swap the list for the empty view.
    stateful->state().teams.teams.clear();
    test::await(list->state()->load());
    QCoreApplication::processEvents();
    EXPECT_TRUE(cards().isEmpty());
    EXPECT_TRUE(list->emptyView()->findChild<QWidget*>("empty")->isVisible());
}

// Thousands of teams are rows painted from a model: the window builds no widget per team, and a click on a row
// opens that team.
TEST_F(Teams, ManyTeamsBuildNoWidgetPerTeam)
{
    openList();
    // The widget count with the two initial teams is the baseline. One widget per team would add
    // 3000 to it, far beyond the 50 allowed below.
    const qsizetype few = list->findChildren<QWidget*>().size();
    auto& teams = stateful->state().teams.teams;
    for (int i = 0; i < 3000; ++i) {
        // The number is padded to four digits, so 7 gives "bulk0007" and the ids sort as text in
        // the order of their numbers.
        const QString id = QStringLiteral("bulk%1").arg(i, 4, 10, QLatin1Char('0'));
        teams[id] = Team{id, QStringLiteral("Team %1").arg(i), "u1", QString(), {"u1"}, {}};
    }
    test::await(list->state()->load());
    QCoreApplication::processEvents();
    // 3000 added here and the two that were there before.
    EXPECT_EQ(cards().size(), 3002);
    EXPECT_LT(list->findChildren<QWidget*>().size(), few + 50);

    const QModelIndex first = list->list()->model()->index(0, 0);
    const QRect at = list->list()->visualRect(first);
    QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, at.center());
    ASSERT_TRUE(test::spinUntil([&] { return !factory->opened.empty(); }));
    // The expected id comes from the loaded state, so the test does not depend on which of the
    // 3002 teams comes first.
    EXPECT_EQ(factory->opened[0].id.toStdString(), (*list->state()->teams)[0]["id"].get<std::string>());
}

// A failed first load says so with a Retry button, and pulling the message down retries as well.
TEST_F(Teams, AFailedFirstLoadRetriesFromItsButtonAndByPulling)
{
    // The scripted 500 is used up by one request. The opening load takes this one, the Retry
    // button takes the one queued further down, and the pull then reaches the stateful backend and
    // gets the real teams.
    backend.on("GET", "/api/teams").next(500);
    openList();
    EXPECT_EQ(list->state()->error, en->teamsCouldNotLoadPull());
    auto* retry = list->waiting()->retryButton();
    ASSERT_TRUE(retry && retry->isVisible());
    EXPECT_EQ(retry->text(), en->retryAction());

    backend.on("GET", "/api/teams").next(500);
    QTest::mouseClick(retry, Qt::LeftButton);
    // After either failure there is an error and no teams, so those two alone could not tell the
    // second from the first. The request count of 2 does.
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("GET", "/api/teams") == 2 && !list->state()->teams &&
                                             list->state()->error; }));
    QCoreApplication::processEvents();

    test::pullDown(list->waiting());
    ASSERT_TRUE(test::spinUntil([&] { return list->state()->teams.has_value(); }));
    EXPECT_EQ(backend.count("GET", "/api/teams"), 3);
    EXPECT_EQ(cards(), QStringList({"Product crew", "Northwind rollout"}));
}

TEST_F(Teams, JoiningWithACodeSendsItTrimmedReloadsAndOpensTheTeam)
{
    openList();
    // The team is put into the backend after the list has loaded, so "Sales" can reach the cards
    // only through another load.
    stateful->state().teams.teams["t3"] = Team{"t3", "Sales", "u2", "SALES7", {"u2"}, {}};
    // Forgets the request made by opening the list, so that the single GET counted below is the
    // reload after the join.
    backend.clearRequests();
    list->joinButton()->click();
    answerPrompt("  sales7 ");
    ASSERT_TRUE(test::spinUntil([&] { return !factory->opened.empty(); }));
    const QList<Request> joins = backend.requestsTo("POST", "/api/teams/join");
    ASSERT_EQ(joins.size(), 1);
    // The spaces are gone but the case is as typed. The team's code is "SALES7" and t3 still
    // opens, so it is the backend that matches without regard to case.
    EXPECT_EQ(joins[0].json(), Json({{"code", "sales7"}}));
    // The list was loaded again before the team's page opened.
    EXPECT_EQ(backend.count("GET", "/api/teams"), 1);
    EXPECT_EQ(factory->opened[0].id, "t3");
    EXPECT_TRUE(cards().contains("Sales"));
}

// A load that waits for the backend (a pull on a slow line) answers after the one a join started: the list it
// read before the join does not hide the team just joined.
TEST_F(Teams, AnOlderLoadAnsweringLastDoesNotHideATeamJustJoined)
{
    openList();
    // A copy of the list as it was before the join. It becomes the late answer, which lacks
    // "Sales".
    const Json before{{"teams", Json(*list->state()->teams)}};
    backend.on("GET", "/api/teams").next(Reply::json(200, before).held());
    const auto older = test::leaveRunning(list->state()->load());
    // The held answer goes to the next GET of the teams. Without this wait the reload after the
    // join could come first and take it, and the two loads would swap roles.
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    stateful->state().teams.teams["t3"] = Team{"t3", "Sales", "u2", "SALES7", {"u2"}, {}};
    list->joinButton()->click();
    answerPrompt("SALES7");
    ASSERT_TRUE(test::spinUntil([&] { return !factory->opened.empty(); }));
    ASSERT_TRUE(cards().contains("Sales"));
    backend.releaseHeld();
    // `older` turns true when the first load has run to its end. Checking the cards sooner would
    // pass without the late answer having been handled at all.
    ASSERT_TRUE(test::spinUntil([&] { return *older; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(cards(), QStringList({"Product crew", "Northwind rollout", "Sales"}));
}

TEST_F(Teams, ABadCodeShowsTheBackendsMessageAndAnEmptyPromptDoesNothing)
{
    openList();
    backend.clearRequests();
    list->joinButton()->click();
    answerPrompt("WRONG1");
    ASSERT_TRUE(test::spinUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(messages().last(), "No team has this code — check it and try again.");
    EXPECT_EQ(cards(), QStringList({"Product crew", "Northwind rollout"}));
    EXPECT_TRUE(factory->opened.empty());
    // Clears the bar for the next message. messages() keeps what was shown before, which is why
    // the second failure is awaited as a size of 2.
    window->layers()->snackbars().hideCurrent();

    // This error reply has no "error" text, so the app's own wording has to stand in. The wrong
    // code above came with a message from the backend, and that one was shown as it was.
    backend.on("POST", "/api/teams/join").next(500, Json::object());
    list->joinButton()->click();
    answerPrompt("X");
    ASSERT_TRUE(test::spinUntil([&] { return messages().size() == 2; }));
    EXPECT_EQ(messages().last(), en->couldNotJoinTeam());

    list->joinButton()->click();
    answerPrompt("   ");
    list->joinButton()->click();
    answerPrompt("ABC", true);
    QCoreApplication::processEvents();
    // The two requests are those for "WRONG1" and "X". Neither the prompt holding only spaces nor
    // the last one added a third.
    EXPECT_EQ(backend.count("POST", "/api/teams/join"), 2);
}

TEST_F(Teams, CreatingATeamOpensItsPageAndAFailureSaysSo)
{
    openList();
    list->newButton()->click();
    answerPrompt("Design guild");
    ASSERT_TRUE(test::spinUntil([&] { return !factory->opened.empty(); }));
    EXPECT_TRUE(cards().contains("Design guild"));
    EXPECT_EQ(backend.requestsTo("POST", "/api/teams")[0].json(), Json({{"name", "Design guild"}}));

    // The reply does carry an "error" text, yet the app's own message is expected below: unlike
    // joining, creating a team does not pass on the backend's words.
    backend.on("POST", "/api/teams").next(400, {{"error", "no"}});
    list->newButton()->click();
    answerPrompt("Another");
    ASSERT_TRUE(test::spinUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(messages().last(), en->couldNotCreateTeam());
    // Still only the page of "Design guild": the failed creation opened nothing.
    EXPECT_EQ(factory->opened.size(), 1u);
}

// Fixture for a team's page. Its helpers share one numbering of the tabs: 0 for meetings, 1 for
// tasks, 2 for members. open() sets `page`, which all of them read.
class TeamPage : public PeopleAndTeams
{
protected:
    // Opens the page and waits for its whole load: up to the profile when it answers, else up to the tasks.
    TeamDetailScreen* open(const QString& id, bool profileAnswers = true, std::shared_ptr<const AppLocalizations> l10n = {})
    {
        page = show(new TeamDetailScreen(id, l10n ? l10n : en));
        // The page loads the team, then its tasks, then the profile, so the display name is the
        // last thing to arrive and stands for the whole load. When the profile fails there is
        // never a name, and the other branch watches for the request instead.
        if (profileAnswers)
            test::spinUntil([&] { return page->state()->displayName || page->state()->error; });
        else
            test::spinUntil([&] { return (page->state()->tasks && backend.count("GET", "/api/me") > 0) || page->state()->error; });
        // A counted profile request has only reached the backend; its answer may still be on the
        // way. These turns of the event loop let it arrive and let the widgets follow the state.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return page;
    }
    void nextMessage() { window->layers()->snackbars().hideCurrent(); }
    QWidget* tab(int i) const { return page->tabs()->widget(i); }
    PageRowList* list(int tabIndex) const
    {
        // The index is not checked, so only 0, 1 and 2 may be passed.
        return std::array{page->meetingsList(), page->tasksList(), page->membersList()}[std::size_t(tabIndex)];
    }
    QStringList rows(int tabIndex, const char* name) const { return rowTitles(list(tabIndex), QString::fromLatin1(name)); }
    // Headings and tasks are rows of the same list and differ by their name, so each can be read
    // without the other.
    QStringList headings() const { return rows(1, "groupHeading"); }
    // Clicks the `nth` row of that name on its tab, shown first as a user would.
    void click(int tabIndex, const char* name, int nth = 0)
    {
        // The tab is brought to the front and given a turn of the event loop first, since a click
        // needs a row that is laid out and showing. `nth` counts from 0 over the rows of that name
        // alone, so headings between tasks do not shift it.
        page->tabs()->setCurrentIndex(tabIndex);
        QCoreApplication::processEvents();
        clickListRow(list(tabIndex), rowOf(list(tabIndex), QString::fromLatin1(name), nth));
    }
    // Opens the menu of the shared meeting's row with its "more" button and chooses its entry.
    void removeMeeting(int nth)
    {
        page->tabs()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        PageRowList* meetings = list(0);
        const int row = rowOf(meetings, "open", nth);
        // A failed ASSERT in a helper leaves only the helper. The calling test goes on and then
        // fails on its own expectations too.
        ASSERT_GE(row, 0);
        const QRect more = meetings->moreRect(row);
        // The centre of an empty rectangle would be a point near the corner of the list, and the
        // click would land on something else.
        ASSERT_FALSE(more.isEmpty());
        QTest::mouseClick(meetings->viewport(), Qt::LeftButton, {}, more.center());
        QMenu* menu = page->meetingMenu();
        ASSERT_TRUE(test::spinUntil([&] { return menu->isVisible(); }));
        QAction* remove = menu->findChild<QAction*>("removeFromTeam");
        // A real click at the entry's place, so the menu's own mouse handling takes part, which
        // trigger() would skip.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
    }
    // Chooses the bar menu's one entry and answers its question.
    void leaveOrDelete(bool confirm)
    {
        page->menu()->actions().front()->trigger();
        // The question opens on a layer of its own and may take some turns of the event loop, so
        // its buttons are awaited before they are looked up.
        ASSERT_TRUE(test::spinUntil([&] { return topLayer() && topLayer()->findChild<toolkit::Button*>(); }));
        const auto buttons = topLayer()->findChildren<toolkit::Button*>();
        // The buttons come in the order they were added to the dialog: 0 declines and 1 confirms.
        buttons[confirm ? 1 : 0]->click();
        QCoreApplication::processEvents();
    }

    TeamDetailScreen* page = nullptr;
};

TEST_F(TeamPage, LoadsTheTeamThenItsTasksThenTheProfile)
{
    open("t1");
    QStringList order;
    for (const Request& r : backend.requests())
        order << r.method + " " + r.path;
    // Comparing the whole list checks the order and also that opening the page sends nothing else.
    EXPECT_EQ(order, QStringList({"GET /api/teams/t1", "GET /api/teams/t1/tasks", "GET /api/me"}));
    EXPECT_EQ(page->appBar()->title(), "Product crew");
    EXPECT_EQ(page->state()->displayName, "Ana Ruiz");
    EXPECT_EQ(rows(0, "open"), QStringList({"Weekly product sync", "Call with Northwind", "Maya's planning"}));
}

TEST_F(TeamPage, TasksAreGroupedOwnFirstAndUnassignedLast)
{
    open("t1");
    // "Ana Ruiz" and " ana ruiz " are both the user's; the label SPEAKER_01 reads as Maya; done items are gone.
    EXPECT_EQ(headings(), QStringList({"Your tasks", "Your tasks", "Maya", "Maya Lindqvist", "Unassigned"}));
    // Six tasks under five headings, read in the order they are painted. The first two groups are
    // both the user's but are not merged, as their owners are written differently.
    EXPECT_EQ(rows(1, "teamTask"), QStringList({"Send the crash report summary", "Book the room", "Order translated screenshots",
                                                "Send the contract to legal", "Draft the plan", "Confirm the dates"}));
}

TEST_F(TeamPage, TheTasksWithoutOwnerAreHeadedInTheReadersLanguage)
{
    open("t1", true, app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("de"))));
    // Only the app's own words are translated; the names stay as the meetings have them.
    EXPECT_EQ(headings(), QStringList({"Deine Aufgaben", "Deine Aufgaben", "Maya", "Maya Lindqvist", "Nicht zugewiesen"}));
}

TEST_F(TeamPage, AFailingProfileIsIgnoredAndNoGroupIsTheUsers)
{
    backend.on("GET", "/api/me").reply(500);
    open("t1", false);
    EXPECT_EQ(page->state()->error, std::nullopt);
    EXPECT_FALSE(page->state()->displayName);
    // Without a name to compare with, the user's two groups lose both their heading and their
    // place at the front. Spaces around an owner are dropped, but a difference in case still makes
    // a separate group.
    EXPECT_EQ(headings(), QStringList({"Maya", "Ana Ruiz", "ana ruiz", "Maya Lindqvist", "Unassigned"}));
}

TEST_F(TeamPage, AFailingTeamShowsItsErrorAndFailingTasksStopTheLoad)
{
    backend.on("GET", "/api/teams/t1").next(500);
    open("t1", false);
    EXPECT_EQ(page->waitingText(), en->couldNotLoadThisTeam());
    // The load stops at the first request that fails, so the tasks were not even asked for.
    EXPECT_EQ(backend.count("GET", "/api/teams/t1/tasks"), 0);

    backend.on("GET", "/api/teams/t1/tasks").next(500);
    test::await(page->state()->load());
    // The team that did load is kept beside the error, although the tasks after it failed.
    EXPECT_TRUE(page->state()->team);
    EXPECT_EQ(page->state()->error, en->couldNotLoadThisTeam());
    // Counted over both loads: neither got as far as the profile.
    EXPECT_EQ(backend.count("GET", "/api/me"), 0);
}

TEST_F(TeamPage, AFailedFirstLoadIsRetriedByPullingOrItsButton)
{
    // Two failures are queued, one for opening the page and one for the pull. The Retry button
    // then meets the stateful backend and succeeds.
    backend.on("GET", "/api/teams/t1").next(500);
    backend.on("GET", "/api/teams/t1").next(500);
    open("t1", false);
    auto* waiting = page->findChild<toolkit::WaitingView*>();
    ASSERT_EQ(page->waitingText(), en->couldNotLoadThisTeam());
    // Created after the first failure, so whatever it records belongs to the load that the pull
    // starts.
    QSignalSpy loads(page->state(), &TeamDetailScreenState::changed);
    test::dragDown(waiting);
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("GET", "/api/teams/t1") == 2 && !loads.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->waitingText(), en->couldNotLoadThisTeam());
    ASSERT_TRUE(waiting->retryButton()->isVisible());
    QTest::mouseClick(waiting->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->displayName.has_value(); }));
    EXPECT_EQ(page->appBar()->title(), "Product crew");
}

TEST_F(TeamPage, MembersWithTheCodeAndItsShare)
{
    open("t1");
    EXPECT_EQ(tab(2)->findChild<QLabel*>("code")->text(), "Join code: K7QX2M");
    QStringList members, initials, badges;
    for (const PageRow& row : list(2)->rows()->rows()) {
        members << row.title;
        // In this list the row's value is the initial shown for the member. The list of shareable
        // meetings further down keeps a meeting's id in the same field.
        initials << row.value.toString();
        badges << row.badge;
    }
    EXPECT_EQ(members, QStringList({"Ana Ruiz", "Maya Lindqvist"}));
    EXPECT_EQ(initials, QStringList({"A", "M"}));
    EXPECT_EQ(badges, QStringList({en->ownerBadge(), ""}));
    page->shareCodeButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return !shares->texts.isEmpty(); }));
    EXPECT_EQ(shares->texts[0], en->joinTeamShareText("Product crew", "K7QX2M"));

    // Without a code, sharing it does nothing.
    stateful->state().teams.teams["t1"].joinCode.clear();
    // The code was cleared only in the backend, and this load brings the change to the page. The
    // label with the code then disappears, while the share button can still be clicked.
    test::await(page->state()->load());
    page->shareCodeButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(shares->texts.size(), 1);
    EXPECT_FALSE(tab(2)->findChild<QLabel*>("code"));
}

TEST_F(TeamPage, TheOwnerConfirmsDeletingAndTheTeamIsGone)
{
    open("t1");
    EXPECT_EQ(page->menu()->actions().front()->text(), en->deleteTeamMenu());
    leaveOrDelete(false);
    EXPECT_EQ(backend.count("DELETE", "/api/teams/t1"), 0);

    // The steps of leaveOrDelete() are written out here so that the question can be read before it
    // is answered.
    page->menu()->actions().front()->trigger();
    ASSERT_TRUE(test::spinUntil([&] { return topLayer() && topLayer()->findChild<toolkit::Button*>(); }));
    const auto texts = topLayer()->findChildren<QLabel*>();
    QStringList shown;
    for (QLabel* l : texts)
        shown << l->text();
    EXPECT_TRUE(shown.contains(en->deleteTeamTitle()));
    EXPECT_TRUE(shown.contains(en->deleteTeamBody()));
    auto* confirm = topLayer()->findChildren<toolkit::Button*>()[1];
    EXPECT_EQ(confirm->label(), en->delete_());
    EXPECT_EQ(confirm->variant(), toolkit::Button::Variant::Danger);
    confirm->click();
    // Depth 1 is the stack without the team's page: the page closed by itself after the delete.
    ASSERT_TRUE(test::spinUntil([&] { return window->nav->depth() == 1; }));
    EXPECT_EQ(stateful->state().teams.teams.count("t1"), 0u);
}

TEST_F(TeamPage, ARefusedDeleteKeepsTheTeamOnScreen)
{
    open("t1");
    // The scripted refusal answers in place of the stateful backend, so the team itself is
    // untouched by this attempt.
    backend.on("DELETE", "/api/teams/t1").next(403, {{"error", "Only the team's owner can delete it."}});
    leaveOrDelete(true);
    ASSERT_TRUE(test::spinUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(messages().last(), "Only the team's owner can delete it.");
    EXPECT_EQ(window->nav->top(), page);
    nextMessage();
    // A team the backend no longer has counts as deleted.
    stateful->state().teams.teams.erase("t1");
    // The 404 is an error reply like the 403 above, but here the page has to close as it does
    // after a successful delete.
    backend.on("DELETE", "/api/teams/t1").next(404, {{"error", "This team does not exist."}});
    leaveOrDelete(true);
    ASSERT_TRUE(test::spinUntil([&] { return window->nav->depth() == 1; }));
}

TEST_F(TeamPage, AMemberConfirmsLeavingAndARefusalKeepsThePage)
{
    open("t2");
    // The same menu entry deletes a team for its owner and leaves it for any other member. The
    // user does not own t2.
    EXPECT_EQ(page->menu()->actions().front()->text(), en->leaveTeamMenu());
    backend.on("POST", "/api/teams/t2/leave").next(500);
    leaveOrDelete(true);
    ASSERT_TRUE(test::spinUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(messages().last(), en->couldNotLeaveTeam());
    EXPECT_EQ(window->nav->top(), page);
    nextMessage();

    page->menu()->actions().front()->trigger();
    ASSERT_TRUE(test::spinUntil([&] { return topLayer() && topLayer()->findChild<toolkit::Button*>(); }));
    auto* confirm = topLayer()->findChildren<toolkit::Button*>()[1];
    EXPECT_EQ(confirm->label(), en->leaveAction());
    confirm->click();
    ASSERT_TRUE(test::spinUntil([&] { return window->nav->depth() == 1; }));
    // Checked in the backend's own state, since a closed page alone would not prove that the
    // membership ended.
    EXPECT_FALSE(stateful->state().teams.teams["t2"].members.contains("u1"));
}

TEST_F(TeamPage, ARefusedRemovalKeepsTheMeetingAndAGoneOneIsRemoved)
{
    // Ana is no owner of t2 and did not share m3: the backend refuses.
    open("t2");
    removeMeeting(0);
    ASSERT_TRUE(test::spinUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(messages().last(), "Only who shared it or the team's owner can remove this meeting.");
    EXPECT_EQ(rows(0, "open"), QStringList({"Maya's planning"}));

    // The page has not loaded again, so it still shows the row and its menu can be used on a
    // meeting the backend no longer has.
    stateful->state().teams.teams["t2"].meetings.clear();
    removeMeeting(0);
    ASSERT_TRUE(test::spinUntil([&] { return rows(0, "open").isEmpty(); }));
    // The one message is the refusal from before. Removing a meeting that is already gone is not
    // reported as a failure.
    EXPECT_EQ(messages().size(), 1);
}

// A load that waits for the backend (a pull on a slow line) answers after the one a removal started: what it
// read before the removal does not bring the meeting back.
TEST_F(TeamPage, AnOlderLoadAnsweringLastDoesNotBringBackARemovedMeeting)
{
    open("t1");
    // A copy, so the late answer keeps all three meetings whatever the page loads in between.
    const Json before = *page->state()->team;
    backend.on("GET", "/api/teams/t1").next(Reply::json(200, before).held());
    const auto older = test::leaveRunning(page->state()->load());
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    removeMeeting(0);
    const QStringList left{"Call with Northwind", "Maya's planning"};
    // A count of 2 is the opening load and the one after the removal. The held load still waits
    // for its team and has not asked for the profile, so the newer load is ahead when the old
    // answer is released.
    ASSERT_TRUE(test::spinUntil([&] { return rows(0, "open") == left && backend.count("GET", "/api/me") == 2; }));
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return *older; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(0, "open"), left);
    // Dropping the outdated answer must not look like a failed load either.
    EXPECT_EQ(page->state()->error, std::nullopt);
}

// The user shares a meeting and leaves the page before the backend answers: its refusal is still said in the
// window, as the removal's and the departure's are.
TEST_F(TeamPage, ARefusedShareSaysSoAlsoAfterTheUserHasLeftThePage)
{
    open("t2");
    backend.on("POST", "/api/teams/t2/meetings")
        .next(Reply::json(403, {{"error", "Only members can share into this team."}}).held());
    const auto sharing = test::leaveRunning(page->state()->shareMeeting("m1"));
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    // Turns null when the page is destroyed. Popping may take a while to get there, and the answer
    // has to come when no page is left; `page` must not be used after that.
    const QPointer<TeamDetailScreen> left(page);
    window->nav->pop();
    ASSERT_TRUE(test::spinUntil([&] { return !left; }));
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return *sharing; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(messages(), QStringList({"Only members can share into this team."}));
}

TEST_F(TeamPage, SharingOffersOnlyFinishedMeetings)
{
    open("t2");
    // The status changes after the page has opened and m2 is still left out, so the offer is made
    // from what the backend says at the time of the click.
    stateful->state().meetings.at("m2").record["status"] = "processing";
    page->shareMeetingButton()->click();
    auto* choice = waitFor<PageRowList>("shareable");
    ASSERT_TRUE(choice);
    ASSERT_EQ(choice->rows()->rows().size(), 1u);
    EXPECT_EQ(choice->rows()->rows()[0].value.toString(), "m1");
    // The sheet can exist before its list is laid out. A row without height has no place to click.
    test::spinUntil([&] { return choice->isVisible() && choice->visualRect(choice->model()->index(0, 0)).height() > 0; });
    clickListRow(choice, 0);
    ASSERT_TRUE(test::spinUntil([&] { return messages().contains(en->sharedToTeam()); }));
    EXPECT_EQ(rows(0, "open"), QStringList({"Maya's planning", "Weekly product sync"}));
    nextMessage();

    stateful->state().meetings.at("m1").record["status"] = "processing";
    page->shareMeetingButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return messages().contains(en->noFinishedMeetingsToShare()); }));
    // With nothing to offer, the message comes instead of the sheet and no empty sheet is left
    // open.
    EXPECT_EQ(window->layers()->layerCount(), 0);
}

TEST_F(TeamPage, ATasksSheetOpensTheMeetingAtTheTask)
{
    open("t1");
    // Row 3, counted from 0 without the headings, is "Send the contract to legal".
    click(1, "teamTask", 3);
    waitFor<toolkit::SheetRow>("transcript")->click();
    ASSERT_TRUE(test::spinUntil([&] { return !factory->opened.empty(); }));
    EXPECT_EQ(factory->opened[0].kind, "teamMeeting");
    EXPECT_EQ(factory->opened[0].second, "m2");
    // The focus carries idx 0 though row 3 was clicked, so the index is not the row's place on
    // this page. The task's text goes along with it.
    EXPECT_EQ(factory->opened[0].focus, Json({{"idx", 0}, {"task", "Send the contract to legal"}}));
}

// Thousands of shared meetings, open tasks and members are rows painted from models: the page builds no widget per
// row, and a click on a row far down still opens its task.
TEST_F(TeamPage, ManyMeetingsTasksAndMembersBuildNoWidgetPerRow)
{
    open("t1");
    const qsizetype few = page->findChildren<QWidget*>().size();
    Json items = Json::array();
    // The tasks are spread over 50 owners, 200 each, so the list gets many headings as well as
    // many rows.
    for (int i = 0; i < 10000; ++i)
        items.push_back(item(("Task " + std::to_string(i)).c_str(), ("Owner " + std::to_string(i % 50)).c_str()));
    addMeeting("big", "u1", "Big review", "2025-03-07T09:00:00Z", 3600, items);
    addMeeting("plain", "u1", "Stand-up", "2025-03-08T09:00:00Z", 600, Json::array());
    auto& team = stateful->state().teams.teams["t1"];
    team.meetings.push_back({"big", "u1"});
    for (int i = 0; i < 10000; ++i) {
        // The same meeting is added 10000 times and every entry is to have its own row; the list
        // does not merge equal ids.
        team.meetings.push_back({"plain", "u1"});
        team.members << QStringLiteral("guest%1").arg(i);
    }
    test::await(page->state()->load());
    // Each tab is shown once before counting, so that widgets built only when a tab appears are
    // counted too.
    for (int tab = 0; tab < 3; ++tab) {
        page->tabs()->setCurrentIndex(tab);
        QCoreApplication::processEvents();
    }
    // Meetings: 3 from before, "big" and 10000 times "plain" make 10004. Tasks: 6 and the 10000 of
    // "big" make 10006, as "plain" has none. Members: 2 and 10000 guests make 10002.
    EXPECT_EQ(rows(0, "open").size(), 10004);
    EXPECT_EQ(rows(1, "teamTask").size(), 10006);
    EXPECT_EQ(rows(2, "memberRow").size(), 10002);
    EXPECT_LT(page->findChildren<QWidget*>().size(), few + 20);

    click(1, "teamTask", 9000);
    ASSERT_TRUE(waitFor<toolkit::SheetRow>("meeting"));
    EXPECT_EQ(topLayer()->findChild<QLabel*>()->text(), rows(1, "teamTask")[9000]);
}

// Right to left, the "more" button of a shared meeting stands at the left end of its row and still opens its menu;
// the keyboard opens a meeting with Enter.
TEST_F(TeamPage, RightToLeftTheMenuButtonIsAtTheLeftAndEnterOpensAMeeting)
{
    // Set before the page is built, so that the page is laid out right to left from the start. It
    // applies to the whole application and is set back at the end for the tests that follow.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    open("t1");
    PageRowList* meetings = list(0);
    meetings->setLayoutDirection(Qt::RightToLeft);
    QCoreApplication::processEvents();
    const QRect row = meetings->visualRect(meetings->model()->index(0, 0));
    const QRect more = meetings->moreRect(0);
    EXPECT_LT(more.center().x(), row.center().x());
    QTest::mouseClick(meetings->viewport(), Qt::LeftButton, {}, more.center());
    EXPECT_TRUE(test::spinUntil([&] { return page->meetingMenu()->isVisible(); }));
    page->meetingMenu()->close();
    // The click on the button must open the menu only, and not the meeting whose row it stands in.
    EXPECT_TRUE(factory->opened.empty());

    meetings->setFocus();
    meetings->setCurrentIndex(meetings->model()->index(1, 0));
    QTest::keyClick(meetings, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !factory->opened.empty(); }));
    EXPECT_EQ(factory->opened[0].kind, "teamMeeting");
    EXPECT_EQ(factory->opened[0].second, "m2");
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// Fixture for the read-only view of a meeting, always within team t1. open() sets `view` and
// returns after the load has answered or failed.
class TeamMeeting : public PeopleAndTeams
{
protected:
    TeamMeetingScreen* open(const QString& meetingId, std::optional<Json> focus)
    {
        view = show(new TeamMeetingScreen("t1", meetingId, std::move(focus), en));
        test::spinUntil([&] { return view->state()->meeting || view->state()->error; });
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        return view;
    }
    TeamMeetingScreen* view = nullptr;
};

TEST_F(TeamMeeting, AFocusTaskOpensTheTranscriptWithItsSegmentAtTheTop)
{
    open("m2", Json{{"idx", 0}, {"task", "Send the contract to legal"}});
    // The focus names a task, not a segment. Segment 12 is found by looking for the task in the
    // transcript, and its row has the same number.
    EXPECT_EQ(view->state()->focusSegment, 12);
    EXPECT_EQ(view->tabs()->currentWidget(), view->transcript());
    ASSERT_EQ(view->focusedRow(), 12);
    const QModelIndex focused = view->transcript()->model()->index(12, 0);
    EXPECT_TRUE(focused.data(PageRowsModel::AccentRole).toBool());
    // The segment is the top of what shows.
    ASSERT_TRUE(test::spinUntil([&] { return view->transcript()->visualRect(focused).top() == 0; }));
    EXPECT_GT(view->transcript()->verticalScrollBar()->value(), 0);
}

TEST_F(TeamMeeting, WithoutAFocusTheMinutesShowAndNothingIsSetOff)
{
    open("m2", std::nullopt);
    EXPECT_EQ(view->tabs()->currentWidget(), view->minutes());
    EXPECT_FALSE(view->focusedRow());
    const QStringList bullets = rowTitles(view->minutes(), "bullet");
    // The owner and the due date are written into the bullet. A task without a date has no
    // brackets, and one without an owner says "Unassigned", as the next line shows.
    EXPECT_TRUE(bullets.contains("Send the contract to legal — Maya (due March 31)"));
    EXPECT_TRUE(bullets.contains("Confirm the dates — Unassigned"));
}

TEST_F(TeamMeeting, AFocusNotFoundStillOpensTheTranscriptAtItsStart)
{
    open("m2", Json{{"idx", 9}, {"task", "Nothing anyone said"}});
    // Having a focus is enough to choose the transcript. Whether it is found decides only the
    // marked row and the scrolling.
    EXPECT_EQ(view->tabs()->currentWidget(), view->transcript());
    EXPECT_FALSE(view->focusedRow());
    EXPECT_EQ(view->transcript()->verticalScrollBar()->value(), 0);
}

// Thousands of key points and transcript segments are rows painted from models; a focus far down is still put at
// the top.
TEST_F(TeamMeeting, LongMinutesAndTranscriptBuildNoWidgetPerRow)
{
    Json points = Json::array();
    for (int i = 0; i < 10000; ++i)
        points.push_back("Point " + std::to_string(i));
    stateful->state().meetings["m2"].record["summary_json"]["key_points"] = points;
    Json segments = Json::array();
    for (int i = 0; i < 10000; ++i)
        segments.push_back({{"speaker", i % 2 ? "SPEAKER_01" : "SPEAKER_00"}, {"start", i * 5.0}, {"end", i * 5.0 + 4},
                            {"text", "Line " + std::to_string(i) + " of a long meeting."}});
    // The only segment that speaks of the task. It does not contain the task's words as one phrase
    // ("the signed contract" against "the contract"), so a plain search for the text would miss
    // it.
    segments[9000]["text"] = "Okay, I will send the signed contract to legal by Friday, and copy the team.";
    stateful->state().meetings["m2"].record["transcript_json"] = {{"segments", segments}};
    open("m2", Json{{"idx", 0}, {"task", "Send the contract to legal"}});
    ASSERT_EQ(view->focusedRow(), 9000);
    // The 10000 key points and three bullets from the rest of the minutes, which the test leaves
    // as they were.
    EXPECT_EQ(rowTitles(view->minutes(), "bullet").size(), 10003);
    // A widget per row would be tens of thousands; the page holds a few dozen, however long the meeting.
    EXPECT_LT(view->findChildren<QWidget*>().size(), 200);
    const QModelIndex focused = view->transcript()->model()->index(9000, 0);
    ASSERT_TRUE(test::spinUntil([&] { return view->transcript()->visualRect(focused).top() == 0; }));
}

TEST_F(TeamMeeting, AFailedLoadSaysSo)
{
    // No failure is scripted here; the id alone makes the load fail.
    open("m9", std::nullopt);
    EXPECT_EQ(view->waitingText(), en->couldNotLoadThisMeeting());
}

} // namespace
