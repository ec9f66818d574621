// test-env: dbus xvfb
#include "tasks_fixture.h"

#include "support/notification_server.h"
#include "support/pull.h"
#include "toolkit/waiting_view.h"

#include "platform/notification_scheduler.h"
#include "toolkit/pickers.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>

#include <libical/ical.h>

namespace {

using namespace taskstest;
using test::NotificationServer;

// Drives the task list screen against a stateful fake backend: the fixture tests open the screen,
// act on it through chips, check boxes, the row sheet, dialogs or its state object, and then
// compare rows, messages and recorded requests. Data that the first load should see is changed
// before open(), and a scripted backend reply is set before the action that asks for it. Work that
// ends asynchronously is waited for with spinUntil or await before its result is checked. The
// clock stands on 5 March 2025, so labels such as "due tomorrow" and the pickers' ranges follow
// from that day. The TasksScreenRules tests call the tasks_screen functions directly, with times
// they build themselves.
TEST_F(Tasks, ChipsFilterByOwnerAndTheOwnerLeavesTheSubtitles)
{
    open();
    // Lower-cased code-unit order: accented letters come after z.
    EXPECT_EQ(chips(), QStringList({"All", "anna", "Bob", "Maya", "Unassigned", "Unnamed speakers", "Émile"}));
    EXPECT_TRUE(chosen("All"));
    EXPECT_TRUE(screen->chipRow()->isVisible());
    EXPECT_EQ(screen->chipRow()->height(), 48);
    // "All" names no single owner, so there is nobody whose items could be sent.
    EXPECT_FALSE(screen->sendButton()->isVisible());
    // Under "All" the subtitle joins owner, due label and meeting with dashes. The day and month
    // are held together by a no-break space (U+00A0), so an expected text typed with a plain space
    // would not match.
    EXPECT_EQ(subtitleOf("Send the installer to Northwind IT"), QString::fromUtf8("anna — due tomorrow — Call with Northwind · 4\u00a0Mar"));
    EXPECT_EQ(subtitleOf("Move the export button next to share"), QString::fromUtf8("SPEAKER_01 — due Friday — Weekly product sync · 3\u00a0Mar"));
    // With neither owner nor due label the meeting stands alone, with no dash left over in front.
    EXPECT_EQ(subtitleOf("Confirm the dates"), QString::fromUtf8("Call with Northwind · 4\u00a0Mar"));

    clickChip("Bob");
    EXPECT_EQ(screen->state()->ownerFilter, "Bob");
    EXPECT_TRUE(chosen("Bob"));
    EXPECT_FALSE(chosen("All"));
    EXPECT_EQ(rowTitles().size(), 1);
    // Under an owner's chip the owner is dropped from the subtitle, since the chip already says
    // it.
    EXPECT_EQ(subtitleOf(rowTitles()[0]), QString::fromUtf8("due 20 Mar — Call with Northwind · 4\u00a0Mar"));
    EXPECT_TRUE(screen->sendButton()->isVisible());
    EXPECT_EQ(screen->sendButton()->toolTip(), "Send Bob's items on WhatsApp");
    // Tapping the chosen chip keeps it.
    clickChip("Bob");
    EXPECT_TRUE(chosen("Bob"));

    // Items with neither owner nor generic flag fall under "Unassigned", and can be sent.
    clickChip("Unassigned");
    EXPECT_EQ(rowTitles(), QStringList({"Confirm the dates"}));
    EXPECT_TRUE(screen->sendButton()->isVisible());
    clickChip("Unnamed speakers");
    EXPECT_EQ(rowTitles(), QStringList({"Move the export button next to share"}));
    // This chip gathers tasks of labels like SPEAKER_01, which name no person to send them to, so
    // the button goes away again.
    EXPECT_FALSE(screen->sendButton()->isVisible());
}

// clickChip takes the owner's key, not the text on the chip: "Unassigned" still finds the chip
// that reads "Nicht zugewiesen". The filter works on the English key and the language changes just
// what is shown, so translating the key itself would break the lookup.
TEST_F(Tasks, TheFixedOwnersAreInTheReadersLanguage)
{
    open(app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("de"))));
    EXPECT_EQ(chips(), QStringList({"Alle", "anna", "Bob", "Maya", "Nicht zugewiesen", "Unbenannte Sprecher", "Émile"}));
    clickChip("Unassigned");
    EXPECT_EQ(rowTitles(), QStringList({"Confirm the dates"}));
    EXPECT_EQ(screen->sendButton()->toolTip(), QString::fromUtf8("Einträge von Nicht zugewiesen per WhatsApp senden"));
    // The owner written as "Unassigned" by the minutes reads the same way under "All".
    clickChip("All");
    // The crash report task is done and therefore hidden; without showing done items its subtitle
    // could not be read.
    screen->doneButton()->click();
    EXPECT_TRUE(subtitleOf("Send the crash report summary").startsWith(QString::fromUtf8("Nicht zugewiesen — "))) << subtitleOf("Send the crash report summary").toStdString();
}

