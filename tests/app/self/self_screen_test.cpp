#include "support/api_fixture.h"
#include "support/screen_window.h"

#include "app/self/self_rows.h"
#include "app/self/self_screen.h"
#include "app/self/self_sheets.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "app/common/navigation.h"
#include "app/common/screen_factory.h"
#include "app/tasks/task_due.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "toolkit/chip.h"
#include "toolkit/controls.h"
#include "toolkit/empty_state.h"
#include "toolkit/sheet_row.h"

#include "app/l10n/gen/app_localizations.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QListView>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using apitest::Reply;
using self_notes::Kind;
using Type = SelfRowModel::Type;

// Pages the space opens, kept so a test can close them with a result.
class StubPage final : public toolkit::Page
{
public:
    explicit StubPage(QString what) : what(std::move(what)) {}
    QString what;
};

class RecordingFactory final : public ScreenFactory
{
public:
    toolkit::Page* detail(const QString& meetingId, std::optional<Json>) override
    {
        opened << QStringLiteral("detail:") + meetingId;
        return last = new StubPage(opened.last());
    }
    toolkit::Page* recording(RecordingScreenArgs args) override
    {
        opened << QStringLiteral("recording:%1").arg(args.selfNote ? "self" : "meeting");
        return last = new StubPage(opened.last());
    }
    QStringList opened;
    QPointer<toolkit::Page> last;
};

Json item(const char* meeting, int idx, const char* text, const char* started, Json extra = Json::object())
{
    Json out = {{"meeting_id", meeting}, {"idx", idx}, {"text", text}, {"started_at", started}};
    for (auto& [k, v] : extra.items())
        out[k] = v;
    return out;
}

Json everyKind()
{
    return {
        {"talks", Json::array({{{"id", "n1"}, {"title", "Morning walk"}, {"summary", "Plans for the garden"},
                                {"started_at", "2026-03-02T07:30:00Z"}},
                               {{"id", "n2"}, {"started_at", "2026-03-03T07:30:00Z"}}})},
        {"todos", Json::array({{{"meeting_id", "n1"}, {"idx", 0}, {"task", "Book the dentist"}, {"started_at", "2026-03-02T07:30:00Z"}},
                               {{"meeting_id", "n2"}, {"idx", 0}, {"task", "Pay the rent"}, {"started_at", "2026-03-03T07:30:00Z"},
                                {"pinned", true}},
                               {{"meeting_id", "n2"}, {"idx", 1}, {"task", "Old errand"}, {"started_at", "2026-03-03T07:30:00Z"},
                                {"done", true}}})},
        {"reminders", Json::array({item("n1", 0, "Call mum on Sunday", "2026-03-02T07:30:00Z")})},
        {"ideas", Json::array({item("n1", 0, "A shed for the garden", "2026-03-02T07:30:00Z"),
                               item("n2", 0, "Learn the cello", "2026-03-03T07:30:00Z")})},
        {"decisions", Json::array({item("n2", 0, "No phone after ten", "2026-03-03T07:30:00Z")})},
        {"processing", 0},
    };
}

class SelfSpace : public apitest::ApiTest
{
protected:
    SelfSpace()
    {
        signedIn();
        app_l10n::set(en);
        ScreenFactory::setInstance(factory);
        Clock::setInstance(clock);
    }
    ~SelfSpace() override
    {
        window.reset();
        ScreenFactory::setInstance(nullptr);
        Clock::setInstance(nullptr);
        app_l10n::set(nullptr);
        resetIntervals();
    }

    // Opens the space over home with the backend answering `data`, and waits for the first answer.
    void open(const Json& data)
    {
        backend.on("GET", "/api/self").reply(200, data);
        openWithoutWaiting();
        ASSERT_TRUE(test::spinUntil([&] { return screen->state()->data().has_value(); }));
    }
    void openWithoutWaiting()
    {
        window = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        screen = new SelfScreen(nullptr, en);
        shown = window->nav->push(screen);
    }

