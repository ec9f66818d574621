// test-env: dbus
// The task list's state on its own, without a page or a window: a host that notes what it was asked to open,
// share or offer for undoing, over the stateful test backend.
#include "tasks_fixture.h"

#include "support/notification_server.h"

#include "app/backend/meeting_record.h"
#include "platform/local_notifications.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>

namespace taskstest {
namespace {

namespace mr = meeting_record;
using test::NotificationServer;

class FakeHost final : public TasksScreenHost
{
public:
    struct Opened
    {
        QString meetingId;
        std::optional<Json> focus;
    };
    struct Undo
    {
        QString text;
        std::chrono::milliseconds shownFor;
        std::function<void()> undo;
    };

    QCoro::Task<> openMeeting(QString meetingId, std::optional<Json> focus) override
    {
        opened.push_back({meetingId, std::move(focus)});
        co_return;
    }
    QCoro::Task<> shareText(QString text, QString subject) override
    {
        shared.push_back({{}, text, subject});
        co_return;
    }
    QCoro::Task<> shareFiles(QStringList files, QString subject) override
    {
        shared.push_back({files, {}, subject});
        co_return;
    }
    void offerUndo(QString text, std::chrono::milliseconds shownFor, std::function<void()> undo) override
    {
        undos.push_back({text, shownFor, std::move(undo)});
    }

    std::vector<Opened> opened;
    std::vector<FakeShareService::Shared> shared;
    std::vector<Undo> undos;
};

class TasksState : public Tasks
{
protected:
    TasksState()
    {
        QObject::connect(state.get(), &TasksScreenState::message, [this](const QString& text) { said << text; });
    }
    ~TasksState() override
    {
        // Nothing here ever needed a window.
        EXPECT_TRUE(QApplication::allWidgets().isEmpty());
    }

    void load()
    {
        test::await(state->load());
        ASSERT_TRUE(state->tasks.has_value());
    }
    TaskRef find(const QString& text) const
    {
        for (const TaskRef& task : *state->tasks)
            if (mr::text(*task, "task") == text)
                return task;
        ADD_FAILURE() << "no task " << text.toStdString();
        return std::make_shared<Json>(Json::object());
    }