// With one owner the chip for that owner would give the same two rows as "All", so the strip is
// hidden and the filter stays on "All".
TEST_F(Tasks, TasksOfOneOwnerShowNoChips)
{
    // Cleared before open(), so that the first load sees Maya's two tasks and no other owner.
    stateful->state().meetings.clear();
    addMeeting("m1", "Weekly product sync", "2025-03-03T09:00:00Z",
               Json::array({item("One", {{"owner", "Maya"}}), item("Two", {{"owner", "Maya"}})}));
    open();
    EXPECT_FALSE(screen->chipRow()->isVisible());
    EXPECT_EQ(screen->state()->ownerFilter, "All");
    EXPECT_EQ(rowTitles().size(), 2);
}

// Thousands of owners: their chips are painted in one strip, which holds as many widgets as for three owners. A
// real click on a chip far along the strip, and the keys (into the strip, to its end, one chip back, Enter), each
// filter by the owner they reach, the chip chosen as the only one; left to right and right to left, where the
// strip starts at the right.
TEST_F(Tasks, ThousandsOfOwnersFilterFromOneStrip)
{
    constexpr int kOwners = 3000;
    stateful->state().meetings.clear();
    Json items = Json::array();
    for (int i = 0; i < kOwners; ++i) {
        // Padding to four digits makes text order equal number order. Unpadded, "Owner 10" would
        // sort before "Owner 9" and the last chips would not be the highest numbers, which the key
        // presses below rely on.
        const QString owner = QStringLiteral("Owner %1").arg(i, 4, 10, QLatin1Char('0'));
        items.push_back(item(qPrintable(QStringLiteral("Task of ") + owner), {{"owner", owner.toStdString()}}));
    }
    addMeeting("m1", "All hands", "2025-03-03T09:00:00Z", std::move(items));
    open();
    toolkit::ChipStrip* strip = screen->chipRow();
    // One more than the owners, for "All". No "Unassigned" chip is added, because each of these
    // tasks has an owner.
    ASSERT_EQ(chips().size(), kOwners + 1);
    EXPECT_LT(strip->findChildren<QWidget*>().size(), 12) << "a widget per chip";
    int pass = 0;
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        QApplication::setLayoutDirection(direction);
        // The strip starts at its leading edge.
        strip->scrollTo(chip("All"));
        // The chip counts as placed once its rectangle has a width; comparing sides before that
        // would test an empty rectangle.
        ASSERT_TRUE(test::spinUntil([&] { return strip->visualRect(chip("All")).width() > 0; }));
        // One comparison serves both directions: left to right the centre must lie in the left
        // half (true == true), right to left it must not (false == false).
        EXPECT_EQ(strip->visualRect(chip("All")).center().x() < strip->viewport()->width() / 2,
                  direction == Qt::LeftToRight);

        // The first pass clicks Owner 2718 and the second Owner 2717. The click also moves the
        // filter off the owner the keys reached in the pass before, so the key presses have to
        // change it anew.
        const QString far = QStringLiteral("Owner %1").arg(2718 - pass);
        clickChip(far);
        EXPECT_EQ(screen->state()->ownerFilter, far);
        EXPECT_TRUE(chosen(far));
        EXPECT_FALSE(chosen("All"));
        EXPECT_EQ(rowTitles(), QStringList{"Task of " + far});

        strip->setFocus(Qt::TabFocusReason);
        // End lands on the last chip, Owner 2999. One step back towards the start is Left when the
        // strip runs left to right and Right when it is mirrored, which gives Owner 2998, that is
        // kOwners - 2.
        QTest::keyClick(strip, Qt::Key_End);
        QTest::keyClick(strip, direction == Qt::LeftToRight ? Qt::Key_Left : Qt::Key_Right);
        QTest::keyClick(strip, Qt::Key_Return);
        const QString reached = QStringLiteral("Owner %1").arg(kOwners - 2);
        EXPECT_EQ(screen->state()->ownerFilter, reached);
        EXPECT_TRUE(chosen(reached));
        EXPECT_FALSE(chosen(far));
        EXPECT_EQ(rowTitles(), QStringList{"Task of " + reached});
        ++pass;
    }
    // The direction belongs to the whole application, so tests running later in this process would
    // otherwise be laid out mirrored.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(Tasks, DoneItemsShowOnRequestAndTheMenuOrdersTheList)
{
    open();
    const QString done = "Send the crash report summary";
    // rowOf answers -1 for a title that is not in the list, which is how the tests tell hidden
    // from shown.
    EXPECT_EQ(rowOf(done), -1);
    EXPECT_EQ(screen->doneButton()->label(), "Show done");
    screen->doneButton()->click();
    EXPECT_EQ(screen->doneButton()->label(), "Hide done");
    EXPECT_GE(rowOf(done), 0);
    EXPECT_TRUE(screen->model()->index(rowOf(done), 0).data(TaskListModel::DoneRole).toBool());

    // Newest meeting first; then the order the menu picks.
    EXPECT_EQ(rowTitles().first(), "Send the installer to Northwind IT");
    QMenu* menu = screen->findChild<QMenu*>();
    ASSERT_TRUE(menu);
    QStringList labels;
    for (QAction* a : menu->actions())
        labels << a->text();
    EXPECT_EQ(labels, QStringList({"Newest first", "Oldest first", "Due soonest"}));
    // The actions are looked up by object name, so this step does not depend on the wording of the
    // labels checked above.
    menu->findChild<QAction*>("ListSort.dueSoonest")->trigger();
    // By due day: 4 March, already overdue, then tomorrow, 6 March, then 20 March. A past date is
    // not pushed to the end.
    EXPECT_EQ(rowTitles().mid(0, 3), QStringList({"Order translated screenshots", "Send the installer to Northwind IT",
                                                  "Book the room; chairs, screens and a projector for the twelve team "
                                                  "leads who join the training in April"}));
    EXPECT_TRUE(menu->findChild<QAction*>("ListSort.dueSoonest")->isChecked());
    menu->findChild<QAction*>("ListSort.oldest")->trigger();
    EXPECT_EQ(rowTitles().first(), "Move the export button next to share");
}

