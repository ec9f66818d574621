/*
 * Answers the notes-to-self and statistics requests from the meetings held in BackendState, plus
 * pins and journal days kept in one SelfState that the four handlers share. GET /api/self and GET
 * /api/stats first call seed, which fills in a user's sample data once; selfData then turns the
 * minutes lists into flat items carrying their meeting id and index. Pinning and PATCH find an
 * item again by that pair. Since pins are stored by position, deleting an item has to rewrite
 * them. The statistics keep notes to self out of the totals and use them, with the journal, for
 * their own streak.
 */
#include "backend/self_routes.h"

#include "platform/clock.h"

#include <QDate>
#include <QSet>

#include <memory>

namespace testbackend::self_routes {

namespace {

using routes::error;

// The minutes lists of a note and the kinds the notes space names them by.
struct KindList
{
    const char* kind;
    const char* list;
};
constexpr KindList kKinds[] = {
    {"todos", "action_items"},
    {"reminders", "follow_ups"},
    {"ideas", "key_points"},
    {"decisions", "decisions"},
};

struct SelfState
{
    QSet<QString> seeded;                 // users whose first visit is over
    QSet<QString> pins;                   // "<meeting id>/<list>/<idx>"
    QHash<QString, QStringList> journal;  // user -> earlier days with a note to self ("yyyy-MM-dd")
};

std::string iso(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

bool isSelfNote(const BackendState::Meeting& m, const QString& user)
{
    return m.owner == user && m.record.value("template", "") == "self";
}

QString pinKey(const QString& meetingId, const char* list, int idx)
{
    // For example "self_4_2/key_points/0". The delete branch of PATCH splits the key at the
    // slashes and expects three parts, so a change of this format has to be made there too.
    return QStringLiteral("%1/%2/%3").arg(meetingId, QString::fromLatin1(list)).arg(idx);
}

// A few notes to self of the days before, written up, and fifteen weeks of days with a note.
void seed(BackendState& state, SelfState& self, const QString& user)
{
    if (self.seeded.contains(user))
        return;
    // Nothing below takes a user out of `seeded`, so a sample item that was edited or deleted
    // stays that way on later visits.
    self.seeded.insert(user);
    const QDateTime now = Clock::instance().now();
    const QDate today = now.toLocalTime().date();
    // Counts back from today, so a negative number is a day ahead: day(-5) is in five days, day(2)
    // was the day before yesterday.
    auto day = [&](int back) { return today.addDays(-back).toString(QStringLiteral("yyyy-MM-dd")).toStdString(); };
    struct Note
    {
        int daysAgo;
        const char* title;
        const char* summary;
        Json minutes;
    };
    const Note notes[] = {
        {1, "Morning walk thoughts", "Errands for the week, the garden, and an early night.",
         {{"action_items", Json::array({{{"task", "Book the dentist for a check-up"}, {"owner", "Me"}, {"due", "next week"},
                                         {"due_date", day(-5)}},
                                        {{"task", "Renew the passport before the summer"}, {"owner", "Me"}, {"done", true}},
                                        {{"task", "Water the tomatoes"}, {"owner", "Me"}, {"due_date", day(0)}}})},
          {"follow_ups", Json::array({"Call mum on Sunday about the birthday lunch"})},
          {"key_points", Json::array({"A small shed at the end of the garden for the bikes",
                                      "Start a reading hour on Sunday mornings"})},
          {"decisions", Json::array({"No phone after ten in the evening"})}}},
        {4, "Sunday planning", "Money, music lessons and getting to work by bike.",
         {{"action_items", Json::array({{{"task", "Pay the electricity bill"}, {"owner", "Me"}, {"due_date", day(2)}}})},
          {"follow_ups", Json::array({"Ask Priya about her cello teacher"})},
          {"key_points", Json::array({"Learn the cello this year", "A garden bench from the old pallets"})},
          {"decisions", Json::array({"Cycle to work on Tuesdays and Thursdays"})}}},
        {9, "Budget worries", "",
         {{"key_points", Json::array({"Put aside a tenth of each pay cheque"})}, {"action_items", Json::array()}}},
    };
    int n = 0;
    for (const Note& note : notes) {
        // nextId belongs to the whole state and grows with each note, which keeps the samples of
        // different users apart; n only numbers the notes within this call, from 1.
        const QString id = QStringLiteral("self_%1_%2").arg(state.nextId++).arg(++n);
        BackendState::Meeting m;
        m.owner = user;
        m.sequence = int(state.meetings.size());
        // An hour before the present time of day, so seeding at 00:30 puts a note on the local
        // date before the one daysAgo names.
        const QDateTime started = now.addDays(-note.daysAgo).addSecs(-3600);
        // n is already raised here, so the three notes last 135, 175 and 215 seconds.
        m.record = {{"id", id.toStdString()}, {"status", "ready"}, {"template", "self"}, {"title", note.title},
                    {"created_at", iso(started)}, {"started_at", iso(started)}, {"duration_sec", 95 + 40 * n},
                    {"summary_json", note.minutes}, {"transcript_json", {{"segments", Json::array()}}}};
        // An empty summary is left out as a key, and selfData then sends the talk without one.
        if (note.summary[0])
            m.record["summary_json"]["summary"] = note.summary;
        state.meetings.emplace(id, std::move(m));
        // The second note starts with its first to-do and its first idea pinned, under the same
        // keys the pin route would build.
        if (n == 2) {
            self.pins.insert(pinKey(id, "action_items", 0));
            self.pins.insert(pinKey(id, "key_points", 0));
        }
    }
    // Earlier weeks: most weeks have a note or two, a gap six weeks ago ends the older streak.
    QStringList days;
    // Days 12 to 104 back are tried: 12 is in as a multiple of 3, 16 because 16 % 7 is 2, and 13
    // is out. Days 42 to 48 are dropped by the division; as 40, 41, 49 and 50 match neither rule,
    // no day from 40 to 50 back is listed.
    for (int back = 12; back < 7 * 15; ++back)
        if ((back % 3 == 0 || back % 7 == 2) && (back / 7) != 6)
            days << today.addDays(-back).toString(QStringLiteral("yyyy-MM-dd"));
    self.journal.insert(user, days);
}

Json selfData(const BackendState& state, const SelfState& self, const QString& user)
{
    Json data = {{"talks", Json::array()}, {"processing", 0}};
    // The arrays are made up front, so a user without notes still receives all four kinds, empty.
    for (const KindList& k : kKinds)
        data[k.kind] = Json::array();
    int processing = 0;
    for (const auto& [id, m] : state.meetings) {
        if (!isSelfNote(m, user))
            continue;
        const Json& r = m.record;
        // A note with any status other than ready, or with none, adds to `processing` and gives no
        // talk or items.
        if (r.value("status", "") != "ready") {
            ++processing;
            continue;
        }
        Json talk = {{"id", id.toStdString()}};
        for (const char* key : {"title", "started_at"})
            if (r.contains(key))
                talk[key] = r[key];
        const Json minutes = r.value("summary_json", Json::object());
        if (minutes.contains("summary"))
            talk["summary"] = minutes["summary"];
        data["talks"].push_back(talk);
        for (const KindList& k : kKinds) {
            const Json items = minutes.value(k.list, Json::array());
            if (!items.is_array())
                continue;
            for (int idx = 0; idx < int(items.size()); ++idx) {
                // idx is the position in the stored list, which the pin and PATCH routes expect
                // back; it goes stale once an earlier item of that list is deleted.
                Json item = {{"meeting_id", id.toStdString()}, {"idx", idx},
                             {"pinned", self.pins.contains(pinKey(id, k.list, idx))}};
                if (r.contains("started_at"))
                    item["started_at"] = r["started_at"];
                if (items[idx].is_object()) {
                    // Only keys that are present are copied, so a missing `done` stays missing;
                    // `owner` is not sent.
                    for (const char* key : {"task", "done", "due", "due_date"})
                        if (items[idx].contains(key))
                            item[key] = items[idx][key];
                } else {
                    item["text"] = items[idx];
                }
                data[k.kind].push_back(item);
            }
        }
    }
    data["processing"] = processing;
    return data;
}

// Whole weeks in a row, back from this one (or from last week while this one has none yet), with a day.
int streak(const QSet<QDate>& days, QDate today)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday goes back two days and a
    // Sunday six.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    auto weekHas = [&](QDate start) {
        for (int d = 0; d < 7; ++d)
            if (days.contains(start.addDays(d)))
                return true;
        return false;
    };
    // With days in each of the last two weeks and none yet in this one the result is 2. If last
    // week is empty as well, the loop does not start and the result is 0.
    QDate week = weekHas(monday) ? monday : monday.addDays(-7);
    int count = 0;
    while (weekHas(week)) {
        ++count;
        week = week.addDays(-7);
    }
    return count;
}

} // namespace

