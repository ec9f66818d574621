#include "app/reminders/calendar_reminders.h"

#include "app/backend/preference_keys.h"
#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/common/load_order.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"
#include "app/reminders/notifier.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "platform/clock.h"
#include "platform/json_read.h"
#include "platform/preferences.h"

#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

const QString leadKey = QStringLiteral("meeting_reminder_lead_min");

constexpr int defaultLead = 10;
constexpr qint64 minuteMs = 60'000;
// A notification is planned only when it falls more than this far ahead.
constexpr qint64 aheadMs = 60'000;
const QTime briefTime(8, 0);
// A morning brief not shown by then is not shown at all.
const QTime briefEnd(12, 0);

const QString recordPayload = QStringLiteral("record");
const QString homePayload = QStringLiteral("home");

MethodChannel calendarChannel()
{
    return MethodChannel(Engine::instance().appMessenger(), QString::fromLatin1(CalendarReminders::kChannel));
}

QCoro::Task<bool> askPermission(std::string method)
{
    try {
        const MethodChannel channel = calendarChannel();
        EncodableValue none;
        const MethodResult result = co_await channel.invokeMethod(std::move(method), std::move(none));
        co_return result.isSuccess() && result.value.toBool() == true;
    } catch (...) {
        co_return false;
    }
}

// The calendar's events between two instants; none when the call fails or answers something that is no list
// of maps, which ends the planning without touching what is scheduled.
QCoro::Task<std::optional<std::vector<CalendarEvent>>> readEvents(qint64 fromMs, qint64 toMs)
{
    const MethodChannel channel = calendarChannel();
    std::string method = "events";
    EncodableValue window(EncodableMap{{"fromMs", fromMs}, {"toMs", toMs}});
    const MethodResult result = co_await channel.invokeMethod(std::move(method), std::move(window));
    if (!result.isSuccess())
        co_return std::nullopt;
    std::vector<CalendarEvent> events;
    if (result.value.isNull())
        co_return events;
    const EncodableList* list = result.value.list();
    if (!list)
        co_return std::nullopt;
    for (const EncodableValue& element : *list) {
        auto event = CalendarEvent::fromValue(element);
        if (!event)
            co_return std::nullopt;
        events.push_back(std::move(*event));
    }
    co_return events;
}

// An event that can be a meeting at all: timed, not declined, not longer than a working day.
bool countsAsMeeting(const CalendarEvent& event)
{
    if (event.allDay || event.declined || !event.startMs)
        return false;
    return !event.endMs || *event.endMs - *event.startMs <= CalendarReminders::maxDurationMs;
}

QDateTime localTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::systemTimeZone());
}

ReminderStatus onlyState(const char* state)
{
    ReminderStatus status;
    status.state = QString::fromLatin1(state);
    return status;
}

void storeStatus(Preferences& preferences, const ReminderStatus& status)
{
    preference_keys::kMeetingReminderStatus.set(QString::fromStdString(status.toJson().dump()), preferences);
    preferences.sync();
}

ReminderStatus outcome(const std::vector<CalendarEvent>& events, const std::vector<CalendarEvent>& chosen)
{
    ReminderStatus status;
    if (!chosen.empty()) {
        status.state = QString::fromLatin1(ReminderStatus::scheduled);
        status.count = int(chosen.size());
        status.title = chosen.front().titleText();
        status.startMs = *chosen.front().startMs;
    } else {
        status.state = QString::fromLatin1(events.empty() ? ReminderStatus::noEvents : ReminderStatus::nonePickable);
        status.found = int(events.size());
    }
    return status;
}

QStringList briefTitles(const std::vector<CalendarEvent>& chosen)
{
    QStringList titles;
    for (const CalendarEvent& event : chosen) {
        const QString title = event.titleText().trimmed();
        if (!title.isEmpty() && !titles.contains(title))
            titles << title;
    }
    return titles;
}

QCoro::Task<Json> fetchBriefs(QStringList titles)
{
    if (titles.isEmpty())
        co_return Json::object();
    try {
        co_return co_await Api::instance().prepBriefs(titles);
    } catch (...) {
        // Without briefs every reminder invites to record.
        co_return Json::object();
    }
}

// Plannings overlap (every home load starts one): one that read the calendar before another that has already
// planned would bring back what the calendar no longer holds and cancel what it gained since.
LoadOrder& plannings()
{
    static LoadOrder order;
    return order;
}

