#pragma once

#include "platform/json.h"

#include <QDate>
#include <QSet>
#include <QString>

class AppLocalizations;

// The rules of the statistics screen: how a figure is written and which day each square of the journal of
// notes to self stands for.
namespace stats_journal {

inline constexpr int kWeeks = 15;

// A figure as the backend sent it: a number in its JSON notation (an integer as its digits, a fraction with
// its decimal point), a text as it stands; "—" when it is absent.
QString figure(const Json& stats, const char* key);
// The day of the first meeting as "d MMM" in the locale, in local time; "—" when absent or not a time.
QString firstMeeting(const Json& stats, const QString& localeTag);
// A number as a whole count (a fraction cut, anything else 0).
int whole(const Json& stats, const char* key);

// The journal's days ("yyyy-MM-dd" texts of `self_days`).
QSet<QString> days(const Json& stats);
// "yyyy-MM-dd" of a date, month and day zero-padded.
QString key(QDate date);

// The day of the first square: the Monday fourteen weeks before this week's Monday. Counted in calendar
// days, so a change to or from summer time in between moves nothing.
QDate firstDay(QDate today);
// The day the square of a column (0 oldest to 14 this week) and a row (0 Monday to 6 Sunday) stands for.
QDate dayOf(QDate today, int column, int row);

enum class Square { future, filled, empty };
// What a square shows: nothing after today, the accent for a day with a note to self, a faint grey otherwise.
Square square(QDate today, int column, int row, const QSet<QString>& days);

} // namespace stats_journal