    // The rows as the list shows them: a heading, an item's title, or the line of the other rows.
    QStringList rows() const
    {
        QStringList out;
        const SelfRowModel* model = screen->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const auto* row = model->rowAt(i);
            switch (row->type) {
            case Type::header:
                out << QStringLiteral("# ") + row->title;
                break;
            case Type::item:
                out << row->title;
                break;
            case Type::writingUp:
                out << QStringLiteral("… ") + row->title;
                break;
            case Type::nothingMatches:
                out << QStringLiteral("? ") + row->title;
                break;
            case Type::footer:
            case Type::spacer:
                break;
            }
        }
        return out;
    }
    bool showsEmptyState() const
    {
        return screen->emptyState()->isVisibleTo(screen) && !screen->list()->isVisibleTo(screen);
    }
    int loads() const { return backend.count("GET", "/api/self"); }
    // The text field of the open edit dialog.
    QPlainTextEdit* editor() const
    {
        toolkit::Layer* top = window->layers()->topLayer();
        return top ? top->findChild<QPlainTextEdit*>() : nullptr;
    }

    // Clicks a part of an item's row: its leading box, its alarm button, or its text.
    enum class Part { leading, trailing, text };
    void click(const QString& title, Part part)
    {
        const SelfRowModel* model = screen->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const auto* row = model->rowAt(i);
            if (row->type != Type::item || row->title != title)
                continue;
            const QModelIndex index = model->index(i);
            screen->list()->scrollTo(index);
            const auto parts = SelfRowDelegate::partsOf(screen->list()->visualRect(index), Qt::LeftToRight,
                                                        row->kind == Kind::todos || row->kind == Kind::reminders);
            const QPoint at = part == Part::leading ? parts.leading.center()
                              : part == Part::trailing ? parts.trailing.center()
                                                       : parts.text.center();
            QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, at);
            return;
        }
        ADD_FAILURE() << "no row " << title.toStdString();
    }
    // Presses the row of the open sheet or dialog with that name.
    void choose(const char* name)
    {
        QWidget* row = nullptr;
        ASSERT_TRUE(test::spinUntil([&] {
            toolkit::Layer* top = window->layers()->topLayer();
            row = top ? top->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
            return row && row->isVisible();
        })) << name;
        QTest::mouseClick(row, Qt::LeftButton);
    }

    std::shared_ptr<const AppLocalizations> en{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(u"en"))};
    std::shared_ptr<RecordingFactory> factory = std::make_shared<RecordingFactory>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC));
    std::unique_ptr<screentest::ScreenWindow> window;
    SelfScreen* screen = nullptr;
    QCoro::Task<QVariant> shown;
};

TEST_F(SelfSpace, ShowsEveryKindUnderItsHeadingPinnedFirstAndTicksHidden)
{
    open(everyKind());
    EXPECT_EQ(screen->appBar()->title(), "Self");
    EXPECT_FALSE(showsEmptyState());
    EXPECT_EQ(rows(), (QStringList{"# TO-DOS", "Pay the rent", "Book the dentist", "# REMINDERS", "Call mum on Sunday",
                                   "# IDEAS", "Learn the cello", "A shed for the garden", "# DECISIONS",
                                   "No phone after ten", "# TALKS", "Self note", "Morning walk"}));
    EXPECT_EQ(screen->model()->rowAt(rows().indexOf("Morning walk"))->subtitle, "Mon 2 Mar, 7:30 AM — Plans for the garden");
    EXPECT_EQ(screen->model()->rowAt(rows().indexOf("Pay the rent"))->item.value("pinned", false), true);

    // Shown completed: the ticked to-do comes back, and the button says what it does now.
    EXPECT_EQ(screen->completedButton()->toolTip(), "Show completed");
    QTest::mouseClick(screen->completedButton(), Qt::LeftButton);
    EXPECT_TRUE(rows().contains("Old errand"));
    EXPECT_EQ(screen->completedButton()->toolTip(), "Hide completed");

    // Oldest first through the sort menu.
    QAction* oldest = screen->sortButton()->menu()->actions().at(1);
    EXPECT_EQ(oldest->text(), "Oldest first");
    oldest->trigger();
    EXPECT_EQ(screen->state()->sort(), ListSort::oldest);
    EXPECT_TRUE(oldest->isChecked());
    EXPECT_EQ(rows().mid(rows().indexOf("# IDEAS"), 3), (QStringList{"# IDEAS", "A shed for the garden", "Learn the cello"}));
}

