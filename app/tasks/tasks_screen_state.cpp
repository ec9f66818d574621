#include "app/tasks/tasks_screen_state.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/common/whatsapp_text.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/common/date_format.h"
#include "app/common/intervals.h"
#include "app/tasks/task_due.h"
#include "platform/async.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace mr = meeting_record;

const QString TasksScreenState::kAll = QStringLiteral("All");
const QString TasksScreenState::kUnnamedSpeakers = QStringLiteral("Unnamed speakers");
const QString TasksScreenState::kUnassigned = QStringLiteral("Unassigned");

namespace {

// The item's index among its meeting's action items, as every call addresses it.
int itemIndex(const Json& task)
{
    return int(mr::wholeNumber(task, "idx").value_or(0));
}

} // namespace

namespace tasks_screen {

DayRange dueDateRange(const Json& task, const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    const QDate today = local.date();
    const std::optional<QDate> due = task_due::dueDate(task);
    // A due date counts as ahead when its local midnight is after now, that is from tomorrow on.
    const QDate initial = due && *due > today ? *due : today;
    return {today, initial, today.addDays(730)};
}

QString ownerLabel(const QString& key, const AppLocalizations& l10n)
{
    if (key == TasksScreenState::kAll)
        return l10n.chipAll();
    if (key == TasksScreenState::kUnnamedSpeakers)
        return l10n.unnamedSpeakers();
    if (key == TasksScreenState::kUnassigned)
        return l10n.unassigned();
    return key;
}

QString meetingDay(const Json& task, const QString& localeTag)
{
    const std::optional<QDateTime> started = mr::time(task, "started_at");
    return started ? date_format::format(*started, QStringLiteral("d MMM"), localeTag) : QString();
}

Subtitle subtitle(const Json& task, bool withOwner, const QDateTime& now, const AppLocalizations& l10n,
                  const AppLocalizations& system)
{
    Subtitle out;
    const std::optional<QString> owner = mr::string(task, "owner");
    if (withOwner && owner)
        out.text += (*owner == TasksScreenState::kUnassigned ? l10n.unassigned() : *owner) + QStringLiteral(" — ");
    const task_due::Due due = task_due::taskDue(task, now, system);
    if (due.label) {
        out.labelStart = out.text.size();
        out.labelLength = due.label->size();
        out.overdue = due.overdue;
        out.text += *due.label + QStringLiteral(" — ");
    }
    const QString meeting = mr::string(task, "meeting_title").value_or(l10n.meetingFallbackTitle());
    out.meetingStart = out.text.size();
    out.meetingLength = meeting.size();
    out.text += meeting;
    QString day = meetingDay(task, l10n.localeTag);
    // The day and its month stay on one line when the line wraps.
    day.replace(QLatin1Char(' '), QChar(0x00A0));
    if (!day.isEmpty())
        out.text += QStringLiteral(" · ") + day;
    return out;
}

} // namespace tasks_screen

TasksScreenState::TasksScreenState(TasksScreenHost& host, std::shared_ptr<const AppLocalizations> l10n, QObject* parent)
    : QObject(parent), host_(&host), l10n_(std::move(l10n))
{
}

QString TasksScreenState::ownerKey(const Json& task)
{
    if (mr::flag(task, "owner_generic"))
        return kUnnamedSpeakers;
    return mr::string(task, "owner").value_or(kUnassigned);
}

std::vector<TaskRef> TasksScreenState::visible() const
{
    std::vector<TaskRef> kept;
    if (!tasks)
        return kept;
    for (const TaskRef& task : *tasks) {
        if (ownerFilter != kAll && ownerKey(*task) != ownerFilter)
            continue;
        if (!showDone && mr::flag(*task, "done"))
            continue;
        kept.push_back(task);
    }
    return list_sort::sortItems(
        kept, sort, [](const TaskRef& t) { return mr::string(*t, "started_at"); },
        [](const TaskRef& t) { return mr::string(*t, "due_date"); });
}

QStringList TasksScreenState::owners() const
{
    QSet<QString> keys;
    if (tasks)
        for (const TaskRef& task : *tasks)
            keys.insert(ownerKey(*task));
    QStringList sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    sorted.prepend(kAll);
    return sorted;
}

