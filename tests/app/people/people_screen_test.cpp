// The people list and a person's page against the stateful test backend, driven with real keys and clicks.
#include "people_fixture.h"

#include "app/people/people_screen.h"
#include "app/people/person_screen.h"
#include "app/backend/meeting_record.h"
#include "platform/async.h"
#include "toolkit/avatar.h"
#include "toolkit/list_row_delegate.h"
#include "toolkit/theme.h"
#include "toolkit/timings.h"
#include "toolkit/waiting_view.h"
#include "support/pull.h"

#include <QSignalSpy>

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <QToolButton>

#include <climits>
#include <iterator>
#include <limits>

namespace {

using namespace peopletest;

class People : public PeopleAndTeams
{
protected:
    ~People() override { toolkit::timings().longPressMs = toolkit::Timings{}.longPressMs; }
    PeopleScreen* openList()
    {
        screen = show(new PeopleScreen(en));
        test::spinUntil([&] { return screen->state()->people || screen->state()->error; });
        return screen;
    }
    QTimer* debounce() const { return screen->state()->findChild<QTimer*>(QStringLiteral("debounce")); }
    QList<Request> searches() const { return backend.requestsTo("GET", "/api/people"); }
    QStringList names() const
    {
        QStringList out;
        for (int r = 0; r < screen->list()->model()->rowCount(); ++r)
            out << screen->list()->model()->index(r, 0).data().toString();
        return out;
    }
    QString rowData(int row, int role) const { return screen->list()->model()->index(row, 0).data(role).toString(); }
    QPoint rowCentre(const QString& name) const
    {
        return screen->list()->visualRect(screen->list()->model()->index(int(names().indexOf(name)), 0)).center();
    }
    void rightClick(const QString& name) const
    {
        QWidget* viewport = screen->list()->viewport();
        QContextMenuEvent click(QContextMenuEvent::Mouse, rowCentre(name), viewport->mapToGlobal(rowCentre(name)));
        QCoreApplication::sendEvent(viewport, &click);
    }
    // A press held until the person's actions open, then let go.
    void holdPress(const QString& name)
    {
        toolkit::timings().longPressMs = 0;
        QTest::mousePress(screen->list()->viewport(), Qt::LeftButton, {}, rowCentre(name));
        ASSERT_TRUE(waitFor<QWidget>("personActions"));
        QTest::mouseRelease(screen->list()->viewport(), Qt::LeftButton, {}, rowCentre(name));
    }