TEST_F(SelfSpace, SearchAndSectionsDecideWhatIsListed)
{
    open(everyKind());
    QTest::mouseClick(screen->chip("Ideas"), Qt::LeftButton);
    EXPECT_EQ(screen->state()->section(), "Ideas");
    EXPECT_TRUE(screen->chip("Ideas")->isChecked());
    EXPECT_FALSE(screen->chip("All")->isChecked());
    EXPECT_EQ(rows(), (QStringList{"# IDEAS", "Learn the cello", "A shed for the garden"}));
    // Tapping the selected chip keeps it.
    QTest::mouseClick(screen->chip("Ideas"), Qt::LeftButton);
    EXPECT_TRUE(screen->chip("Ideas")->isChecked());

    QTest::keyClicks(screen->searchField(), "  GARDEN ");
    EXPECT_EQ(screen->state()->query(), "GARDEN");
    EXPECT_EQ(rows(), (QStringList{"# IDEAS", "A shed for the garden"}));
    // Found only in a talk: the ideas section is empty, but something matched, so no "nothing matches" line.
    screen->searchField()->setText("plans");
    EXPECT_EQ(rows(), QStringList());
    // Nothing anywhere: the line shows whatever the section.
    screen->searchField()->setText("xylophone");
    EXPECT_EQ(rows(), QStringList{"? Nothing matches \"xylophone\"."});

    QTest::mouseClick(screen->chip("All"), Qt::LeftButton);
    screen->searchField()->setText("rent");
    EXPECT_EQ(rows(), (QStringList{"# TO-DOS", "Pay the rent"}));
}

TEST_F(SelfSpace, EveryToDoTickedKeepsItsHeading)
{
    Json data = everyKind();
    for (Json& todo : data["todos"])
        todo["done"] = true;
    open(data);
    QTest::mouseClick(screen->chip("To-dos"), Qt::LeftButton);
    EXPECT_EQ(rows(), QStringList{"# TO-DOS"});
    QTest::mouseClick(screen->completedButton(), Qt::LeftButton);
    EXPECT_EQ(rows(), (QStringList{"# TO-DOS", "Pay the rent", "Old errand", "Book the dentist"}));
}

TEST_F(SelfSpace, TheEmptyStateShowsWithoutNotesWhateverTheQuery)
{
    open({{"todos", Json::array({{{"meeting_id", "n1"}, {"idx", 0}, {"task", "orphan"}}})}, {"processing", 0}});
    EXPECT_TRUE(showsEmptyState());
    EXPECT_EQ(screen->emptyState()->bodyLabel()->text(), en->selfEmptyBody());
    screen->searchField()->setText("zzz");
    EXPECT_TRUE(showsEmptyState());
}

TEST_F(SelfSpace, ReloadsEverySixSecondsOnlyWhileANoteIsWrittenUp)
{
    backend.on("GET", "/api/self")
        .next(200, {{"processing", 2}})
        .next(200, {{"processing", 1}})
        .reply(200, everyKind());
    openWithoutWaiting();
    ASSERT_TRUE(test::spinUntil([&] { return screen->state()->data().has_value(); }));
    // Two notes in the works and none written: no empty state, the line instead, and the timer.
    EXPECT_FALSE(showsEmptyState());
    EXPECT_EQ(rows(), QStringList{"… 2 notes are being written up…"});
    QTimer* timer = screen->state()->pollTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 6000);

    // Each tick loads; the load that finds nothing in the works stops the timer.
    QMetaObject::invokeMethod(timer, "timeout");
    ASSERT_TRUE(test::spinUntil([&] { return rows() == QStringList{"… One note is being written up…"}; }));
    EXPECT_EQ(screen->state()->pollTimer(), timer);
    QMetaObject::invokeMethod(timer, "timeout");
    ASSERT_TRUE(test::spinUntil([&] { return !screen->state()->pollTimer(); }));
    EXPECT_EQ(loads(), 3);
    EXPECT_EQ(rows().first(), "# TO-DOS");
}

