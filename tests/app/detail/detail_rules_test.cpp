/*
 * Tests the rules that turn a meeting's stored JSON into what a detail page shows: talking
 * statistics, a brief of last time, notes, related ideas, processing progress and section
 * headings. The tests mostly run tables of inputs with expected results; segments are built by
 * small helpers and wrapped into a meeting before being counted. Much expected text comes from the
 * same localisation object the code is given, so those cases check which message is chosen and
 * with what values, while literal strings pin the wording itself. The processing tests share a
 * fixture that installs a fake clock before any view is computed and removes it afterwards, so
 * time moves only when a test advances it.
 */
#include "app/detail/detail_rules.h"
#include "app/detail/fun_facts.h"
#include "app/common/last_time_brief.h"
#include "app/detail/minutes_notes.h"
#include "app/detail/minutes_rows.h"
#include "app/detail/related_ideas.h"
#include "app/recording/processing_progress.h"

#include "app/l10n/gen/app_localizations.h"
#include "platform/clock.h"
#include "toolkit/row_copy.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <random>
#include <string>

namespace {

// Shared by the tests that need English texts. It is initialised at namespace scope, so the lookup
// must work before any test body has run.
const auto en = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")));

// A null start or end leaves the key out altogether instead of storing a JSON null, which is how
// the cases express a missing time. The text is a C string and ends at its first zero byte, but it
// may hold bytes that are not valid UTF-8.
Json seg(const char* speaker, Json start, Json end, const char* text)
{
    // The JSON library reads a braced list of pairs that each begin with a string as an object, so
    // this builds a map and not a list of lists.
    Json s = {{"speaker", speaker}, {"text", text}};
    if (!start.is_null())
        s["start"] = start;
    if (!end.is_null())
        s["end"] = end;
    return s;
}

// Puts the segments at transcript_json.segments, where the counting reads them. Callers pass a
// list built with Json::array so that it stays a list even with a single element.
Json meetingOf(Json segments)
{
    return {{"id", "m1"}, {"transcript_json", {{"segments", std::move(segments)}}}};
}

// ---- fun facts ----

TEST(FunFacts, CountsWordsCharactersAndTalkingTime)
{
    struct Case
    {
        const char* name;
        Json segments;
        // False means that count returns no value at all; the numbers after it are then not
        // compared.
        bool facts;
        double talking;
        qint64 words, characters;
    };
    // Characters leave white space out, and a missing start reads as 0. In "no end lasts 0 s" the
    // first segment adds 0 s and the second 4 - 0 = 4 s, while "one" and "two  words" give 3 words
    // and 3 + 3 + 5 = 11 characters. Punctuation does count: "Привет," is 7 of the 22. The text 42
    // is read as its two digits, one word.
    const Case cases[] = {
        {"no segments", Json::array(), false, 0, 0, 0},
        {"no times at all", Json::array({seg("A", nullptr, nullptr, "hello there")}), false, 0, 0, 0},
        {"an end before the start counts 0", Json::array({seg("A", 10, 5, "x"), seg("B", 0, 2, "y z")}), true, 2, 3, 3},
        {"no end lasts 0 s", Json::array({seg("A", 3, nullptr, "one"), seg("A", nullptr, 4, "two  words")}), true, 4,
         3, 11},
        // Words of any script, split at any white space: no-break, ideographic, tabs, line breaks.
        {"Cyrillic and Greek", Json::array({seg("A", 0, 60, "Привет, как дела? Γειά σου")}), true, 60, 5, 22},
        {"other white space", Json::array({seg("A", 0, 1, "a\u00a0b\u3000c\td\ne")}), true, 1, 5, 5},
        {"text of another type", Json::array({{{"speaker", "A"}, {"start", 0}, {"end", 1}, {"text", 42}}}), true, 1, 1,
         2},
        {"a segment that is not a map", Json::array({"junk", seg("A", 0, 1, "ok")}), true, 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto counts = fun_facts::count(meetingOf(c.segments));
        // Fatal on purpose: the comparisons below dereference the optional, which must agree with
        // the case first.
        ASSERT_EQ(counts.has_value(), c.facts);
        if (!counts)
            continue;
        EXPECT_DOUBLE_EQ(counts->talkingSec, c.talking);
        EXPECT_EQ(counts->words, c.words);
        EXPECT_EQ(counts->characters, c.characters);
    }
}

// The counts read the transcript's UTF-8 as its texts would read once made into QStrings: every kind of white space,
// characters beyond the Basic Multilingual Plane (two UTF-16 units each), and bytes that are not UTF-8 at all.
TEST(FunFacts, CountsEachTextAsItsQStringReads)
{
    // Pieces are joined without separators, so neighbours can form sequences neither holds alone:
    // "\xe2\x82" is cut short by itself but becomes a whole three-byte character when "\x80"
    // follows.
    const std::string pieces[] = {"a", "word", "\xd0\x96", "\xe2\x82\xac", " ", "\t", "\n", "\xc2\xa0", "\xc2\x85",
                                  "\xe3\x80\x80", "\xe2\x80\xa8", "\xf0\x9f\x98\x80", "\xff", "\xe2\x82",
                                  "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80", "\x80"};
    // The fixed seed makes every run try the same texts. The standard fixes the output of mt19937
    // but not that of its distributions, so the plain remainders below also keep the texts equal
    // across standard libraries.
    std::mt19937 random(51);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        // Between 0 and 11 pieces, so the empty text is a possible input too.
        const int length = int(random() % 12);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % std::size(pieces)];
        // The trace shows hex because the text may be unprintable or malformed.
        SCOPED_TRACE(QByteArray::fromStdString(text).toHex().toStdString());
        const auto counts = fun_facts::count(meetingOf(Json::array({seg("A", 0, 1, text.c_str())})));
        // Holds even for an empty text, since the segment has times, and times are enough for a
        // result.
        ASSERT_TRUE(counts);
        // The reference path: decode first, then count on the QString. The byte-based counts must
        // match it, including how many replacement characters a malformed sequence turns into.
        const QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
        EXPECT_EQ(counts->words, fun_facts::wordCount(decoded));
        EXPECT_EQ(counts->characters, fun_facts::characterCount(decoded));
    }
}

