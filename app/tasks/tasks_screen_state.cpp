#include "app/tasks/tasks_screen_state.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/common/whatsapp_text.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/reminders/notifier.h"
#include "app/common/date_format.h"
#include "app/common/intervals.h"
#include "app/common/navigation.h"
#include "app/common/screen_factory.h"
#include "app/tasks/task_due.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/share_service.h"
#include "toolkit/layers.h"
#include "toolkit/navigator.h"
#include "toolkit/snackbar.h"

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
    return {today, initial, local.addSecs(730LL * 86'400).date()};
}

DayRange reminderRange(const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    // It opens on the day of the time picker's next full hour: late in the evening that is tomorrow, so the
    // suggested day and time together are never already past.
    return {local.date(), local.addSecs(3600).date(), local.addSecs(365LL * 86'400).date()};
}

QTime reminderInitialTime(const QDateTime& now)
{
    return QTime((now.toLocalTime().time().hour() + 1) % 24, 0);
}

QString reminderKey(const Json& task)
{
    return mr::text(task, "meeting_id") + QLatin1Char('-') + QString::number(itemIndex(task));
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

QString taskText(const Json& task, const AppLocalizations& l10n)
{
    return mr::string(task, "task").value_or(l10n.taskFallback());
}

QString reminderBody(const Json& task, const AppLocalizations& l10n)
{
    QString body = l10n.taskReminderFrom(mr::string(task, "meeting_title").value_or(l10n.aMeetingFallback()));
    const std::optional<QString> owner = mr::string(task, "owner");
    if (owner && *owner != TasksScreenState::kUnassigned)
        body += QStringLiteral(" · ") + *owner;
    return body;
}

QString shareText(const Json& task, const AppLocalizations& l10n)
{
    QStringList lines{taskText(task, l10n)};
    if (const std::optional<QString> owner = mr::string(task, "owner"))
        lines << l10n.taskShareOwner(*owner);
    if (const std::optional<QString> due = mr::string(task, "due"))
        lines << l10n.taskShareDue(*due);
    lines << l10n.taskShareFrom(mr::string(task, "meeting_title").value_or(l10n.aMeetingFallback()));
    return lines.join(QLatin1Char('\n'));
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

QCoro::Task<> remind(QPointer<QWidget> page, Json task, QDate day, QTime time,
                     std::shared_ptr<const AppLocalizations> l10n)
{
    // Its answer goes to the window the user asked in, also when the page has gone meanwhile.
    const QPointer<QWidget> window = page ? page->window() : nullptr;
    const QDateTime when(day, time);
    if (!when.isValid() || when <= Clock::instance().now()) {
        navigation::showMessage(window, l10n->pickFutureTime());
        co_return;
    }
    const QString key = reminderKey(task);
    const QString title = taskText(task, *l10n);
    const QString body = reminderBody(task, *l10n);
    const bool scheduled = co_await Notifier::remind(key, title, body, when);
    if (scheduled)
        navigation::showMessage(window, l10n->reminderSetFor(date_format::mediumDate(day, l10n->localeTag),
                                                             date_format::timeOfDay(time, l10n->localeTag)));
    else
        navigation::showMessage(window, l10n->notificationsOffForApp());
}

QCoro::Task<> share(QPointer<QWidget> page, Json task, std::shared_ptr<const AppLocalizations> l10n)
{
    const QString text = shareText(task, *l10n);
    const QString subject = taskText(task, *l10n);
    co_await ShareService::instance().shareText(page, text, subject);
}

} // namespace tasks_screen

TasksScreenState::TasksScreenState(QWidget* page, std::shared_ptr<const AppLocalizations> l10n)
    : QObject(page), page_(page), l10n_(std::move(l10n))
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
    std::optional<std::vector<Json>> loaded;
    try {
        loaded = co_await Api::instance().getTasks();
    } catch (...) {
    }
    if (!self)
        co_return;
    if (loaded) {
        std::vector<TaskRef> list;
        list.reserve(loaded->size());
        for (Json& task : *loaded)
            list.push_back(std::make_shared<Json>(std::move(task)));
        tasks = std::move(list);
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
    // The window the action began in shows its snackbar.
    QPointer<toolkit::LayerManager> layers = page_ ? toolkit::LayerManager::of(page_) : nullptr;
    const bool before = mr::flag(*task, "done");
    const bool now = !before;
    (*task)["done"] = now;
    emit changed();
    const QString meetingId = mr::text(*task, "meeting_id");
    const int idx = itemIndex(*task);
    try {
        co_await Api::instance().setTaskDone(meetingId, idx, now);
    } catch (...) {
        if (self) {
            (*task)["done"] = before;
            emit changed();
        }
        co_return;
    }
    if (!self || !now || silent || !layers)
        co_return;
    layers->snackbars().hideCurrent();
    toolkit::SnackbarSpec spec;
    spec.text = l10n_->doneWithTask(tasks_screen::taskText(*task, *l10n_));
    spec.actionText = l10n_->undo();
    spec.durationMs = int(intervals().taskUndo.count());
    spec.maxLines = 2;
    spec.onAction = [self, task, meetingId, idx] {
        if (self) {
            detach(self->toggle(task, true));
            return;
        }
        // The list has closed meanwhile: the user still asked for the tick to be taken back.
        (*task)["done"] = false;
        detach(Api::instance().setTaskDone(meetingId, idx, false));
    };
    layers->snackbars().show(std::move(spec));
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
    try {
        co_await Api::instance().setTaskDue(meetingId, idx, text);
    } catch (...) {
        if (self)
            showMessage(text ? l10n_->couldNotSaveDate() : l10n_->couldNotRemoveDate());
        co_return;
    }
    if (!self)
        co_return;
    // The free-text `due` stays as the minutes said it.
    if (text)
        (*task)["due_date"] = text->toStdString();
    else
        task->erase("due_date");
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
        co_await ShareService::instance().shareFiles(page_, files, title);
    } catch (...) {
        if (self)
            showMessage(l10n_->couldNotBuildCalendarEvent());
    }
}

QCoro::Task<> TasksScreenState::remindMe(TaskRef task, QDate day, QTime time)
{
    co_await tasks_screen::remind(page_, *task, day, time, l10n_);
}

QCoro::Task<> TasksScreenState::shareTask(TaskRef task)
{
    co_await tasks_screen::share(page_, *task, l10n_);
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
    co_await ShareService::instance().shareText(page_, text, subject);
}

QCoro::Task<> TasksScreenState::openMeeting(TaskRef task, bool atTask)
{
    QPointer self(this);
    const std::optional<QString> meetingId = mr::string(*task, "meeting_id");
    toolkit::Navigator* navigator = page_ ? toolkit::Navigator::of(page_) : nullptr;
    if (!meetingId || meetingId->isEmpty() || !navigator)
        co_return;
    std::optional<Json> focus;
    if (atTask)
        focus = Json{{"idx", itemIndex(*task)}, {"task", mr::text(*task, "task").toStdString()}};
    toolkit::Page* detail = screens().detail(*meetingId, std::move(focus));
    co_await navigator->push(detail);
    if (self)
        co_await self->load();
}

void TasksScreenState::showMessage(const QString& text)
{
    navigation::showMessage(page_, text);
}