TEST_F(SelfSpace, OneNoteInTheWorksHasItsOwnLineAndTheTimerIsNeverDoubled)
{
    open({{"talks", Json::array({{{"id", "n1"}, {"title", "t"}}})}, {"processing", 1}});
    EXPECT_EQ(rows().first(), "… One note is being written up…");
    QTimer* timer = screen->state()->pollTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 6000);
    test::await(screen->state()->load());
    EXPECT_EQ(screen->state()->pollTimer(), timer);
}

TEST_F(SelfSpace, AFailedFirstLoadShowsTheTextAndALaterFailureKeepsTheNotes)
{
    backend.on("GET", "/api/self").next(500).reply(200, everyKind());
    openWithoutWaiting();
    ASSERT_TRUE(test::spinUntil([&] { return screen->state()->error().has_value(); }));
    EXPECT_EQ(screen->waitingText(), "Could not load your Self space. Pull to retry.");
    test::await(screen->state()->load());
    ASSERT_TRUE(screen->state()->data().has_value());
    EXPECT_FALSE(screen->state()->error().has_value());

    backend.on("GET", "/api/self").reply(Reply::dropped());
    test::await(screen->state()->load());
    EXPECT_FALSE(screen->state()->error().has_value());
    EXPECT_TRUE(rows().contains("Pay the rent"));
}

TEST_F(SelfSpace, PinningShowsAtOnceSendsAndIsUndoneWhenRefused)
{
    open(everyKind());
    backend.on("POST", "/api/self/pin").next(Reply::json(200, Json::object()).held()).reply(500);
    screen->list()->setFocus();
    detach(screen->itemMenu(Kind::ideas, everyKind()["ideas"][0]));
    choose("pin");
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    // Pinned before the answer: first among the ideas.
    EXPECT_EQ(rows().mid(rows().indexOf("# IDEAS"), 2), (QStringList{"# IDEAS", "A shed for the garden"}));
    const Json sent = backend.requestsTo("POST", "/api/self/pin").first().json();
    EXPECT_EQ(sent, (Json{{"meeting_id", "n1"}, {"list", "key_points"}, {"idx", 0}, {"text", "A shed for the garden"}, {"on", true}}));
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return loads() == 2; }));

    // Refused: the old value is back, the message shows, and nothing reloads.
    detach(screen->itemMenu(Kind::decisions, everyKind()["decisions"][0]));
    choose("pin");
    ASSERT_TRUE(test::spinUntil([&] { return window->messages.contains("Could not pin — try again."); }));
    EXPECT_FALSE(screen->model()->rowAt(rows().indexOf("No phone after ten"))->item.value("pinned", false));
    EXPECT_EQ(loads(), 2);
}

TEST_F(SelfSpace, TickingAToDoSendsDoneAndAFailureQuietlyPutsItBack)
{
    open(everyKind());
    backend.on("POST", "/api/meetings/{id}/tasks/{idx}/done").next(200).reply(500);
    click("Book the dentist", Part::leading);
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("POST", "/api/meetings/n1/tasks/0/done") == 1; }));
    EXPECT_EQ(backend.requestsTo("POST", "/api/meetings/n1/tasks/0/done").first().json(), (Json{{"done", true}}));
    EXPECT_FALSE(rows().contains("Book the dentist"));
    EXPECT_EQ(loads(), 1);

    QTest::mouseClick(screen->completedButton(), Qt::LeftButton);
    click("Book the dentist", Part::leading);
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("POST", "/api/meetings/n1/tasks/0/done") == 2; }));
    ASSERT_TRUE(test::spinUntil([&] {
        return screen->model()->rowAt(rows().indexOf("Book the dentist"))->item.value("done", false) == true;
    }));
    EXPECT_EQ(backend.requestsTo("POST", "/api/meetings/n1/tasks/0/done").last().json(), (Json{{"done", false}}));
    EXPECT_TRUE(window->messages.isEmpty());
}

