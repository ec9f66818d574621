/*
 * Serves action items of meeting minutes over HTTP and turns a dated one into a calendar file. The
 * items are not stored apart: they stay in the meeting's summary_json, and the routes that name
 * one item go through itemOf, which hands out a pointer into that record. A write through the
 * pointer is therefore what the next listing by accountTasks shows. The calendar route reads the
 * due_date that the PATCH route stores and passes it to taskEvent, which builds the text with
 * escaped for values and line for folding.
 */
#include "backend/task_routes.h"

#include "platform/clock.h"

#include <QRegularExpression>

namespace testbackend {

namespace {

using routes::error;
using routes::textOf;

// The action item the route names, in a meeting of the account; null when there is none.
Json* itemOf(BackendState& state, Request& r, const QString& user, QString* meetingTitle = nullptr)
{
    auto it = state.meetings.find(r.params.value(QStringLiteral("id")));
    // Another account's meeting is treated like a missing one, so the caller answers 404 for both.
    if (it == state.meetings.end() || it->second.owner != user)
        return nullptr;
    Json& record = it->second.record;
    if (!record.contains("summary_json") || !record["summary_json"].is_object())
        return nullptr;
    Json& items = record["summary_json"]["action_items"];
    bool ok = false;
    const int idx = r.params.value(QStringLiteral("idx")).toInt(&ok);
    // The index must be a number inside the array: with two items, "0" and "1" pass while "2",
    // "-1" and "x" give null.
    if (!ok || !items.is_array() || idx < 0 || idx >= int(items.size()) || !items[idx].is_object())
        return nullptr;
    // The title is written after the last check, so it stays untouched when null is returned.
    if (meetingTitle)
        *meetingTitle = textOf(record, "title");
    // Points into the stored record, not at a copy: handlers change the minutes through it. It
    // must not be kept once the array may have changed.
    return &items[idx];
}

// Minutes name unnamed speakers by their diarisation label until the user names them.
bool isSpeakerLabel(const QString& owner)
{
    // Anchored at both ends, so "SPEAKER_01" is a label while "SPEAKER_1a" or a name containing a
    // label is not. Static, so the pattern is built once.
    static const QRegularExpression label(QStringLiteral("^SPEAKER_\\d+$"));
    return label.match(owner).hasMatch();
}

// Text of an iCalendar property value: backslash, semicolon, comma and line breaks escaped.
QByteArray escaped(const QString& text)
{
    QByteArray out;
    // Working on bytes is enough here: in UTF-8 the bytes of a multi-byte character are 0x80 or
    // above and can't be mistaken for one of the ASCII characters tested below.
    for (const char c : text.toUtf8()) {
        if (c == '\\' || c == ';' || c == ',')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        // A carriage return is dropped, so "\r\n" comes out as a single escaped \n and no raw line
        // break can end the property early.
        if (c == '\r')
            continue;
        out += c;
    }
    return out;
}

// One content line, folded after 75 octets without cutting a UTF-8 character.
QByteArray line(const QByteArray& content)
{
    QByteArray out;
    int used = 0;
    for (int i = 0; i < content.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character; a fold is put off until the next
        // character starts.
        const bool continuation = (uchar(content[i]) & 0xC0) == 0x80;
        if (used >= 74 && !continuation) {
            out += "\r\n ";
            // The space that opens a folded line counts towards its length. An ASCII content of
            // 100 octets gives a first line of 74 and a second of the space plus the remaining 26.
            used = 1;
        }
        out += content[i];
        ++used;
    }
    return out + "\r\n";
}

} // namespace

// Builds the whole calendar text with fixed header and footer lines around the folded ones. The
// caller passes a valid due date and the time stamp, so the result depends on the arguments alone.
QByteArray taskEvent(const QString& uid, const Json& item, const QString& meetingTitle, const QDate& due,
                     const QDateTime& stamp)
{
    QString description = QStringLiteral("From \"%1\"").arg(meetingTitle);
    if (!textOf(item, "owner").isEmpty())
        description += QStringLiteral("\nOwner: ") + textOf(item, "owner");
    QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tessaline//Test backend//EN\r\n"
                     "CALSCALE:GREGORIAN\r\nMETHOD:PUBLISH\r\nBEGIN:VEVENT\r\n";
    ics += line("UID:" + uid.toUtf8() + "@tessaline.test");
    // The trailing Z marks the time as UTC, hence the conversion before formatting.
    ics += line("DTSTAMP:" + stamp.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toUtf8());
    ics += line("DTSTART;VALUE=DATE:" + due.toString(QStringLiteral("yyyyMMdd")).toUtf8());
    // The end date of an all-day event is exclusive: a task due on 20240131 ends on 20240201,
    // which makes it a single day even across a month's end.
    ics += line("DTEND;VALUE=DATE:" + due.addDays(1).toString(QStringLiteral("yyyyMMdd")).toUtf8());
    ics += line("SUMMARY:" + escaped(textOf(item, "task")));
    ics += line("DESCRIPTION:" + escaped(description));
    // Transparent keeps the entry from blocking the day as busy time.
    ics += "TRANSP:TRANSPARENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    return ics;
}

// Walks the meetings of the user that are ready and flattens their items into one list. Meetings
// whose minutes are no object or hold no array of items add nothing.
Json accountTasks(const BackendState& state, const QString& user)
{
    Json tasks = Json::array();
    for (const auto& [id, m] : state.meetings) {
        if (m.owner != user || m.record.value("status", "") != "ready")
            continue;
        const Json& minutes = m.record.value("summary_json", Json::object());
        const Json& items = minutes.is_object() ? minutes.value("action_items", Json::array()) : Json::array();
        if (!items.is_array())
            continue;
        const Json names = m.record.value("speaker_names", Json::object());
        // The index sent as idx is the item's position in action_items, which itemOf expects back
        // in the route; filtering or sorting must not renumber it.
        for (size_t i = 0; i < items.size(); ++i) {
            const Json& item = items[i];
            Json task = {{"meeting_id", id.toStdString()}, {"idx", i}, {"task", item.value("task", "")},
                         {"done", item.value("done", false)}};
            QString owner = textOf(item, "owner");
            // A speaker the user named since is shown by name.
            if (isSpeakerLabel(owner) && names.is_object() && names.contains(owner.toStdString())
                && names[owner.toStdString()].is_string())
                owner = QString::fromStdString(names[owner.toStdString()].get<std::string>());
            if (!owner.isEmpty()) {
                task["owner"] = owner.toStdString();
                // Tested after the name was put in, so it is true while the label has no name yet:
                // "SPEAKER_01" named "Ann" is sent as "Ann" with false.
                task["owner_generic"] = isSpeakerLabel(owner);
            }
            // A due text that is absent or null leaves its key out of the task.
            for (const char* key : {"due", "due_date"})
                if (item.contains(key) && item[key].is_string())
                    task[key] = item[key];
            task["meeting_title"] = m.record.value("title", "");
            // A meeting without a start is listed with its creation time, or an empty text if that
            // is missing too.
            task["started_at"] = m.record.value("started_at", m.record.value("created_at", ""));
            tasks.push_back(std::move(task));
        }
    }
    return tasks;
}

// The handlers keep a reference to the state, so it must outlive the backend's routes.
void installTaskRoutes(TestBackend& b, BackendState& state, AccountGuard authed, AccountGuard downloadAuthed)
{
    b.on("GET", "/api/tasks").handle(authed([&state](Request&, const QString& user) {
        return Reply::json(200, {{"tasks", accountTasks(state, user)}});
    }));
    b.on("POST", "/api/meetings/{id}/tasks/{idx}/done").handle(authed([&state](Request& r, const QString& user) {
        Json* item = itemOf(state, r, user);
        if (!item)
            return error(404, "No such task.");
        const Json body = r.json();
        // A real boolean is required; "true" as text or 1 is refused before the item is touched.
        if (!body.is_object() || !body.contains("done") || !body["done"].is_boolean())
            return error(400, "done must be true or false.");
        (*item)["done"] = body["done"];
        return Reply::json(200, {{"ok", true}});
    }));
    b.on("PATCH", "/api/meetings/{id}/tasks/{idx}").handle(authed([&state](Request& r, const QString& user) {
        Json* item = itemOf(state, r, user);
        if (!item)
            return error(404, "No such task.");
        const Json body = r.json();
        // A missing due_date is an error, while an explicit null below removes the date.
        if (!body.is_object() || !body.contains("due_date"))
            return error(400, "due_date is required (a date or null).");
        if (body["due_date"].is_null()) {
            item->erase("due_date");
            return Reply::json(200, {{"ok", true}});
        }
        const QString text = textOf(body, "due_date");
        // Parsing also checks the calendar, so "2024-02-30" is refused. A value that isn't text
        // reads as empty through textOf and fails here as well.
        if (!QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid())
            return error(400, "due_date must be a date written yyyy-MM-dd.");
        (*item)["due_date"] = text.toStdString();
        return Reply::json(200, {{"ok", true}});
    }));
    b.on("GET", "/api/meetings/{id}/tasks/{idx}/ics").handle(downloadAuthed([&state](Request& r, const QString& user) {
        QString title;
        const Json* item = itemOf(state, r, user, &title);
        if (!item)
            return error(404, "No such task.");
        const QDate due = QDate::fromString(textOf(*item, "due_date"), QStringLiteral("yyyy-MM-dd"));
        // An item without a due_date gives an empty text and so an invalid date; taskEvent is not
        // reached without a day to put the event on.
        if (!due.isValid())
            return error(409, "Give the task a due date first.");
        // Made from the route's meeting id and index, such as "m1-0", so downloading the same task
        // again gives the same UID.
        const QString uid = r.params.value(QStringLiteral("id")) + QLatin1Char('-') + r.params.value(QStringLiteral("idx"));
        return Reply::raw(200, taskEvent(uid, *item, title, due, Clock::instance().now()), "text/calendar; charset=utf-8");
    }));
}

} // namespace testbackend