QCoro::Task<> TasksScreenState::load()
{
    QPointer self(this);
    const quint64 ticket = loads_.ask();
    std::optional<std::vector<Json>> loaded;
    try {
        loaded = co_await Api::instance().getTasks();
    } catch (...) {
    }
    // A list older than the one shown would take back the changes made since.
    if (!self || !loads_.mayShow(ticket))
        co_return;
    if (loaded) {
        loads_.shown(ticket);
        std::vector<TaskRef> list;
        list.reserve(loaded->size());
        for (Json& task : *loaded)
            list.push_back(std::make_shared<Json>(std::move(task)));
        tasks = std::move(list);
        // A list read before the backend took a change, which it took since or may be taking now, shows the task
        // as the user left it; a change taken before the load was asked is in the list.
        changes_.keep(ticket, [this](const Change& change) {
            if (const std::optional<TaskRef> shown = shownTask(change.meetingId, change.idx))
                put(**shown, change.field, change.value);
        });
        error.reset();
    } else {
        error = l10n_->couldNotLoadTasksPull();
    }
    emit changed();
}

void TasksScreenState::setOwnerFilter(const QString& key)
{
    if (key == ownerFilter)
        return;
    ownerFilter = key;
    emit changed();
}

void TasksScreenState::setSort(ListSort mode)
{
    sort = mode;
    emit changed();
}

void TasksScreenState::flipShowDone()
{
    showDone = !showDone;
    emit changed();
}

QCoro::Task<> TasksScreenState::toggle(TaskRef task, bool silent)
{
    QPointer self(this);
    const bool before = mr::flag(*task, "done");
    const bool now = !before;
    (*task)["done"] = now;
    emit changed();
    const QString meetingId = mr::text(*task, "meeting_id");
    const int idx = itemIndex(*task);
    const quint64 change = changes_.sent({meetingId, idx, "done", now});
    const std::pair<QString, int> key{meetingId, idx};
    TickSaves& saves = ticks_[key];
    if (saves.underway == 0)
        saves.saved = before;
    ++saves.underway;
    bool refused = false;
    try {
        co_await Api::instance().setTaskDone(meetingId, idx, now);
    } catch (...) {
        refused = true;
    }
    if (!self)
        co_return;
    TickSaves& answered = ticks_[key];
    --answered.underway;
    if (!refused)
        answered.saved = now;
    if (answered.underway == 0) {
        const bool saved = answered.saved;
        ticks_.erase(key);
        const std::optional<TaskRef> shown = shownTask(meetingId, idx);
        if (mr::flag(*task, "done") != saved || (shown && mr::flag(**shown, "done") != saved)) {
            (*task)["done"] = saved;
            if (shown)
                (**shown)["done"] = saved;
            emit changed();
        }
    }
    if (refused) {
        changes_.refused(change);
        co_return;
    }
    changes_.taken(change, loads_);
    if (!now || silent)
        co_return;
    auto undo = [self, task, meetingId, idx] {
        if (self) {
            // The task as the list shows it now (a load meanwhile made it anew), and only while it is still ticked:
            // flipping one unticked meanwhile would tick it again.
            const TaskRef shown = self->shownTask(meetingId, idx).value_or(task);
            if (mr::flag(*shown, "done"))
                detach(self->toggle(shown, true));
            return;
        }
        // The list has closed meanwhile: the user still asked for the tick to be taken back.
        (*task)["done"] = false;
        detach(Api::instance().setTaskDone(meetingId, idx, false));
    };
    host_->offerUndo(l10n_->doneWithTask(tasks_screen::taskText(*task, *l10n_)), intervals().taskUndo, std::move(undo));
}

void TasksScreenState::put(Json& task, const std::string& field, const Json& value)
{
    if (value.is_null())
        task.erase(field);
    else
        task[field] = value;
}