// Reminders may be switched off while a planning waits; what it finds after that is for nobody.
bool switchedOff()
{
    return preference_keys::kMeetingReminders.get() != true;
}

QCoro::Task<> plan()
{
    // The preferences store is looked up anew after every wait, never held across one.
    if (switchedOff())
        co_return;
    const bool calendar = co_await CalendarReminders::hasPermission();
    if (switchedOff())
        co_return;
    if (!calendar) {
        // What the previous planning scheduled stays: it was right when it was made.
        storeStatus(Preferences::instance(), onlyState(ReminderStatus::noCalendar));
        co_return;
    }
    const bool notify = co_await Notifier::alreadyGranted();
    if (switchedOff())
        co_return;
    if (!notify) {
        storeStatus(Preferences::instance(), onlyState(ReminderStatus::noNotif));
        co_return;
    }

    const int lead = CalendarReminders::leadMinutes();
    const QDateTime now = Clock::instance().now();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const qint64 untilMs = nowMs + CalendarReminders::windowMs;
    const quint64 ticket = plannings().ask();
    const std::optional<std::vector<CalendarEvent>> read = co_await readEvents(nowMs, untilMs);
    if (!read)
        co_return;
    const std::vector<CalendarEvent>& events = *read;
    const std::vector<CalendarEvent> chosen = CalendarReminders::pick(events, now, lead);
    const QStringList titles = briefTitles(chosen);
    const Json briefs = co_await fetchBriefs(titles);
    // A lead chosen meanwhile started a planning of its own, which this one must not overwrite.
    if (switchedOff() || CalendarReminders::leadMinutes() != lead || !plannings().mayShow(ticket))
        co_return;
    plannings().shown(ticket);

    // A reminder or brief already planned for the same key and moment that now falls within the next minute
    // is kept: this planning no longer plans it itself, and must not lose it. So is one whose moment has passed
    // while it still waits (the computer slept through it and the schedule has not looked at the clock since):
    // it shows late, or not at all once its meeting has begun.
    QStringList keys;
    const auto keepIfPlanned = [&](const QString& key, const QDateTime& at) {
        const qint64 atMs = at.toMSecsSinceEpoch();
        if (atMs <= nowMs + aheadMs && Notifier::scheduledAt(key) == at.toUTC() && !keys.contains(key))
            keys << key;
    };
    for (const CalendarEvent& event : events)
        if (countsAsMeeting(event))
            keepIfPlanned(CalendarReminders::reminderKey(event.titleText().trimmed(), *event.startMs),
                          localTime(*event.startMs - lead * minuteMs));
    const auto days = CalendarReminders::briefDays(events);
    for (const auto& [day, count] : days)
        keepIfPlanned(CalendarReminders::briefKey(day), QDateTime(day, briefTime, QTimeZone::systemTimeZone()));

    // What the previous planning scheduled and this one neither keeps nor schedules again is cancelled; what
    // has already shown stays on the screen.
    QStringList planned = keys;
    for (const CalendarEvent& event : chosen)
        planned << CalendarReminders::reminderKey(event.titleText().trimmed(), *event.startMs);
    for (const auto& [day, count] : days)
        planned << CalendarReminders::briefKey(day);
    const QStringList stored = preference_keys::kMeetingReminderKeys.get().value_or(QStringList());
    for (const QString& key : stored)
        if (!planned.contains(key))
            co_await Notifier::cancel(key);

    // A key whose scheduling failed may still hold what an earlier planning put under it, which was not
    // cancelled above; its key stays stored so that switching off or the next planning can still cancel it. A
    // schedule whose file could not be read does not show it, so a key stored before counts as held too.
    // True when something waits under the key.
    const auto track = [&](const QString& key, bool scheduled) {
        const bool waits = scheduled || Notifier::scheduledAt(key);
        if ((waits || stored.contains(key)) && !keys.contains(key))
            keys << key;
        return waits;
    };
    // The meetings that will be reminded of, which is what the status tells.
    std::vector<CalendarEvent> reminded;
    const auto l10n = l10n::systemL10n();
    for (const CalendarEvent& event : chosen) {
        const QString title = event.titleText().trimmed();
        const QString key = CalendarReminders::reminderKey(title, *event.startMs);
        const QString shown = title.isEmpty() ? l10n->yourMeetingFallback() : title;
        const QString heading = l10n->meetingStartsIn(shown, lead);
        const Json* brief = meeting_record::value(briefs, title.toStdString());
        const QString body = CalendarReminders::reminderBody(brief);
        const QDateTime when = localTime(*event.startMs - lead * minuteMs);
        // Once the meeting has begun, its reminder is pointless.
        const QDateTime begins = localTime(*event.startMs);
        if (track(key, co_await Notifier::meetingRemind(key, heading, body, when, recordPayload, begins)))
            reminded.push_back(event);
    }
    for (const auto& [day, count] : days) {
        const QDateTime at(day, briefTime, QTimeZone::systemTimeZone());
        if (nowMs + aheadMs >= at.toMSecsSinceEpoch())
            continue;
        const QString key = CalendarReminders::briefKey(day);
        const QString heading = l10n->nMeetingsToday(count);
        const QString body = count == 1 ? l10n->morningBriefOne() : l10n->morningBriefMany();
        // A morning brief is for the morning.
        const QDateTime noon(day, briefEnd, QTimeZone::systemTimeZone());
        track(key, co_await Notifier::meetingRemind(key, heading, body, at, homePayload, noon));
    }
    // The first reminder of a run waits for the desktop's answer; switching off meanwhile cancelled only what
    // was stored then.
    if (switchedOff()) {
        for (const QString& key : keys)
            co_await Notifier::cancel(key);
        co_return;
    }
    Preferences& preferences = Preferences::instance();
    preference_keys::kMeetingReminderKeys.set(keys, preferences);
    if (!chosen.empty() && reminded.empty()) {
        // Not one reminder could be written: the status says no more than that reminders are on, and the next
        // planning tries again.
        preference_keys::kMeetingReminderStatus.remove(preferences);
        preferences.sync();
    } else {
        storeStatus(preferences, outcome(events, reminded));
    }
}

} // namespace

