#pragma once

#include "platform/json.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class EncodableValue;
class Preferences;

// One event of the user's calendar, as the calendar channel answers it. Every field may be missing or of
// another kind: a flag counts only when it is the boolean true.
struct CalendarEvent
{
    std::optional<QString> title;
    std::optional<qint64> startMs; // milliseconds since the epoch
    std::optional<qint64> endMs;
    bool allDay = false;
    bool declined = false;

    // The event a channel map describes; none when the value is no map.
    static std::optional<CalendarEvent> fromValue(const EncodableValue& value);
    // The title as text, empty when absent.
    QString titleText() const { return title.value_or(QString()); }
};

// How the last planning ended, as the settings screen describes it.
struct ReminderStatus
{
    static constexpr const char* noCalendar = "no_calendar";
    static constexpr const char* noNotif = "no_notif";
    static constexpr const char* noEvents = "no_events";
    static constexpr const char* nonePickable = "none_pickable";
    static constexpr const char* scheduled = "scheduled";

    QString state;
    int found = 0;      // no_events, none_pickable: events in the window
    int count = 0;      // scheduled: chosen events (at most 20)
    QString title;      // scheduled: the first chosen event's title
    qint64 startMs = 0; // scheduled: its start

    Json toJson() const;
    // None unless the value is a map with a text `state`.
    static std::optional<ReminderStatus> fromJson(const Json& value);
    bool operator==(const ReminderStatus&) const = default;
};

// Reminders a few minutes before the meetings of the user's next seven days, with what is still open from
// earlier meetings of the same title, and a morning brief at 08:00 on each day with meetings. No state of its
// own: the switch, the lead, the keys of what the last planning scheduled and how it ended are preferences, so
// a planning after a restart still cancels what an earlier run scheduled.
class CalendarReminders final
{
public:
    CalendarReminders() = delete;

    // The calendar service's channel.
    static constexpr const char* kChannel = "tessaline/calendar";
    // At most this many meetings get a reminder.
    static constexpr int maxReminders = 20;
    // An event longer than this is no meeting (a trip, a conference day).
    static constexpr qint64 maxDurationMs = 8 * 3600 * 1000;
    // The window a planning reads.
    static constexpr qint64 windowMs = 7LL * 24 * 3600 * 1000;

    // Plans every reminder and brief anew; does nothing while reminders are off. Never fails.
    static QCoro::Task<> sync();

    // The events that get a reminder at `now` with a lead of `leadMinutes`: timed, not declined, at most 8 h
    // long, with the reminder more than a minute ahead; in start order, repeats of a title and start dropped,
    // at most 20.
    static std::vector<CalendarEvent> pick(const std::vector<CalendarEvent>& events, const QDateTime& now,
                                           int leadMinutes);
    // Local calendar day -> number of meetings on it, in the order the days first occur. Past events, repeats
    // and events beyond the first 20 count too.
    static std::vector<std::pair<QDate, int>> briefDays(const std::vector<CalendarEvent>& events);
    // The body of a meeting reminder for the title's brief from the backend (none when there is none).
    static QString reminderBody(const Json* brief);
    // "mtg_<hash of the trimmed title>_<start ms>".
    static QString reminderKey(const QString& trimmedTitle, qint64 startMs);
    // "brief_<the day's local midnight in ms>".
    static QString briefKey(const QDate& day);

    // Cancels every notification the last planning scheduled and forgets their keys.
    static QCoro::Task<> cancelAll(Preferences& preferences);

    // Whether the calendar may be read, without asking; false when the service does not answer.
    static QCoro::Task<bool> hasPermission();
    // Asks for calendar access when needed; the same answers as hasPermission().
    static QCoro::Task<bool> requestPermission();

    // Minutes between a reminder and its meeting (10 unless chosen).
    static int leadMinutes();
    // Stores the lead, then plans anew.
    static QCoro::Task<> setLeadMinutes(int minutes);
    // How the last planning ended; none before the first or when the stored value is unreadable.
    static std::optional<ReminderStatus> status();
    // Turns reminders on (and plans) or off (cancels everything and forgets the outcome).
    static QCoro::Task<> setEnabled(bool on);
};
