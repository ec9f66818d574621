/*
 * Turns a ready meeting into documents, share links, e-mailed minutes and a follow-up draft. Each
 * route first goes through readyMeeting, which yields either the stored meeting or the refusal to
 * send back. The three document routes share one handler factory: sectionsOf reads the wanted
 * sections, documentLines lays the record out as plain lines, and the format chosen by the route
 * wraps them. Links and e-mail recipients are recorded in the state's ShareState, whereas
 * documents and drafts are built afresh for each request and not stored.
 */
#include "backend/share_routes.h"

#include "backend/documents.h"
#include "backend/people_routes.h"
#include "platform/clock.h"
#include "platform/iso_time.h"

namespace testbackend {

namespace {

// The order here is the order in the documents. mid(0, 6) below takes all but the transcript, so
// the transcript has to stay last, and a new section needs a change of that count and a branch in
// documentLines.
const QStringList kSections{"summary", "key_points", "decisions", "notes", "action_items", "follow_ups", "transcript"};

using routes::error;
using routes::textOf;

// Gives a reference into `object`, or to a shared empty array when the key is missing or holds no
// array, so callers can loop without checks. The object has to outlive the loop: pass a named
// value, not a temporary.
const Json& listOf(const Json& object, const char* key)
{
    static const Json empty = Json::array();
    return object.is_object() && object.contains(key) && object[key].is_array() ? object[key] : empty;
}

QString itemText(const Json& item)
{
    // Anything but a string is shown as its JSON text.
    return item.is_string() ? QString::fromStdString(item.get<std::string>()) : QString::fromStdString(item.dump());
}

QString speakerName(const Json& record, const QString& label)
{
    const Json& names = record.value("speaker_names", Json::object());
    const QString name = textOf(names, label.toUtf8().constData());
    return name.isEmpty() ? label : name;
}

// The meeting of the route when the account owns it and it is ready; the refusal otherwise.
BackendState::Meeting* readyMeeting(BackendState& state, Request& r, const QString& user, Reply* refusal)
{
    // Null comes back exactly when `refusal` has been filled in. Ownership is tested before the
    // status, so another account's meeting gets the same 404 as an unknown one, even while it is
    // processing.
    auto it = state.meetings.find(r.params.value(QStringLiteral("id")));
    if (it == state.meetings.end() || it->second.owner != user) {
        *refusal = error(404, "This meeting does not exist.");
        return nullptr;
    }
    if (it->second.record.value("status", "") != "ready") {
        *refusal = error(409, "The meeting is still processing.");
        return nullptr;
    }
    return &it->second;
}

// The sections a document asks for; none when it names one this backend does not know.
std::optional<QStringList> sectionsOf(Request& r, const QStringList& fallback)
{
    if (!r.query.hasQueryItem(QStringLiteral("sections")))
        return fallback;
    const QStringList asked = r.queryValue(QStringLiteral("sections")).split(QLatin1Char(','));
    // An empty part counts as unknown too, so "summary,,notes" is refused as a whole.
    for (const QString& key : asked)
        if (!kSections.contains(key))
            return std::nullopt;
    return asked;
}

QByteArray markdown(const Json& record, const QStringList& sections, const QString& language)
{
    QByteArray md;
    const QStringList lines = documentLines(record, sections, language);
    // documentLines puts the title first, and it alone gets a heading mark; the section titles
    // stay plain lines.
    md += "# " + lines.value(0).toUtf8() + "\n";
    for (const QString& line : lines.mid(1))
        md += line.toUtf8() + "\n";
    return md;
}

} // namespace

QStringList documentLines(const Json& record, const QStringList& chosen, const QString& language)
{
    const QStringList sections = chosen.isEmpty() ? kSections.mid(0, 6) : chosen;
    const Json& minutes = record.value("summary_json", Json::object());
    QStringList lines{textOf(record, "title")};
    if (!language.isEmpty())
        lines << QStringLiteral("Language: ") + language;
    const auto heading = [&lines](const char* text) { lines << QString() << QString::fromLatin1(text); };
    // Walking kSections rather than the request means "decisions,summary" still prints the summary
    // first, and a section asked for twice appears once.
    for (const QString& key : kSections) {
        if (!sections.contains(key))
            continue;
        if (key == QLatin1String("summary")) {
            heading("Summary");
            lines << textOf(minutes, "summary");
        } else if (key == QLatin1String("key_points") || key == QLatin1String("decisions")
                   || key == QLatin1String("follow_ups")) {
            heading(key == QLatin1String("key_points") ? "Key takeaways" : key == QLatin1String("decisions") ? "Decisions" : "Follow-ups");
            for (const Json& item : listOf(minutes, key.toUtf8().constData()))
                lines << QStringLiteral("- ") + itemText(item);
        } else if (key == QLatin1String("notes")) {
            heading("Notes");
            for (const Json& theme : listOf(minutes, "notes"))
                lines << QStringLiteral("- ") + textOf(theme, "theme");
        } else if (key == QLatin1String("action_items")) {
            heading("Action items");
            for (const Json& item : listOf(minutes, "action_items")) {
                QString line = QStringLiteral("[ ] ") + textOf(item, "task");
                // The owner may be a speaker label: with "S1" named Ana, the line reads "[ ] Send
                // the plan (Ana)".
                if (const QString owner = textOf(item, "owner"); !owner.isEmpty())
                    line += QStringLiteral(" (") + speakerName(record, owner) + QLatin1Char(')');
                lines << line;
            }
        } else {
            // Only the transcript gets here, since the other six keys have branches of their own.
            heading("Full transcript");
            // Held here: the segments are read out of it for the length of the loop.
            const Json transcript = record.value("transcript_json", Json::object());
            for (const Json& s : listOf(transcript, "segments"))
                lines << speakerName(record, textOf(s, "speaker")) + QStringLiteral(": ") + textOf(s, "text");
        }
    }
    return lines;
}

void installShareRoutes(TestBackend& b, BackendState& state, AccountGuard authed, AccountGuard downloadAuthed)
{
    ShareState& share = state.share;
    // Makes the handler for one format. `kind` is copied into it, while `state` is held by
    // reference and has to outlive the handlers.
    const auto document = [&state, downloadAuthed](QString kind) {
        return downloadAuthed([&state, kind](Request& r, const QString& user) {
            Reply refusal = Reply::empty(500);
            BackendState::Meeting* m = readyMeeting(state, r, user, &refusal);
            if (!m)
                return refusal;
            // Without a `sections` parameter Markdown holds the transcript alone, and the other
            // two formats hold everything else.
            const QStringList fallback = kind == QLatin1String("md") ? QStringList{"transcript"} : kSections.mid(0, 6);
            const std::optional<QStringList> sections = sectionsOf(r, fallback);
            if (!sections)
                return error(400, "Unknown section.");
            const QString language = r.queryValue(QStringLiteral("lang"));
            const QStringList lines = documentLines(m->record, *sections, language);
            if (kind == QLatin1String("pdf"))
                return Reply::raw(200, documents::pdf(lines), "application/pdf");
            if (kind == QLatin1String("docx"))
                return Reply::raw(200, documents::docx(lines),
                                  "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
            return Reply::raw(200, markdown(m->record, *sections, language), "text/markdown; charset=utf-8");
        });
    };
    b.on("GET", "/api/meetings/{id}/pdf").handle(document(QStringLiteral("pdf")));
    b.on("GET", "/api/meetings/{id}/docx").handle(document(QStringLiteral("docx")));
    b.on("GET", "/api/meetings/{id}/md").handle(document(QStringLiteral("md")));

    b.on("POST", "/api/meetings/{id}/share-link").handle(authed([&state, &share](Request& r, const QString& user) {
        Reply refusal = Reply::empty(500);
        BackendState::Meeting* m = readyMeeting(state, r, user, &refusal);
        if (!m)
            return refusal;
        const Json body = r.json();
        const Json days = body.value("expires_in_days", Json());
        // A missing field reads as null and means no expiry. The integer test comes before
        // get<int>(), so 7.5 is refused rather than cut to 7, and "7" is refused rather than
        // throwing.
        if (!days.is_null() && !(days.is_number_integer() && (days.get<int>() == 7 || days.get<int>() == 30)))
            return error(400, "A link lasts 7 or 30 days, or has no expiry.");
        const bool redact = body.value("redact", false);
        // One counter numbers the links of all meetings, padded to six digits: a plain first link
        // ends in 000001, a redacted second one in r000002.
        const QString url = QStringLiteral("https://tessaline.example/s/%1%2")
                                .arg(redact ? QStringLiteral("r") : QString())
                                .arg(share.links.size() + 1, 6, 10, QLatin1Char('0'));
        Json link = {{"url", url.toStdString()}, {"redact", redact}};
        link["expires_at"] = days.is_null() ? Json()
                                            : Json(iso_time::format(Clock::instance().now().addDays(days.get<int>())).toStdString());
        // The stored copy also has the meeting id and the requested days, which the answer leaves
        // out.
        Json kept = link;
        kept["meeting_id"] = r.params.value(QStringLiteral("id")).toStdString();
        kept["expires_in_days"] = days;
        share.links.append(kept);
        return Reply::json(200, link);
    }));

    b.on("POST", "/api/meetings/{id}/email").handle(authed([&state, &share](Request& r, const QString& user) {
        Reply refusal = Reply::empty(500);
        BackendState::Meeting* m = readyMeeting(state, r, user, &refusal);
        if (!m)
            return refusal;
        const QString id = r.params.value(QStringLiteral("id"));
        const QStringList sentTo = people_routes::addressesOf(state, id);
        if (sentTo.isEmpty())
            return error(400, "Nobody in this meeting has an e-mail address yet.");
        // Sending again replaces the recipients recorded for this meeting.
        share.emailed.insert(id, sentTo);
        Json list = Json::array();
        for (const QString& email : sentTo)
            list.push_back(email.toStdString());
        return Reply::json(200, {{"sent_to", list}});
    }));

    b.on("POST", "/api/meetings/{id}/followup").handle(authed([&state](Request& r, const QString& user) {
        Reply refusal = Reply::empty(500);
        BackendState::Meeting* m = readyMeeting(state, r, user, &refusal);
        if (!m)
            return refusal;
        // Held for the whole handler, because the loops below read references into it.
        const Json& minutes = m->record.value("summary_json", Json::object());
        QString body = QStringLiteral("Hi all,\n\nThanks for your time today. ") + textOf(minutes, "summary") + "\n";
        // Unlike in documentLines, an empty list drops its heading too.
        if (!listOf(minutes, "decisions").empty()) {
            body += QStringLiteral("\nWhat we decided:\n");
            for (const Json& item : listOf(minutes, "decisions"))
                body += QStringLiteral("- ") + itemText(item) + "\n";
        }
        if (!listOf(minutes, "action_items").empty()) {
            body += QStringLiteral("\nNext steps:\n");
            for (const Json& item : listOf(minutes, "action_items"))
                body += QStringLiteral("- ") + textOf(item, "task") + "\n";
        }
        body += QStringLiteral("\nBest regards");
        return Reply::json(200, {{"subject", ("Follow-up: " + textOf(m->record, "title")).toStdString()},
                                 {"body", body.toStdString()}});
    }));
}

} // namespace testbackend