// ---- CalendarEvent, ReminderStatus ----

std::optional<CalendarEvent> CalendarEvent::fromValue(const EncodableValue& value)
{
    if (!value.isMap())
        return std::nullopt;
    CalendarEvent event;
    if (const EncodableValue* title = value.find("title"))
        event.title = title->toQString();
    const auto wholeMs = [&](std::string_view key) -> std::optional<qint64> {
        const EncodableValue* field = value.find(key);
        const std::optional<double> number = field ? field->toNumber() : std::nullopt;
        if (!number || !std::isfinite(*number))
            return std::nullopt;
        return qint64(*number);
    };
    event.startMs = wholeMs("startMs");
    event.endMs = wholeMs("endMs");
    const auto flag = [&](std::string_view key) {
        const EncodableValue* field = value.find(key);
        return field && field->toBool() == true;
    };
    event.allDay = flag("allDay");
    event.declined = flag("declined");
    return event;
}

Json ReminderStatus::toJson() const
{
    Json json = {{"state", state.toStdString()}};
    if (state == QLatin1String(scheduled)) {
        json["count"] = count;
        json["title"] = title.toStdString();
        json["startMs"] = startMs;
    } else if (state == QLatin1String(noEvents) || state == QLatin1String(nonePickable)) {
        json["found"] = found;
    }
    return json;
}

std::optional<ReminderStatus> ReminderStatus::fromJson(const Json& value)
{
    const std::optional<QString> state = meeting_record::string(value, "state");
    if (!state)
        return std::nullopt;
    ReminderStatus status;
    status.state = *state;
    status.found = int(meeting_record::wholeNumber(value, "found").value_or(0));
    status.count = int(meeting_record::wholeNumber(value, "count").value_or(0));
    status.title = meeting_record::text(value, "title");
    status.startMs = meeting_record::wholeNumber(value, "startMs").value_or(0);
    return status;
}

// ---- CalendarReminders ----

QCoro::Task<> CalendarReminders::sync()
{
    try {
        co_await plan();
    } catch (...) {
        // A planning that fails leaves things as they were; the next home load plans again.
    }
}