// Speakers are told apart by their labels, whatever script or type those are in.
TEST(FunFacts, SpeakersAreToldApartByTheirLabels)
{
    // A label that is a number instead of a string; it must come out as the speaker "7".
    Json number = seg("A", 0, 1, "x");
    number["speaker"] = 7;
    // The accented label speaks for 10 + 28 = 38 s with 2 + 1 words. Its second stretch follows
    // another speaker, so it is a run of its own, and at 28 s the longest one. The numeric label
    // appears twice with one word each, which gives 2.
    const auto counts = fun_facts::count(meetingOf(Json::array(
        {seg("\xc3\x89mile", 0, 10, "a b"), seg("Emile", 10, 12, "c"), number, seg("\xc3\x89mile", 12, 40, "d"), number})));
    ASSERT_TRUE(counts);
    ASSERT_EQ(counts->speakers.size(), 3u);
    EXPECT_EQ(counts->speakers[0].speaker, QString::fromUtf8("\xc3\x89mile"));
    EXPECT_DOUBLE_EQ(counts->speakers[0].seconds, 38);
    EXPECT_EQ(counts->speakers[0].words, 3);
    EXPECT_EQ(counts->speakers[1].speaker, "Emile");
    EXPECT_EQ(counts->speakers[2].speaker, "7");
    EXPECT_EQ(counts->speakers[2].words, 2);
    EXPECT_EQ(counts->longestSpeaker, QString::fromUtf8("\xc3\x89mile"));
    EXPECT_DOUBLE_EQ(counts->longestSec, 28);
}