TEST_F(Tasks, AnOverdueLabelIsMarkedUnlessTheTaskIsDone)
{
    open();
    const QModelIndex overdue = screen->model()->index(rowOf("Order translated screenshots"), 0);
    EXPECT_TRUE(overdue.data(TaskListModel::OverdueRole).toBool());
    const QString subtitle = overdue.data(TaskListModel::SubtitleRole).toString();
    // The two roles give the place of the due label inside the subtitle. Cutting with them must
    // yield exactly "due 4 Mar"; a start that forgot the owner and dash before it would cut the
    // wrong words.
    EXPECT_EQ(subtitle.mid(overdue.data(TaskListModel::LabelStartRole).toInt(),
                           overdue.data(TaskListModel::LabelLengthRole).toInt()),
              "due 4 Mar");
    // The item is changed behind the screen's back, so the list learns of it through the load
    // below. Done items are shown first, as otherwise the row would vanish and there would be no
    // index to ask.
    backendItem("m1", 1)["done"] = true;
    screen->doneButton()->click();
    test::await(screen->state()->load());
    EXPECT_FALSE(screen->model()->index(rowOf("Order translated screenshots"), 0).data(TaskListModel::OverdueRole).toBool());
}

TEST_F(Tasks, UndoWithinTheWindowBringsTheTaskBackUnticked)
{
    // Pins the normal undo window; the next test shortens it to 20 ms.
    EXPECT_EQ(intervals().taskUndo, 5s);
    open();
    const QString task = "Send the installer to Northwind IT";
    clickCheckBox(task);
    // Done items are hidden: the tick takes the row away at once.
    EXPECT_EQ(rowOf(task), -1);
    // The message follows the server's answer, not the click: by the time it is there, the backend
    // already holds the item as done.
    ASSERT_TRUE(test::spinUntil([&] { return !window->messages.isEmpty(); }));
    EXPECT_EQ(window->messages.last(), "Done: " + task);
    EXPECT_EQ(backendItem("m2", 0)["done"], true);

    toolkit::Snackbar* bar = window->layers()->snackbars().current();
    ASSERT_TRUE(bar && bar->actionButton());
    EXPECT_EQ(bar->actionButton()->text(), "UNDO");
    bar->actionButton()->click();
    // The row is back straight after the click, before the second request has been waited for, so
    // the list does not wait for the server here.
    EXPECT_GE(rowOf(task), 0);
    // An undo is a second request that sends done as false. The first one is not held back or
    // cancelled, so the order of the two calls matters.
    ASSERT_TRUE(test::spinUntil([&] { return doneCalls().size() == 2; }));
    EXPECT_EQ(doneCalls()[0].json(), Json({{"done", true}}));
    EXPECT_EQ(doneCalls()[1].json(), Json({{"done", false}}));
    ASSERT_TRUE(test::spinUntil([&] { return backendItem("m2", 0)["done"] == false; }));
    // The undo is silent: no second snackbar.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->messages.size(), 1);
}

TEST_F(Tasks, WithoutUndoTheServerGotDoneOnce)
{
    open();
    // The undo window runs out in the test's time, not in five seconds.
    toolkit::timings().snackbarMs.reset();
    intervals().taskUndo = 20ms;
    clickCheckBox("Send the installer to Northwind IT");
    ASSERT_TRUE(test::spinUntil([&] { return !window->messages.isEmpty(); }));
    // QPointer turns null when the bar is deleted, so its end can be waited for without touching a
    // dangling pointer.
    QPointer<toolkit::Snackbar> bar = window->layers()->snackbars().current();
    ASSERT_TRUE(test::spinUntil([&] { return !bar; }));
    // After this load the list shows what the server says, so the missing row below is not just a
    // leftover of the local tick.
    test::await(screen->state()->load());
    ASSERT_EQ(doneCalls().size(), 1);
    EXPECT_EQ(doneCalls()[0].json(), Json({{"done", true}}));
    EXPECT_EQ(backendItem("m2", 0)["done"], true);
    EXPECT_EQ(rowOf("Send the installer to Northwind IT"), -1);
}