    PeopleScreen* screen = nullptr;
};

TEST_F(People, TheListShowsTheSpeakersNamedWithEmailOrItsAbsence)
{
    openList();
    ASSERT_EQ(names().size(), 2);
    const int maya = int(names().indexOf("Maya"));
    ASSERT_GE(maya, 0);
    EXPECT_EQ(rowData(maya, toolkit::ListRowDelegate::SubtitleRole), en->noEmailYet());
    EXPECT_EQ(rowData(maya, toolkit::ListRowDelegate::TrailingTextRole), "met 2×");
    EXPECT_EQ(rowData(maya, Qt::UserRole + 0x200), "M");
    EXPECT_EQ(screen->bodyText(), "");
}

// How often the user met a person comes from the backend: a count beyond any int says the nearest count an int
// holds on the person's row, not what is left of it after the cut.
TEST_F(People, ARowsMeetCountBeyondAnIntSaysTheNearestOne)
{
    struct Case
    {
        qint64 count;
        QString shown;
    };
    const Case cases[] = {
        {qint64(INT_MAX) + 1, en->metTimes(INT_MAX)},
        {4'294'967'298, en->metTimes(INT_MAX)},
        {std::numeric_limits<qint64>::max(), en->metTimes(INT_MAX)},
        {INT_MAX, en->metTimes(INT_MAX)},
        {7, en->metTimes(7)},
        {0, QString()},
    };
    Json people = Json::array();
    for (const Case& c : cases)
        people.push_back({{"id", "p" + std::to_string(c.count)}, {"name", std::to_string(c.count)}, {"meet_count", c.count}});
    backend.on("GET", "/api/people").next(200, {{"people", people}});
    openList();
    ASSERT_EQ(names().size(), qsizetype(std::size(cases)));
    for (int row = 0; row < int(std::size(cases)); ++row)
        EXPECT_EQ(rowData(row, toolkit::ListRowDelegate::TrailingTextRole).toStdString(),
                  cases[row].shown.toStdString())
            << cases[row].count;
}

TEST_F(People, TypingSearchesOnceAfterThePauseAndEnterSearchesAtOnce)
{
    openList();
    ASSERT_EQ(searches().size(), 1);
    EXPECT_EQ(intervals().peopleSearchDebounce, std::chrono::milliseconds(300));
    backend.clearRequests();

    QTest::keyClicks(screen->field(), "maya");
    ASSERT_TRUE(debounce()->isActive());
    EXPECT_EQ(debounce()->interval(), 300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(searches().isEmpty());
    // The pause runs out now instead of in 300 ms.
    debounce()->setInterval(0);
    ASSERT_TRUE(test::spinUntil([&] { return names() == QStringList{"Maya"}; }));
    ASSERT_EQ(searches().size(), 1);
    EXPECT_EQ(searches()[0].queryValue("q"), "maya");

    // Enter in the middle of typing searches at once; the pending pause still searches once more.
    backend.clearRequests();
    debounce()->setInterval(300);
    screen->field()->clear();
    QTest::keyClicks(screen->field(), "pri");
    QTest::keyClick(screen->field(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return searches().size() == 1; }));
    EXPECT_EQ(searches()[0].queryValue("q"), "pri");
    EXPECT_TRUE(debounce()->isActive());
    debounce()->setInterval(0);
    ASSERT_TRUE(test::spinUntil([&] { return searches().size() == 2; }));
    EXPECT_EQ(searches()[1].queryValue("q"), "pri");
}

TEST_F(People, AnAnswerOlderThanTheLatestSearchIsDropped)
{
    openList();
    // The search for "m" answers only after the one for "ma" did.
    backend.on("GET", "/api/people").next(Reply::json(200, {{"people", Json::array({{{"id", "x"}, {"name", "Old answer"}}})}}).held());
    detach(screen->state()->search("m"));
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    test::await(screen->state()->search("ma"));
    EXPECT_EQ(names(), QStringList({"Maya"}));
    backend.releaseHeld();
    test::spinUntil([&] { return backend.heldCount() == 0; });
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), QStringList({"Maya"}));
}

TEST_F(People, EmptyTextsFollowTheFieldAndAFailureKeepsTheList)
{
    // Only the searches the test starts run.
    intervals().peopleSearchDebounce = std::chrono::hours(1);
    openList();
    screen->field()->setText("nobody");
    test::await(screen->state()->search("nobody"));
    EXPECT_EQ(screen->bodyText(), en->noOneMatchesSearch());

    backend.on("GET", "/api/people").next(200, {{"people", Json::array()}});
    screen->field()->setText("");
    test::await(screen->state()->search(""));
    EXPECT_EQ(screen->bodyText(), en->peopleEmptyBody());

    test::await(screen->state()->search("maya"));
    backend.on("GET", "/api/people").next(500);
    test::await(screen->state()->search(""));
    EXPECT_EQ(names(), QStringList({"Maya"}));
    EXPECT_EQ(screen->errorText(), en->peopleCouldNotLoadPull());
    test::await(screen->state()->search(""));
    EXPECT_EQ(screen->errorText(), "");
}

TEST_F(People, AFirstFailureStandsInTheMiddle)
{
    backend.on("GET", "/api/people").next(500);
    openList();
    EXPECT_EQ(screen->bodyText(), en->peopleCouldNotLoadPull());

    // Pulling the message down loads again; so does its Retry button.
    backend.on("GET", "/api/people").next(500);
    auto* waiting = screen->findChild<toolkit::WaitingView*>();
    QSignalSpy loads(screen->state(), &PeopleScreenState::changed);
    test::dragDown(waiting);
    ASSERT_TRUE(test::spinUntil([&] { return !loads.isEmpty() && backend.count("GET", "/api/people") == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->bodyText(), en->peopleCouldNotLoadPull());
    QTest::mouseClick(waiting->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return screen->state()->people.has_value(); }));
    EXPECT_EQ(backend.count("GET", "/api/people"), 3);
}

