/*
 * Supplies canned meeting results, each a title, a length, minutes and a transcript, and the list
 * of meeting templates. processed picks one of two meetings by the number it is given, and both
 * are built anew on each call, so a caller may change its copy, as the demo meetings do with the
 * minutes. Minutes and transcript belong together: action items quote sentences and name speaker
 * labels that occur in the segments.
 */
#include "backend/fixtures.h"

namespace testbackend::fixtures {

namespace {

// The double type lets times hold fractions such as 6.4. The segments are listed in order of their
// start, and ranking relies on their position in the list.
Json segment(const char* speaker, double start, double end, const char* text)
{
    return {{"speaker", speaker}, {"start", start}, {"end", end}, {"text", text}};
}

// The fuller of the two meetings: it has previous action items, and the demo thread takes its
// transcript and most of its minutes from here.
ProcessedMeeting weeklySync()
{
    ProcessedMeeting m;
    m.title = QStringLiteral("Weekly product sync");
    // Far longer than the transcript below, which ends at 54.0, so the length cannot be worked out
    // from the last segment.
    m.durationSec = 1312;
    // The action items vary on purpose of coverage: owners are a speaker label, a name and
    // "Unassigned", and the last item is done and has neither due date nor source. The source
    // texts are parts of transcript sentences, so rewording a segment means rewording them too.
    m.minutes = {
        {"summary", "The team reviewed the beta feedback, agreed to move the onboarding release by one week "
                    "and split the reporting work between design and engineering."},
        {"key_points", {"Beta users like the new timeline but find the export button hard to find.",
                        "Crash reports dropped by half since the last build.",
                        "Onboarding still needs translated screenshots."}},
        {"decisions", {"Move the onboarding release to the 14th.", "Keep the old export menu until March."}},
        {"notes",
         {{{"theme", "Beta feedback"},
           {"points", {"Timeline view is the most praised change.", "Export is hidden behind the share menu."}}},
          {{"theme", "Release plan"},
           {"points", {"Screenshots in German and Spanish are missing.", "QA needs two more days."}}}}},
        {"action_items",
         {{{"task", "Move the export button next to share"}, {"owner", "SPEAKER_01"}, {"due", "Friday"},
           {"done", false}, {"source", "let's put export right next to share"}},
          {{"task", "Order translated screenshots"}, {"owner", "Maya"}, {"due", "next Tuesday"}, {"done", false},
           {"source", "I'll order the screenshots today"}},
          {{"task", "Send the crash report summary to the team"}, {"owner", "Unassigned"}, {"done", true}}}},
        {"previous_action_items",
         {{{"task", "Fix the login crash"}, {"status", "done"}, {"note", "Shipped in build 212."}},
          {{"task", "Draft the pricing page"}, {"status", "open"}, {"note", "not discussed"}}}},
        {"follow_ups", {"Check the screenshot order on Wednesday."}},
        {"kind", "call"},
        {"language", "English"},
    };
    // Eight segments, above the four needed for a vibe that is not thin. The stored vibe of the
    // weekly demo meeting repeats sentences from here.
    m.transcript = {
        {"segments",
         {segment("SPEAKER_00", 0.0, 6.4, "Okay, let's start with the beta feedback."),
          segment("SPEAKER_01", 6.9, 15.2, "People love the timeline, but three of them could not find export."),
          segment("SPEAKER_00", 15.8, 21.0, "Then let's put export right next to share."),
          segment("SPEAKER_02", 21.5, 30.3, "Crash reports are down by half since build 212."),
          segment("SPEAKER_01", 31.0, 39.7, "Onboarding still needs the translated screenshots."),
          segment("SPEAKER_02", 40.1, 44.0, "I'll order the screenshots today."),
          segment("SPEAKER_00", 44.6, 52.9, "So we move the onboarding release to the fourteenth. Agreed?"),
          segment("SPEAKER_01", 53.2, 54.0, "Agreed.")}},
    };
    return m;
}

// The plainer meeting: it has no previous action items, its action items have no source, and the
// second one has no due date, so readers must cope with these keys being absent.
ProcessedMeeting clientCall()
{
    ProcessedMeeting m;
    m.title = QStringLiteral("Call with Northwind about the rollout");
    m.durationSec = 845;
    // The extra braces around the single note theme keep "notes" an array of one; with one pair
    // fewer it would become an object.
    m.minutes = {
        {"summary", "Northwind confirmed the rollout to their second office in April and asked for a training "
                    "session for the new team leads."},
        {"key_points", {"Second office goes live in April.", "Twelve team leads need training."}},
        {"decisions", {"Run the training remotely in two sessions."}},
        {"notes",
         {{{"theme", "Rollout"}, {"points", {"Office two starts on April 7.", "IT wants the installer a week early."}}}}},
        {"action_items",
         {{{"task", "Send the installer to Northwind IT"}, {"owner", "SPEAKER_00"}, {"due", "March 31"},
           {"done", false}},
          {{"task", "Schedule two training sessions"}, {"owner", "SPEAKER_01"}, {"done", false}}}},
        {"follow_ups", {"Confirm the training dates by e-mail."}},
        {"kind", "call"},
        {"language", "English"},
    };
    // Five segments, just enough for a vibe that is not thin.
    m.transcript = {
        {"segments",
         {segment("SPEAKER_00", 0.0, 5.0, "Thanks for making time today."),
          segment("SPEAKER_01", 5.5, 14.0, "Sure. We're ready for the second office in April."),
          segment("SPEAKER_01", 14.2, 20.8, "Our IT team wants the installer a week before."),
          segment("SPEAKER_00", 21.3, 27.5, "I'll send it by the end of the month."),
          segment("SPEAKER_01", 28.0, 36.1, "And the twelve team leads will need some training.")}},
    };
    return m;
}

} // namespace

// Alternates by parity: 0 and 2 give the weekly sync, 1 and 3 the client call. The result depends
// on the number alone, so a test that knows it can tell which texts to expect.
ProcessedMeeting processed(int sequence)
{
    return sequence % 2 == 0 ? weeklySync() : clientCall();
}

// Two demo meetings name "client_update" and "standup" as their template, so renaming one of these
// ids means changing it there as well. The list keeps the order written here.
Json templates()
{
    return Json::array({
        {{"id", "sales_call"}, {"label", "Sales call"}, {"description", "Needs, objections, next steps"}},
        {{"id", "one_on_one"}, {"label", "One-on-one"}, {"description", "Wins, blockers, growth"}},
        {{"id", "standup"}, {"label", "Stand-up"}, {"description", "Yesterday, today, blockers"}},
        {{"id", "client_update"}, {"label", "Client update"}, {"description", "Progress, risks, asks"}},
        {{"id", "site_visit"}, {"label", "Site visit"}, {"description", "Findings and actions"}},
        {{"id", "interview"}, {"label", "Interview"}, {"description", "Questions, answers, impressions"}},
    });
}

} // namespace testbackend::fixtures