TEST_F(Tasks, UntickingShowsNoSnackbarAndAFailedTickFlipsBack)
{
    open();
    screen->doneButton()->click();
    const QString done = "Send the crash report summary";
    // Done items are visible at this point, so "toggle" unticks a finished task.
    chooseInSheet(done, "toggle");
    ASSERT_TRUE(test::spinUntil([&] { return backendItem("m1", 2)["done"] == false; }));
    QCoreApplication::processEvents();
    // Unticking offers nothing to undo, so the message list must still be empty; the last check of
    // this test also relies on that.
    EXPECT_TRUE(window->messages.isEmpty());

    backend.on("POST", "/api/meetings/m2/tasks/0/done").reply(500, {{"error", "down"}});
    // Hides done items again, so that the tick below removes the row and its return can be seen.
    screen->doneButton()->click();
    const QString task = "Send the installer to Northwind IT";
    clickCheckBox(task);
    EXPECT_EQ(rowOf(task), -1);
    // The row first leaves on the click and returns when the 500 arrives: the tick is shown early
    // and taken back on failure. The failure brings up no message, and neither does it claim
    // "Done".
    ASSERT_TRUE(test::spinUntil([&] { return rowOf(task) >= 0; }));
    EXPECT_FALSE(screen->model()->index(rowOf(task), 0).data(TaskListModel::DoneRole).toBool());
    EXPECT_TRUE(window->messages.isEmpty());
}

TEST_F(Tasks, TheDueDateIsPickedSavedAndRemoved)
{
    open();
    const QString task = "Schedule two training sessions";
    chooseInSheet(task, "due");
    auto* picker = dialog<toolkit::DatePickerContent>();
    ASSERT_TRUE(picker);
    // From today to two years ahead, opening on today.
    EXPECT_EQ(picker->calendar()->minimumDate(), QDate(2025, 3, 5));
    EXPECT_EQ(picker->calendar()->maximumDate(), QDate(2027, 3, 5));
    EXPECT_EQ(picker->calendar()->selectedDate(), QDate(2025, 3, 5));
    // Selecting a day changes nothing on the server yet; the date is saved once OK is pressed.
    picker->calendar()->setSelectedDate(QDate(2025, 3, 12));
    picker->buttons()->button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(test::spinUntil([&] { return backendItem("m2", 1).contains("due_date"); }));
    EXPECT_EQ(backendItem("m2", 1)["due_date"], "2025-03-12");
    // The list is waited for separately, because the backend having the date does not mean the row
    // has been redrawn with it.
    ASSERT_TRUE(test::spinUntil([&] { return subtitleOf(task).contains("due 12 Mar"); }));

    // The sheet now offers the calendar file and removing the date.
    clickRow(task);
    EXPECT_TRUE(topLayer()->findChild<toolkit::SheetRow*>("calendar"));
    EXPECT_EQ(topLayer()->findChild<toolkit::SheetRow*>("due")->text(), "Change due date");
    topLayer()->findChild<toolkit::SheetRow*>("due")->click();
    picker = dialog<toolkit::DatePickerContent>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->calendar()->selectedDate(), QDate(2025, 3, 12));
    picker->buttons()->button(QDialogButtonBox::Cancel)->click();
    // The layers must be gone before the next row click, or chooseInSheet would meet the dialog
    // that is still closing.
    ASSERT_TRUE(test::spinUntil([&] { return !topLayer(); }));

    chooseInSheet(task, "clearDue");
    // Removing the date deletes the field from the item; an empty or null due_date would still
    // count as contained.
    ASSERT_TRUE(test::spinUntil([&] { return !backendItem("m2", 1).contains("due_date"); }));
    ASSERT_TRUE(test::spinUntil([&] { return !subtitleOf(task).contains("due"); }));

    backend.on("PATCH", "/api/meetings/m2/tasks/1").reply(500, {{"error", "down"}});
    // Calls the state directly, without the dialog, so that awaiting it covers the whole failed
    // save. Afterwards the message is there and the task in the list still has no date.
    test::await(screen->state()->setDueDate(screen->model()->taskAt(rowOf(task)), QDate(2025, 4, 1)));
    EXPECT_EQ(window->messages.last(), "Could not save the date — try again.");
    EXPECT_FALSE(screen->model()->taskAt(rowOf(task))->contains("due_date"));
}

// The app writes its figures in 0-9 in every language ("٥ مارس" would sit beside "5 مهام"): so do the due-date and
// reminder pickers, while their month and day names stay the language's own.
TEST_F(Tasks, ThePickersWriteTheirFiguresInTheAppsDigits)
{
    const std::shared_ptr<const AppLocalizations> ar =
        app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("ar")));
    // True if the text has at least one digit and its digits all lie in 0-9. "5 مارس" passes, "٥
    // مارس" fails because isDigit also accepts Arabic-Indic figures, and a text without figures
    // fails too, so an empty label can't slip through.
    const auto latinFigures = [](const QString& text) {
        bool any = false;
        for (const QChar c : text) {
            if (!c.isDigit())
                continue;
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            any = true;
        }
        return any;
    };
    open(ar);
    chooseInSheet("Schedule two training sessions", "due");
    auto* picker = dialog<toolkit::DatePickerContent>();
    ASSERT_TRUE(picker);
    const QString chosen = picker->chosenText();
    EXPECT_TRUE(latinFigures(chosen)) << chosen.toStdString();
    // The month name must still be Arabic: switching the whole picker to an English locale would
    // pass the figure check and fail here.
    EXPECT_TRUE(chosen.contains(QLocale(QStringLiteral("ar")).monthName(3, QLocale::ShortFormat))) << chosen.toStdString();
    EXPECT_EQ(picker->calendar()->dayText(QDate(2025, 3, 12)), "12");
    // The year in the month bar, also after turning to another month.
    for (int turn = 0; turn < 2; ++turn) {
        auto* year = picker->calendar()->findChild<QToolButton*>("qt_calendar_yearbutton");
        ASSERT_TRUE(year);
        EXPECT_EQ(year->text(), "2025");
        picker->calendar()->showNextMonth();
    }
    picker->buttons()->button(QDialogButtonBox::Cancel)->click();
    ASSERT_TRUE(test::spinUntil([&] { return !topLayer(); }));

    chooseInSheet("Schedule two training sessions", "remind");
    picker = dialog<toolkit::DatePickerContent>();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(latinFigures(picker->chosenText()));
    // A reminder asks for the day first; accepting it opens the time picker.
    picker->buttons()->button(QDialogButtonBox::Ok)->click();
    auto* time = dialog<toolkit::TimePickerContent>();
    ASSERT_TRUE(time);
    // The suggested time is the next full hour, which is 11:00 while the clock is in the hour that
    // began at ten.
    EXPECT_EQ(time->hourField()->text(), "11");
    EXPECT_EQ(time->minuteField()->text(), "00");
    time->buttons()->button(QDialogButtonBox::Cancel)->click();
}

