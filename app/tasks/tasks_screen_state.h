#pragma once

#include "app/common/load_order.h"
#include "app/tasks/list_sort.h"
#include "app/tasks/task_reminder.h"
#include "platform/json.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTime>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;

// One task of the list. Actions hold the map itself, so a reload that replaces the list while an action waits
// leaves the action working on the map it began with.
using TaskRef = std::shared_ptr<Json>;

// What the task list asks of its page: a meeting opened over it, the share sheet, and the snackbar that takes a
// tick back.
class TasksScreenHost
{
public:
    virtual ~TasksScreenHost() = default;
    // Opens the meeting's page, at the segment of `focus` ({idx, task}) when given; completes when it closes.
    virtual QCoro::Task<> openMeeting(QString meetingId, std::optional<Json> focus) = 0;
    // Hands the text or the files to the share sheet; completes when the user is done with it.
    virtual QCoro::Task<> shareText(QString text, QString subject) = 0;
    virtual QCoro::Task<> shareFiles(QStringList files, QString subject) = 0;
    // Shows `text` with UNDO for `shownFor` in place of any message shown; `undo` runs when UNDO is pressed, also
    // after the list has closed.
    virtual void offerUndo(QString text, std::chrono::milliseconds shownFor, std::function<void()> undo) = 0;
};

// The list of every action item of the user's meetings: the load, the owner filter, the order, done items shown
// or hidden, and what can be done to one task (tick with undo, due date, calendar file, reminder, sharing,
// opening its meeting). The page (TasksScreen) draws it and follows changed(); see app/common/screen_factory.h.
// It lives as long as its page and is the page's child. Nothing of it is kept: every opening starts afresh.
class TasksScreenState final : public QObject
{
    Q_OBJECT
public:
    // The owner filter's key for every owner; shown as `chipAll`.
    static const QString kAll;
    // The owner key of tasks whose owner is an unnamed speaker; shown as `unnamedSpeakers`.
    static const QString kUnnamedSpeakers;
    // The owner key of tasks without an owner (and of the owner "Unassigned" itself); shown as `unassigned`.
    static const QString kUnassigned;

    // `host`: the page, which outlives the state.
    TasksScreenState(TasksScreenHost& host, std::shared_ptr<const AppLocalizations> l10n, QObject* parent = nullptr);

    // ---- what the screen shows ----

    // None until the first load succeeds, then the tasks of the last successful load.
    std::optional<std::vector<TaskRef>> tasks;
    // `couldNotLoadTasksPull` after a failed load; none after a successful one.
    std::optional<QString> error;
    ListSort sort = ListSort::newest;
    QString ownerFilter = kAll;
    bool showDone = false;

    static QString ownerKey(const Json& task);
    // The tasks to list: of the filtered owner, done ones only when shown, in the chosen order.
    std::vector<TaskRef> visible() const;
    // "All" and every owner key of the whole list, in lower-cased code-unit order.
    QStringList owners() const;
    // The chip row shows from three entries on: "All" and two owners.
    bool showsChips() const { return owners().size() >= 3; }
    // The send button is offered for one named owner (also "Unassigned").
    bool offersSend() const { return ownerFilter != kAll && ownerFilter != kUnnamedSpeakers; }
    const AppLocalizations& l10n() const { return *l10n_; }

    // ---- actions ----

    // Loads the list; a failure keeps what is shown and sets the error text.
    QCoro::Task<> load();
    void setOwnerFilter(const QString& key);
    void setSort(ListSort mode);
    void flipShowDone();
    // Ticks or unticks at once and tells the backend; a failure puts the tick back. A tick is offered for undoing
    // for intervals().taskUndo unless `silent`.
    QCoro::Task<> toggle(TaskRef task, bool silent = false);
    QCoro::Task<> setDueDate(TaskRef task, QDate day);
    QCoro::Task<> clearDueDate(TaskRef task);
    // Downloads the task's calendar event and hands it to the share sheet; a failure says so.
    QCoro::Task<> addToCalendar(TaskRef task);
    // A notification on the chosen day at the chosen local time; refused unless that is still ahead. A message
    // says how it went.
    QCoro::Task<> remindMe(TaskRef task, QDate day, QTime time);
    // The task as text, for another app to remind of it.
    QCoro::Task<> shareTask(TaskRef task);
    // The filtered owner's open items as one message.
    QCoro::Task<> shareOwnerItems();
    // Opens the task's meeting, at the place the task was said when `atTask`; reloads when it closes.
    QCoro::Task<> openMeeting(TaskRef task, bool atTask);

signals:
    // Something the page shows changed; the page draws itself again from the fields.
    void changed();
    void message(const QString& text);

private:
    static void put(Json& task, const std::string& field, const Json& value);
    // The task of the list shown now that is the meeting's item at that index; none when the list holds none.
    std::optional<TaskRef> shownTask(const QString& meetingId, int idx) const;
    // Saves the due date (none removes it) and shows it once the backend has it.
    QCoro::Task<> saveDueDate(TaskRef task, std::optional<QString> text);

    TasksScreenHost* host_;
    std::shared_ptr<const AppLocalizations> l10n_;
    LoadOrder loads_;
    // A tick or a due date of the meeting's item at idx; a field set to null is removed.
    struct Change
    {
        QString meetingId;
        int idx = 0;
        std::string field;
        Json value;
    };
    ChangesAhead<Change> changes_;
    // The ticks of a task still on their way, and the tick the backend has as far as the list knows: a refusal
    // answered while another tick waits would otherwise put back a tick from before that one.
    struct TickSaves
    {
        int underway = 0;
        bool saved = false;
    };
    std::map<std::pair<QString, int>, TickSaves> ticks_;
    // Due dates are numbered as they are sent; per task, the last one the backend took, whose date shows. A date
    // sent before it and answered after it is older than what the backend holds.
    quint64 dueDatesSent_ = 0;
    std::map<std::pair<QString, int>, quint64> dueDateShown_;
};

// The rules of the screen, without widgets or state.
namespace tasks_screen {

// The due-date picker: from today to today + 730 days, opening on the current due date while it lies ahead.
DayRange dueDateRange(const Json& task, const QDateTime& now);
// An owner key in the reader's words: `chipAll`, `unnamedSpeakers` and `unassigned` for the three fixed keys, any
// other owner as it stands.
QString ownerLabel(const QString& key, const AppLocalizations& l10n);
// The meeting's day ("d MMM") in the locale, or empty when `started_at` is no time.
QString meetingDay(const Json& task, const QString& localeTag);

// A row's second line: owner, due label and meeting; the due label's place in it, to colour it when overdue.
struct Subtitle
{
    QString text;
    qsizetype labelStart = 0;
    qsizetype labelLength = 0;
    qsizetype meetingStart = 0; // where the meeting's title is in the text
    qsizetype meetingLength = 0;
    bool overdue = false;
};
// `system` is the system's catalogue, which speaks the due label; `l10n` the screen's.
Subtitle subtitle(const Json& task, bool withOwner, const QDateTime& now, const AppLocalizations& l10n,
                  const AppLocalizations& system);

} // namespace tasks_screen