TEST_F(People, ARowOpensThePersonAndTheListSearchesAgainWhenItCloses)
{
    openList();
    backend.clearRequests();
    QListView* list = screen->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    ASSERT_TRUE(test::spinUntil([&] { return !factory->opened.empty(); }));
    EXPECT_EQ(factory->opened[0].kind, "person");
    EXPECT_FALSE(factory->opened[0].id.isEmpty());
    EXPECT_EQ(factory->opened[0].second, names()[1]);
    window->nav->pop();
    ASSERT_TRUE(test::spinUntil([&] { return searches().size() == 1; }));
}

TEST_F(People, ALongPressOrRightClickRenamesAndCombiningTakesTheOtherOffTheList)
{
    addMeetingNaming("m4", "Maja");
    openList();
    ASSERT_EQ(names().size(), 3);

    // The actions of a person of the list: no page entry, no removal.
    rightClick("Maya");
    auto* actions = waitFor<QWidget>("personActions");
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->findChild<QLabel*>("personName")->text(), "Maya");
    EXPECT_FALSE(actions->findChild<toolkit::SheetRow*>("openPage"));
    EXPECT_FALSE(actions->findChild<toolkit::SheetRow*>("remove"));
    backend.clearRequests();
    clickRow("fixName");
    answerPrompt("Maya Lindqvist");
    ASSERT_TRUE(test::spinUntil([&] { return names().contains("Maya Lindqvist"); }));
    EXPECT_FALSE(names().contains("Maya"));
    EXPECT_EQ(searches().size(), 1);

    // Maja is Maya misheard: her name is taken, so the two are combined and she leaves the list.
    holdPress("Maja");
    clickRow("fixName");
    answerPrompt("maya lindqvist");
    clickButton(en->combineAction());
    ASSERT_TRUE(test::spinUntil([&] { return names().size() == 2; }));
    EXPECT_FALSE(names().contains("Maja"));
    EXPECT_TRUE(names().contains("Maya Lindqvist"));
    EXPECT_EQ(stateful->state().meetings["m4"].record["speaker_names"]["SPEAKER_00"], "Maya Lindqvist");
    EXPECT_EQ(rowData(int(names().indexOf("Maya Lindqvist")), toolkit::ListRowDelegate::TrailingTextRole), "met 3×");
}