TEST(TasksScreenRules, PickersRangesKeysAndTexts)
{
    // Local times are read in the process's time zone. Setting TZ and calling tzset fixes that
    // zone, so the results do not change with the machine the test runs on.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // One case: a task, the moment it is looked at, and the first, opening and last day expected.
    // The text is printed on failure to tell which case it was.
    struct Range
    {
        const char* what;
        Json task;
        QDateTime now;
        tasks_screen::DayRange due;
    };
    // The picker opens on the later of due date and today: 9 March is kept, while 1 February
    // becomes 5 March because it lies before the first day. The last day is counted from today,
    // not from the due date, so it is 5 March 2027 in each case.
    const Range ranges[] = {
        {"no date: today", Json::object(), local(2025, 3, 5, 10, 0), {{2025, 3, 5}, {2025, 3, 5}, {2027, 3, 5}}},
        {"a date ahead", {{"due_date", "2025-03-09"}}, local(2025, 3, 5, 10, 0), {{2025, 3, 5}, {2025, 3, 9}, {2027, 3, 5}}},
        {"due today opens on today", {{"due_date", "2025-03-05"}}, local(2025, 3, 5, 10, 0), {{2025, 3, 5}, {2025, 3, 5}, {2027, 3, 5}}},
        {"a past date can't be chosen again", {{"due_date", "2025-02-01"}}, local(2025, 3, 5, 10, 0), {{2025, 3, 5}, {2025, 3, 5}, {2027, 3, 5}}},
        {"late in the evening", Json::object(), local(2025, 3, 5, 23, 30), {{2025, 3, 5}, {2025, 3, 5}, {2027, 3, 5}}},
    };
    for (const Range& r : ranges) {
        const tasks_screen::DayRange got = tasks_screen::dueDateRange(r.task, r.now);
        EXPECT_EQ(got.first, r.due.first) << r.what;
        EXPECT_EQ(got.initial, r.due.initial) << r.what;
        EXPECT_EQ(got.last, r.due.last) << r.what;
    }
    const tasks_screen::DayRange remind = tasks_screen::reminderRange(local(2025, 3, 5, 10, 0));
    EXPECT_EQ(remind.first, QDate(2025, 3, 5));
    EXPECT_EQ(remind.initial, QDate(2025, 3, 5));
    // Reminders reach one year ahead, where due dates reach two.
    EXPECT_EQ(remind.last, QDate(2026, 3, 5));
    // Late in the evening the suggested day and time are tomorrow at midnight, never a moment already past.
    EXPECT_EQ(tasks_screen::reminderRange(local(2025, 3, 5, 23, 40)).first, QDate(2025, 3, 5));
    // The next full hour after 23:40 belongs to 6 March, so day and time have to move on together:
    // midnight with the day left at 5 March would be almost a day in the past. The first day stays
    // today, as a later minute of this evening can still be picked.
    EXPECT_EQ(tasks_screen::reminderRange(local(2025, 3, 5, 23, 40)).initial, QDate(2025, 3, 6));
    EXPECT_EQ(tasks_screen::reminderInitialTime(local(2025, 3, 5, 23, 40)), QTime(0, 0));
    // It goes up to the next full hour even when that is one minute away.
    EXPECT_EQ(tasks_screen::reminderInitialTime(local(2025, 3, 5, 9, 59)), QTime(10, 0));

    const auto en = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")));
    // The key is the meeting id and the item's index, so the same item gives the same key each
    // time; that lets a second reminder replace the first.
    EXPECT_EQ(tasks_screen::reminderKey({{"meeting_id", "m42"}, {"idx", 3}}), "m42-3");
    EXPECT_EQ(tasks_screen::reminderBody({{"meeting_title", "Standup"}, {"owner", "Ana"}}, *en), "From \"Standup\" · Ana");
    // "Unassigned" is a placeholder and not a person, so it is left out along with its dot. A
    // missing meeting title falls back to "a meeting".
    EXPECT_EQ(tasks_screen::reminderBody({{"owner", "Unassigned"}}, *en), "From \"a meeting\"");
    // With both fields present the written "due" text is used: the line says "Friday", not a form
    // of 2025-03-07.
    EXPECT_EQ(tasks_screen::shareText({{"task", "Send it"}, {"owner", "Ana"}, {"due", "Friday"}, {"due_date", "2025-03-07"},
                                       {"meeting_title", "Standup"}},
                                      *en),
              "Send it\nOwner: Ana\nDue: Friday\nFrom: Standup (Tessaline)");
    // With nothing known, title and meeting have fallback words, and the owner and due lines are
    // dropped instead of being left blank.
    EXPECT_EQ(tasks_screen::shareText(Json::object(), *en), "Task\nFrom: a meeting (Tessaline)");
}