    FakeHost host;
    std::unique_ptr<TasksScreenState> state = std::make_unique<TasksScreenState>(host, en);
    QStringList said;
};

TEST_F(TasksState, LoadsFiltersAndSaysWhenTheFirstLoadFails)
{
    backend.on("GET", "/api/tasks").next(500, {{"error", "down"}});
    QSignalSpy changed(state.get(), &TasksScreenState::changed);
    test::await(state->load());
    EXPECT_FALSE(state->tasks.has_value());
    EXPECT_EQ(state->error, en->couldNotLoadTasksPull());
    EXPECT_EQ(changed.size(), 1);

    load();
    EXPECT_FALSE(state->error.has_value());
    EXPECT_EQ(changed.size(), 2);
    // Done items are hidden until shown.
    EXPECT_EQ(state->visible().size(), 6u);
    state->flipShowDone();
    EXPECT_EQ(state->visible().size(), 7u);
    state->setOwnerFilter("anna");
    EXPECT_EQ(state->visible().size(), 1u);
    EXPECT_TRUE(state->offersSend());
    EXPECT_EQ(changed.size(), 4);
    // The same filter again changes nothing.
    state->setOwnerFilter("anna");
    EXPECT_EQ(changed.size(), 4);
}

// A tick is saved and offered for undoing; UNDO takes it back without a second offer, also after the list has
// gone; a tick the backend refuses flips back and offers nothing.
TEST_F(TasksState, ATickIsOfferedForUndoingThroughTheHost)
{
    load();
    const TaskRef task = find("Send the installer to Northwind IT");
    QSignalSpy changed(state.get(), &TasksScreenState::changed);
    test::await(state->toggle(task));
    EXPECT_TRUE(mr::flag(*task, "done"));
    EXPECT_GE(changed.size(), 1);
    EXPECT_EQ(backendItem("m2", 0)["done"], true);
    ASSERT_EQ(host.undos.size(), 1u);
    EXPECT_EQ(host.undos[0].text, "Done: Send the installer to Northwind IT");
    EXPECT_EQ(host.undos[0].shownFor, intervals().taskUndo);

    host.undos[0].undo();
    EXPECT_FALSE(mr::flag(*task, "done")) << "taken back at once";
    ASSERT_TRUE(test::spinUntil([&] { return backendItem("m2", 0)["done"] == false; }));
    EXPECT_EQ(host.undos.size(), 1u) << "the undo is silent";

    // The list closes while the offer still shows: UNDO still reaches the backend.
    test::await(state->toggle(task));
    ASSERT_EQ(host.undos.size(), 2u);
    state.reset();
    host.undos[1].undo();
    ASSERT_TRUE(test::spinUntil([&] { return backendItem("m2", 0)["done"] == false; }));
    EXPECT_EQ(doneCalls().size(), 4);
}

// UNDO takes the tick back, whatever happened to the task since: unticked again, it stays unticked; made anew by a
// load, the task the list shows now is the one unticked.
TEST_F(TasksState, UndoTakesTheTickBackOnTheTaskAsItIsNow)
{
    struct Case
    {
        const char* name;
        std::function<void(TaskRef)> meanwhile;
        int doneCalls;
    };
    const Case cases[] = {
        {"unticked meanwhile", [this](TaskRef task) { test::await(state->toggle(task)); }, 2},
        {"loaded again meanwhile", [this](TaskRef) { load(); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        host.undos.clear();
        backend.clearRequests();
        const QString text = "Send the installer to Northwind IT";
        test::await(state->toggle(find(text)));
        ASSERT_EQ(host.undos.size(), 1u);
        c.meanwhile(find(text));

        host.undos[0].undo();
        ASSERT_TRUE(test::spinUntil([&] { return doneCalls().size() >= c.doneCalls && backendItem("m2", 0)["done"] == false; }));
        EXPECT_FALSE(mr::flag(*find(text), "done"));
        EXPECT_EQ(backendItem("m2", 0)["done"], false);
        EXPECT_EQ(doneCalls().size(), c.doneCalls);
    }
}

TEST_F(TasksState, ARefusedTickFlipsBackAndOffersNothing)
{
    load();
    backend.on("POST", "/api/meetings/m2/tasks/0/done").reply(500, {{"error", "down"}});
    const TaskRef task = find("Send the installer to Northwind IT");
    test::await(state->toggle(task));
    EXPECT_FALSE(mr::flag(*task, "done"));
    EXPECT_TRUE(host.undos.empty());
    EXPECT_TRUE(said.isEmpty());
}

// A task ticked and unticked quickly, whose answers come in another order than the clicks: once every answer is
// in, the tick shows what the backend took last, and a refused change does not put back a tick from before it.
TEST_F(TasksState, QuickTicksEndAsTheBackendHasThem)
{
    struct Answer
    {
        bool taken;
        bool held; // answered only once the others are in
    };
    struct Case
    {
        const char* name;
        std::vector<Answer> answers; // one a click, the first ticks
        bool shown;
    };
    const Case cases[] = {
        {"ticked and unticked, both refused", {{false, false}, {false, true}}, false},
        {"ticked, unticked, ticked, the first refused last", {{false, true}, {true, false}, {true, false}}, true},
        {"ticked and unticked, the first taken last", {{true, true}, {false, false}}, true},
    };
    const QString path = "/api/meetings/m2/tasks/0/done";
    const QString text = "Send the installer to Northwind IT";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backendItem("m2", 0)["done"] = false;
        load();
        auto calls = std::make_shared<size_t>(0);
        backend.on("POST", path).handle([this, calls, answers = c.answers](Request& r) {
            const Answer answer = answers.at((*calls)++);
            Reply reply = Reply::json(500, {{"error", "down"}});
            if (answer.taken) {
                backendItem("m2", 0)["done"] = r.json()["done"];
                reply = Reply::json(200, Json::object());
            }
            return answer.held ? reply.held() : reply;
        });
        std::vector<std::shared_ptr<const bool>> clicks;
        for (size_t i = 0; i < c.answers.size(); ++i)
            clicks.push_back(test::leaveRunning(state->toggle(find(text), true)));
        ASSERT_TRUE(test::spinUntil([&] {
            for (size_t i = 0; i < clicks.size(); ++i)
                if (!c.answers[i].held && !*clicks[i])
                    return false;
            return backend.heldCount() == 1;
        }));
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] {
            return std::all_of(clicks.begin(), clicks.end(), [](const auto& ended) { return *ended; });
        }));
        EXPECT_EQ(backendItem("m2", 0)["done"], c.shown);
        EXPECT_EQ(mr::flag(*find(text), "done"), c.shown);
        load();
        EXPECT_EQ(mr::flag(*find(text), "done"), c.shown);
    }
}