TEST_F(People, AnEmailSetFromTheListShowsInItsRowAndCancellingSendsNothing)
{
    openList();
    backend.clearRequests();
    rightClick("Maya");
    clickRow("email");
    answerPrompt("maya@example.com", true);
    ASSERT_TRUE(test::spinUntil([&] { return !topLayer(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend.requests().isEmpty());

    rightClick("Maya");
    clickRow("email");
    answerPrompt(" maya@example.com ");
    const auto subtitle = [&] { return rowData(int(names().indexOf("Maya")), toolkit::ListRowDelegate::SubtitleRole); };
    ASSERT_TRUE(test::spinUntil([&] { return subtitle() == "maya@example.com"; }));
    ASSERT_EQ(searches().size(), 1);
}

// A change of a person's actions that the backend refuses says why in the window, instead of closing the dialog
// without a word while the person stays as they were: a new name, an e-mail, and combining with the person who
// has the name.
TEST_F(People, AChangeOfThePersonsActionsTheBackendRefusesSaysWhy)
{
    addMeetingNaming("m4", "Maja");
    const QString maja = idOf("Maja");
    struct Case
    {
        const char* row;
        QString typed;
        bool combine;
        const char* refusedMethod;
        QString refusedPath;
        QString said;
    };
    const Case cases[] = {
        {"fixName", "Maja Berg", false, "PATCH", "/api/people/" + maja, en->couldNotSaveTryAgain()},
        {"email", "maja@example.com", false, "PATCH", "/api/people/" + maja, en->couldNotSaveTryAgain()},
        {"fixName", "Maya", true, "POST", "/api/people/" + maja + "/merge", en->couldNotMergeTryAgain()},
    };
    openList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusedPath.toStdString() + " " + c.typed.toStdString());
        messages().clear();
        backend.on(c.refusedMethod, c.refusedPath).next(500);
        rightClick("Maja");
        clickRow(c.row);
        answerPrompt(c.typed);
        if (c.combine)
            clickButton(en->combineAction());
        ASSERT_TRUE(test::spinUntil([&] { return !messages().isEmpty(); }));
        EXPECT_EQ(messages(), QStringList{c.said});
        ASSERT_TRUE(test::spinUntil([&] { return !topLayer(); }));
        window->layers()->snackbars().hideCurrent();
    }
    EXPECT_EQ(idOf("Maja"), maja);
    EXPECT_TRUE(names().contains("Maja"));
}

// A person's page, drawn from the overviews the test writes or from the stateful backend's.
class PersonPageTest : public PeopleAndTeams
{
protected:
    PersonScreen* open(const QString& id, std::optional<QString> name = std::nullopt)
    {
        page = show(new PersonScreen(id, name, en));
        test::spinUntil([&] { return page->state()->loaded || page->state()->error; });
        QCoreApplication::processEvents();
        return page;
    }
    QStringList texts(const char* name) const { return rowTitles(page->list(), QString::fromLatin1(name)); }
    QString metLine() const { return page->content()->findChild<QLabel*>("metLine")->text(); }
    // The section headings, as painted: in capitals.
    QStringList headings() const
    {
        QStringList out;
        for (const PageRow& row : page->list()->rows()->rows())
            if (row.kind == PageRow::Kind::Heading)
                out << row.title.toUpper();
        return out;
    }

    PersonScreen* page = nullptr;
};

class PersonPage : public PersonPageTest
{
protected:
    PersonPage()
    {
        const Json maya{{"id", "p1"}, {"name", "Maya"}, {"email", "maya@example.com"}, {"meet_count", 2}};
        overviews["p1"] = {{"person", maya},
                           {"meetings", Json::array({{{"id", "m1"}, {"title", "Weekly product sync"}, {"started_at", "2025-03-03T09:00:00Z"}, {"duration_sec", 1800}},
                                                     {{"id", "m2"}, {"title", "Call with Northwind"}, {"started_at", "2025-03-04T14:00:00Z"}, {"duration_sec", 2100}}})},
                           {"open_tasks", Json::array({{{"task", "Order translated screenshots"}, {"due", "Friday"}, {"meeting_title", "Weekly product sync"}, {"meeting_id", "m1"}},
                                                       {{"task", "Send the contract to legal"}, {"due", "March 31"}, {"meeting_title", "Call with Northwind"}, {"meeting_id", "m2"}}})},
                           {"done_tasks", Json::array()}};
        overviews["p3"] = {{"person", {{"id", "p3"}, {"name", "Émile"}, {"meet_count", 0}}}};
        backend.on("GET", "/api/people/{pid}/overview").handle([this](Request& r) {
            const std::string id = r.params.value("pid").toStdString();
            return overviews.contains(id) ? Reply::json(200, overviews[id]) : Reply::json(404, {{"error", "This person does not exist."}});
        });
    }
    Json overviews = Json::object();
};

TEST_F(PersonPage, HeaderTasksAndMeetingsTogether)
{
    open("p1", QString("Maya"));
    EXPECT_EQ(page->appBar()->title(), "Maya");
    EXPECT_EQ(metLine(), "Met 2 times · 1 h 5 m together");
    // Maya's items: owned by her name and by the speaker label the meetings gave her.
    EXPECT_EQ(texts("openTask"), QStringList({"Order translated screenshots", "Send the contract to legal"}));
    EXPECT_EQ(texts("meeting"), QStringList({"Weekly product sync", "Call with Northwind"}));
    EXPECT_EQ(headings(), QStringList({"OPEN TASKS", "MEETINGS TOGETHER"}));
}

// The header's avatar takes the theme's colours: a page open while the theme changes must look like one opened after.
TEST_F(PersonPage, TheAvatarFollowsAChangeOfTheme)
{
    auto avatarImage = [this] { return page->content()->findChild<toolkit::Avatar*>()->grab().toImage(); };
    const auto theme = [](bool dark) { toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), dark).apply(*qApp); };
    theme(false);
    open("p1");
    const QImage light = avatarImage();
    theme(true);
    open("p1");
    const QImage dark = avatarImage();
    ASSERT_NE(dark, light);
    theme(false);
    EXPECT_TRUE(test::spinUntil([&] { return avatarImage() == light; }));
}

