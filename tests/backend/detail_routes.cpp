/*
 * Fills an account with five demo meetings and answers the requests a meeting's page makes beside
 * the meeting itself. seedDemoMeetings writes the records into state.meetings and leaves two
 * things in state.detail: a ready vibe for the second meeting and the id of the one still
 * processing. The handlers from install read these later, so the delayed finish happens only for a
 * meeting seeded before its page is requested. Finding the caller's record and finishing a meeting
 * are left to the two hooks.
 */
#include "backend/detail_routes.h"

#include "backend/fixtures.h"
#include "backend/stateful_backend.h"

#include "platform/clock.h"

#include <QTimer>

namespace testbackend::detail_routes {

namespace {

// Uses the same four keys as segment() in the fixtures; the question and term routes read "text"
// from them, so the two helpers must stay in step.
Json seg(const char* speaker, double start, double end, const char* text)
{
    return {{"speaker", speaker}, {"start", start}, {"end", end}, {"text", text}};
}

// Dates are counted back from the clock at the time of seeding, so the demo meetings keep their
// age whenever they are made: ago(24 * 14) is two weeks back. A larger number gives an earlier
// date.
std::string ago(qint64 hours)
{
    return Clock::instance().now().addSecs(-hours * 3600).toString(Qt::ISODateWithMs).toStdString();
}

// A vibe read from the transcript alone: too thin under four segments.
Json vibeOf(const Json& record)
{
    // value() falls back only when the key is absent. A transcript that is present but null comes
    // through as null, which is why the type is checked again before looking for segments.
    const Json transcript = record.value("transcript_json", Json::object());
    const Json segments = transcript.is_object() ? transcript.value("segments", Json::array()) : Json::array();
    if (!segments.is_array() || segments.size() < 4)
        return {{"thin", true}};
    return {{"thin", false}, {"tone", "constructive"}, {"pace", "steady"},
            {"one_line", "A practical conversation that ended with clear owners."}};
}

Json kickOff()
{
    // In these brace lists, a list made up only of pairs that start with a string becomes an
    // object, and other lists become arrays. A list holding one object therefore needs its extra
    // pair of braces: without it the single note theme would turn into an object instead of an
    // array of one.
    return {
        {"summary", "The team agreed the scope of the beta launch, picked the first twenty customers and set the "
                    "weekly sync as the place to track progress."},
        {"key_points", {"Twenty customers are invited to the beta.", "Support hours double during launch week."}},
        {"decisions", {"Launch the beta on the 3rd.", "Weekly syncs on Tuesdays."}},
        {"notes",
         {{{"theme", "Scope"},
           {"points", {{{"text", "Timeline and export are in"}, {"detail", {"Sharing waits for the next release"}}}}}}}},
        {"action_items",
         {{{"task", "Send the beta invitations"}, {"owner", "SPEAKER_00"}, {"due", "Monday"}},
          {{"task", "Draft the pricing page"}, {"owner", "SPEAKER_01"}}}},
        {"follow_ups", {"Collect the first feedback after one week."}},
        {"kind", "call"},
    };
}

Json weekly()
{
    // Starts from a fresh copy of the fixture and replaces two sections; summary, decisions and
    // action items stay as they are there.
    Json minutes = fixtures::processed(0).minutes;
    // The points mix an object with detail and plain strings, so both forms occur in one meeting.
    minutes["notes"] = Json::array(
        {{{"theme", "Beta feedback"},
          {"points",
           {{{"text", "Timeline view is the most praised change"}, {"detail", {"Three users mentioned it unprompted"}}},
            "Export is hidden behind the share menu"}}},
         {{"theme", "Release plan"},
          {"points", {"Screenshots in German and Spanish are missing", "QA needs two more days"}}}});
    // The first two tasks repeat the action items of kickOff(), the parent of this meeting, and
    // the three entries cover the statuses done, open and dropped. Reword a task in both places.
    minutes["previous_action_items"] = Json::array(
        {{{"task", "Send the beta invitations"}, {"status", "done"}, {"note", "All twenty accepted."}},
         {{"task", "Draft the pricing page"}, {"status", "open"}, {"note", "not discussed"}},
         {{"task", "Book the launch webinar"}, {"status", "dropped"}, {"note", "Replaced by a blog post."}}});
    return minutes;
}

// Last of the thread: its previous action items repeat two tasks that weekly() takes over from the
// fixture, now one done and one open.
Json designReview()
{
    return {
        {"summary", "Design walked through the new export placement; engineering confirmed it ships with build 214."},
        {"key_points", {"Export sits next to share from build 214."}},
        {"decisions", {"Keep the old menu entry for one more release."}},
        {"action_items", {{{"task", "Update the help article"}, {"owner", "SPEAKER_01"}, {"due", "Thursday"}}}},
        {"previous_action_items",
         {{{"task", "Move the export button next to share"}, {"status", "done"}},
          {{"task", "Order translated screenshots"}, {"status", "open"}, {"note", "Arriving Friday."}}}},
        {"follow_ups", {"Check the help article before release."}},
    };
}

} // namespace

void seedDemoMeetings(BackendState& state, const QString& owner, const std::function<QString()>& newId)
{
    // Stores the record under a new id and writes the same id into it, since other routes read it
    // from there. Returns the id so that a later meeting can name this one as its parent. newId
    // must not repeat an id, or the earlier meeting is overwritten.
    const auto add = [&](Json record) {
        // Written in English: a page whose output language is English shows them as they are, untranslated.
        if (record.contains("summary_json"))
            record["summary_json"]["language"] = "English";
        const QString id = newId();
        record["id"] = id.toStdString();
        state.meetings[id] = BackendState::Meeting{owner, std::move(record), {}, 0};
        return id;
    };
    const fixtures::ProcessedMeeting sync = fixtures::processed(0);

    // The thread is built oldest first, because each later meeting needs its parent's id: 14 days,
    // 7 days, then 26 hours ago.
    const QString first = add({{"status", "ready"}, {"title", "Beta launch kick-off"}, {"started_at", ago(24 * 14)},
                               {"created_at", ago(24 * 14)}, {"duration_sec", 1860}, {"summary_json", kickOff()},
                               {"transcript_json", sync.transcript}, {"speaker_names", {{"SPEAKER_00", "Priya"}}},
                               {"has_audio", false}, {"template", "client_update"}, {"template_auto", true}});
    const QString second = add({{"status", "ready"}, {"title", sync.title.toStdString()}, {"started_at", ago(24 * 7)},
                                {"created_at", ago(24 * 7)}, {"duration_sec", sync.durationSec}, {"parent_id", first.toStdString()},
                                {"summary_json", weekly()}, {"transcript_json", sync.transcript},
                                {"speaker_names", {{"SPEAKER_00", "Priya"}, {"SPEAKER_01", "Maya"}, {"SPEAKER_02", "Jonas"}}},
                                {"has_audio", true}, {"bookmarked", true}, {"auto_labels", {"SPEAKER_02"}},
                                {"marks", {62, 410}}});
    // Stored under the meeting's id, so the vibe route answers this instead of the general one
    // from vibeOf. The first evidence line and the quote repeat sentences of the fixture
    // transcript; change them together.
    state.detail.vibes.insert(second, {{"thin", false},
                                       {"tone", "upbeat"},
                                       {"pace", "brisk"},
                                       {"one_line", "Focused and friendly; decisions came quickly."},
                                       {"evidence", {"So we move the onboarding release to the fourteenth. Agreed?",
                                                     "People love the timeline."}},
                                       {"quote", {{"text", "Then let's put export right next to share."}, {"by", "Priya"}}}});
    add({{"status", "ready"}, {"title", "Design review: export placement"}, {"started_at", ago(26)},
         {"created_at", ago(26)}, {"duration_sec", 1140}, {"parent_id", second.toStdString()},
         {"summary_json", designReview()}, {"transcript_json", fixtures::processed(1).transcript},
         {"speaker_names", {{"SPEAKER_01", "Maya"}}}, {"template", "standup"}, {"template_auto", true}});
    // Stands outside the thread and has two segments, below the four that vibeOf asks for, so its
    // vibe comes out as thin.
    add({{"status", "ready"}, {"title", "Quick check-in"}, {"started_at", ago(5)}, {"created_at", ago(5)},
         {"duration_sec", 95},
         {"summary_json", {{"summary", "A short check on the launch checklist; nothing new came up."},
                           {"kind", "voice note"}}},
         {"transcript_json", {{"segments", {seg("SPEAKER_00", 0, 41.5, "Checklist is on track, nothing new from me."),
                                            seg("SPEAKER_01", 42, 60, "Same here, see you Tuesday.")}}}}});
    // Has neither minutes nor transcript. The check in add matters here: setting the language
    // without it would create a summary_json for a meeting that is not finished.
    state.detail.demoProcessingId =
        add({{"status", "processing"}, {"title", "Quarterly planning"}, {"started_at", ago(1)}, {"created_at", ago(1)},
             {"duration_sec", 2700}, {"eta_seconds", 45}, {"processing_started_at", ago(0)}, {"has_audio", false}});
}

void install(TestBackend& b, BackendState& state, Hooks hooks)
{
    // Handlers outlive this call, so they hold a pointer to the state and their own copies of the
    // hooks.
    BackendState* st = &state;
    // Wraps a handler of one of the caller's own meetings.
    const auto own = [hooks](std::function<Reply(Request&, Json&)> fn) {
        return [hooks, fn](Request& r) {
            QString user;
            // Fills user as well as returning the record. The user is tested first, so a request
            // without a sign-in gets 401 even though its record may be null too.
            Json* record = hooks.ownRecord(r, user);
            if (user.isEmpty())
                return Reply::json(401, {{"error", "Please sign in again."}});
            if (!record)
                return Reply::json(404, {{"error", "This meeting does not exist."}});
            return fn(r, *record);
        };
    };
    b.on("POST", "/api/meetings/{id}/vibe").handle(own([st](Request& r, Json& record) {
        const QString id = r.params.value(QStringLiteral("id"));
        return Reply::json(200, {{"vibe", st->detail.vibes.contains(id) ? st->detail.vibes.value(id) : vibeOf(record)}});
    }));
    b.on("DELETE", "/api/meetings/{id}/audio").handle(own([](Request&, Json& record) {
        // Only the flag changes; transcript and minutes stay, and deleting twice gives the same
        // answer.
        record["has_audio"] = false;
        return Reply::json(200, Json::object());
    }));
    // The demo meeting that is still processing finishes a while after its page first asks for it, so that
    // the page is seen following it; every other request goes on to the meeting route.
    b.on("GET", "/api/meetings/{id}").handle([hooks, st](Request& r) {
        const QString id = r.params.value(QStringLiteral("id"));
        if (!st->detail.demoProcessingId.isEmpty() && id == st->detail.demoProcessingId) {
            // Cleared before the timer starts, so that reloading or polling the page does not
            // start a second one. The delay is read at this moment, so a change to
            // demoProcessingMs takes effect until the first request.
            st->detail.demoProcessingId.clear();
            // The timer fires after the request is gone, hence the copies of the hook and the id.
            // It needs a running event loop in this thread.
            QTimer::singleShot(st->detail.demoProcessingMs, [finish = hooks.finish, id] { finish(id); });
        }
        return Reply::next();
    });
}

} // namespace testbackend::detail_routes