// The pickers' last days lie a year or two on in calendar days: counted in hours, a year whose summer time
// begins on another date than this year's moved a late evening's or an early morning's last day by one.
TEST(TasksScreenRules, ThePickersLastDayIsCountedInDaysAcrossSummerTime)
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    struct Case
    {
        const char* what;
        QDateTime now;
        QDate lastDue, lastReminder;
    };
    // Adding 730 days of 24 hours to 29 March 2025, 23:30 ends at 00:30 on 30 March 2027, because
    // summer time began the day before and adds an hour. From 26 October 2025, 00:30, 365 such
    // days end at 23:30 on 25 October 2026, one day short. The third case is the plain one, where
    // both ways of counting agree.
    const Case cases[] = {
        {"the late evening before this year's change, which comes a day later than in the next years",
         local(2025, 3, 29, 23, 30), QDate(2027, 3, 29), QDate(2026, 3, 29)},
        {"just after midnight the night the clocks go back, a day before they do in the next year",
         local(2025, 10, 26, 0, 30), QDate(2027, 10, 26), QDate(2026, 10, 26)},
        {"a day without change near", local(2025, 3, 5, 10, 0), QDate(2027, 3, 5), QDate(2026, 3, 5)},
    };
    for (const Case& c : cases) {
        // Compared as ISO text, so that a failure prints dates a reader can understand.
        EXPECT_EQ(tasks_screen::dueDateRange(Json::object(), c.now).last.toString(Qt::ISODate).toStdString(),
                  c.lastDue.toString(Qt::ISODate).toStdString())
            << c.what;
        EXPECT_EQ(tasks_screen::reminderRange(c.now).last.toString(Qt::ISODate).toStdString(),
                  c.lastReminder.toString(Qt::ISODate).toStdString())
            << c.what;
    }
}

TEST_F(Tasks, AReminderNotInTheFutureIsRefused)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    open();
    const TaskRef task = screen->model()->taskAt(0);
    // One time gone by and one at the start of the running hour: neither lies ahead of the clock,
    // though the day itself is allowed.
    for (const QTime time : {QTime(9, 0), QTime(10, 0)}) {
        test::await(screen->state()->remindMe(task, QDate(2025, 3, 5), time));
        EXPECT_EQ(window->messages.last(), "Pick a time in the future.");
    }
    // A refused reminder must leave nothing scheduled, not just show the message.
    EXPECT_TRUE(Notifier::plugin().pending().empty());
}

TEST_F(Tasks, AReminderShowsAtTheChosenLocalTimeAndASecondReplacesIt)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    open();
    const QString task = "Send the installer to Northwind IT";

    chooseInSheet(task, "remind");
    auto* day = dialog<toolkit::DatePickerContent>();
    ASSERT_TRUE(day);
    EXPECT_EQ(day->calendar()->minimumDate(), QDate(2025, 3, 5));
    EXPECT_EQ(day->calendar()->maximumDate(), QDate(2026, 3, 5));
    // Across the change to summer time on 30 March.
    day->calendar()->setSelectedDate(QDate(2025, 3, 31));
    day->buttons()->button(QDialogButtonBox::Ok)->click();
    auto* time = dialog<toolkit::TimePickerContent>();
    ASSERT_TRUE(time);
    EXPECT_EQ(time->time(), QTime(11, 0));
    // The hour field alone does not settle the time, as 8 may be morning or evening; the AM button
    // decides.
    time->hourField()->setValue(8);
    time->minuteField()->setValue(30);
    time->amButton()->click();
    time->buttons()->button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(test::spinUntil([&] { return Notifier::plugin().pending().size() == 1; }));
    const auto& pending = Notifier::plugin().pending().front();
    // The id comes from the reminder key, here meeting m2 and item 0, and so stays the same when
    // the item gets another reminder.
    EXPECT_EQ(pending.id, Notifier::notificationId("m2-0"));
    EXPECT_EQ(pending.due, local(2025, 3, 31, 8, 30).toUTC());
    // 8:30 in Berlin on 31 March is 6:30 UTC, two hours apart. Using the offset of the day the
    // reminder is set, one hour on 5 March, would give 7:30 and ring an hour late.
    EXPECT_EQ(pending.due, QDateTime(QDate(2025, 3, 31), QTime(6, 30), Qt::UTC));
    ASSERT_TRUE(test::spinUntil([&] { return !window->messages.isEmpty(); }));
    // The locale's own time format (a narrow no-break space before AM).
    EXPECT_EQ(window->messages.last(), QString::fromUtf8("Reminder set for Mar 31, 2025, 8:30\u202fAM."));

    // The same item again: one notification, at the later choice.
    test::await(screen->state()->remindMe(screen->model()->taskAt(rowOf(task)), QDate(2025, 4, 2), QTime(17, 15)));
    ASSERT_EQ(Notifier::plugin().pending().size(), 1u);
    EXPECT_EQ(Notifier::plugin().pending().front().due, local(2025, 4, 2, 17, 15).toUTC());

    // The clock is moved to exactly the due moment, which is enough for the reminder to show. One
    // notification arrives, so the replaced time on 31 March, now also past, did not ring as well.
    clock->set(local(2025, 4, 2, 17, 15));
    ASSERT_TRUE(test::spinUntil([&] { return server.received().size() == 1; }));
    EXPECT_EQ(server.received()[0].summary, task);
    EXPECT_EQ(server.received()[0].body, "From \"Call with Northwind\" · anna");
}