TEST_F(PersonPage, NeverMetShowsItsEmptySections)
{
    open("p3");
    EXPECT_EQ(page->appBar()->title(), QString::fromUtf8("Émile"));
    EXPECT_EQ(metLine(), "Not met yet");
    EXPECT_EQ(headings(), QStringList({"OPEN TASKS", "MEETINGS TOGETHER"}));
    EXPECT_TRUE(texts("openTask").isEmpty());
}

TEST_F(PersonPage, DeliveredTasksHaveTheirOwnSection)
{
    overviews["p1"]["done_tasks"] = overviews["p1"]["open_tasks"];
    overviews["p1"]["open_tasks"] = Json::array();
    open("p1");
    EXPECT_EQ(texts("doneTask"), QStringList({"Order translated screenshots", "Send the contract to legal"}));
    EXPECT_EQ(headings(), QStringList({"OPEN TASKS", "DELIVERED", "MEETINGS TOGETHER"}));
}

TEST_F(PersonPage, AFailureBeforeAnySuccessShowsTheBackendsMessageThenALaterOneKeepsThePage)
{
    backend.on("GET", "/api/people/p1/overview").next(404, {{"error", "This person does not exist."}});
    open("p1", QString("Maya"));
    EXPECT_EQ(page->appBar()->title(), "Maya");
    EXPECT_FALSE(page->state()->loaded);
    EXPECT_EQ(page->findChild<toolkit::WaitingView*>()->text(), "This person does not exist.");
    // Nobody to edit yet.
    EXPECT_FALSE(page->editButton()->isVisibleTo(page));
    // The message can be pulled down to load again.
    test::pullDown(page->findChild<toolkit::WaitingView*>());
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->loaded; }));

    test::await(page->state()->load());
    ASSERT_TRUE(page->state()->loaded);
    EXPECT_TRUE(page->editButton()->isVisibleTo(page));
    backend.on("GET", "/api/people/p1/overview").next(500);
    test::await(page->state()->load());
    QCoreApplication::processEvents();
    EXPECT_EQ(texts("meeting").size(), 2);
    EXPECT_EQ(page->content()->findChild<QLabel*>("error")->text(), en->couldNotLoadPerson());
}

TEST_F(PersonPage, OpeningAMeetingAndComingBackLoadsAgain)
{
    open("p1");
    backend.clearRequests();
    clickListRow(page->list(), rowOf(page->list(), "openTask", 1));
    ASSERT_TRUE(test::spinUntil([&] { return !factory->opened.empty(); }));
    EXPECT_EQ(factory->opened[0].id, "m2");
    EXPECT_EQ(backend.count("GET", "/api/people/p1/overview"), 0);
    window->nav->pop();
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("GET", "/api/people/p1/overview") == 1; }));
}