TEST_F(TasksState, SharingGoesToTheHostsShareSheet)
{
    load();
    test::await(state->shareTask(find("Send the installer to Northwind IT")));
    ASSERT_EQ(host.shared.size(), 1u);
    EXPECT_EQ(host.shared[0].text,
              "Send the installer to Northwind IT\nOwner: anna\nDue: March 31\nFrom: Call with Northwind (Tessaline)");
    EXPECT_EQ(host.shared[0].subject, "Send the installer to Northwind IT");

    state->setOwnerFilter("anna");
    test::await(state->shareOwnerItems());
    ASSERT_EQ(host.shared.size(), 2u);
    EXPECT_EQ(host.shared[1].subject, "Action items — anna");

    test::await(state->addToCalendar(find("Send the installer to Northwind IT")));
    ASSERT_EQ(host.shared.size(), 3u);
    ASSERT_EQ(host.shared[2].files.size(), 1);
    EXPECT_TRUE(host.shared[2].files[0].endsWith(".ics"));
    EXPECT_EQ(host.shared[2].subject, "Send the installer to Northwind IT");

    // No calendar event: a message, and nothing handed on.
    backend.on("GET", "/api/meetings/m2/tasks/0/ics").reply(500, {{"error", "down"}});
    test::await(state->addToCalendar(find("Send the installer to Northwind IT")));
    EXPECT_EQ(host.shared.size(), 3u);
    EXPECT_EQ(said, QStringList{en->couldNotBuildCalendarEvent()});
}

TEST_F(TasksState, AMeetingOpensThroughTheHostAndTheListLoadsAgainWhenItCloses)
{
    load();
    const auto loads = backend.requestsTo("GET", "/api/tasks").size();
    test::await(state->openMeeting(find("Schedule two training sessions"), true));
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0].meetingId, "m2");
    EXPECT_EQ(host.opened[0].focus, Json({{"idx", 1}, {"task", "Schedule two training sessions"}}));
    EXPECT_EQ(backend.requestsTo("GET", "/api/tasks").size(), loads + 1);

    test::await(state->openMeeting(find("Schedule two training sessions"), false));
    ASSERT_EQ(host.opened.size(), 2u);
    EXPECT_EQ(host.opened[1].focus, std::nullopt);
    // A task without a meeting opens nothing.
    test::await(state->openMeeting(std::make_shared<Json>(Json{{"task", "lost"}}), false));
    EXPECT_EQ(host.opened.size(), 2u);
}

TEST_F(TasksState, AListOlderThanTheOneShownIsNotShown)
{
    load();
    // A refresh is slow to come: the backend answered it before what follows.
    const std::vector<Json> before = test::await(Api::instance().getTasks());
    backend.on("GET", "/api/tasks").next(Reply::json(200, {{"tasks", Json(before)}}).held());
    const std::shared_ptr<const bool> refreshed = test::leaveRunning(state->load());
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));

    // Meanwhile a task is dated, and its meeting opened and closed: the list loads again and shows the date.
    test::await(state->setDueDate(find("Schedule two training sessions"), QDate(2025, 4, 1)));
    test::await(state->openMeeting(find("Schedule two training sessions"), false));
    ASSERT_EQ(mr::text(*find("Schedule two training sessions"), "due_date"), "2025-04-01");

    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return *refreshed; }));
    EXPECT_EQ(mr::text(*find("Schedule two training sessions"), "due_date"), "2025-04-01");
}