TEST_F(Tasks, TheCalendarFileIsAnICalendarEventOfTheTask)
{
    open();
    // This title has a semicolon and a comma, which iCalendar text must escape, and is long enough
    // for its line to be folded. Reading it back unchanged checks both.
    const QString task = "Book the room; chairs, screens and a projector for the twelve team leads who join the "
                         "training in April";
    chooseInSheet(task, "calendar");
    ASSERT_TRUE(test::spinUntil([&] { return !share->shared.isEmpty(); }));
    ASSERT_EQ(share->shared[0].files.size(), 1);
    EXPECT_EQ(share->shared[0].subject, task);
    const QString path = share->shared[0].files[0];
    EXPECT_TRUE(path.endsWith(".ics"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    // The file is read by libical instead of being compared as text, so harmless differences in
    // property order or folding do not matter.
    icalcomponent* calendar = icalparser_parse_string(bytes.constData());
    ASSERT_TRUE(calendar);
    EXPECT_EQ(icalcomponent_isa(calendar), ICAL_VCALENDAR_COMPONENT);
    EXPECT_EQ(icalcomponent_count_errors(calendar), 0);
    EXPECT_EQ(icalcomponent_count_components(calendar, ICAL_VEVENT_COMPONENT), 1);
    icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
    ASSERT_TRUE(event);
    EXPECT_EQ(QString::fromUtf8(icalcomponent_get_summary(event)), task);
    const icaltimetype start = icalcomponent_get_dtstart(event);
    // The start is a date without a time, so the event takes the whole day and no time zone can
    // shift it to another one.
    EXPECT_TRUE(icaltime_is_date(start));
    EXPECT_EQ(QDate(start.year, start.month, start.day), QDate(2025, 3, 20));
    EXPECT_TRUE(QString::fromUtf8(icalcomponent_get_uid(event)).startsWith("m2-2"));
    // The parser hands over ownership of the calendar. Freeing it also frees the event inside it,
    // so this has to come after the last use of either.
    icalcomponent_free(calendar);

    // No calendar event can be built: a message, and nothing shared.
    backend.on("GET", "/api/meetings/m2/tasks/2/ics").reply(500, {{"error", "down"}});
    test::await(screen->state()->addToCalendar(screen->model()->taskAt(rowOf(task))));
    EXPECT_EQ(window->messages.last(), "Could not build the calendar event.");
    EXPECT_EQ(share->shared.size(), 1);
}

TEST_F(Tasks, ATaskInAnotherScriptGetsAVisibleCalendarFile)
{
    backendItem("m2", 1)["task"] = "予算を送る";
    backendItem("m2", 1)["due_date"] = "2025-03-10";
    open();
    test::await(screen->state()->addToCalendar(screen->model()->taskAt(rowOf(QString::fromUtf8("予算を送る")))));
    ASSERT_EQ(share->shared.size(), 1);
    // The Japanese title contributes nothing to the file name, so "task" stands in; a bare ".ics"
    // would be a hidden file on Unix. The subject keeps the real title.
    EXPECT_EQ(QFileInfo(share->shared[0].files[0]).fileName(), "task.ics");
    EXPECT_EQ(share->shared[0].subject, QString::fromUtf8("予算を送る"));
}

TEST_F(Tasks, UndoAfterTheListClosedStillTakesTheTickBack)
{
    open();
    clickCheckBox("Send the installer to Northwind IT");
    ASSERT_TRUE(test::spinUntil([&] { return !window->messages.isEmpty(); }));
    // The list closes while the snackbar, which belongs to the window's layers, stays up. Undo
    // therefore has to work without the screen, and the test no longer uses it from here on.
    window->nav->pop();
    ASSERT_TRUE(test::spinUntil([&] { return window->nav->depth() == 1; }));
    toolkit::Snackbar* bar = window->layers()->snackbars().current();
    ASSERT_TRUE(bar && bar->actionButton());
    bar->actionButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return doneCalls().size() == 2; }));
    EXPECT_EQ(doneCalls()[1].json(), Json({{"done", false}}));
    ASSERT_TRUE(test::spinUntil([&] { return backendItem("m2", 0)["done"] == false; }));
}

