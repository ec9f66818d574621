/*
 * Answers translations, questions and edits of a meeting by plain string work on its JSON record.
 * install registers the handlers; those for one meeting pass the sign-in wrapper and then the
 * owner check in own, which hands them a reference into BackendState, so what they change is
 * stored at once. minutesOf and segmentsOf open the two halves of a record. eachText walks the
 * texts for both term routes, and matchingSegments ranks segments for both question routes. The
 * question times behind the rate limit live outside BackendState, in install.
 */
#include "backend/content_routes.h"

#include "platform/clock.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>

namespace testbackend::content_routes {

namespace {

// Gives an empty string for null, numbers and other non-strings, so a missing or mistyped field
// ends in the same 400 as an empty one.
QString textOf(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Callers write through the returned reference. Minutes that are missing or not an object are
// replaced first, because indexing a string or a number by key throws.
Json& minutesOf(Json& record)
{
    if (!record["summary_json"].is_object())
        record["summary_json"] = Json::object();
    return record["summary_json"];
}

Json& segmentsOf(Json& record)
{
    // Stands in for a missing segment list so that loops run zero times. All calls share it, hence
    // it is emptied each time: an element added by one caller must not show up in another meeting.
    static Json none = Json::array();
    if (!record["transcript_json"].is_object() || !record["transcript_json"]["segments"].is_array()) {
        none = Json::array();
        return none;
    }
    return record["transcript_json"]["segments"];
}

// Splits at whatever is neither letter nor digit, in any script: "Let's put export" becomes let,
// s, put, export.
QStringList words(const QString& text)
{
    static const QRegularExpression split(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return text.toLower().split(split, Qt::SkipEmptyParts);
}

// Every text of the minutes and the transcript that a term fix may touch, for reading or replacing.
void eachText(Json& record, const std::function<void(Json& text)>& fn)
{
    // The type checks below matter because PATCH .../minutes stores values of any type; a mistyped
    // field is skipped. fn gets a reference, so assigning to it edits the record.
    Json& minutes = minutesOf(record);
    if (minutes["summary"].is_string())
        fn(minutes["summary"]);
    for (const char* key : {"key_points", "decisions", "follow_ups"})
        if (minutes[key].is_array())
            for (Json& item : minutes[key])
                if (item.is_string())
                    fn(item);
    if (minutes["action_items"].is_array())
        for (Json& item : minutes["action_items"])
            if (item.is_object() && item["task"].is_string())
                fn(item["task"]);
    for (Json& segment : segmentsOf(record))
        if (segment.is_object() && segment["text"].is_string())
            fn(segment["text"]);
}

// Counts the single-character inserts, deletes and replacements that turn a into b, keeping one
// row of the usual table. After round i, row[j] is the distance between the first i characters of
// a and the first j of b. "timelime" against "timeline" gives 1.
int distance(const QString& a, const QString& b)
{
    std::vector<int> row(std::size_t(b.size()) + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[std::size_t(j)] = j;
    for (int i = 1; i <= a.size(); ++i) {
        // The cell up and to the left, saved because the row has overwritten it by the time it is
        // needed.
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int up = row[std::size_t(j)];
            row[std::size_t(j)] = std::min({up + 1, row[std::size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[std::size_t(b.size())];
}

// Runs of one to three words of the meeting that are spelt like the term but not as it, with their places.
Json closeSpellings(Json& record, const QString& term)
{
    // Compared without case and spaces, so a term written as two words is still found: "time lime"
    // becomes "timelime", one edit from "timeline".
    const QString wanted = term.toLower().remove(QLatin1Char(' '));
    const int span = int(words(term).size());
    QHash<QString, int> counts;
    QStringList order;
    eachText(record, [&](Json& text) {
        const QStringList ws = textOf(text).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // From one word fewer to one more than the term, within one to three: a one-word term
        // tries runs of 1 and 2. A term of five words or more tries none, as the lower bound
        // passes the upper.
        for (int n = std::max(1, span - 1); n <= std::min(3, span + 1); ++n)
            for (int i = 0; i + n <= ws.size(); ++i) {
                QString run = ws.mid(i, n).join(QLatin1Char(' '));
                // Only the ends are trimmed: "export," counts as "export", while marks inside a
                // run stay.
                run.remove(QRegularExpression(QStringLiteral("^[^\\p{L}\\p{N}]+|[^\\p{L}\\p{N}]+$")));
                const QString squeezed = run.toLower().remove(QLatin1Char(' '));
                if (run.isEmpty() || squeezed == wanted)
                    continue;
                // A third of the term's length may differ, but at least one edit: 1 for "beta", 2
                // for "timeline", 3 for "onboarding".
                if (distance(squeezed, wanted) <= std::max(1, int(wanted.size()) / 3)) {
                    // QHash keeps no order, so the list remembers first appearance. Runs are
                    // counted as written, so "Timelime" and "timelime" stay apart.
                    if (!counts.contains(run))
                        order << run;
                    ++counts[run];
                }
            }
    });
    Json variants = Json::array();
    for (const QString& run : order)
        variants.push_back({{"text", run.toStdString()}, {"count", counts.value(run)}});
    return variants;
}

// Builds a copy while going down through arrays and objects, so the stored record keeps its text.
// An action item gets its task prefixed but not its owner. A key outside the list below is copied
// with everything under it, as happens to previous_action_items.
Json prefixed(const Json& value, const std::string& prefix)
{
    if (value.is_string())
        return prefix + value.get<std::string>();
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value)
            out.push_back(prefixed(item, prefix));
        return out;
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Names, dates and flags stay as they are.
            const bool text = it.key() == "summary" || it.key() == "task" || it.key() == "text" || it.key() == "theme"
                              || it.key() == "key_points" || it.key() == "decisions" || it.key() == "follow_ups"
                              || it.key() == "action_items" || it.key() == "notes" || it.key() == "points"
                              || it.key() == "detail";
            out[it.key()] = text ? prefixed(it.value(), prefix) : it.value();
        }
        return out;
    }
    return value;
}

// The segments that share the most words (over three letters) with the question, best first.
std::vector<int> matchingSegments(Json& record, const QString& question)
{
    QSet<QString> asked;
    // Short words such as "the" would match too many segments. Whole words are compared, so
    // "translating" does not find "translated".
    for (const QString& w : words(question))
        if (w.size() > 3)
            asked.insert(w);
    std::vector<std::pair<int, int>> scored;
    int index = 0;
    for (Json& segment : segmentsOf(record)) {
        int shared = 0;
        for (const QString& w : words(textOf(segment.value("text", Json()))))
            shared += asked.contains(w) ? 1 : 0;
        if (shared > 0)
            scored.push_back({shared, index});
        // Advances for segments without a match too, since the result holds positions in the
        // transcript.
        ++index;
    }
    // Stable, so equal scores keep transcript order. "Which screenshots need translating?" put to
    // the weekly sync fixture gives segments 4 and 5, with one shared word each.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<int> out;
    for (const auto& [score, at] : scored)
        out.push_back(at);
    return out;
}

} // namespace

void install(TestBackend& b, BackendState& state, const Authed& authed)
{
    // The handlers run after install has returned and hold this pointer, so state must outlive
    // them.
    BackendState* st = &state;
    // When each user asked questions over all meetings in the last minute.
    const auto askedAtMs = std::make_shared<QHash<QString, QList<qint64>>>();
    // Wraps a handler of one of the caller's own meetings.
    const auto own = [st, authed](std::function<Reply(Request&, Json&, const QString&)> fn) {
        return authed([st, fn](Request& r, const QString& user) {
            // An unknown id and another user's meeting get the same 404.
            auto it = st->meetings.find(r.params.value(QStringLiteral("id")));
            if (it == st->meetings.end() || it->second.owner != user)
                return Reply::json(404, {{"error", "This meeting does not exist."}});
            return fn(r, it->second.record, user);
        });
    };

    b.on("POST", "/api/meetings/{id}/translate").handle(own([](Request& r, Json& record, const QString&) {
        const std::string language = r.json().value("language", "");
        if (language.empty())
            return Reply::json(400, {{"error", "Pick a language."}});
        const std::string prefix = "[" + language + "] ";
        Json minutes = prefixed(minutesOf(record), prefix);
        minutes["language"] = language;
        Json texts = Json::array();
        // One text per segment in transcript order, so the two lists pair up by index; a segment
        // without text gives the bare prefix.
        for (Json& segment : segmentsOf(record))
            texts.push_back(prefix + textOf(segment.value("text", Json())).toStdString());
        return Reply::json(200, {{"summary_json", minutes}, {"segment_texts", texts}});
    }));

    b.on("POST", "/api/meetings/{id}/ask").handle(own([](Request& r, Json& record, const QString&) {
        const QString question = textOf(r.json().value("question", Json())).trimmed();
        if (question.isEmpty())
            return Reply::json(400, {{"error", "Ask a question."}});
        const std::vector<int> found = matchingSegments(record, question);
        const int segments = int(segmentsOf(record).size());
        if (found.empty())
            return Reply::json(200, {{"answer", "Nothing in this meeting speaks to that."}, {"citations", Json::array()}});
        // Best match, then the invalid index, then up to two more matches. With eight segments and
        // matches 4 and 5 the list is 4, 11, 5.
        Json citations = Json::array();
        citations.push_back(found[0]);
        // A citation past the transcript, as a model sometimes gives one.
        citations.push_back(segments + 3);
        for (std::size_t i = 1; i < found.size() && i < 3; ++i)
            citations.push_back(found[i]);
        const std::string first = segmentsOf(record)[std::size_t(found[0])].value("text", "");
        return Reply::json(200, {{"answer", "In this meeting: " + first}, {"citations", citations}});
    }));

    b.on("PATCH", "/api/meetings/{id}/minutes").handle(own([](Request& r, Json& record, const QString&) {
        const Json body = r.json();
        if (!body.is_object())
            return Reply::json(400, {{"error", "Send the minutes."}});
        Json& minutes = minutesOf(record);
        // Other keys in the body are ignored, and keys it omits keep their stored value. The
        // contains check is needed because [] on a const Json must not be given a missing key.
        for (const char* key : {"summary", "key_points", "decisions", "action_items"})
            if (body.contains(key))
                minutes[key] = body[key];
        return Reply::json(200, record);
    }));

    b.on("POST", "/api/meetings/{id}/fix-term/suggest").handle(own([](Request& r, Json& record, const QString&) {
        const QString term = textOf(r.json().value("term", Json())).trimmed();
        if (term.size() < 2)
            return Reply::json(400, {{"error", "Type the correct spelling."}});
        return Reply::json(200, {{"variants", closeSpellings(record, term)}});
    }));

    b.on("POST", "/api/meetings/{id}/replace-term").handle(own([st](Request& r, Json& record, const QString& user) {
        const QString from = textOf(r.json().value("from", Json())).trimmed();
        const QString to = textOf(r.json().value("to", Json())).trimmed();
        if (from.isEmpty() || to.size() < 2)
            return Reply::json(400, {{"error", "Say what to replace."}});
        // Escaped, so that + or . in the text is taken literally. There are no word boundaries:
        // "port" also matches inside "export".
        const QRegularExpression pattern(QRegularExpression::escape(from), QRegularExpression::CaseInsensitiveOption);
        int replaced = 0;
        eachText(record, [&](Json& text) {
            QString value = textOf(text);
            // replace() edits value in place, so the matches are counted first.
            replaced += int(value.count(pattern));
            text = value.replace(pattern, to).toStdString();
        });
        // The corrected spelling is kept for later meetings.
        Json& glossary = st->accounts[user].profile["glossary"];
        if (!glossary.is_array())
            glossary = Json::array();
        // Added only after a real replacement, and once; the comparison is exact, so another
        // letter case is a new entry.
        if (replaced > 0 && std::find(glossary.begin(), glossary.end(), Json(to.toStdString())) == glossary.end())
            glossary.push_back(to.toStdString());
        Json answer = {{"replaced", replaced}};
        if (replaced == 0) {
            // Looks near the text that was not found, not near its replacement.
            const Json close = closeSpellings(record, from);
            if (!close.empty())
                answer["suggestions"] = close;
        }
        return Reply::json(200, answer);
    }));

    b.on("POST", "/api/ask").handle(authed([st, askedAtMs](Request& r, const QString& user) {
        const qint64 now = Clock::instance().now().toMSecsSinceEpoch();
        QList<qint64>& asked = (*askedAtMs)[user];
        // A sliding window: after five questions at seconds 0 to 4, one at second 10 is refused
        // and one at second 60 passes, as the first has dropped out.
        asked.erase(std::remove_if(asked.begin(), asked.end(), [now](qint64 at) { return now - at >= 60'000; }), asked.end());
        if (asked.size() >= kQuestionsPerMinute)
            return Reply::json(429, {{"error", "Too many questions."}});
        // Refused requests are not noted and so do not prolong the wait; a question found too
        // short below does count.
        asked << now;
        const QString question = textOf(r.json().value("question", Json())).trimmed();
        if (question.size() < 2)
            return Reply::json(400, {{"error", "Ask a question."}});
        std::vector<BackendState::Meeting*> mine;
        for (auto& [id, meeting] : st->meetings)
            if (meeting.owner == user && meeting.record.value("status", "") == "ready")
                mine.push_back(&meeting);
        // Dates are compared as text, which follows time as long as they share one ISO format and
        // time zone.
        std::stable_sort(mine.begin(), mine.end(), [](auto* a, auto* b) {
            return a->record.value("started_at", "") > b->record.value("started_at", "");
        });
        Json sources = Json::array();
        for (BackendState::Meeting* meeting : mine) {
            const std::vector<int> found = matchingSegments(meeting->record, question);
            if (found.empty())
                continue;
            sources.push_back({{"meeting_id", meeting->record.value("id", "")},
                               {"title", meeting->record.value("title", Json())},
                               {"started_at", meeting->record.value("started_at", Json())},
                               {"quote", segmentsOf(meeting->record)[std::size_t(found[0])].value("text", "")}});
            // With the newest meetings first, this keeps the three latest that match, so the count
            // in the answer is at most 3 and means meetings, not segments.
            if (sources.size() == 3)
                break;
        }
        const std::string answer = sources.empty() ? "None of your meetings speaks to that."
                                                   : "Your meetings mention it " + std::to_string(sources.size())
                                                         + (sources.size() == 1 ? " time" : " times") + ", most recently in \""
                                                         + sources[0].value("title", "a meeting") + "\".";
        return Reply::json(200, {{"answer", answer}, {"sources", sources}});
    }));
}

} // namespace testbackend::content_routes