TEST_F(SelfSpace, DeletingHidesAtOnceAndAFailedDeleteComesBackWithTheReload)
{
    open(everyKind());
    backend.on("PATCH", "/api/meetings/{id}/minutes/items").next(200).reply(500);
    screen->list()->setFocus();
    screen->list()->setCurrentIndex(screen->model()->index(rows().indexOf("Learn the cello")));
    QTest::keyClick(screen->list(), Qt::Key_Delete);
    EXPECT_FALSE(rows().contains("Learn the cello"));
    // The backend still has it: the reload brings it back.
    ASSERT_TRUE(test::spinUntil([&] { return rows().contains("Learn the cello"); }));
    EXPECT_EQ(loads(), 2);
    EXPECT_EQ(backend.requestsTo("PATCH", "/api/meetings/n2/minutes/items").first().json(),
              (Json{{"kind", "key_points"}, {"idx", 0}, {"delete", true}}));

    detach(screen->itemMenu(Kind::reminders, everyKind()["reminders"][0]));
    choose("delete");
    ASSERT_TRUE(test::spinUntil([&] { return !rows().contains("Call mum on Sunday"); }));
    ASSERT_TRUE(test::spinUntil([&] { return rows().contains("Call mum on Sunday"); }));
    EXPECT_EQ(loads(), 3);
    EXPECT_EQ(window->messages, QStringList{"Could not delete — try again."});
}

TEST_F(SelfSpace, RelatedIdeasComeFromEveryIdeaAndOpenTheirNote)
{
    Json data = everyKind();
    data["ideas"].push_back(item("n3", 2, "Paint the shed green", "2026-03-04T07:30:00Z"));
    open(data);
    // The search hides the related idea; the sheet still finds it.
    screen->state()->setQuery(QStringLiteral("garden"));
    ASSERT_FALSE(rows().contains("Paint the shed green"));

    detach(screen->itemMenu(Kind::ideas, data["ideas"][0]));
    choose("related");
    choose("related"); // the one related idea's row
    ASSERT_TRUE(test::spinUntil([&] { return !factory->opened.isEmpty(); }));
    EXPECT_EQ(factory->opened, QStringList{"detail:n3"});
    window->nav->pop();

    detach(screen->itemMenu(Kind::ideas, data["ideas"][1]));
    choose("related");
    QLabel* nothing = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        toolkit::Layer* top = window->layers()->topLayer();
        nothing = top ? top->findChild<QLabel*>(QStringLiteral("nothingRelated")) : nullptr;
        return nothing && nothing->isVisible();
    }));
    EXPECT_EQ(nothing->text(), "Nothing related yet — keep thinking out loud.");
    EXPECT_EQ(window->layers()->topLayer()->findChild<QWidget*>(QStringLiteral("related")), nullptr);
    window->layers()->topLayer()->close(QVariant());
    ASSERT_TRUE(test::spinUntil([&] { return window->layers()->layerCount() == 0; }));

    // Only ideas offer it.
    for (bool idea : {false, true}) {
        std::unique_ptr<QWidget> menu(self_sheets::itemMenu(false, idea, *en));
        EXPECT_EQ(menu->findChild<QWidget*>(QStringLiteral("related")) != nullptr, idea);
    }
}