void install(TestBackend& b, BackendState& state, const Authed& authed)
{
    // Owned jointly by the handlers, which live on after this call; `state` is held by reference
    // and has to outlive them.
    auto self = std::make_shared<SelfState>();

    b.on("GET", "/api/self").handle(authed([&state, self](Request&, const QString& user) {
        seed(state, *self, user);
        return Reply::json(200, selfData(state, *self, user));
    }));
    b.on("POST", "/api/self/pin").handle(authed([&state, self](Request& r, const QString& user) {
        const Json body = r.json();
        const std::string id = body.value("meeting_id", "");
        const std::string list = body.value("list", "");
        auto it = state.meetings.find(QString::fromStdString(id));
        // An unknown id, another user's meeting and a meeting that is not a note to self all get
        // the same 404.
        if (it == state.meetings.end() || !isSelfNote(it->second, user))
            return error(404, "This note does not exist.");
        // The types are checked first because get<int>() and get<bool>() below throw on a string,
        // for example.
        if (!body.contains("idx") || !body["idx"].is_number_integer() || !body.contains("on") || !body["on"].is_boolean())
            return error(400, "Say which item to pin, and whether to pin it.");
        // A list name the note does not have yields null here, which fails the array test and ends
        // in the 404.
        const Json items = it->second.record.value("summary_json", Json::object()).value(list, Json());
        const int idx = body["idx"].get<int>();
        if (!items.is_array() || idx < 0 || idx >= int(items.size()))
            return error(404, "This item does not exist.");
        const QString key = pinKey(it->first, list.c_str(), idx);
        if (body["on"].get<bool>())
            self->pins.insert(key);
        else
            self->pins.remove(key);
        return Reply::json(200, Json::object());
    }));
    b.on("PATCH", "/api/meetings/{id}/minutes/items").handle(authed([&state, self](Request& r, const QString& user) {
        auto it = state.meetings.find(r.params.value(QStringLiteral("id")));
        // Any meeting of the user will do here, not just a note to self as in the pin route.
        if (it == state.meetings.end() || it->second.owner != user)
            return error(404, "This meeting does not exist.");
        const Json body = r.json();
        // The field holds the name of a minutes list, such as `action_items`, and is looked up in
        // the minutes as it stands.
        const std::string list = body.value("kind", "");
        Json& record = it->second.record;
        if (!record.contains("summary_json"))
            return error(404, "This item does not exist.");
        Json& minutes = record["summary_json"];
        // contains() has to come before the subscript: on a record that can be changed, operator[]
        // would add a missing key.
        if (!minutes.is_object() || !minutes.contains(list) || !minutes[list].is_array() || !body.contains("idx")
            || !body["idx"].is_number_integer())
            return error(404, "This item does not exist.");
        Json& items = minutes[list];
        const int idx = body["idx"].get<int>();
        if (idx < 0 || idx >= int(items.size()))
            return error(404, "This item does not exist.");
        if (body.value("delete", false)) {
            items.erase(items.begin() + idx);
            // The pins of the items after it move up with them.
            QSet<QString> moved;
            // With pins at 0, 2 and 3 and item 2 deleted, 0 stays, 2 is dropped and 3 becomes 2.
            // Pins of other meetings and lists are carried over unchanged.
            for (const QString& pin : std::as_const(self->pins)) {
                const QStringList parts = pin.split(QLatin1Char('/'));
                if (parts.size() == 3 && parts[0] == it->first && parts[1] == QString::fromStdString(list)) {
                    const int at = parts[2].toInt();
                    if (at != idx)
                        moved.insert(pinKey(it->first, list.c_str(), at > idx ? at - 1 : at));
                } else {
                    moved.insert(pin);
                }
            }
            self->pins = moved;
            return Reply::json(200, Json::object());
        }
        if (!body.contains("text") || !body["text"].is_string())
            return error(400, "Send the new text.");
        // Items kept as objects carry their text in `task` and keep their other fields; plain
        // strings are replaced whole.
        if (items[idx].is_object())
            items[idx]["task"] = body["text"];
        else
            items[idx] = body["text"];
        return Reply::json(200, Json::object());
    }));
    b.on("GET", "/api/stats").handle(authed([&state, self](Request&, const QString& user) {
        seed(state, *self, user);
        const QDate today = Clock::instance().now().toLocalTime().date();
        int count = 0;
        int seconds = 0;
        int secondsThisMonth = 0;
        QSet<QDate> recordingDays;
        QSet<QDate> selfDays;
        std::optional<QDateTime> first;
        for (const auto& [id, m] : state.meetings) {
            if (m.owner != user)
                continue;
            // `created_at` stands in when there is no `started_at`. A text that does not parse
            // gives an invalid date: such a recording still counts with its duration, but for no
            // day or month.
            const QDateTime started = QDateTime::fromString(QString::fromStdString(m.record.value("started_at",
                                                                   m.record.value("created_at", ""))), Qt::ISODateWithMs);
            const int duration = m.record.value("duration_sec", 0);
            if (isSelfNote(m, user)) {
                if (started.isValid())
                    selfDays.insert(started.toLocalTime().date());
                continue;
            }
            ++count;
            seconds += duration;
            if (started.isValid()) {
                const QDate day = started.toLocalTime().date();
                recordingDays.insert(day);
                if (day.year() == today.year() && day.month() == today.month())
                    secondsThisMonth += duration;
                if (!first || started < *first)
                    first = started;
            }
        }
        // The set merges a journal day with a note on the same date, so `self_days` lists it once.
        for (const QString& day : self->journal.value(user))
            selfDays.insert(QDate::fromString(day, Qt::ISODate));
        Json days = Json::array();
        QList<QDate> sorted = selfDays.values();
        // A QSet has no order of its own, and the days are sent oldest first.
        std::sort(sorted.begin(), sorted.end());
        for (const QDate& day : sorted)
            days.push_back(day.toString(QStringLiteral("yyyy-MM-dd")).toStdString());
        // Adding 30 before the integer division rounds to the nearest minute: 89 seconds give 1,
        // 90 give 2.
        const int minutes = (seconds + 30) / 60;
        // The average is worked out from the seconds, not the rounded minutes: 400 seconds over 3
        // meetings is 2.22 and is sent as 2.2. Without meetings it is 0.0, which avoids a division
        // by zero.
        Json answer = {{"meetings", count}, {"total_minutes", minutes}, {"days_active", int(recordingDays.size())},
                       {"minutes_this_month", (secondsThisMonth + 30) / 60},
                       // an average with its fraction, as the backend sends it
                       {"avg_minutes", count > 0 ? std::round(10.0 * seconds / 60.0 / count) / 10.0 : 0.0},
                       {"streak_weeks", streak(recordingDays, today)}, {"self_days", days},
                       {"self_streak_weeks", streak(selfDays, today)}};
        // The key is absent when no recording has a readable start.
        if (first)
            answer["first_meeting"] = iso(*first);
        return Reply::json(200, answer);
    }));
}

} // namespace testbackend::self_routes
