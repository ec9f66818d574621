#include "app/tasks/task_reminder.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/reminders/notifier.h"
#include "app/common/date_format.h"
#include "app/tasks/tasks_screen_state.h"
#include "platform/clock.h"

#include <QStringList>

namespace mr = meeting_record;

namespace tasks_screen {

DayRange reminderRange(const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    // It opens on the day of the time picker's next full hour: late in the evening that is tomorrow, so the
    // suggested day and time together are never already past.
    return {local.date(), local.addSecs(3600).date(), local.date().addDays(365)};
}

QTime reminderInitialTime(const QDateTime& now)
{
    return QTime((now.toLocalTime().time().hour() + 1) % 24, 0);
}

QString reminderKey(const Json& task)
{
    return mr::text(task, "meeting_id") + QLatin1Char('-')
           + QString::number(mr::wholeNumber(task, "idx").value_or(0));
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

QCoro::Task<QString> scheduleReminder(Json task, QDate day, QTime time, std::shared_ptr<const AppLocalizations> l10n)
{
    const QDateTime when = localInstant(day, time);
    if (!when.isValid() || when <= Clock::instance().now())
        co_return l10n->pickFutureTime();
    const QString key = reminderKey(task);
    const QString title = taskText(task, *l10n);
    const QString body = reminderBody(task, *l10n);
    bool scheduled = false;
    try {
        scheduled = co_await Notifier::remind(key, title, body, when);
    } catch (...) {
        // The schedule could not be written: nothing will remind of the task, and the user must know.
        co_return l10n->couldNotSaveTryAgain();
    }
    if (!scheduled)
        co_return l10n->notificationsOffForApp();
    // The time it rings, which is not the one chosen where the clocks skip that time.
    const QDateTime rings = when.toLocalTime();
    co_return l10n->reminderSetFor(date_format::mediumDate(rings.date(), l10n->localeTag),
                                   date_format::timeOfDay(rings.time(), l10n->localeTag));
}

} // namespace tasks_screen