TEST_F(Tasks, MeetingsOpenAtTheTaskAndTheListReloadsWhenTheyClose)
{
    open();
    // Opening the list has already loaded it, so the reload is measured against this count.
    const int loads = int(backend.requestsTo("GET", "/api/tasks").size());
    chooseInSheet("Schedule two training sessions", "transcript");
    // Depth 3 is the page below, the task list and the meeting on top.
    ASSERT_TRUE(test::spinUntil([&] { return factory->opened.size() == 1 && window->nav->depth() == 3; }));
    EXPECT_EQ(factory->opened[0].meetingId, "m2");
    // From "transcript" the meeting is told which item to show, by index and text; from "meeting"
    // further down it gets no focus at all.
    EXPECT_EQ(factory->opened[0].focus, Json({{"idx", 1}, {"task", "Schedule two training sessions"}}));
    window->nav->pop();
    // Closing the meeting brings exactly one more load, since its tasks may have changed in the
    // meantime.
    ASSERT_TRUE(test::spinUntil([&] { return int(backend.requestsTo("GET", "/api/tasks").size()) == loads + 1; }));

    chooseInSheet("Schedule two training sessions", "meeting");
    ASSERT_TRUE(test::spinUntil([&] { return factory->opened.size() == 2; }));
    EXPECT_EQ(factory->opened[1].focus, std::nullopt);
}

TEST_F(Tasks, AFailedFirstLoadSaysSoAndALaterFailureKeepsTheList)
{
    // next() scripts a single reply. Later requests go to the stateful backend again, which is why
    // the second load succeeds.
    backend.on("GET", "/api/tasks").next(500, {{"error", "down"}});
    open();
    EXPECT_EQ(screen->bodyText(), "Could not load tasks. Pull to retry.");
    test::await(screen->state()->load());
    EXPECT_EQ(screen->bodyText(), QString());
    EXPECT_EQ(rowTitles().size(), 6);
    backend.on("GET", "/api/tasks").next(Reply::dropped());
    test::await(screen->state()->load());
    EXPECT_EQ(rowTitles().size(), 6);
    EXPECT_EQ(screen->bodyText(), QString());

    // A load that succeeds with nothing in it does replace the list, unlike a failed one, and
    // shows its own text.
    stateful->state().meetings.clear();
    test::await(screen->state()->load());
    EXPECT_EQ(screen->bodyText(), en->noOpenTasks());
}

// "Pull to retry" after a failed first load: the drag and the wheel both load again, and so does the Retry button.
TEST_F(Tasks, AFailedFirstLoadIsRetriedByPullingOrItsButton)
{
    // Three failures for three requests: the first load, the drag and the wheel. The fourth
    // request, from the Retry button, reaches the real data.
    backend.on("GET", "/api/tasks").next(500, {{"error", "down"}});
    backend.on("GET", "/api/tasks").next(500, {{"error", "down"}});
    backend.on("GET", "/api/tasks").next(500, {{"error", "down"}});
    open();
    ASSERT_EQ(screen->bodyText(), "Could not load tasks. Pull to retry.");
    // Connected after open(), so the first load is not counted and each finished retry adds one
    // signal.
    QSignalSpy loads(screen->state(), &TasksScreenState::changed);
    test::dragDown(screen->waiting());
    ASSERT_TRUE(test::spinUntil([&] { return loads.size() == 1; }));
    // The first load and one retry: a single drag must not send several requests.
    EXPECT_EQ(backend.count("GET", "/api/tasks"), 2);
    QCoreApplication::processEvents();
    test::pullDown(screen->waiting());
    ASSERT_TRUE(test::spinUntil([&] { return loads.size() == 2; }));
    EXPECT_EQ(backend.count("GET", "/api/tasks"), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->bodyText(), "Could not load tasks. Pull to retry.");
    ASSERT_TRUE(screen->waiting()->retryButton()->isVisible());
    QTest::mouseClick(screen->waiting()->retryButton(), Qt::LeftButton);
    // The tasks have no value until a load has succeeded, so this also tells success from one more
    // failure.
    ASSERT_TRUE(test::spinUntil([&] { return screen->state()->tasks.has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(rowTitles().size(), 6);
}

TEST_F(Tasks, SharingOneTaskOrOneOwnersOpenItems)
{
    // Gives anna a second task that is already done. The text shared for her must leave it out, or
    // the list below would have two entries.
    backendItem("m1", 1)["owner"] = "anna";
    backendItem("m1", 1)["done"] = true;
    open();
    chooseInSheet("Send the installer to Northwind IT", "share");
    ASSERT_TRUE(test::spinUntil([&] { return share->shared.size() == 1; }));
    // The shared text carries the written due text, "March 31", although the row of the same task
    // says "due tomorrow" from its due date.
    EXPECT_EQ(share->shared[0].text,
              "Send the installer to Northwind IT\nOwner: anna\nDue: March 31\nFrom: Call with Northwind (Tessaline)");

    clickChip("anna");
    screen->sendButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return share->shared.size() == 2; }));
    EXPECT_EQ(share->shared[1].subject, "Action items — anna");
    // Asterisks and underscores are WhatsApp's marks for bold and italic. Unlike in the list, the
    // meeting's date has a plain space here.
    EXPECT_EQ(share->shared[1].text, "*Action items — anna*\n"
                                     "• Send the installer to Northwind IT (due March 31)\n"
                                     "  _Call with Northwind, 4 Mar_\n"
                                     "\n_From Tessaline_");
}

} // namespace