// Thousands of meetings together are rows painted from a model: the page builds no widget per row. The keyboard
// moves over the rows that open something, past the headings, and Enter opens the one it is on.
TEST_F(PersonPage, ManyMeetingsBuildNoWidgetPerRowAndEnterOpensOne)
{
    open("p1");
    const qsizetype few = page->findChildren<QWidget*>().size();
    Json meetings = Json::array();
    for (int i = 0; i < 10000; ++i)
        meetings.push_back({{"id", "bulk" + std::to_string(i)}, {"title", "Meeting " + std::to_string(i)}, {"duration_sec", 60}});
    overviews["p1"]["meetings"] = meetings;
    test::await(page->state()->load());
    QCoreApplication::processEvents();
    EXPECT_EQ(texts("meeting").size(), 10000);
    EXPECT_LT(page->findChildren<QWidget*>().size(), few + 20);

    PageRowList* list = page->list();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(rowOf(list, "openTask", 1), 0));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), rowOf(list, "meeting"));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !factory->opened.empty(); }));
    EXPECT_EQ(factory->opened[0].id, "bulk1");
}

class PersonOfTheBackend : public PersonPageTest
{
protected:
    QStringList headerTexts() const
    {
        QStringList out;
        for (auto* label : page->content()->findChild<QWidget*>("header")->findChildren<QLabel*>())
            out << label->text();
        return out;
    }
};

TEST_F(PersonOfTheBackend, ThePageListsTheTasksThePersonOwns)
{
    // Owners are matched ignoring case and space; a label counts once the meeting named its speaker.
    stateful->state().meetings["m1"].record["summary_json"]["action_items"][2]["owner"] = " MAYA";
    open(idOf("Maya"));
    EXPECT_EQ(texts("openTask"), QStringList({"Send the contract to legal", "Order translated screenshots"}));
    EXPECT_EQ(texts("doneTask"), QStringList({"Check the installer"}));
    open(idOf("Ana Ruiz"));
    EXPECT_EQ(texts("openTask"), QStringList({"Book the room", "Send the crash report summary"}));
    EXPECT_TRUE(texts("doneTask").isEmpty());
}

TEST_F(PersonOfTheBackend, TheEditButtonSetsTheEmailRenamesAndAfterCombiningShowsWhoKeptTheName)
{
    addMeetingNaming("m4", "Maja");
    const QString maja = idOf("Maja");
    const QString maya = idOf("Maya");
    open(maja);
    const QString overview = "/api/people/" + maja + "/overview";
    backend.clearRequests();

    // Cancelling a dialog sends nothing and loads nothing.
    QTest::mouseClick(page->editButton(), Qt::LeftButton);
    auto* actions = waitFor<QWidget>("personActions");
    ASSERT_TRUE(actions);
    EXPECT_FALSE(actions->findChild<toolkit::SheetRow*>("openPage"));
    EXPECT_FALSE(actions->findChild<toolkit::SheetRow*>("remove"));
    clickRow("email");
    answerPrompt("maja@example.com", true);
    ASSERT_TRUE(test::spinUntil([&] { return !topLayer(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend.requests().isEmpty());

    QTest::mouseClick(page->editButton(), Qt::LeftButton);
    clickRow("email");
    answerPrompt("maja@example.com");
    ASSERT_TRUE(test::spinUntil([&] { return headerTexts().contains("maja@example.com"); }));
    EXPECT_EQ(backend.count("GET", overview), 1);

    QTest::mouseClick(page->editButton(), Qt::LeftButton);
    clickRow("fixName");
    answerPrompt("Maja Berg");
    ASSERT_TRUE(test::spinUntil([&] { return page->appBar()->title() == "Maja Berg"; }));

    // Maya has that name: combined, Maja is gone and the page shows Maya with all three meetings.
    QTest::mouseClick(page->editButton(), Qt::LeftButton);
    clickRow("fixName");
    answerPrompt("Maya");
    clickButton(en->combineAction());
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->personId == maya && texts("meeting").size() == 3; }));
    EXPECT_EQ(page->appBar()->title(), "Maya");
    EXPECT_EQ(texts("openTask"), QStringList({"Send the contract to legal", "Order translated screenshots"}));
    EXPECT_TRUE(page->state()->error == std::nullopt);
    EXPECT_EQ(backend.count("GET", "/api/people/" + maya + "/overview"), 1);
}

} // namespace