std::optional<TaskRef> TasksScreenState::shownTask(const QString& meetingId, int idx) const
{
    if (tasks)
        for (const TaskRef& task : *tasks)
            if (mr::text(*task, "meeting_id") == meetingId && itemIndex(*task) == idx)
                return task;
    return std::nullopt;
}

QCoro::Task<> TasksScreenState::setDueDate(TaskRef task, QDate day)
{
    const std::optional<QString> text = day.toString(QStringLiteral("yyyy-MM-dd"));
    co_await saveDueDate(std::move(task), text);
}

QCoro::Task<> TasksScreenState::clearDueDate(TaskRef task)
{
    const std::optional<QString> none;
    co_await saveDueDate(std::move(task), none);
}

QCoro::Task<> TasksScreenState::saveDueDate(TaskRef task, std::optional<QString> text)
{
    QPointer self(this);
    const QString meetingId = mr::text(*task, "meeting_id");
    const int idx = itemIndex(*task);
    const quint64 sent = ++dueDatesSent_;
    try {
        co_await Api::instance().setTaskDue(meetingId, idx, text);
    } catch (...) {
        if (self)
            emit message(text ? l10n_->couldNotSaveDate() : l10n_->couldNotRemoveDate());
        co_return;
    }
    if (!self)
        co_return;
    quint64& shownSave = dueDateShown_[{meetingId, idx}];
    if (sent < shownSave)
        co_return;
    shownSave = sent;
    // The free-text `due` stays as the minutes said it.
    const Json value = text ? Json(text->toStdString()) : Json();
    changes_.taken(changes_.sent({meetingId, idx, "due_date", value}), loads_);
    put(*task, "due_date", value);
    // A list loaded while the date was on its way holds the task anew.
    if (const std::optional<TaskRef> shown = shownTask(meetingId, idx))
        put(**shown, "due_date", value);
    emit changed();
}

QCoro::Task<> TasksScreenState::addToCalendar(TaskRef task)
{
    QPointer self(this);
    const QString title = tasks_screen::taskText(*task, *l10n_);
    const QString meetingId = mr::text(*task, "meeting_id");
    const int idx = itemIndex(*task);
    try {
        const QString file = co_await Api::instance().downloadTaskIcs(meetingId, idx, title);
        if (!self)
            co_return;
        const QStringList files{file};
        co_await host_->shareFiles(files, title);
    } catch (...) {
        if (self)
            emit message(l10n_->couldNotBuildCalendarEvent());
    }
}

QCoro::Task<> TasksScreenState::remindMe(TaskRef task, QDate day, QTime time)
{
    QPointer self(this);
    const QString said = co_await tasks_screen::scheduleReminder(*task, day, time, l10n_);
    if (self)
        emit message(said);
}

QCoro::Task<> TasksScreenState::shareTask(TaskRef task)
{
    const QString text = tasks_screen::shareText(*task, *l10n_);
    const QString subject = tasks_screen::taskText(*task, *l10n_);
    co_await host_->shareText(text, subject);
}

QCoro::Task<> TasksScreenState::shareOwnerItems()
{
    if (!tasks)
        co_return;
    std::vector<Json> items;
    for (const TaskRef& task : *tasks)
        if (ownerKey(*task) == ownerFilter)
            items.push_back(*task);
    const QString localeTag = l10n_->localeTag;
    const QString text = whatsapp_text::formatOwnerTasksWhatsapp(
        [localeTag](const Json& item) { return tasks_screen::meetingDay(item, localeTag); }, ownerFilter, items);
    const QString subject = l10n_->actionItemsFor(tasks_screen::ownerLabel(ownerFilter, *l10n_));
    co_await host_->shareText(text, subject);
}

QCoro::Task<> TasksScreenState::openMeeting(TaskRef task, bool atTask)
{
    QPointer self(this);
    const std::optional<QString> meetingId = mr::string(*task, "meeting_id");
    if (!meetingId || meetingId->isEmpty())
        co_return;
    std::optional<Json> focus;
    if (atTask)
        focus = Json{{"idx", itemIndex(*task)}, {"task", mr::text(*task, "task").toStdString()}};
    co_await host_->openMeeting(*meetingId, std::move(focus));
    if (self)
        co_await self->load();
}
