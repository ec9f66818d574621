/*
 * Exercises the rules for editing minutes, fixing a misheard term and adding to a glossary on
 * plain values, with no window or server. Minutes go through a round trip: JSON is loaded into a
 * draft, optionally changed, then turned into the body to save. The term-fixing functions share a
 * model that replies, failures and ticks update in place. The main button is then derived from
 * that model plus the typed misheard text, which is passed separately. Expected messages come from
 * the same localization calls, so the tests pin which message is chosen and not its wording.
 */
#include "app/minutes/edit_minutes.h"
#include "app/minutes/fix_term.h"
#include "app/minutes/glossary.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

#include <gtest/gtest.h>

namespace {

// Passed to the term-fixing functions and also used to build the expected messages, so both sides
// speak the same language whatever the system locale is.
const auto en = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")));

// ---- the editor's save body ----

TEST(EditMinutesBody, EveryEdgeCase)
{
    struct Case
    {
        const char* name;
        Json minutes;
        // Applied to the loaded draft before saving, like typing would.
        std::function<void(edit_minutes::Draft&)> edit;
        // Compared as dumped text, so a number where text belongs, or a missing key where null is
        // expected, fails the case.
        Json body;
    };
    // Mixes entries that must survive with ones that must not. The "notes" key and an action's
    // "source" do not reach the body, and the third action is dropped for its blank task although
    // it has an owner and a due date. "Unassigned" and a blank due become null, while "done" is
    // written only for the first action, since the text "yes" does not count as true.
    const Json full = {
        {"summary", "  We moved the release. "},
        {"key_points", {"Crash reports halved.", "   ", "  leading spaces kept"}},
        {"decisions", {"Ship on the 14th.", ""}},
        {"notes", {{{"theme", "Beta"}}}},
        {"action_items",
         {{{"task", "Move export"}, {"owner", "Maya"}, {"due", "Friday"}, {"done", true}, {"source", "quote"}},
          {{"task", "Order screenshots"}, {"owner", "Unassigned"}, {"due", "  "}},
          {{"task", "  "}, {"owner", "Ravi"}, {"due", "Monday"}},
          {{"task", "Call Brindova"}, {"due", "sometime after the offsite, maybe"}, {"done", "yes"}}}},
    };
    const Case cases[] = {
        {"unchanged: the four keys in order, blanks dropped, kept texts as typed",
         full,
         {},
         {{"summary", "  We moved the release. "},
          {"key_points", {"Crash reports halved.", "  leading spaces kept"}},
          {"decisions", {"Ship on the 14th."}},
          {"action_items",
           {{{"task", "Move export"}, {"owner", "Maya"}, {"due", "Friday"}, {"done", true}},
            {{"task", "Order screenshots"}, {"owner", nullptr}, {"due", nullptr}},
            {{"task", "Call Brindova"}, {"owner", nullptr}, {"due", "sometime after the offsite, maybe"}}}}}},
        {"no minutes at all",
         Json::object(),
         {},
         {{"summary", ""}, {"key_points", Json::array()}, {"decisions", Json::array()}, {"action_items", Json::array()}}},
        {"every key point removed sends an empty list",
         full,
         [](edit_minutes::Draft& d) { d.keyPoints.clear(); },
         {{"summary", "  We moved the release. "},
          {"key_points", Json::array()},
          {"decisions", {"Ship on the 14th."}},
          {"action_items",
           {{{"task", "Move export"}, {"owner", "Maya"}, {"due", "Friday"}, {"done", true}},
            {{"task", "Order screenshots"}, {"owner", nullptr}, {"due", nullptr}},
            {{"task", "Call Brindova"}, {"owner", nullptr}, {"due", "sometime after the offsite, maybe"}}}}}},
        {"a new action: unassigned, no due, not done; an owner chosen; an empty one dropped",
         {{"summary", "S"}},
         [](edit_minutes::Draft& d) {
             // The fields are task, owner, due and done. No owner and an empty due are both sent
             // as null, and a false done leaves its key out.
             d.actions.push_back({QStringLiteral("Book the room"), std::nullopt, {}, false});
             d.actions.push_back({QStringLiteral("Send notes"), QStringLiteral("Ravi Menon"), QStringLiteral("tomorrow"), false});
             // A wholly empty action, as left by adding a row and typing nothing; its blank task
             // keeps it out of the body.
             d.actions.push_back({});
         },
         {{"summary", "S"},
          {"key_points", Json::array()},
          {"decisions", Json::array()},
          {"action_items",
           {{{"task", "Book the room"}, {"owner", nullptr}, {"due", nullptr}},
            {{"task", "Send notes"}, {"owner", "Ravi Menon"}, {"due", "tomorrow"}}}}}},
        {"entries that are not texts are read in their text form",
         {{"key_points", {42, nullptr}}, {"action_items", {{{"task", 7}, {"owner", nullptr}}}}},
         {},
         {{"summary", ""},
          {"key_points", {"42"}},
          {"decisions", Json::array()},
          {"action_items", {{{"task", "7"}, {"owner", nullptr}, {"due", nullptr}}}}}},
    };
    for (const Case& c : cases) {
        edit_minutes::Draft draft = edit_minutes::fromMinutes(c.minutes);
        // Cases given {} hold an empty std::function, and calling one would throw.
        if (c.edit)
            c.edit(draft);
        const Json body = edit_minutes::saveBody(draft);
        EXPECT_EQ(body.dump(), c.body.dump()) << c.name;
    }
}

TEST(EditMinutesBody, ReadsOwnersAndDoneAsTheEditorShowsThem)
{
    // Covers the owner as the placeholder text, as a missing key and in another case, then done as
    // a real boolean and as a number.
    const edit_minutes::Draft draft = edit_minutes::fromMinutes(
        {{"action_items",
          {{{"task", "a"}, {"owner", "Unassigned"}}, {{"task", "b"}}, {{"task", "c"}, {"owner", "unassigned"}},
           {{"task", "d"}, {"done", true}}, {{"task", "e"}, {"done", 1}}}}});
    // Stops the test here on a wrong size, because the checks below index into the list.
    ASSERT_EQ(draft.actions.size(), 5u);
    EXPECT_FALSE(draft.actions[0].owner);
    EXPECT_FALSE(draft.actions[1].owner);
    // Only the exact text stands for no owner.
    EXPECT_EQ(draft.actions[2].owner, QStringLiteral("unassigned"));
    EXPECT_TRUE(draft.actions[3].done);
    // The number 1 is not the boolean true, so it reads as not done.
    EXPECT_FALSE(draft.actions[4].done);
}

// ---- fixing a term ----

TEST(FixTerm, MainButtonFollowsTheState)
{
    struct Case
    {
        const char* name;
        fix_term::Model model;
        const char* misheard;
        fix_term::MainButton button;
        bool enabled;
    };
    // Builds the state after suggestions have arrived, with one variant on offer and the given
    // ones ticked.
    const auto found = [](QStringList ticked) {
        fix_term::Model m;
        m.suggestions = std::vector<fix_term::TermVariant>{{QStringLiteral("Kew Metra"), 3}};
        m.selected = ticked;
        return m;
    };
    fix_term::Model busy;
    busy.busy = true;
    // Before suggestions exist the button is FindIt, even with text typed. Once they exist, the
    // trimmed misheard text decides: " x " gives Replace, enabled with nothing ticked, while "  "
    // counts as blank and gives ReplaceSelected, enabled only when something is ticked.
    const Case cases[] = {
        {"not asked yet", {}, "", fix_term::MainButton::FindIt, true},
        {"not asked yet, misheard typed", {}, "cue metra", fix_term::MainButton::FindIt, true},
        {"busy", busy, "", fix_term::MainButton::Busy, false},
        {"suggestions, misheard typed", found({}), " x ", fix_term::MainButton::Replace, true},
        {"suggestions, misheard blank, one ticked", found({QStringLiteral("Kew Metra")}), "  ",
         fix_term::MainButton::ReplaceSelected, true},
        {"suggestions, nothing ticked", found({}), "", fix_term::MainButton::ReplaceSelected, false},
        {"empty suggestions", [] {
             fix_term::Model m;
             // Sets the optional to an empty list, which means asked but nothing found. Left unset
             // it would mean not asked yet, and the button would be FindIt.
             m.suggestions.emplace();
             return m;
         }(),
         "", fix_term::MainButton::ReplaceSelected, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fix_term::mainButton(c.model, QString::fromUtf8(c.misheard)), c.button) << c.name;
        EXPECT_EQ(fix_term::mainButtonEnabled(c.model, QString::fromUtf8(c.misheard)), c.enabled) << c.name;
    }
}

TEST(FixTerm, Transitions)
{
    const QString misheard = QStringLiteral("cue metra");
    // Found: the sheet closes with the count.
    {
        fix_term::Model m;
        m.busy = true;
        const fix_term::ReplaceOutcome out = fix_term::afterReplace(m, misheard, {{"replaced", 4}}, *en);
        EXPECT_EQ(out.closeWith, 4);
    }
    // Not found, but close spellings: they are shown, all ticked, and take the misheard text's place.
    {
        fix_term::Model m;
        m.busy = true;
        // A count of 0 keeps the sheet open, and the suggestions in the same reply are moved into
        // the model.
        const fix_term::ReplaceOutcome out = fix_term::afterReplace(
            m, misheard,
            {{"replaced", 0}, {"suggestions", {{{"text", "Kew Metra"}, {"count", 3}}, {{"text", "Q Metra"}}}}}, *en);
        EXPECT_FALSE(out.closeWith);
        EXPECT_TRUE(out.clearMisheard);
        EXPECT_FALSE(m.busy);
        EXPECT_EQ(m.message, en->notFoundButClose(misheard));
        ASSERT_TRUE(m.suggestions);
        ASSERT_EQ(m.suggestions->size(), 2u);
        // The reply gave no count for "Q Metra", and a missing count is read as 0.
        EXPECT_EQ((*m.suggestions)[1].count, 0);
        EXPECT_EQ(m.selected, (QStringList{QStringLiteral("Kew Metra"), QStringLiteral("Q Metra")}));
        // The empty text stands for the field after the caller has obeyed clearMisheard. With the
        // old text still in it, the button would be Replace and the ticks would not be what it
        // acts on.
        EXPECT_EQ(fix_term::mainButton(m, {}), fix_term::MainButton::ReplaceSelected);
    }
    // Not found at all: the suggestions shown before stay, and the button still says what it said.
    for (const bool askedBefore : {false, true}) {
        fix_term::Model m;
        if (askedBefore) {
            m.suggestions = std::vector<fix_term::TermVariant>{{QStringLiteral("Kew Metra"), 3}};
            m.selected = {QStringLiteral("Kew Metra")};
        }
        // An empty reply counts as nothing replaced and nothing suggested, so only the message
        // tells the user what happened.
        const fix_term::ReplaceOutcome out = fix_term::afterReplace(m, misheard, Json::object(), *en);
        EXPECT_FALSE(out.closeWith);
        EXPECT_FALSE(out.clearMisheard);
        EXPECT_EQ(m.message, en->notFoundInMeeting(misheard));
        EXPECT_EQ(m.suggestions.has_value(), askedBefore);
        // The misheard text was not cleared, so it is passed again: earlier suggestions make the
        // button Replace, and without them it stays FindIt.
        EXPECT_EQ(fix_term::mainButton(m, misheard), askedBefore ? fix_term::MainButton::Replace : fix_term::MainButton::FindIt);
    }
    // No likely mishearings: an empty list is shown, and typing a misheard text makes the button Replace.
    {
        fix_term::Model m;
        fix_term::afterSuggestions(m, {});
        ASSERT_TRUE(m.suggestions);
        EXPECT_TRUE(m.suggestions->empty());
        EXPECT_EQ(fix_term::mainButton(m, misheard), fix_term::MainButton::Replace);
    }
    // Partly replaced, and a failure before anything was replaced.
    {
        fix_term::Model m;
        m.busy = true;
        // The number is how many were replaced before the failure. With 4 the message reports the
        // partial result; with 0 it is the plain connection error.
        fix_term::afterFailure(m, 4, *en);
        EXPECT_EQ(m.message, en->partlyReplaced(4));
        EXPECT_FALSE(m.busy);
        fix_term::afterFailure(m, 0, *en);
        EXPECT_EQ(m.message, en->couldNotReachServerTryAgain());
    }
}

TEST(FixTerm, TicksKeepTheirOrderAndSpellingNeedsTwoCharacters)
{
    fix_term::Model m;
    fix_term::tick(m, QStringLiteral("a"), true);
    fix_term::tick(m, QStringLiteral("b"), true);
    fix_term::tick(m, QStringLiteral("a"), true); // ticked again: to the end
    EXPECT_EQ(m.selected, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    // Unticking takes out just that text: b, a becomes a.
    fix_term::tick(m, QStringLiteral("b"), false);
    EXPECT_EQ(m.selected, QStringList{QStringLiteral("a")});

    EXPECT_EQ(fix_term::spellingError(QStringLiteral(" Q "), *en), en->typeCorrectSpellingFirst());
    // Four spaces would pass a plain length check, so this shows that the text is trimmed before
    // counting.
    EXPECT_EQ(fix_term::spellingError(QStringLiteral("    "), *en), en->typeCorrectSpellingFirst());
    EXPECT_FALSE(fix_term::spellingError(QStringLiteral("QM"), *en));
}

// ---- glossary ----

TEST(Glossary, AddErrorInItsOrder)
{
    // glossaryAddError takes no localization argument, so the expected messages are built from the
    // system one instead of the English one above.
    const auto sys = l10n::systemL10n();
    QStringList fifty;
    // Gives "Term 0" to "Term 49", so "term 7" in a case below matches an entry by ignoring case.
    for (int i = 0; i < 50; ++i)
        fifty << QStringLiteral("Term %1").arg(i);
    const QString fiftyUnits = QString(48, QLatin1Char('x')) + QStringLiteral("😀"); // 48 + 2 UTF-16 units
    // The emoji is one character but two UTF-16 units, making 49 + 2 = 51. Counting characters
    // would give 50 and wrongly let it through.
    const QString fiftyOneUnits = QString(49, QLatin1Char('x')) + QStringLiteral("😀");
    struct Case
    {
        const char* name;
        QStringList terms;
        QString text;
        // Empty when the term may be added.
        std::optional<QString> error;
    };
    // Several cases break two rules at once to pin which error wins: too short, too long, already
    // listed, then list full. The duplicate message quotes the trimmed text as typed, "qmtra", not
    // the listed "QMTRA". The limit applies once 50 terms are present, so 49 still accept one
    // more.
    const Case cases[] = {
        {"a letter with spaces is too short", {}, QStringLiteral("  Q  "), sys->glossaryTermTooShort()},
        {"two characters", {}, QStringLiteral("QM"), std::nullopt},
        {"50 UTF-16 units", {}, fiftyUnits, std::nullopt},
        {"51 UTF-16 units", {}, fiftyOneUnits, sys->glossaryTermTooLong()},
        {"50 units once trimmed", {}, QStringLiteral("  ") + fiftyUnits + QStringLiteral(" "), std::nullopt},
        {"listed in another case", {QStringLiteral("QMTRA")}, QStringLiteral(" qmtra "),
         sys->glossaryAlreadyInList(QStringLiteral("qmtra"))},
        {"too short before a full list", fifty, QStringLiteral("x"), sys->glossaryTermTooShort()},
        {"too long before a full list", fifty, fiftyOneUnits, sys->glossaryTermTooLong()},
        {"already listed before a full list", fifty, QStringLiteral("term 7"),
         sys->glossaryAlreadyInList(QStringLiteral("term 7"))},
        {"a full list", fifty, QStringLiteral("Orlina"), sys->glossaryLimit(50)},
        {"49 terms leave room", fifty.mid(1), QStringLiteral("Orlina"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glossary::glossaryAddError(c.terms, c.text), c.error) << c.name;
}

TEST(Glossary, AddsTrimmedAndRemovesTheFirstOccurrence)
{
    EXPECT_EQ(glossary::withTerm({QStringLiteral("A1")}, QStringLiteral("  Velmora ")),
              (QStringList{QStringLiteral("A1"), QStringLiteral("Velmora")}));
    // Only the first x1 goes; the later duplicate and the order of the rest are kept.
    EXPECT_EQ(glossary::withoutTerm({QStringLiteral("x1"), QStringLiteral("y2"), QStringLiteral("x1")}, QStringLiteral("x1")),
              (QStringList{QStringLiteral("y2"), QStringLiteral("x1")}));
}

} // namespace
