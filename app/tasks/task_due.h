#pragma once

#include "platform/json.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

class AppLocalizations;

// The short label a task row shows for its due date ("due today", "due tomorrow", "due 7 Mar") and whether the
// task is overdue. Labels are texts made outside a screen: they speak the system's language.
namespace task_due {

struct Due
{
    std::optional<QString> label;
    bool overdue = false;
};

// The task's calendar due date: `due_date` when it is written exactly yyyy-MM-dd and is a real day of the
// calendar (30 February is no date); none otherwise.
std::optional<QDate> dueDate(const Json& task);

// The label and overdue flag of the task at `now` (any time zone; it is read as a local date and time).
// Days to the due date are counted as calendar days between the two local dates, so a 23- or 25-hour day at a
// change of daylight-saving time is still one day. A free-text `due` is shown as it was said and never makes a
// task overdue; a done task keeps its label but is never overdue.
Due taskDue(const Json& task, const QDateTime& now);
// The same in a given catalogue (tests, and callers that already hold the system's).
Due taskDue(const Json& task, const QDateTime& now, const AppLocalizations& l10n);

// The day written by the pattern in the locale of the catalogue (the system's when none is given).
QString fmtDay(const QString& pattern, const QDate& day);
QString fmtDay(const QString& pattern, const QDate& day, const QString& localeTag);

} // namespace task_due