TEST_F(SelfSpace, EditingSendsAChangedTextOnly)
{
    open(everyKind());
    backend.on("PATCH", "/api/meetings/{id}/minutes/items").next(200).reply(500);
    for (const char* typed : {"  ", "Learn the cello"}) {
        detach(screen->editItem(Kind::ideas, everyKind()["ideas"][1]));
        ASSERT_TRUE(test::spinUntil([&] { return editor() != nullptr; }));
        auto* field = editor();
        EXPECT_EQ(field->toPlainText(), "Learn the cello");
        field->setPlainText(typed);
        choose("save");
        ASSERT_TRUE(test::spinUntil([&] { return window->layers()->layerCount() == 0; }));
    }
    EXPECT_EQ(backend.count("PATCH", "/api/meetings/n2/minutes/items"), 0);

    detach(screen->editItem(Kind::ideas, everyKind()["ideas"][1]));
    ASSERT_TRUE(test::spinUntil([&] { return editor() != nullptr; }));
    editor()->setPlainText("  Learn the viola\n");
    choose("save");
    ASSERT_TRUE(test::spinUntil([&] { return loads() == 2; }));
    EXPECT_EQ(backend.requestsTo("PATCH", "/api/meetings/n2/minutes/items").first().json(),
              (Json{{"kind", "key_points"}, {"idx", 0}, {"text", "Learn the viola"}}));

    test::await(screen->state()->editItem(Kind::decisions, everyKind()["decisions"][0], "Phones off at ten"));
    EXPECT_EQ(window->messages, QStringList{"Could not save — try again."});
    EXPECT_EQ(loads(), 3);
}

TEST_F(SelfSpace, NotesOpenTheirMeetingAndANewNoteReloadsOnlyWhenKept)
{
    open(everyKind());
    click("Morning walk", Part::text);
    ASSERT_EQ(factory->opened, QStringList{"detail:n1"});
    EXPECT_EQ(window->nav->top(), factory->last.data());
    window->nav->pop();
    ASSERT_TRUE(test::spinUntil([&] { return loads() == 2; }));
    click("No phone after ten", Part::text);
    ASSERT_EQ(factory->opened.last(), "detail:n2");
    window->nav->pop();
    ASSERT_TRUE(test::spinUntil([&] { return loads() == 3; }));

    QTest::mouseClick(screen->talkButton(), Qt::LeftButton);
    ASSERT_EQ(factory->opened.last(), "recording:self");
    factory->last->finish(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(loads(), 3);
    QTest::mouseClick(screen->talkButton(), Qt::LeftButton);
    factory->last->finish(true);
    ASSERT_TRUE(test::spinUntil([&] { return loads() == 4; }));
}

TEST_F(SelfSpace, ToDosShowTheirDueLabelAndOverdueOnesAreMarked)
{
    Json data = everyKind();
    data["todos"][0]["due_date"] = "2026-03-03";
    data["todos"][1]["due_date"] = "2026-03-20";
    open(data);
    for (const char* title : {"Book the dentist", "Pay the rent"}) {
        const auto* row = screen->model()->rowAt(rows().indexOf(title));
        const task_due::Due due = task_due::taskDue(row->item, clock->now());
        ASSERT_TRUE(due.label.has_value()) << title;
        EXPECT_EQ(row->subtitle, *due.label);
        EXPECT_EQ(row->overdue, due.overdue);
    }
    EXPECT_TRUE(screen->model()->rowAt(rows().indexOf("Book the dentist"))->overdue);
    EXPECT_FALSE(screen->model()->rowAt(rows().indexOf("Pay the rent"))->overdue);
}

TEST_F(SelfSpace, AReminderInThePastIsRefused)
{
    open(everyKind());
    for (const QDateTime& when : {clock->now().addSecs(-60), clock->now()}) {
        test::await(screen->state()->remindMe("self-n1-0", "Book the dentist", when));
        EXPECT_EQ(window->messages, QStringList{"Pick a time in the future."});
        window->messages.clear();
        navigation::hideMessage(screen);
    }
}

} // namespace