// A refresh the backend read before it took a change made here, whose answer comes in after the change was made,
// holds the task as it was: the change the backend holds must stay on screen, beside what else the refresh brings
// (a task renamed in its meeting meanwhile), whether the refresh was asked
// before the change or while it was on its way.
TEST_F(TasksState, ARefreshReadBeforeAChangeWasTakenDoesNotTakeItBack)
{
    struct Case
    {
        const char* name;
        const char* task;
        int idx; // among the items of m2
        const char* method;
        const char* path;
        std::function<QCoro::Task<>(TasksScreenState&, TaskRef)> change;
        const char* field;
        Json shown;
    };
    const Case cases[] = {
        {"a due date set", "Schedule two training sessions", 1, "PATCH", "/api/meetings/m2/tasks/1",
         [](TasksScreenState& s, TaskRef t) { return s.setDueDate(std::move(t), QDate(2025, 4, 1)); }, "due_date",
         "2025-04-01"},
        {"a due date removed", "Send the installer to Northwind IT", 0, "PATCH", "/api/meetings/m2/tasks/0",
         [](TasksScreenState& s, TaskRef t) { return s.clearDueDate(std::move(t)); }, "due_date", nullptr},
        {"a tick", "Confirm the dates", 3, "POST", "/api/meetings/m2/tasks/3/done",
         [](TasksScreenState& s, TaskRef t) { return s.toggle(std::move(t), true); }, "done", true},
    };
    const auto put = [this](int idx, const char* field, const Json& value) {
        Json& item = backendItem("m2", idx);
        if (value.is_null())
            item.erase(field);
        else
            item[field] = value;
    };
    for (const Case& c : cases) {
        const Json original = backendItem("m2", c.idx).value(c.field, Json());
        for (const bool askedBefore : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (askedBefore ? ", asked before it" : ", asked while it is on its way"));
            put(c.idx, c.field, original);
            load();
            std::vector<Json> listed = test::await(Api::instance().getTasks());
            for (Json& task : listed)
                if (task.value("task", "") == "Order translated screenshots")
                    task["task"] = "Order translated screenshots in German";
            const Reply readBefore = Reply::json(200, {{"tasks", Json(listed)}});
            const auto value = [&] { return find(c.task)->value(c.field, Json()); };
            if (askedBefore) {
                backend.on("GET", "/api/tasks").next(readBefore.held());
                const std::shared_ptr<const bool> refreshed = test::leaveRunning(state->load());
                ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
                test::await(c.change(*state, find(c.task)));
                ASSERT_EQ(value(), c.shown);
                backend.releaseHeld();
                ASSERT_TRUE(test::spinUntil([&] { return *refreshed; }));
            } else {
                // The backend takes the change at once, but its answer is slow to come.
                backend.on(c.method, c.path).handle([put, idx = c.idx](Request& r) {
                    const Json body = r.json();
                    for (const auto& [key, sent] : body.items())
                        put(idx, key.c_str(), sent);
                    return Reply::json(200, Json::object()).held();
                });
                const std::shared_ptr<const bool> changed = test::leaveRunning(c.change(*state, find(c.task)));
                ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
                backend.on("GET", "/api/tasks").next(readBefore);
                test::await(state->load());
                backend.releaseHeld();
                ASSERT_TRUE(test::spinUntil([&] { return *changed; }));
            }
            EXPECT_EQ(value(), c.shown);
            EXPECT_EQ(backendItem("m2", c.idx).value(c.field, Json()), c.shown);
            EXPECT_TRUE(std::any_of(state->tasks->begin(), state->tasks->end(), [](const TaskRef& task) {
                return mr::text(*task, "task") == "Order translated screenshots in German";
            }));
        }
    }
}

TEST_F(TasksState, DueDatesAndRemindersSayHowTheyWent)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    load();
    const TaskRef task = find("Schedule two training sessions");
    QSignalSpy changed(state.get(), &TasksScreenState::changed);
    test::await(state->setDueDate(task, QDate(2025, 4, 1)));
    EXPECT_EQ(mr::text(*task, "due_date"), "2025-04-01");
    EXPECT_EQ(changed.size(), 1);
    backend.on("PATCH", "/api/meetings/m2/tasks/1").reply(500, {{"error", "down"}});
    test::await(state->clearDueDate(task));
    EXPECT_EQ(mr::text(*task, "due_date"), "2025-04-01");
    EXPECT_EQ(said, QStringList{en->couldNotRemoveDate()});

    test::await(state->remindMe(task, QDate(2025, 3, 5), QTime(9, 0)));
    EXPECT_EQ(said.last(), "Pick a time in the future.");
    EXPECT_TRUE(Notifier::plugin().pending().empty());
    test::await(state->remindMe(task, QDate(2025, 3, 31), QTime(8, 30)));
    EXPECT_EQ(said.last(), QString::fromUtf8("Reminder set for Mar 31, 2025, 8:30\u202fAM."));
    ASSERT_EQ(Notifier::plugin().pending().size(), 1u);
    EXPECT_EQ(Notifier::plugin().pending().front().due, local(2025, 3, 31, 8, 30).toUTC());
}

