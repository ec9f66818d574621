#pragma once

#include "platform/json.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <memory>
#include <optional>

class AppLocalizations;

// Reminding of one task and handing it on as text, without widgets: what the task list and a team's page both
// offer for a task. The pickers that ask for the time are in task_reminder_prompts.h.
namespace tasks_screen {

// Days a date picker offers and opens on.
struct DayRange
{
    QDate first, initial, last;
};
// The reminder's date picker: from today to today + 365 days, opening on the day of the next full hour (today,
// or tomorrow from 23:00).
DayRange reminderRange(const QDateTime& now);
// The reminder's time picker opens at the next full hour (at 23:40, 00:00).
QTime reminderInitialTime(const QDateTime& now);
// The key of a task's reminder: "<meeting id>-<index>", so a second reminder replaces the first.
QString reminderKey(const Json& task);
// The task's text, or `taskFallback`.
QString taskText(const Json& task, const AppLocalizations& l10n);
// The reminder's body: from which meeting, and whose task when it has a named owner.
QString reminderBody(const Json& task, const AppLocalizations& l10n);
// The task as lines of text: the task, its owner, its spoken due date, its meeting.
QString shareText(const Json& task, const AppLocalizations& l10n);

// Schedules the task's reminder at the local day and time, refused unless that is still ahead. Answers the
// message that says how it went, also when the schedule could not be stored.
QCoro::Task<QString> scheduleReminder(Json task, QDate day, QTime time, std::shared_ptr<const AppLocalizations> l10n);

} // namespace tasks_screen