// A run is an unbroken series of segments by one speaker, and its seconds add up across those
// segments. A later run replaces the longest only when strictly longer.
TEST(FunFacts, TheLongestMonologueIsTheFirstOfTheLongestRuns)
{
    struct Case
    {
        const char* name;
        Json segments;
        std::optional<QString> speaker;
        double seconds;
        // Words of the longest run alone, not of everything its speaker said.
        qint64 words;
        bool shown;
    };
    // In "runs add up" A has 10 + 11 = 21 s against 19 s for B. In the last case A talks for 30 s
    // in total, but B's one second splits that into two runs of 15 s; the first is kept, with its
    // single word, and stays under the 20 s needed to show.
    const Case cases[] = {
        {"runs add up", Json::array({seg("A", 0, 10, "a b"), seg("A", 10, 21, "c"), seg("B", 21, 40, "d")}), "A", 21, 3,
         true},
        {"equal runs keep the earlier", Json::array({seg("A", 0, 25, "a"), seg("B", 25, 50, "b c")}), "A", 25, 1, true},
        {"exactly 20 s shows", Json::array({seg("B", 0, 20, "x")}), "B", 20, 1, true},
        {"19.9 s does not", Json::array({seg("B", 0, 19.9, "x")}), "B", 19.9, 1, false},
        {"a speaker back later is a new run",
         Json::array({seg("A", 0, 15, "a"), seg("B", 15, 16, "b"), seg("A", 16, 31, "c")}), "A", 15, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto counts = fun_facts::count(meetingOf(c.segments));
        ASSERT_TRUE(counts);
        EXPECT_EQ(counts->longestSpeaker, c.speaker);
        EXPECT_DOUBLE_EQ(counts->longestSec, c.seconds);
        EXPECT_EQ(counts->longestWords, c.words);
        EXPECT_EQ(fun_facts::showsMonologue(*counts), c.shown);
    }
}

TEST(FunFacts, SpeakersByTalkingTimeWithTheirLines)
{
    // A speaks first but has only 30 + 5 = 35 s against 65 s for B, so order of appearance and
    // order by talking time differ, and the sort is really tested.
    const auto counts = fun_facts::count(meetingOf(Json::array(
        {seg("A", 0, 30, "one two"), seg("B", 30, 95, "three four five"), seg("A", 95, 100, "six")})));
    ASSERT_TRUE(counts);
    // 6 * 60 / 100 is 3.6, rounded to the nearest whole number and not cut down to 3.
    EXPECT_EQ(counts->wordsPerMinute(), 4); // 6 words in 100 s
    const auto speakers = counts->byTalkingTime();
    ASSERT_EQ(speakers.size(), 2u);
    EXPECT_EQ(speakers[0].speaker, "B");
    // The share is taken of the talking time passed in, here 65 of 100 s, so the caller must pass
    // the total that belongs to these speakers.
    EXPECT_EQ(fun_facts::speakerLine(speakers[0], counts->talkingSec), "65% · 1:05 · 3 words");
    EXPECT_EQ(fun_facts::speakerLine(speakers[1], counts->talkingSec), "35% · 0:35 · 3 words");
}

// A speaker's line counts their words in English, in the form of their count.
TEST(FunFacts, ASpeakerLineNamesOneWordInTheSingular)
{
    // The empty text still gives a speaker line, because its segment has times; its count of 0
    // takes the plural.
    const struct
    {
        const char* text;
        const char* line;
    } cases[] = {
        {"", "100% · 0:10 · 0 words"},
        {"yes", "100% · 0:10 · 1 word"},
        {"yes indeed", "100% · 0:10 · 2 words"},
        {"one two three four five", "100% · 0:10 · 5 words"},
    };
    for (const auto& c : cases) {
        const auto counts = fun_facts::count(meetingOf(Json::array({seg("A", 0, 10, c.text)})));
        ASSERT_TRUE(counts) << c.text;
        EXPECT_EQ(fun_facts::speakerLine(counts->byTalkingTime().at(0), counts->talkingSec), c.line) << c.text;
    }
}

// The line of words and characters counts each in the form its own count takes, in every language: one word
// beside five characters, 21 words in the form of 1 where the language puts them there.
TEST(FunFacts, TheWordsAndCharactersAreEachCountedInTheirForm)
{
    // Chosen for their plural forms: 1 word and 1 character, 2 and 2, 3 and 5, 21 and 21. The
    // third text puts the two counts in different forms in Russian, "3 слова" beside "5 символов",
    // so one form cannot serve for both.
    const char* texts[] = {"a", "a b", "ab cd e", "a a a a a a a a a a a a a a a a a a a a a"};
    struct Case
    {
        const char* tag;
        // One expected line for each entry of texts, in the same order.
        std::vector<const char16_t*> lines;
    };
    // 21 takes the form of 1 in Russian but not in Polish, and Arabic writes one and two as words
    // without a digit. The words-per-minute part keeps one form whatever its number, so "1
    // words/min" is the expected text.
    const Case cases[] = {
        {"en", {u"1 word · 1 character · 1 words/min", u"2 words · 2 characters · 2 words/min", u"3 words · 5 characters · 3 words/min",
                u"21 words · 21 characters · 21 words/min"}},
        {"ru", {u"1 слово · 1 символ · 1 слов/мин", u"2 слова · 2 символа · 2 слов/мин", u"3 слова · 5 символов · 3 слов/мин",
                u"21 слово · 21 символ · 21 слов/мин"}},
        {"pl", {u"1 słowo · 1 znak · 1 słów/min", u"2 słowa · 2 znaki · 2 słów/min", u"3 słowa · 5 znaków · 3 słów/min",
                u"21 słów · 21 znaków · 21 słów/min"}},
        {"ar", {u"كلمة واحدة · حرف واحد · 1 كلمة/دقيقة", u"كلمتان · حرفان · 2 كلمة/دقيقة", u"3 كلمات · 5 أحرف · 3 كلمة/دقيقة",
                u"21 كلمة · 21 حرفًا · 21 كلمة/دقيقة"}},
        {"de", {u"1 Wort · 1 Zeichen · 1 Wörter/Min.", u"2 Wörter · 2 Zeichen · 2 Wörter/Min.", u"3 Wörter · 5 Zeichen · 3 Wörter/Min.",
                u"21 Wörter · 21 Zeichen · 21 Wörter/Min."}},
        {"ja", {u"1単語 · 1文字 · 1単語/分", u"2単語 · 2文字 · 2単語/分", u"3単語 · 5文字 · 3単語/分", u"21単語 · 21文字 · 21単語/分"}},
    };
    for (const Case& c : cases) {
        const auto l10n = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QString::fromLatin1(c.tag)));
        // The loop indexes lines by the position in texts, so a language with a line too few must
        // stop here.
        ASSERT_EQ(c.lines.size(), std::size(texts)) << c.tag;
        for (size_t i = 0; i < std::size(texts); ++i) {
            // Each segment lasts 60 s, which makes the words per minute equal to the word count.
            const auto rows = minutes_rows::funFacts(meetingOf(Json::array({seg("A", 0, 60, texts[i])})), *l10n);
            // The line under test is the second row, so there must be at least two before it is
            // read.
            ASSERT_GE(rows.size(), 2u) << c.tag << " " << texts[i];
            EXPECT_EQ(rows[1].text, QString::fromUtf16(c.lines[i])) << c.tag << " " << texts[i];
        }
    }
}