std::vector<CalendarEvent> CalendarReminders::pick(const std::vector<CalendarEvent>& events, const QDateTime& now,
                                                   int leadMinutes)
{
    const qint64 earliestReminderMs = now.toMSecsSinceEpoch() + aheadMs;
    const qint64 leadMs = leadMinutes * minuteMs;
    std::vector<CalendarEvent> kept;
    for (const CalendarEvent& event : events)
        if (countsAsMeeting(event) && earliestReminderMs < *event.startMs - leadMs)
            kept.push_back(event);
    std::stable_sort(kept.begin(), kept.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return *a.startMs < *b.startMs; });
    // The same meeting in two calendars (an invitation copied into a shared one) gets one reminder.
    std::vector<CalendarEvent> chosen;
    for (const CalendarEvent& event : kept) {
        const bool repeat = std::any_of(chosen.begin(), chosen.end(), [&](const CalendarEvent& earlier) {
            return *earlier.startMs == *event.startMs && earlier.titleText() == event.titleText();
        });
        if (!repeat)
            chosen.push_back(event);
        if (chosen.size() == std::size_t(maxReminders))
            break;
    }
    return chosen;
}

std::vector<std::pair<QDate, int>> CalendarReminders::briefDays(const std::vector<CalendarEvent>& events)
{
    std::vector<std::pair<QDate, int>> days;
    for (const CalendarEvent& event : events) {
        if (!countsAsMeeting(event))
            continue;
        const QDate day = localTime(*event.startMs).date();
        auto found = std::find_if(days.begin(), days.end(), [&](const auto& entry) { return entry.first == day; });
        if (found == days.end())
            days.emplace_back(day, 1);
        else
            ++found->second;
    }
    return days;
}

QString CalendarReminders::reminderBody(const Json* brief)
{
    const auto l10n = l10n::systemL10n();
    const Json none = Json::object();
    const Json& record = brief ? *brief : none;
    const int open = meeting_record::wholeInt(record, "open").value_or(0);
    if (open < 1)
        return l10n->tapToRecordInvite();
    QString ownerPart;
    const std::optional<QString> owner = meeting_record::string(record, "top_owner");
    const int ownerCount = meeting_record::wholeInt(record, "top_owner_count").value_or(0);
    if (owner && !owner->isEmpty() && ownerCount > 0)
        ownerPart = l10n->withOwnerCount(ownerCount, *owner);
    return l10n->lastTimeOpenItems(open, ownerPart);
}

QString CalendarReminders::reminderKey(const QString& trimmedTitle, qint64 startMs)
{
    return QStringLiteral("mtg_%1_%2").arg(Notifier::notificationId(trimmedTitle)).arg(startMs);
}

QString CalendarReminders::briefKey(const QDate& day)
{
    return QStringLiteral("brief_%1").arg(day.startOfDay(QTimeZone::systemTimeZone()).toMSecsSinceEpoch());
}

QCoro::Task<> CalendarReminders::cancelAll(Preferences& preferences)
{
    const QStringList keys = preference_keys::kMeetingReminderKeys.get(preferences).value_or(QStringList());
    // Cancelling never waits here (the schedule is the app's own), so the store stays the caller's.
    for (const QString& key : keys)
        co_await Notifier::cancel(key);
    preference_keys::kMeetingReminderKeys.remove(preferences);
    preferences.sync();
}

QCoro::Task<bool> CalendarReminders::hasPermission()
{
    std::string method = "hasPermission";
    co_return co_await askPermission(std::move(method));
}

QCoro::Task<bool> CalendarReminders::requestPermission()
{
    std::string method = "requestPermission";
    co_return co_await askPermission(std::move(method));
}

int CalendarReminders::leadMinutes()
{
    return int(Preferences::instance().getInt(leadKey).value_or(defaultLead));
}

QCoro::Task<> CalendarReminders::setLeadMinutes(int minutes)
{
    Preferences& preferences = Preferences::instance();
    preferences.setInt(leadKey, minutes);
    preferences.sync();
    co_await sync();
}

std::optional<ReminderStatus> CalendarReminders::status()
{
    const std::optional<QString> stored = preference_keys::kMeetingReminderStatus.get();
    if (!stored)
        return std::nullopt;
    const std::optional<Json> json = json::read(stored->toUtf8());
    return json ? ReminderStatus::fromJson(*json) : std::nullopt;
}

QCoro::Task<> CalendarReminders::setEnabled(bool on)
{
    preference_keys::kMeetingReminders.set(on);
    Preferences::instance().sync();
    if (on) {
        co_await sync();
        co_return;
    }
    Preferences& store = Preferences::instance();
    co_await cancelAll(store);
    preference_keys::kMeetingReminderStatus.remove();
    Preferences::instance().sync();
}