// Two due dates chosen quickly, the first answered last: the date the backend took last stays on screen, also
// when the later one was refused.
TEST_F(TasksState, QuickDueDatesEndAsTheBackendHasThem)
{
    struct Case
    {
        const char* name;
        bool laterTaken;
        QDate shown;
    };
    const Case cases[] = {
        {"both taken", true, QDate(2025, 4, 2)},
        {"the later refused", false, QDate(2025, 4, 1)},
    };
    const QString text = "Schedule two training sessions";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backendItem("m2", 1).erase("due_date");
        load();
        auto calls = std::make_shared<int>(0);
        backend.on("PATCH", "/api/meetings/m2/tasks/1").handle([this, calls, c](Request& r) {
            const bool first = (*calls)++ == 0;
            if (!first && !c.laterTaken)
                return Reply::json(500, {{"error", "down"}});
            backendItem("m2", 1)["due_date"] = r.json()["due_date"];
            const Reply taken = Reply::json(200, Json::object());
            return first ? taken.held() : taken;
        });
        const std::shared_ptr<const bool> first = test::leaveRunning(state->setDueDate(find(text), QDate(2025, 4, 1)));
        const std::shared_ptr<const bool> later = test::leaveRunning(state->setDueDate(find(text), QDate(2025, 4, 2)));
        ASSERT_TRUE(test::spinUntil([&] { return *later && backend.heldCount() == 1; }));
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return *first; }));
        const std::string day = c.shown.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(backendItem("m2", 1)["due_date"], day);
        EXPECT_EQ(find(text)->value("due_date", ""), day);
        load();
        EXPECT_EQ(find(text)->value("due_date", ""), day);
    }
}

// The night summer time begins, Berlin's clocks go from 02:00 to 03:00: a reminder for a time in between is set
// with the offset in force before the change, so it rings just after it, as a time read from text would.
TEST_F(TasksState, AReminderAtATimeTheClocksSkipRingsJustAfterTheChange)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    load();
    const TaskRef task = find("Schedule two training sessions");
    struct Case
    {
        QTime picked;
        QDateTime rings;
        const char* said;
    };
    const Case cases[] = {
        {QTime(2, 0), QDateTime(QDate(2025, 3, 30), QTime(1, 0), Qt::UTC), "Reminder set for Mar 30, 2025, 3:00\u202fAM."},
        {QTime(2, 30), QDateTime(QDate(2025, 3, 30), QTime(1, 30), Qt::UTC), "Reminder set for Mar 30, 2025, 3:30\u202fAM."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked.toString().toStdString());
        Notifier::plugin().cancel(Notifier::notificationId(tasks_screen::reminderKey(*task)));
        test::await(state->remindMe(task, QDate(2025, 3, 30), c.picked));
        EXPECT_EQ(said.last(), QString::fromUtf8(c.said));
        ASSERT_EQ(Notifier::plugin().pending().size(), 1u);
        EXPECT_EQ(Notifier::plugin().pending().front().due, c.rings);
    }
}

// The schedule is kept in a file of the account's folder; one that cannot be written keeps nothing, and the user
// is told so instead of being left to believe the task will be reminded of.
TEST_F(TasksState, AReminderWhoseScheduleCannotBeStoredSaysSo)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    load();
    // A folder where the schedule's file belongs: nothing can be written there.
    ASSERT_TRUE(QDir().mkpath(LocalNotifications::scheduleFile()));
    test::await(state->remindMe(find("Schedule two training sessions"), QDate(2025, 3, 31), QTime(8, 30)));
    EXPECT_EQ(said, QStringList{en->couldNotSaveTryAgain()});
    EXPECT_TRUE(Notifier::plugin().pending().empty());
}

} // namespace
} // namespace taskstest