TEST(FunFacts, Clock)
{
    // Seconds are rounded before they are split, so 59.5 becomes 60 and shows as 1:00, not 0:60.
    // 3725 is 3600 + 2 * 60 + 5. The hour appears from 3600 s on and is not padded, and a negative
    // time shows as 0:00.
    const std::pair<double, const char*> cases[] = {{0, "0:00"},       {65, "1:05"},        {59.5, "1:00"},
                                                    {3599, "59:59"},   {3600, "1:00:00"},   {3725, "1:02:05"},
                                                    {36000, "10:00:00"}, {-3, "0:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(fun_facts::clock(seconds), text) << seconds;
}

TEST(FunFacts, TypedPagesAndStickyNotes)
{
    struct Case
    {
        qint64 words;
        // No value here or in scale means that the line is left out for that word count.
        std::optional<QString> pages;
        std::optional<QString> scale;
    };
    // Builds the expected sentence from the stack's length, the landmark's name and the landmark's
    // own height, in that order.
    const auto notes = [](const char* length, const QString& landmark, const char* height) {
        return std::optional<QString>(en->funFactStickyNotes(length, landmark, height));
    };
    // The neighbouring counts sit on either side of a limit. The pages fit words / 350, rounded:
    // 525 gives 1.5 and so 2, while 524 gives 1.497 and so 1, which shows no line. The lengths fit
    // 0.076 m a word: 264 reaches 20.06 m and the first landmark, and 13158 just passes 1000 m,
    // where the unit turns to km. The landmark named is one the stack has reached, so 40 m is set
    // beside 30 m.
    const Case cases[] = {
        {199, std::nullopt, std::nullopt},
        {263, std::nullopt, std::nullopt}, // 19.988 m
        {264, std::nullopt, notes("20 m", en->landmarkCricketPitch(), "20 m")},
        {524, std::nullopt, notes("40 m", en->landmarkBlueWhale(), "30 m")},
        {525, en->funFactTypedPages(2), notes("40 m", en->landmarkBlueWhale(), "30 m")},
        {13158, en->funFactTypedPages(38), notes("1.0 km", en->landmarkBurjKhalifa(), "828 m")},
        {116435, en->funFactTypedPages(333), notes("8.8 km", en->landmarkEverest(), "8.8 km")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(funfacts_extra::typedPagesLine(c.words, *en), c.pages);
        EXPECT_EQ(funfacts_extra::wordScaleLine(c.words, *en), c.scale);
    }
}

TEST(FunFacts, TheWinkIsTheSameForOneMeeting)
{
    // An empty id sums to 0 and picks the first line.
    EXPECT_EQ(funfacts_extra::worthLine("", *en), en->wink1());
    // The sum multiplies by 31 for each character: 97 * 961 + 98 * 31 + 99 = 96354. The remainder
    // 4 counts from zero, so it means the fifth line.
    EXPECT_EQ(funfacts_extra::worthLine("abc", *en), en->wink5()); // 96354 mod 5
    EXPECT_EQ(funfacts_extra::worthLine("b", *en), en->wink4());   // 98 mod 5
    // A long id overflows 31 bits many times over and still lands on one of the five.
    const QString id = QString(200, QLatin1Char('z'));
    // Checks membership and not one exact line: what matters is that an overflowing sum cannot
    // give an index outside the list.
    EXPECT_TRUE(funfacts_extra::winks(*en).contains(funfacts_extra::worthLine(id, *en)));
    EXPECT_EQ(funfacts_extra::worthLine(id, *en), funfacts_extra::worthLine(id, *en));
}

// ---- last-time brief ----

TEST(LastTimeBrief, DecisionsAndOpenActions)
{
    // Maps the speaker labels found in minutes to the names shown for them.
    const Json names = {{"SPEAKER_01", "Maya"}};
    struct Case
    {
        const char* name;
        // No value is passed on as a null pointer, which is a different input from minutes of the
        // wrong JSON type.
        std::optional<Json> minutes;
        // No value means that no brief is expected at all. An empty list means a brief that exists
        // for its open actions alone.
        std::optional<QStringList> decisions;
        QStringList open;
    };
    // Decisions keep their outer spaces, but tasks and owners are trimmed: " Export button "
    // becomes "Export button — Maya". An owner missing from the names, such as Ana, is shown as
    // written. Only a boolean true closes an action, so "done" as the text "true" leaves it open,
    // and a blank task is dropped even when it has an owner.
    const Case cases[] = {
        {"no minutes", std::nullopt, std::nullopt, {}},
        {"minutes of the wrong kind", Json::array(), std::nullopt, {}},
        {"all done and blank decisions",
         Json{{"decisions", {" ", ""}}, {"action_items", {{{"task", "x"}, {"done", true}}}}}, std::nullopt, {}},
        {"numbers and blanks left out, texts kept as they are",
         Json{{"decisions", {1, " Ship it ", "  ", nullptr}}}, QStringList{" Ship it "}, {}},
        {"owners by name, Unassigned and no one as the task alone",
         Json{{"action_items",
               {{{"task", " Export button "}, {"owner", "SPEAKER_01"}},
                {{"task", "Screenshots"}, {"owner", "Unassigned"}},
                {{"task", "Crash report"}},
                {{"task", "Pricing"}, {"owner", " Ana "}},
                {{"task", "   "}, {"owner", "Ana"}},
                "not a map",
                {{"task", "Done already"}, {"done", true}},
                {{"task", "Flag as text"}, {"done", "true"}}}}},
         QStringList{},
         {"Export button — Maya", "Screenshots", "Crash report", "Pricing — Ana", "Flag as text"}},
        {"five decisions stay five", Json{{"decisions", {"a", "b", "c", "d", "e"}}}, QStringList{"a", "b", "c", "d", "e"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer refers into the case itself, which outlives the call.
        const auto brief = last_time_brief::lastTimeBrief(c.minutes ? &*c.minutes : nullptr, names);
        ASSERT_EQ(brief.has_value(), c.decisions.has_value());
        if (!brief)
            continue;
        EXPECT_EQ(brief->decisions, *c.decisions);
        EXPECT_EQ(brief->openActions, c.open);
    }
}

// ---- notes ----

TEST(MinutesNotes, EveryShapeReadDefensively)
{
    struct Case
    {
        const char* name;
        Json notes;
        QString expected; // "theme: point [detail, detail]; ..." per theme "|"
    };
    // Flattens the parsed themes into one string, so that a single comparison covers titles,
    // points, details and their order.
    const auto show = [](const std::vector<minutes_notes::NoteTheme>& themes) {
        QStringList out;
        for (const auto& t : themes) {
            QStringList points;
            for (const auto& p : t.points)
                points << p.text + (p.detail.isEmpty() ? QString() : " [" + p.detail.join(", ") + "]");
            out << t.theme + ": " + points.join("; ");
        }
        return out.join(" | ");
    };
    // A theme survives only with a title that is not blank and at least one usable point. In the
    // last case " ok " is trimmed, the empty text and the 3 beside it are dropped, and the detail
    // "x" is ignored because it is not a list, though its point "Plain" stays. "Hiring" goes
    // because its points are not a list.
    const Case cases[] = {
        {"absent", nullptr, ""},
        {"a text", "notes", ""},
        {"a number", 3, ""},
        {"a map", {{"theme", "x"}, {"points", {"y"}}}, ""},
        {"blank title or none", Json::array({{{"theme", "  "}, {"points", {"a"}}}, {{"points", {"b"}}}, {{"theme", 5}, {"points", {"c"}}}}), ""},
        {"no usable point",
         Json::array({{{"theme", "T"}, {"points", {"", "  ", 4, nullptr, {{"detail", {"d"}}}, {{"text", 7}}}}}}), ""},
        {"points of both shapes",
         Json::array({{{"theme", " Budget talk "},
                       {"points", {{{"text", " Budget "}, {"detail", {" ok ", "", 3}}}, " Cut travel ", {{"text", "Plain"}, {"detail", "x"}}}}},
                      "junk",
                      {{"theme", "Hiring"}, {"points", "not a list"}},
                      {{"theme", "Later"}, {"points", {"b"}}}}),
         "Budget talk: Budget [ok]; Cut travel; Plain | Later: b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(minutes_notes::parseNotes(c.notes)), c.expected) << c.name;
}

// ---- related ideas ----

TEST(RelatedIdeas, Keywords)
{
    struct Case
    {
        const char* text;
        QStringList words;
    };
    // Words are lower-cased but not stemmed, so "budget" and "budgets" stay two. "v2" and "Q3" are
    // too short while the three letters of "мир" are enough, so "try" is dropped as a common word
    // and not for its length. Length counts UTF-16 units, which is why two letters outside the BMP
    // pass. Text without spaces stays one keyword.
    const Case cases[] = {
        {"The and of it is", {}},
        {"Hi! ok, go... ?!", {}},
        {"Budget BUDGET budget budgets", {"budget", "budgets"}},
        {"Plan for 2025, v2 and Q3", {"plan", "2025"}},
        {"Über straße café", {"über", "straße", "café"}},
        {"日本語の会議 привет мир", {"日本語の会議", "привет", "мир"}},
        {"𝐀𝐁 x", {"𝐀𝐁"}}, // two letters outside the BMP are four UTF-16 units
        {"thing things make try", {}},
    };
    for (const Case& c : cases) {
        // Compared as sets: order and repeats in the text do not matter.
        const QSet<QString> expected(c.words.cbegin(), c.words.cend());
        EXPECT_EQ(related_ideas::keywords(QString::fromUtf8(c.text)), expected) << c.text;
    }
}

TEST(RelatedIdeas, TheBestFiveOtherIdeas)
{
    // Meeting and idx together identify an idea, so another idx of the same meeting is a candidate
    // like any other.
    const auto idea = [](const char* text, const char* meeting, Json idx) {
        return Json{{"text", text}, {"meeting_id", meeting}, {"idx", idx}};
    };
    // Its keywords are budget, review, marketing, travel and costs; "for" does not count. The
    // numbers beside the ideas below are how many of these five each one shares.
    const Json self = idea("Budget review for marketing travel costs", "m1", 0);
    const std::vector<Json> all = {
        self,
        idea("Marketing budget review travel costs", "m2", 0), // 5
        idea("Budget travel", "m1", 1),                        // same meeting, another idea: 2
        idea("nothing in common here", "m3", 0),
        idea("Review marketing costs", "m4", 0),    // 3
        idea("budget", "m5", 0),                    // 1
        idea("travel costs review", "m6", 0),       // 3
        idea("marketing marketing marketing", "m7", 0), // 1, counted once
        idea("Budgets reviewed", "m8", 0),          // plural and other forms do not match
    };
    const std::vector<Json> related = related_ideas::relatedIdeas(all, self);
    QStringList got;
    for (const Json& r : related)
        got << QString::fromStdString(r["meeting_id"].get<std::string>());
    // Sorted by shared keywords, with ties in input order: m4 comes before m6 at 3 each. m5 and m7
    // both share 1, but the limit of five leaves room only for the earlier. Ideas that share
    // nothing are not used to fill up the list.
    EXPECT_EQ(got, (QStringList{"m2", "m4", "m6", "m1", "m5"}));
    // An idea made only of common words has no keywords, so nothing can match it.
    EXPECT_TRUE(related_ideas::relatedIdeas(all, idea("the and of", "m9", 0)).empty());
    // The idea itself is left out even when it is the only one that matches.
    EXPECT_TRUE(related_ideas::relatedIdeas({self}, self).empty());
}

// ---- processing view ----

class ProcessingView : public ::testing::Test
{
protected:
    // Members are initialised before this body runs, so the fake clock already exists when it is
    // installed.
    ProcessingView() { Clock::setInstance(clock); }
    // Takes the fake clock out again so that it does not carry over into the next test; this runs
    // before the member itself is destroyed.
    ~ProcessingView() override { Clock::setInstance(nullptr); }

    // Stamps an estimate with the current time, so it is always fresh here. Tests of an estimate
    // that has aged call processingView directly with an earlier time.
    detail_rules::ProcessingView view(const Json& meeting, std::optional<double> eta = std::nullopt)
    {
        return detail_rules::processingView(meeting, eta, eta ? std::optional(clock->now()) : std::nullopt, opened,
                                            clock->now(), *en);
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Must stay declared after clock, since members are initialised in order of declaration. It
    // keeps the time at which the test began, however far the clock is advanced.
    QDateTime opened = clock->now();
};

TEST_F(ProcessingView, Headlines)
{
    struct Case
    {
        Json meeting;
        QString headline;
        QString body;
    };
    // The length is rounded to whole minutes before the choice: 2670 s is 44.5 min, becomes 45 and
    // counts as long, while 2640.4 s stays at 44 and is short. A length that is missing or not a
    // number gets the short texts. The tier "later" wins over any length, even two hours.
    const Case cases[] = {
        {{{"duration_sec", 44 * 60}}, en->transcribingAndWriting(), en->processingShortBody()},
        {{{"duration_sec", 44 * 60 + 30}}, en->processingLongHeadline(en->durationMinutesAdj(45)), en->processingLongBody()},
        {{{"duration_sec", 45 * 60}}, en->processingLongHeadline(en->durationMinutesAdj(45)), en->processingLongBody()},
        {{{"duration_sec", 90 * 60}}, en->processingLongHeadline(en->durationHoursMinutes(1, 30)), en->processingLongBody()},
        {{{"duration_sec", 120 * 60}}, en->processingLongHeadline(en->durationHoursAdj(2)), en->processingLongBody()},
        {{{"duration_sec", 2640.4}}, en->transcribingAndWriting(), en->processingShortBody()},
        {{{"duration_sec", "long"}}, en->transcribingAndWriting(), en->processingShortBody()},
        {Json::object(), en->transcribingAndWriting(), en->processingShortBody()},
        {{{"duration_sec", 7200}, {"processing_tier", "later"}}, en->queuedOvernightHeadline(), en->queuedOvernightBody()},
    };
    for (const Case& c : cases) {
        const auto v = view(c.meeting);
        EXPECT_EQ(v.headline, c.headline) << c.meeting.dump();
        EXPECT_EQ(v.body, c.body) << c.meeting.dump();
    }
    // The table compares messages from the same localisation on both sides; these literals pin
    // what an English reader sees.
    EXPECT_EQ(en->processingLongHeadline(en->durationMinutesAdj(45)), "Processing your 45-minute recording");
    EXPECT_EQ(detail_rules::lengthLabel(90, *en), "1 h 30 min");
    EXPECT_EQ(detail_rules::lengthLabel(120, *en), "2-hour");
}

TEST_F(ProcessingView, ProgressNeverAboveNinetyFivePerCent)
{
    // With an estimate: elapsed / (elapsed + what is left, at least 1 s).
    const std::pair<double, double> estimated[] = {{0, 0}, {-4, 0}, {10, 10.0 / 40}, {90, 90.0 / 120},
                                                   {570, 0.95}, {1e9, 0.95}};
    // With 30 s left, 10 s elapsed gives 10 / 40 = 0.25, and 570 s gives 570 / 600, exactly the
    // cap. A negative elapsed time, as when the clock is set back, counts as 0.
    for (const auto& [elapsed, progress] : estimated)
        EXPECT_DOUBLE_EQ(detail_rules::estimatedProgress(elapsed, 30), progress) << elapsed;
    // The 0.2 s left are raised to 1 s, hence 5 / 6.
    EXPECT_DOUBLE_EQ(detail_rules::estimatedProgress(5, 0.2), 5.0 / 6);

    const Json meeting = {{"duration_sec", 600}};
    EXPECT_EQ(view(meeting, 120).progress, 0.0); // just opened: nothing elapsed
    EXPECT_EQ(view(meeting).progress, 0.0);
    clock->advanceMs(60'000);
    // The estimate of 120 s counted down by the minute that passed: 60 s to go.
    EXPECT_DOUBLE_EQ(*detail_rules::processingView(meeting, 120.0, opened, opened, clock->now(), *en).progress, 0.5);
    EXPECT_DOUBLE_EQ(*view(meeting).progress, 60.0 / 165);
    clock->advanceMs(3'600'000);
    // After 3660 s the estimate of 120 s has long run out, so what is left is held at 1 s. 3660 /
    // 3661 would nearly fill the bar, and the cap keeps it at 0.95.
    EXPECT_DOUBLE_EQ(*detail_rules::processingView(meeting, 120.0, opened, opened, clock->now(), *en).progress, 0.95);
    EXPECT_DOUBLE_EQ(*view(meeting).progress, 0.95);
    // A meeting queued for later has no progress at all, which is not the same as a progress of 0.
    EXPECT_FALSE(view({{"processing_tier", "later"}}).progress.has_value());
}

TEST_F(ProcessingView, WorkingTimeAndEstimateText)
{
    // Qt::ISODate writes whole seconds, so any milliseconds of the clock are lost in the text.
    const QString started = clock->now().addSecs(-125).toString(Qt::ISODate);
    const auto v = view({{"processing_started_at", started.toStdString()}, {"duration_sec", 600}}, 300);
    // 125 s are 2 full minutes; the 5 s over are cut off.
    EXPECT_EQ(v.workingMinutes, 2);
    ASSERT_TRUE(v.eta);
    EXPECT_EQ(v.eta, processing_progress::etaLabel(300.0));
    EXPECT_DOUBLE_EQ(*v.progress, 125.0 / 425); // counted from the backend's start, not the page's
    // A start time that cannot be parsed counts as no working time instead of failing, and without
    // an estimate there is no label.
    const auto unparsed = view({{"processing_started_at", "yesterday"}});
    EXPECT_EQ(unparsed.workingMinutes, 0);
    EXPECT_FALSE(unparsed.eta);
}

// Section headings show in capitals by the rules of their language: a Turkish i becomes İ, not the dotless I
// of another word, and Greek capitals carry no accents. What is copied is what shows.
TEST(MinutesHeadings, AreInTheCapitalsOfTheirLanguage)
{
    struct Case
    {
        const char* tag;
        QStringList headings;
    };
    const Case cases[] = {
        {"en", {QStringLiteral("KEY TAKEAWAYS"), QStringLiteral("ACTION ITEMS")}},
        {"tr", {QStringLiteral("ÖNEMLİ NOKTALAR"), QStringLiteral("AKSİYON MADDELERİ")}},
        {"el", {QStringLiteral("ΚΥΡΙΑ ΣΗΜΕΙΑ"), QStringLiteral("ΕΠΟΜΕΝΕΣ ΕΝΕΡΓΕΙΕΣ")}},
    };
    // Only these two sections have content, so exactly two headings are expected, in this order.
    const Json minutes{{"key_points", {"Beta ships"}}, {"action_items", {{{"task", "Write the notes"}}}}};
    for (const Case& c : cases) {
        const auto l10n = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QString::fromLatin1(c.tag)));
        MinutesRowsModel model;
        model.setRows(minutes_rows::sections(Json::object(), minutes, *l10n));
        QStringList shown, copied;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            // The model also holds the rows under the headings; those are skipped, as only
            // headings are put in capitals.
            if (index.data(MinutesRowsModel::KindRole).toInt() == int(MinutesRow::Kind::Heading)) {
                shown << index.data(Qt::DisplayRole).toString();
                // The copied text comes from its own role and could differ from the display text,
                // so both are collected and checked.
                copied << index.data(toolkit::RowTextRole).toString();
            }
        }
        EXPECT_EQ(shown, c.headings) << c.tag << ": " << shown.join(" | ").toStdString();
        EXPECT_EQ(copied, c.headings) << c.tag << ": " << copied.join(" | ").toStdString();
    }
}

} // namespace
