#pragma once

#include "app/tasks/task_reminder.h"

#include <QPointer>

class QWidget;

// Reminding of one task and handing it on as text, asked and answered over a page: the task list's page and a
// team's page use them.
namespace tasks_screen {

// Asks for a day of the range, written as the app writes dates; none when cancelled or `over` has gone.
QCoro::Task<std::optional<QDate>> pickDay(QWidget* over, DayRange range, const AppLocalizations& l10n);
// Asks for a reminder's day (today to a year ahead) and local time of day; none when either is cancelled or
// `over` has gone.
QCoro::Task<std::optional<QDateTime>> askReminderTime(QWidget* over, const AppLocalizations& l10n);
// Schedules the reminder and says how it went in the page's window, also when the page has gone meanwhile.
QCoro::Task<> remind(QPointer<QWidget> page, Json task, QDate day, QTime time,
                     std::shared_ptr<const AppLocalizations> l10n);
// Hands the task as text to the share sheet, for another app to remind of it.
QCoro::Task<> share(QPointer<QWidget> page, Json task, std::shared_ptr<const AppLocalizations> l10n);

} // namespace tasks_screen
