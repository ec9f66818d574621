/*
 * Checks the generated catalogues of translated texts, partly while compiling and partly in
 * googletest cases. Static assertions fix the C++ signatures of the messages, and the tests then
 * get a catalogue from the lookup function by its language tag. Two enumerations carry the broad
 * checks: messages::shapes() describes the messages apart from any language, and
 * messages::forEachMessage() hands a visitor the finished text of each message in one catalogue.
 * The plural tests are tables of language, message and expected text, most of them run by
 * expectCountedTexts(). The tests share no changing state, so they can run alone or in another
 * order. The total of 705 messages stands in two of them and has to change in both.
 */
#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/gen/app_localizations_messages.h"
#include "app/l10n/gen/app_localizations_zh.h"
#include "app/l10n/gen/app_localizations_zh_Hant.h"
#include "app/l10n/gen/app_localizations_zh_Hant_TW.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <span>
#include <type_traits>
#include <vector>

namespace {

using app_localizations::lookupAppLocalizations;
namespace messages = app_localizations::messages;

// Turns a tag such as "zh_Hant_TW" into a Locale and looks that up, so a table row takes the same
// path as a real locale. The caller owns the result. Used inline, as in
// catalogue("zh")->nMembers(3), the catalogue lives until the end of the full expression, and the
// QString it gives is a value that outlives it. A tag whose language has no catalogue raises
// std::invalid_argument, which ends the test that asked for it.
std::unique_ptr<AppLocalizations> catalogue(const char* tag)
{
    return lookupAppLocalizations(l10n::Locale::fromName(QString::fromLatin1(tag)));
}

// ---- The frame: every message with its kind and typed parameters --------------------------------------------

// The signatures that callers rely on; a data change that retypes a parameter breaks the build here.
template<typename... Args>
using Routine = QString (AppLocalizations::*)(Args...) const;
using Text = const QString&;
using Value = const QVariant&;

// Compares the type of &AppLocalizations::key with the expected member pointer exactly: a QString
// taken by value, a missing const or another return type fails the build, with the key as the
// message. With no types after the key it expects a getter without parameters. Taking the address
// also needs the name to be unambiguous, so a message cannot be overloaded.
#define EXPECT_SIGNATURE(key, ...) static_assert(std::is_same_v<decltype(&AppLocalizations::key), Routine<__VA_ARGS__>>, #key)

// One integer.
EXPECT_SIGNATURE(minutesShort, int);
EXPECT_SIGNATURE(metTimes, int);
EXPECT_SIGNATURE(uploadingPercent, int);
EXPECT_SIGNATURE(partlyReplaced, int);
// The shapes do not count this message as Plural, yet Arabic still chooses among forms by its
// integer. The same holds for minutesShort, readyInAboutMin, readyInAboutH, workingForMin,
// durationHoursAdj and meetingStartsIn. A caller must therefore pass the real count even where the
// English text would read alike for each number.
EXPECT_SIGNATURE(statWeeksShort, int);
EXPECT_SIGNATURE(funFactTypedPages, int);
EXPECT_SIGNATURE(importedAll, int);
EXPECT_SIGNATURE(pdfZipSubject, int);
EXPECT_SIGNATURE(nSelected, int);
EXPECT_SIGNATURE(threadBadge, int);
EXPECT_SIGNATURE(metNTimes, int);
EXPECT_SIGNATURE(nNotesWritingUp, int);
EXPECT_SIGNATURE(startWithCountdown, int);
EXPECT_SIGNATURE(readyInAboutMin, int);
EXPECT_SIGNATURE(readyInAboutH, int);
EXPECT_SIGNATURE(markN, int);
EXPECT_SIGNATURE(workingForMin, int);
EXPECT_SIGNATURE(durationMinutesAdj, int);
EXPECT_SIGNATURE(durationHoursAdj, int);
EXPECT_SIGNATURE(reminderNextMore, int);
EXPECT_SIGNATURE(minutesBeforeChoice, int);
EXPECT_SIGNATURE(reminderTimeSubtitle, int);
// The integer stays in the signature although the English text does not use it: 7 and 50 give the
// same sentence there.
EXPECT_SIGNATURE(glossaryLimit, int);
// One text.
EXPECT_SIGNATURE(dueWithText, Text);
EXPECT_SIGNATURE(taskReminderFrom, Text);
EXPECT_SIGNATURE(taskShareFrom, Text);
EXPECT_SIGNATURE(taskShareDue, Text);
EXPECT_SIGNATURE(taskShareOwner, Text);
EXPECT_SIGNATURE(linkExpires, Text);
EXPECT_SIGNATURE(notFoundInMeeting, Text);
EXPECT_SIGNATURE(notFoundButClose, Text);
EXPECT_SIGNATURE(foundReplaceWith, Text);
EXPECT_SIGNATURE(glossaryAlreadyInList, Text);
EXPECT_SIGNATURE(shareWhatGoesIn, Text);
EXPECT_SIGNATURE(shareFormatAction, Text);
EXPECT_SIGNATURE(funFactTalkingTime, Text);
EXPECT_SIGNATURE(hintRomanized, Text);
EXPECT_SIGNATURE(addMeetingBody, Text);
EXPECT_SIGNATURE(renameQuoted, Text);
EXPECT_SIGNATURE(filedIn, Text);
EXPECT_SIGNATURE(fileInFolderQuestion, Text);
EXPECT_SIGNATURE(mightBe, Text);
EXPECT_SIGNATURE(useTypedName, Text);
EXPECT_SIGNATURE(spokeAs, Text);
EXPECT_SIGNATURE(nameAlreadyExists, Text);
EXPECT_SIGNATURE(emailForPerson, Text);
EXPECT_SIGNATURE(yesThisIs, Text);
EXPECT_SIGNATURE(everythingWith, Text);
EXPECT_SIGNATURE(personOptions, Text);
EXPECT_SIGNATURE(timeTogether, Text);
EXPECT_SIGNATURE(nothingMatchesQuery, Text);
EXPECT_SIGNATURE(sharedBy, Text);
EXPECT_SIGNATURE(fromMeetingTitle, Text);
EXPECT_SIGNATURE(joinCodeLabel, Text);
EXPECT_SIGNATURE(nothingFoundFor, Text);
EXPECT_SIGNATURE(inTranscriptBy, Text);
EXPECT_SIGNATURE(inWhere, Text);
EXPECT_SIGNATURE(weEmailedCode, Text);
EXPECT_SIGNATURE(followUpOf, Text);
EXPECT_SIGNATURE(processingLongHeadline, Text);
EXPECT_SIGNATURE(speakerConfirmed, Text);
EXPECT_SIGNATURE(shareLinkText, Text);
EXPECT_SIGNATURE(sentToList, Text);
EXPECT_SIGNATURE(detectedTemplate, Text);
EXPECT_SIGNATURE(dueDate, Text);
EXPECT_SIGNATURE(whoIsSpeaker, Text);
EXPECT_SIGNATURE(accentColorWithHex, Text);
EXPECT_SIGNATURE(signedInWith, Text);
EXPECT_SIGNATURE(textSizeSubtitle, Text);
EXPECT_SIGNATURE(doneWithTask, Text);
// One value, shown by its text form.
EXPECT_SIGNATURE(actionItemsFor, Value);
// A QVariant lets the caller pass a number as well as a text. The Arguments tests show the effect
// on myLanguageSubtitle, where QVariant(42) appears as "42".
EXPECT_SIGNATURE(whatsappForPerson, Value);
EXPECT_SIGNATURE(myLanguageSubtitle, Value);
EXPECT_SIGNATURE(sendOwnersItems, Value);
EXPECT_SIGNATURE(whatsappDueSuffix, Value);
EXPECT_SIGNATURE(minutesSubject, Value);
EXPECT_SIGNATURE(transcriptSubject, Value);
// Several.
EXPECT_SIGNATURE(reminderSetFor, Text, Text);
// Both parameters have the same type, so this check cannot tell the team name from the code. Their
// order is held by the text in the Arguments tests, where the name comes first and the code
// second.
EXPECT_SIGNATURE(joinTeamShareText, Text, Text);
EXPECT_SIGNATURE(vibeProductiveLine, Text, Text);
EXPECT_SIGNATURE(reminderNext, Text, Text);
EXPECT_SIGNATURE(uploadingNofM, int, int);
// With parameters of one type, as here and in the neighbouring pairs of integers, the signature
// fixes their number but not which is which. For uploadingNofM the Bengali text does that: (2, 5)
// has to come out as 2 out of 5.
EXPECT_SIGNATURE(partNotCapturedBody, int, int);
EXPECT_SIGNATURE(readyInAboutHM, int, int);
EXPECT_SIGNATURE(durationHoursMinutes, int, int);
EXPECT_SIGNATURE(partOfThread, int, int);
EXPECT_SIGNATURE(importPartial, int, int, int);
EXPECT_SIGNATURE(funFactWords, Text, Text, int);
EXPECT_SIGNATURE(funFactLongestMonologue, Text, Text, int);
EXPECT_SIGNATURE(funFactWordCount, Text, int);
EXPECT_SIGNATURE(funFactCharacterCount, Text, int);
EXPECT_SIGNATURE(funFactStickyNotes, Text, Text, Text);
EXPECT_SIGNATURE(meetingStartsIn, Text, int);
// The count comes first here and in teamCardSubtitle, while meetingStartsIn and the funFact
// messages put their texts before it. The types differ, so exchanging the two breaks the build.
EXPECT_SIGNATURE(withOwnerCount, int, Text);
EXPECT_SIGNATURE(teamCardSubtitle, int, Text);
// Plural, and the one that is plural in Portuguese only.
EXPECT_SIGNATURE(termPlaces, Text, int);
// The text is the finished owner part, normally what withOwnerCount() returns, and not a bare
// name. An empty text leaves the owner out of the sentence.
EXPECT_SIGNATURE(lastTimeOpenItems, int, Text);
EXPECT_SIGNATURE(weeksInARow, int);
EXPECT_SIGNATURE(finishingUploads, int);
EXPECT_SIGNATURE(deleteMeetingsTitle, int);
EXPECT_SIGNATURE(nMeetingsToday, int);
EXPECT_SIGNATURE(replacedInPlaces, int);
EXPECT_SIGNATURE(nMembers, int);
EXPECT_SIGNATURE(teamCardMeetings, int);
EXPECT_SIGNATURE(glossaryCountSubtitle, int);
// This is the message that only Portuguese counts in forms, so it is absent from the list of
// Plural keys below and does not belong to the 21.
EXPECT_SIGNATURE(reminderNonePickable, int);
// A plain text is a getter; `delete` is a C++ keyword.
EXPECT_SIGNATURE(cancel);
EXPECT_SIGNATURE(delete_);
EXPECT_SIGNATURE(formatPdf);

// Fixes the inventory of messages by the language-free shapes alone, without building a catalogue.
// One pass gathers keys and totals. A second looks up the plural messages by name, so that one of
// them losing its forms is reported by its key and not just as a wrong total.
TEST(Catalogue, HasEveryMessageOnceWithItsKind)
{
    const auto& shapes = messages::shapes();
    // Remembers the keys met so far. The key is looked up before it is inserted; in the other
    // order each key would be reported as its own duplicate.
    QSet<QString> keys;
    int plain = 0, routines = 0, plural = 0;
    for (const auto& s : shapes) {
        EXPECT_FALSE(keys.contains(QLatin1String(s.key))) << s.key;
        keys.insert(QLatin1String(s.key));
        // The comparison adds 0 or 1. Plain and not plain exclude each other, so the first two
        // totals add up to the number of shapes; the plural total is a part of the routines and
        // not a third group.
        plain += s.kind == messages::Kind::Plain;
        routines += s.kind != messages::Kind::Plain;
        plural += s.kind == messages::Kind::Plural;
        // Holds in both directions: a plain text may not have parameters, and a message of another
        // kind must have at least one. This is what lets a plain text be a getter.
        EXPECT_EQ(s.kind == messages::Kind::Plain, s.parameters.empty()) << s.key;
    }
    // The three totals depend on each other: 599 plain and 106 routines make 705. Adding one
    // message changes this total and one of the other two, and also the count in the test of every
    // locale.
    EXPECT_EQ(shapes.size(), 705u);
    EXPECT_EQ(plain, 599);
    // The signature list above has as many entries with parameters: 23 with one integer, 47 with
    // one text, 7 with one value, 18 with several and 11 in the plural group, which makes 106. A
    // new message with parameters needs an entry there and a higher number here.
    EXPECT_EQ(routines, 106);
    EXPECT_EQ(plural, 21);
    // The list names 21 keys, as many as the plural total. As keys are unique, the two checks
    // together fix the set exactly: these messages are Plural and no others are. A message that
    // gains plural forms has to be added here and counted above.
    for (const char* key : {"deleteMeetingsTitle", "finishingUploads", "replacedInPlaces", "nMembers", "termPlaces",
                            "weeksInARow", "glossaryCountSubtitle", "nMeetingsToday", "lastTimeOpenItems", "teamCardSubtitle",
                            "teamCardMeetings", "pdfZipSubject", "funFactLongestMonologue", "metNTimes", "importedAll", "nNotesWritingUp", "funFactTypedPages", "minutesBeforeChoice", "reminderTimeSubtitle",
                            "funFactWordCount", "funFactCharacterCount"}) {
        // Both sides are wrapped in QLatin1String so that the characters are compared; comparing
        // the bare pointers would ask whether both are the same literal in memory.
        const auto it = std::find_if(shapes.begin(), shapes.end(), [&](const auto& s) { return QLatin1String(s.key) == QLatin1String(key); });
        // Must be an ASSERT: the next lines dereference the iterator, which is not allowed at the
        // end of the range. A key that is not found therefore stops the whole test, and the names
        // after it go unchecked in that run.
        ASSERT_NE(it, shapes.end()) << key;
        EXPECT_EQ(it->kind, messages::Kind::Plural) << key;
        // pluralParameter is the position of the count among the parameters. For termPlaces(Text,
        // int) it has to be 1 and for lastTimeOpenItems(int, Text) 0, since the parameter found
        // there must be the integer.
        EXPECT_STREQ(it->parameters.at(it->pluralParameter).type, "int") << key;
    }
}

// ---- Every catalogue answers every message ---------------------------------------------------------------------

TEST(Catalogue, EveryLocaleAnswersEveryMessageWithItsArgumentsFilledIn)
{
    // Matches braces around digits, such as {0} or {12}. Being static, it is compiled once and
    // serves the whole run through languages, counts and messages.
    static const QRegularExpression placeholder(QStringLiteral("\\{\\d+\\}"));
    for (const char* tag : app_localizations::kSupportedTags) {
        const auto l10n = catalogue(tag);
        // The catalogue has to carry the very tag it was asked for. Without this check a lookup
        // that fell back to a neighbour, say from zh_Hant_TW to zh, would pass the rest, because
        // the neighbour's texts are complete as well. It is an ASSERT, so one wrong tag ends the
        // test for the languages after it too.
        ASSERT_EQ(l10n->localeTag, QLatin1String(tag));
        // The counts are spread so that differing plural rules reach their forms: 0, 1 and 2 have
        // forms of their own in Arabic, 3 and 22 take few in Russian, 5 and 11 many, 21 goes with
        // 1 there, and 101 does in Slovenian. A broken text in a rarely used form is then still
        // seen.
        for (int count : {0, 1, 2, 3, 5, 11, 21, 22, 101, 1000000}) {
            // Starts again for each count, because the check after the visit expects the full
            // number every time. It lives outside the visitor, which is called while
            // forEachMessage() runs and can therefore capture it by reference.
            int answered = 0;
            messages::forEachMessage(*l10n, count, [&](const char* key, const QString& text) {
                ++answered;
                // Trimmed first, so a text of nothing but spaces also counts as empty. Spaces at
                // the edges are allowed as such: some English suffixes, such as " (due Fri)",
                // begin with one.
                EXPECT_FALSE(text.trimmed().isEmpty()) << tag << " " << key;
                // The samples hold no braces, so anything left looking like {1} was never filled in.
                EXPECT_FALSE(text.contains(placeholder)) << tag << " " << key << ": " << text.toStdString();
                // U+FFFD is the character that decoders put in place of bytes they cannot read, so
                // finding it means that a text was damaged on its way into the catalogue.
                EXPECT_FALSE(text.contains(u'\uFFFD')) << tag << " " << key;
            });
            // The checks in the visitor say nothing about a message that is never visited. This
            // total does, and it holds for each language and count, so no catalogue may leave a
            // message out.
            EXPECT_EQ(answered, 705) << tag;
        }
    }
}

// Visits the English catalogue once, keeps the texts by key and then looks in each text for the
// sample of each of its parameters. An argument that was declared but never written shows up here,
// where the placeholder check cannot see it because no placeholder is left behind.
TEST(Catalogue, EnglishPlacesEveryArgumentItTakes)
{
    const auto en = catalogue("en");
    QHash<QString, QString> answers;
    // The count 7 has to agree with the sample searched for below. The map makes the check
    // independent of the order in which messages are visited and shapes are listed.
    messages::forEachMessage(*en, 7, [&](const char* key, const QString& text) { answers.insert(QLatin1String(key), text); });
    for (const auto& shape : messages::shapes()) {
        if (QLatin1String(shape.key) == QLatin1String("glossaryLimit"))
            continue; // states the limit in its own words
        for (size_t i = 0; i < shape.parameters.size(); ++i) {
            const auto& p = shape.parameters[i];
            // Applies when a message has both a count and a text that shows it, as in
            // funFactWordCount("#21", 21), which gives "#21 words". The integer then only chooses
            // the form. The figure is not skipped: it is checked as a text parameter in its own
            // turn. A negative figureParameter means that there is none, and the count itself must
            // appear.
            if (int(i) == shape.pluralParameter && shape.figureParameter >= 0)
                continue; // written by its figure, in the digits the screen groups
            // Rebuilds the sample that forEachMessage() passes: the count for an integer, and
            // otherwise the parameter's name in angle brackets. The name makes the samples of one
            // message differ, so a message that wrote its first text twice would fail for the
            // second.
            const QString sample = QLatin1String(p.type) == QLatin1String("int") ? QStringLiteral("7")
                                                                                  : u'<' + QLatin1String(p.name) + u'>';
            // value() gives an empty string for a key that was not visited, so such a message
            // fails the check by its name and does not disturb the others.
            EXPECT_TRUE(answers.value(QLatin1String(shape.key)).contains(sample)) << shape.key << " " << p.name;
        }
    }
}

// Checks two things: that both traditional catalogues are built on the simplified class, and that
// the Taiwan one answers exactly like the general traditional one.
TEST(Catalogue, TraditionalChineseVariantsBuildOnSimplifiedAndAnswerAlike)
{
    const auto hant = catalogue("zh_Hant");
    const auto tw = catalogue("zh_Hant_TW");
    // A dynamic_cast to a pointer gives null when the object is not of that class or derived from
    // it, so a result other than null proves the relation. It needs the complete types, which is
    // why the three Chinese headers are included.
    EXPECT_NE(dynamic_cast<const AppLocalizationsZh*>(hant.get()), nullptr);
    EXPECT_NE(dynamic_cast<const AppLocalizationsZh*>(tw.get()), nullptr);
    EXPECT_NE(dynamic_cast<const AppLocalizationsZhHant*>(hant.get()), nullptr);
    EXPECT_NE(dynamic_cast<const AppLocalizationsZhHantTw*>(tw.get()), nullptr);
    // Chinese texts have at most the form for exactly 1 and the other form, so one count for each
    // is enough to compare the two catalogues fully.
    for (int count : {1, 4}) {
        // The texts are gathered by position without their keys, so the comparison relies on
        // forEachMessage() visiting both catalogues in the same order. QStringList compares length
        // as well as content.
        QStringList a, b;
        messages::forEachMessage(*hant, count, [&](const char*, const QString& t) { a.append(t); });
        messages::forEachMessage(*tw, count, [&](const char*, const QString& t) { b.append(t); });
        EXPECT_EQ(a, b);
    }
    // Where the scripts differ, the variant says it in traditional characters.
    EXPECT_EQ(catalogue("zh")->nMembers(3), QStringLiteral("3 位成员"));
    // The last character is 員 here and 员 in the simplified text, so an equal answer would mean
    // that the variant had not replaced the text it inherits.
    EXPECT_EQ(hant->nMembers(3), QStringLiteral("3 位成員"));
}

// ---- Lookup --------------------------------------------------------------------------------------------------

TEST(Lookup, ChoosesTheCatalogueAndTagByLanguageScriptAndCountry)
{
    // Sets a requested locale against the tag of the catalogue that answers it. The tag is that of
    // the catalogue found and not of the request: Portuguese for Portugal is answered by plain
    // "pt".
    struct Case
    {
        // Filled in the order language, script, country. An empty string stands for a part that
        // was not given.
        l10n::Locale locale;
        const char* tag;
    };
    // The rows show the order of decision. The language comes first, with the older codes iw, in
    // and mo leading to he, id and ro. For Chinese the script comes next, and the country matters
    // only within Hant: TW has a catalogue of its own, HK falls back to zh_Hant, and TW without a
    // script stays with zh.
    const Case cases[] = {
        {{"zh", "Hant", "TW"}, "zh_Hant_TW"},
        {{"zh", "Hant", "HK"}, "zh_Hant"},
        {{"zh", "Hant", ""}, "zh_Hant"},
        {{"zh", "", "TW"}, "zh"}, // no script: simplified, whatever the country
        {{"zh", "Hans", "CN"}, "zh"},
        {{"pt", "", "PT"}, "pt"},
        {{"fil", "", ""}, "fil"},
        {{"iw", "", "IL"}, "he"},
        {{"in", "", ""}, "id"},
        {{"mo", "", ""}, "ro"},
        {{"ar", "", "EG"}, "ar"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lookupAppLocalizations(c.locale)->localeTag, QLatin1String(c.tag)) << c.locale.name().toStdString();
}

// Pins down what happens for a language without a catalogue: an exception and no silent fallback
// to another language. It also checks that isSupported() can be asked beforehand without one.
TEST(Lookup, RefusesALanguageWithoutCatalogue)
{
    // Written as try and catch because the message of the exception is examined, not just its
    // type. An exception of another type is not caught here and fails the test through googletest.
    try {
        lookupAppLocalizations({"sw", "", "KE"});
        // Reached only if the lookup returned. FAIL() records the failure and leaves the test, so
        // the isSupported() checks below are not run in that case.
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        // Only the beginning is fixed, so the advice after it may be reworded. The locale is named
        // as "sw_KE", with the empty script dropped and not leaving a second underscore.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"sw_KE\". ")))
            << e.what();
    }
    // The three answers show that the language decides. nn has no catalogue and is not replaced by
    // a related language, iw counts through he, and zh is supported even with the script Latn, for
    // which no tag exists in the lookup table above.
    EXPECT_FALSE(app_localizations::isSupported({"nn", "", "NO"}));
    EXPECT_TRUE(app_localizations::isSupported({"iw", "", ""}));
    EXPECT_TRUE(app_localizations::isSupported({"zh", "Latn", "SG"}));
}

// ---- Plural forms --------------------------------------------------------------------------------------------

TEST(Plural, ChoosesTheFormOfTheCountInEachLanguage)
{
    // One row asks one message of one language for one count. Unlike the tables further down, rows
    // may pick any count, which suits single cases at the edges of a rule.
    struct Case
    {
        const char* tag;
        int count;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing. A lambda that captured a local could not be stored here.
        QString (*message)(const AppLocalizations&, int);
        QString expected;
    };
    auto members = [](const AppLocalizations& l, int n) { return l.nMembers(n); };
    auto terms = [](const AppLocalizations& l, int n) { return l.glossaryCountSubtitle(n); };
    auto today = [](const AppLocalizations& l, int n) { return l.nMeetingsToday(n); };
    auto deleting = [](const AppLocalizations& l, int n) { return l.deleteMeetingsTitle(n); };
    auto events = [](const AppLocalizations& l, int n) { return l.reminderNonePickable(n); };
    // The rows follow from the last digits of the count. Slovenian 102 leaves 2 when divided by
    // 100 and takes the two form, 101 leaves 1 and takes one. Arabic 100 leaves 0, which lies
    // neither in 3-10 nor in 11-99, so it takes other. Russian 11 ends in 1 but is excluded from
    // one, and so reads like 0 and not like 21.
    const Case cases[] = {
        // Russian: one holds 1 and 21 (its forms write the count), few 2-4 and 22, many 0, 5-20.
        {"ru", 1, members, QStringLiteral("1 участник")},
        {"ru", 21, members, QStringLiteral("21 участник")},
        {"ru", 22, members, QStringLiteral("22 участника")},
        {"ru", 11, members, QStringLiteral("11 участников")},
        {"ru", 0, members, QStringLiteral("0 участников")},
        {"ru", 12, terms, QStringLiteral("12 терминов — используются в будущих расшифровках")},
        // Arabic with all six forms: the exact counts first, then the categories.
        {"ar", 0, terms, QStringLiteral("لا توجد مصطلحات — تُستخدم في عمليات النسخ القادمة")},
        {"ar", 1, terms, QStringLiteral("مصطلح واحد — يُستخدم في عمليات النسخ القادمة")},
        {"ar", 2, terms, QStringLiteral("مصطلحان — يُستخدمان في عمليات النسخ القادمة")},
        {"ar", 3, terms, QStringLiteral("3 مصطلحات — تُستخدم في عمليات النسخ القادمة")},
        {"ar", 11, terms, QStringLiteral("11 مصطلحًا — يُستخدم في عمليات النسخ القادمة")},
        {"ar", 100, terms, QStringLiteral("100 مصطلح — يُستخدم في عمليات النسخ القادمة")},
        // Filipino puts 2, 3, 5 ... into one, but its one form names a single member: only 1 takes it.
        {"fil", 1, members, QStringLiteral("1 miyembro")},
        {"fil", 2, members, QStringLiteral("2 na miyembro")},
        {"fil", 4, members, QStringLiteral("4 na miyembro")},
        {"cs", 4, today, QStringLiteral("4 schůzky dnes")},
        {"cs", 5, today, QStringLiteral("5 schůzek dnes")},
        // French and Bengali put 0 into one; "Delete this meeting?" is only for 1.
        {"fr", 0, deleting, QStringLiteral("Supprimer 0 réunions ?")},
        {"fr", 1, deleting, QStringLiteral("Supprimer cette réunion ?")},
        {"bn", 0, deleting, QStringLiteral("0টি মিটিং মুছে ফেলবেন?")},
        // Chinese has no one category: the count 1 still takes the one form, 2 the other.
        {"zh", 1, members, QStringLiteral("1 位成员")},
        {"zh", 2, members, QStringLiteral("2 位成员")},
        {"zh_Hant_TW", 1, members, QStringLiteral("1 位成員")},
        // Korean gives the other form alone.
        {"ko", 1, members, QStringLiteral("멤버 1명")},
        // Slovenian has a two form: 2 exactly, and 102 by rule.
        {"sl", 2, members, QStringLiteral("2 člana")},
        {"sl", 102, members, QStringLiteral("102 člana")},
        {"sl", 101, members, QStringLiteral("101 član")},
        {"sl", 3, members, QStringLiteral("3 člani")},
        // Ukrainian gives no many form for the glossary: 5 and 11 fall to other.
        {"uk", 5, terms, QStringLiteral("5 термінів — використовуються в майбутніх транскрипціях")},
        {"uk", 11, terms, QStringLiteral("11 термінів — використовуються в майбутніх транскрипціях")},
        {"uk", 21, terms, QStringLiteral("21 термін — використовується в майбутніх транскрипціях")},
        // Portuguese alone counts the events in forms; its one category holds 0.
        {"pt", 1, events, QStringLiteral("Ativado — 1 evento encontrado, mas nenhum precisa de lembrete ainda (dia inteiro, recusado ou começando muito em breve).")},
        {"pt", 0, events, QStringLiteral("Ativado — 0 evento encontrado, mas nenhum precisa de lembrete ainda (dia inteiro, recusado ou começando muito em breve).")},
        {"pt", 2, events, QStringLiteral("Ativado — 2 eventos encontrados, mas nenhum precisa de lembrete ainda (dia inteiro, recusado ou começando muito em breve).")},
        // English: 1 one, 0 and 2 other.
        {"en", 1, deleting, QStringLiteral("Delete this meeting?")},
        {"en", 0, deleting, QStringLiteral("Delete 0 meetings?")},
        {"en", 3, deleting, QStringLiteral("Delete 3 meetings?")},
    };
    // Each row builds its own catalogue, which lives until the whole comparison is done. The
    // language and count are written out on failure, because the expected text alone does not
    // always tell which row it was.
    for (const auto& c : cases)
        EXPECT_EQ(c.message(*catalogue(c.tag), c.count), c.expected) << c.tag << " " << c.count;
}

// ---- The counted texts: one message in one language, said for each count of a list -------------------------

using CountedMessage = QString (*)(const AppLocalizations&, int);

// A message in the catalogue of `tag`, and the texts it gives for the counts, in their order.
struct CountedTexts
{
    // Has to be a tag that catalogue() can look up. It also names the case in failure messages.
    const char* tag;
    CountedMessage message;
    // Parallel to the list of counts passed with the cases: the text at place i belongs to the
    // count at place i. The pointers refer to u"" literals, which live as long as the program and
    // end in a null, as QString::fromUtf16() needs when it is given no length.
    std::vector<const char16_t*> expected;
};

// Expects every case to say each of the counts in the text listed at its place; a case listing another number of
// texts than there are counts fails as such, named by its place and language, and is not checked further.
void expectCountedTexts(std::span<const int> counts, std::span<const CountedTexts> cases)
{
    for (size_t k = 0; k < cases.size(); ++k) {
        const CountedTexts& c = cases[k];
        // Has to come before the loop over the counts, which indexes expected without a check of
        // its own. With four texts for five counts the last access would lie beyond the end of the
        // vector.
        if (c.expected.size() != counts.size()) {
            // ADD_FAILURE() records the failure and carries on, so the remaining cases are still
            // examined. An ASSERT would return from this helper and leave them out.
            ADD_FAILURE() << "case " << k << " (" << c.tag << ") lists " << c.expected.size() << " texts for "
                          << counts.size() << " counts";
            continue;
        }
        // Built once for each case and used for all its counts. The helper holds it until the case
        // is done, so the message is called on a living object.
        const auto l10n = catalogue(c.tag);
        for (size_t i = 0; i < counts.size(); ++i)
            EXPECT_EQ(c.message(*l10n, counts[i]), QString::fromUtf16(c.expected[i])) << c.tag << " " << counts[i];
    }
}

// Languages whose rules split the counts finely say every count in its own form: Ukrainian, Slovenian and
// Croatian put 21 and 101 with 1 (Slovenian only 101, and 2 and 3 have forms of their own), Arabic has six
// forms. A form written for the count 1 alone ("Delete this meeting?") stays with 1.
TEST(Plural, EveryCountTakesItsOwnFormInSlavicAndArabic)
{
    const CountedMessage deleting = [](const AppLocalizations& l, int n) { return l.deleteMeetingsTitle(n); };
    const CountedMessage members = [](const AppLocalizations& l, int n) { return l.nMembers(n); };
    const CountedMessage today = [](const AppLocalizations& l, int n) { return l.nMeetingsToday(n); };
    const CountedMessage weeks = [](const AppLocalizations& l, int n) { return l.weeksInARow(n); };
    // An empty owner text is passed so that the count is the only thing that varies. It leaves no
    // gap: the Croatian text runs straight from the noun to the full stop.
    const CountedMessage open = [](const AppLocalizations& l, int n) { return l.lastTimeOpenItems(n, QString()); };
    // 11 and 111 test the exception for counts ending in 11, 21 and 101 the return to the form of
    // 1, and 22 against 25 the step from few to many. The texts in each row below follow this
    // order, so a count added here needs a text at the same place in every row.
    static constexpr int counts[] = {0, 1, 2, 3, 11, 21, 22, 25, 101, 111};
    // The title for deleting shows how two rules meet. In Ukrainian 1 gives "this meeting" without
    // a figure, while 21 and 101 take the same noun form with the figure, and 111 goes with 0 and
    // 11. Slovenian goes by the last two digits, so 101 takes the form of 1 but 21 does not.
    const CountedTexts cases[] = {
        {"uk", deleting, {u"Видалити 0 зустрічей?", u"Видалити цю зустріч?", u"Видалити 2 зустрічі?", u"Видалити 3 зустрічі?",
                          u"Видалити 11 зустрічей?", u"Видалити 21 зустріч?", u"Видалити 22 зустрічі?", u"Видалити 25 зустрічей?",
                          u"Видалити 101 зустріч?", u"Видалити 111 зустрічей?"}},
        {"uk", members, {u"0 учасників", u"1 учасник", u"2 учасники", u"3 учасники", u"11 учасників", u"21 учасник",
                         u"22 учасники", u"25 учасників", u"101 учасник", u"111 учасників"}},
        {"sl", deleting, {u"Izbrišem 0 sestankov?", u"Izbrišem ta sestanek?", u"Izbrišem 2 sestanka?", u"Izbrišem 3 sestanke?",
                          u"Izbrišem 11 sestankov?", u"Izbrišem 21 sestankov?", u"Izbrišem 22 sestankov?", u"Izbrišem 25 sestankov?",
                          u"Izbrišem 101 sestanek?", u"Izbrišem 111 sestankov?"}},
        {"sl", weeks, {u"0 tednov zapored", u"1 teden zapored", u"2 tedna zapored", u"3 tedne zapored", u"11 tednov zapored",
                       u"21 tednov zapored", u"22 tednov zapored", u"25 tednov zapored", u"101 teden zapored", u"111 tednov zapored"}},
        {"hr", deleting, {u"Izbrisati 0 sastanaka?", u"Izbrisati ovaj sastanak?", u"Izbrisati 2 sastanka?", u"Izbrisati 3 sastanka?",
                          u"Izbrisati 11 sastanaka?", u"Izbrisati 21 sastanak?", u"Izbrisati 22 sastanka?", u"Izbrisati 25 sastanaka?",
                          u"Izbrisati 101 sastanak?", u"Izbrisati 111 sastanaka?"}},
        {"hr", today, {u"0 sastanaka danas", u"1 sastanak danas", u"2 sastanka danas", u"3 sastanka danas", u"11 sastanaka danas",
                       u"21 sastanak danas", u"22 sastanka danas", u"25 sastanaka danas", u"101 sastanak danas", u"111 sastanaka danas"}},
        {"hr", open, {u"Prošli put: 0 otvorenih zadataka. Dodirnite za snimanje.", u"Prošli put: 1 otvoreni zadatak. Dodirnite za snimanje.",
                      u"Prošli put: 2 otvorena zadatka. Dodirnite za snimanje.", u"Prošli put: 3 otvorena zadatka. Dodirnite za snimanje.",
                      u"Prošli put: 11 otvorenih zadataka. Dodirnite za snimanje.", u"Prošli put: 21 otvoreni zadatak. Dodirnite za snimanje.",
                      u"Prošli put: 22 otvorena zadatka. Dodirnite za snimanje.", u"Prošli put: 25 otvorenih zadataka. Dodirnite za snimanje.",
                      u"Prošli put: 101 otvoreni zadatak. Dodirnite za snimanje.", u"Prošli put: 111 otvorenih zadataka. Dodirnite za snimanje."}},
        // Arabic: 0 zero, 1 one, 2 two (the dual, without a figure), 3-10 few, 11-99 many, 100-102 other.
        {"ar", deleting, {u"حذف 0 اجتماع؟", u"حذف هذا الاجتماع؟", u"حذف الاجتماعين؟", u"حذف 3 اجتماعات؟", u"حذف 11 اجتماعًا؟",
                          u"حذف 21 اجتماعًا؟", u"حذف 22 اجتماعًا؟", u"حذف 25 اجتماعًا؟", u"حذف 101 اجتماع؟", u"حذف 111 اجتماعًا؟"}},
        {"ar", members, {u"0 عضو", u"عضو واحد", u"عضوان", u"3 أعضاء", u"11 عضوًا", u"21 عضوًا", u"22 عضوًا", u"25 عضوًا",
                         u"101 عضو", u"111 عضوًا"}},
        {"ar", weeks, {u"0 أسبوع متتالٍ", u"أسبوع متتالٍ", u"أسبوعان متتاليان", u"3 أسابيع متتالية", u"11 أسبوعًا متتاليًا",
                       u"21 أسبوعًا متتاليًا", u"22 أسبوعًا متتاليًا", u"25 أسبوعًا متتاليًا", u"101 أسبوع متتالٍ", u"111 أسبوعًا متتاليًا"}},
    };
    expectCountedTexts(counts, cases);
}

// The subject of an archive of minutes counts its PDFs in the form each count takes, also when one meeting was
// chosen; a language that writes the abbreviation alike for every count, or names the count apart, keeps its text.
TEST(Plural, TheArchiveSubjectCountsItsPdfsInTheirForm)
{
    // 5 is apart from 2 where a language has few, and 21 shows whether the form of 1 comes back:
    // it does in Croatian but not in English, where 21 reads "PDFs".
    static constexpr int counts[] = {0, 1, 2, 5, 21};
    const CountedMessage subject = [](const AppLocalizations& l, int n) { return l.pdfZipSubject(n); };
    // Each form holds its own figure, and not only the noun after it. Romanian can thus put "de"
    // between the two, as in "21 de PDF-uri", and Arabic can leave the figure out for 1 and 2
    // while still writing it for 0.
    const CountedTexts cases[] = {
        {"en", subject, {u"Meeting minutes (0 PDFs)", u"Meeting minutes (1 PDF)", u"Meeting minutes (2 PDFs)", u"Meeting minutes (5 PDFs)",
                         u"Meeting minutes (21 PDFs)"}},
        {"de", subject, {u"Meeting-Protokolle (0 PDFs)", u"Meeting-Protokolle (1 PDF)", u"Meeting-Protokolle (2 PDFs)",
                         u"Meeting-Protokolle (5 PDFs)", u"Meeting-Protokolle (21 PDFs)"}},
        // Croatian: 1 and 21 one, 2-4 few, 0 and 5 other.
        {"hr", subject, {u"Zapisnici sa sastanaka (0 PDF-ova)", u"Zapisnici sa sastanaka (1 PDF)", u"Zapisnici sa sastanaka (2 PDF-a)",
                         u"Zapisnici sa sastanaka (5 PDF-ova)", u"Zapisnici sa sastanaka (21 PDF)"}},
        // Romanian: 1, then 0 and 2-19, then 20 and on with "de".
        {"ro", subject, {u"Rezumatele ședințelor (0 PDF-uri)", u"Rezumatele ședințelor (1 PDF)", u"Rezumatele ședințelor (2 PDF-uri)",
                         u"Rezumatele ședințelor (5 PDF-uri)", u"Rezumatele ședințelor (21 de PDF-uri)"}},
        // Russian names the count apart from the files.
        {"ru", subject, {u"Протоколы встреч (PDF-файлов: 0)", u"Протоколы встреч (PDF-файлов: 1)", u"Протоколы встреч (PDF-файлов: 2)",
                         u"Протоколы встреч (PDF-файлов: 5)", u"Протоколы встреч (PDF-файлов: 21)"}},
        {"pl", subject, {u"Podsumowania spotkań (0 PDF)", u"Podsumowania spotkań (1 PDF)", u"Podsumowania spotkań (2 PDF)",
                         u"Podsumowania spotkań (5 PDF)", u"Podsumowania spotkań (21 PDF)"}},
        // Arabic names one file and a pair without a figure.
        {"ar", subject, {u"محاضر الاجتماعات (0 من ملفات PDF)", u"محاضر الاجتماعات (ملف واحد بصيغة PDF)", u"محاضر الاجتماعات (ملفان بصيغة PDF)",
                         u"محاضر الاجتماعات (5 من ملفات PDF)", u"محاضر الاجتماعات (21 من ملفات PDF)"}},
        // Hebrew names one file without a figure.
        {"he", subject, {u"סיכומי פגישה (0 קובצי PDF)", u"סיכומי פגישה (קובץ PDF אחד)", u"סיכומי פגישה (2 קובצי PDF)",
                         u"סיכומי פגישה (5 קובצי PDF)", u"סיכומי פגישה (21 קובצי PDF)"}},
        {"ja", subject, {u"ミーティング議事録（PDF 0件）", u"ミーティング議事録（PDF 1件）", u"ミーティング議事録（PDF 2件）",
                         u"ミーティング議事録（PDF 5件）", u"ミーティング議事録（PDF 21件）"}},
    };
    expectCountedTexts(counts, cases);
}

// The longest monologue counts its words in the form each count takes: a run of 20 s may hold a single word.
TEST(Plural, TheLongestMonologueCountsItsWordsInTheirForm)
{
    static constexpr int counts[] = {0, 1, 2, 5, 21};
    // The name and the time are the same in each call, so two texts of a row can differ only
    // through the count. The time is passed as ready text and is not part of the plural choice,
    // which goes by the third argument.
    const CountedMessage monologue = [](const AppLocalizations& l, int n) {
        return l.funFactLongestMonologue(QStringLiteral("Ana"), QStringLiteral("0:20"), n);
    };
    // Russian and Polish part at 21: Russian returns to the form of 1, "21 слово", while Polish
    // keeps "21 słów", because its singular is for exactly 1. The name and time stand unchanged in
    // Latin letters and digits, also within the Arabic and Japanese sentences.
    const CountedTexts cases[] = {
        {"en", monologue, {u"Longest monologue: Ana — 0:20 uninterrupted (0 words)", u"Longest monologue: Ana — 0:20 uninterrupted (1 word)",
                           u"Longest monologue: Ana — 0:20 uninterrupted (2 words)", u"Longest monologue: Ana — 0:20 uninterrupted (5 words)",
                           u"Longest monologue: Ana — 0:20 uninterrupted (21 words)"}},
        {"ru", monologue, {u"Самый длинный монолог: Ana — 0:20 подряд (0 слов)", u"Самый длинный монолог: Ana — 0:20 подряд (1 слово)",
                           u"Самый длинный монолог: Ana — 0:20 подряд (2 слова)", u"Самый длинный монолог: Ana — 0:20 подряд (5 слов)",
                           u"Самый длинный монолог: Ana — 0:20 подряд (21 слово)"}},
        {"pl", monologue, {u"Najdłuższy monolog: Ana — 0:20 bez przerwy (0 słów)", u"Najdłuższy monolog: Ana — 0:20 bez przerwy (1 słowo)",
                           u"Najdłuższy monolog: Ana — 0:20 bez przerwy (2 słowa)", u"Najdłuższy monolog: Ana — 0:20 bez przerwy (5 słów)",
                           u"Najdłuższy monolog: Ana — 0:20 bez przerwy (21 słów)"}},
        {"ar", monologue, {u"أطول حديث متواصل: Ana — 0:20 دون مقاطعة (0 كلمة)", u"أطول حديث متواصل: Ana — 0:20 دون مقاطعة (كلمة واحدة)",
                           u"أطول حديث متواصل: Ana — 0:20 دون مقاطعة (كلمتان)", u"أطول حديث متواصل: Ana — 0:20 دون مقاطعة (5 كلمات)",
                           u"أطول حديث متواصل: Ana — 0:20 دون مقاطعة (21 كلمة)"}},
        {"ja", monologue, {u"最長の発言: Ana — 0:20 連続（0単語）", u"最長の発言: Ana — 0:20 連続（1単語）", u"最長の発言: Ana — 0:20 連続（2単語）",
                           u"最長の発言: Ana — 0:20 連続（5単語）", u"最長の発言: Ana — 0:20 連続（21単語）"}},
    };
    expectCountedTexts(counts, cases);
}

// Meetings with a person are counted from 2 on, and each count takes its own form: 2, 3 and 22 differ from 5
// in Ukrainian and Croatian, 21 takes the form of 1 there, Arabic says a pair in a word of its own.
TEST(Plural, TheMeetingsWithAPersonAreCountedInTheirForm)
{
    // Starts at 2 because the message is meant for repeated meetings. 2 and 3 are both listed
    // because Slovenian and Arabic tell them apart, although Ukrainian and Croatian do not.
    static constexpr int counts[] = {2, 3, 5, 21, 22};
    const CountedMessage met = [](const AppLocalizations& l, int n) { return l.metNTimes(n); };
    // Polish avoids the agreement by naming the count after a colon, so its noun stays alike in
    // the whole row. Arabic says "twice" in one word without a figure; its texts for 3 and 5 then
    // differ in the figure alone.
    const CountedTexts cases[] = {
        {"en", met, {u"Met 2 times", u"Met 3 times", u"Met 5 times", u"Met 21 times", u"Met 22 times"}},
        {"uk", met, {u"Зустрічалися 2 рази", u"Зустрічалися 3 рази", u"Зустрічалися 5 разів", u"Зустрічалися 21 раз",
                     u"Зустрічалися 22 рази"}},
        {"pl", met, {u"Spotkań: 2", u"Spotkań: 3", u"Spotkań: 5", u"Spotkań: 21", u"Spotkań: 22"}},
        {"ar", met, {u"تم اللقاء مرتين", u"تم اللقاء 3 مرات", u"تم اللقاء 5 مرات", u"تم اللقاء 21 مرة", u"تم اللقاء 22 مرة"}},
        {"ja", met, {u"同席 2回", u"同席 3回", u"同席 5回", u"同席 21回", u"同席 22回"}},
        {"hr", met, {u"Susret 2 puta", u"Susret 3 puta", u"Susret 5 puta", u"Susret 21 put", u"Susret 22 puta"}},
        // Slovenian: 2 dual, 3 and 4 few, then other.
        {"sl", met, {u"2 srečanji", u"3 srečanja", u"5 srečanj", u"21 srečanj", u"22 srečanj"}},
        // Romanian: "de" from 20 on.
        {"ro", met, {u"Întâlnit de 2 ori", u"Întâlnit de 3 ori", u"Întâlnit de 5 ori", u"Întâlnit de 21 de ori",
                     u"Întâlnit de 22 de ori"}},
    };
    expectCountedTexts(counts, cases);
}

// The recordings imported at once and the notes being written up are at least 2, and each count takes its own
// form: Czech, Croatian, Slovenian and Arabic say 2 and 3 apart from 5, Croatian says 21 as 1, Romanian puts
// "de" from 20 on.
TEST(Plural, TheImportedRecordingsAndTheNotesBeingWrittenUpAreCountedInTheirForm)
{
    // Shared by both messages, so each language is checked on the same counts in two sentences.
    // The smallest is 2, the least number of recordings or notes for which these texts are shown.
    static constexpr int counts[] = {2, 3, 5, 21, 22};
    const CountedMessage imported = [](const AppLocalizations& l, int n) { return l.importedAll(n); };
    const CountedMessage writing = [](const AppLocalizations& l, int n) { return l.nNotesWritingUp(n); };
    // More than the noun can change with the count. Czech goes from "Byly importovány 2 nahrávky"
    // to "Bylo importováno 5 nahrávek", Croatian has "Uvezena 21 snimka", and Arabic uses a
    // pronoun for a pair at the end of the sentence. A translation therefore gives the whole
    // sentence in each form and not a noun to be joined to a fixed frame.
    const CountedTexts cases[] = {
        {"en", imported, {u"2 recordings imported — each is getting its own minutes.", u"3 recordings imported — each is getting its own minutes.",
                          u"5 recordings imported — each is getting its own minutes.", u"21 recordings imported — each is getting its own minutes.",
                          u"22 recordings imported — each is getting its own minutes."}},
        {"uk", imported, {u"Імпортовано 2 записи — для кожного створюється окремий підсумок.",
                          u"Імпортовано 3 записи — для кожного створюється окремий підсумок.",
                          u"Імпортовано 5 записів — для кожного створюється окремий підсумок.",
                          u"Імпортовано 21 запис — для кожного створюється окремий підсумок.",
                          u"Імпортовано 22 записи — для кожного створюється окремий підсумок."}},
        {"pl", imported, {u"Zaimportowano nagrania (2) — dla każdego powstanie osobne podsumowanie.",
                          u"Zaimportowano nagrania (3) — dla każdego powstanie osobne podsumowanie.",
                          u"Zaimportowano nagrania (5) — dla każdego powstanie osobne podsumowanie.",
                          u"Zaimportowano nagrania (21) — dla każdego powstanie osobne podsumowanie.",
                          u"Zaimportowano nagrania (22) — dla każdego powstanie osobne podsumowanie."}},
        {"ar", imported, {u"تم استيراد تسجيلين — جارٍ إنشاء محضر لكل منهما.", u"تم استيراد 3 من التسجيلات — جارٍ إنشاء محضر لكل منها.",
                          u"تم استيراد 5 من التسجيلات — جارٍ إنشاء محضر لكل منها.", u"تم استيراد 21 من التسجيلات — جارٍ إنشاء محضر لكل منها.",
                          u"تم استيراد 22 من التسجيلات — جارٍ إنشاء محضر لكل منها."}},
        {"ja", imported, {u"2件の録音をインポートしました — それぞれの議事録を作成しています。", u"3件の録音をインポートしました — それぞれの議事録を作成しています。",
                          u"5件の録音をインポートしました — それぞれの議事録を作成しています。", u"21件の録音をインポートしました — それぞれの議事録を作成しています。",
                          u"22件の録音をインポートしました — それぞれの議事録を作成しています。"}},
        {"cs", imported, {u"Byly importovány 2 nahrávky – pro každou se vytváří samostatný zápis.",
                          u"Byly importovány 3 nahrávky – pro každou se vytváří samostatný zápis.",
                          u"Bylo importováno 5 nahrávek – pro každou se vytváří samostatný zápis.",
                          u"Bylo importováno 21 nahrávek – pro každou se vytváří samostatný zápis.",
                          u"Bylo importováno 22 nahrávek – pro každou se vytváří samostatný zápis."}},
        {"hr", imported, {u"Uvezene 2 snimke — za svaku se izrađuje zaseban zapisnik.", u"Uvezene 3 snimke — za svaku se izrađuje zaseban zapisnik.",
                          u"Uvezeno 5 snimki — za svaku se izrađuje zaseban zapisnik.", u"Uvezena 21 snimka — za svaku se izrađuje zaseban zapisnik.",
                          u"Uvezene 22 snimke — za svaku se izrađuje zaseban zapisnik."}},
        {"ro", imported, {u"2 înregistrări importate — fiecare își primește propriul rezumat.",
                          u"3 înregistrări importate — fiecare își primește propriul rezumat.",
                          u"5 înregistrări importate — fiecare își primește propriul rezumat.",
                          u"21 de înregistrări importate — fiecare își primește propriul rezumat.",
                          u"22 de înregistrări importate — fiecare își primește propriul rezumat."}},
        {"en", writing, {u"2 notes are being written up…", u"3 notes are being written up…", u"5 notes are being written up…",
                         u"21 notes are being written up…", u"22 notes are being written up…"}},
        {"uk", writing, {u"Опрацьовується нотаток: 2…", u"Опрацьовується нотаток: 3…", u"Опрацьовується нотаток: 5…",
                         u"Опрацьовується нотаток: 21…", u"Опрацьовується нотаток: 22…"}},
        {"pl", writing, {u"Trwa opracowywanie 2 notatek…", u"Trwa opracowywanie 3 notatek…", u"Trwa opracowywanie 5 notatek…",
                         u"Trwa opracowywanie 21 notatek…", u"Trwa opracowywanie 22 notatek…"}},
        {"ar", writing, {u"جارٍ تدوين ملاحظتين…", u"جارٍ تدوين 3 ملاحظات…", u"جارٍ تدوين 5 ملاحظات…", u"جارٍ تدوين 21 ملاحظة…",
                         u"جارٍ تدوين 22 ملاحظة…"}},
        {"ja", writing, {u"2件のノートを作成中…", u"3件のノートを作成中…", u"5件のノートを作成中…", u"21件のノートを作成中…", u"22件のノートを作成中…"}},
        {"cs", writing, {u"2 poznámky se zpracovávají…", u"3 poznámky se zpracovávají…", u"5 poznámek se zpracovává…",
                         u"21 poznámek se zpracovává…", u"22 poznámek se zpracovává…"}},
        {"hr", writing, {u"Zapisuju se 2 bilješke…", u"Zapisuju se 3 bilješke…", u"Zapisuje se 5 bilješki…", u"Zapisuje se 21 bilješka…",
                         u"Zapisuju se 22 bilješke…"}},
        {"sl", writing, {u"2 zapiska se pripravljata …", u"3 zapiski se pripravljajo …", u"5 zapiskov se pripravlja …",
                         u"21 zapiskov se pripravlja …", u"22 zapiskov se pripravlja …"}},
        {"ro", writing, {u"Se redactează 2 notițe…", u"Se redactează 3 notițe…", u"Se redactează 5 notițe…", u"Se redactează 21 de notițe…",
                         u"Se redactează 22 de notițe…"}},
    };
    expectCountedTexts(counts, cases);
}

// The typed pages are shown from 2 on, and each count takes its own form: Czech, Slovak, Croatian, Slovenian
// and Arabic say 2 and 3 apart from 5, Croatian says 21 as 1, Romanian puts "de" from 20 on.
TEST(Plural, TheTypedPagesAreCountedInTheirForm)
{
    static constexpr int counts[] = {2, 3, 5, 21, 22};
    const CountedMessage pages = [](const AppLocalizations& l, int n) { return l.funFactTypedPages(n); };
    // The comparison is exact to the character, so the curly apostrophe in "that’s" and the "~"
    // before the figure are part of what is checked. Ukrainian abbreviates its noun and Polish
    // uses "ok." with one noun form, so their rows change in the figure alone.
    const CountedTexts cases[] = {
        {"en", pages, {u"Typed out, that’s ~2 typed pages", u"Typed out, that’s ~3 typed pages", u"Typed out, that’s ~5 typed pages",
                       u"Typed out, that’s ~21 typed pages", u"Typed out, that’s ~22 typed pages"}},
        {"uk", pages, {u"У надрукованому вигляді це ~2 стор.", u"У надрукованому вигляді це ~3 стор.", u"У надрукованому вигляді це ~5 стор.",
                       u"У надрукованому вигляді це ~21 стор.", u"У надрукованому вигляді це ~22 стор."}},
        {"pl", pages, {u"Po przepisaniu to ok. 2 stron tekstu", u"Po przepisaniu to ok. 3 stron tekstu", u"Po przepisaniu to ok. 5 stron tekstu",
                       u"Po przepisaniu to ok. 21 stron tekstu", u"Po przepisaniu to ok. 22 stron tekstu"}},
        {"ar", pages, {u"إذا كُتبت، ستعادل ~صفحتين مطبوعتين", u"إذا كُتبت، ستعادل ~3 صفحات مطبوعة", u"إذا كُتبت، ستعادل ~5 صفحات مطبوعة",
                       u"إذا كُتبت، ستعادل ~21 صفحة مطبوعة", u"إذا كُتبت، ستعادل ~22 صفحة مطبوعة"}},
        {"ja", pages, {u"文字にすると約2ページ分", u"文字にすると約3ページ分", u"文字にすると約5ページ分", u"文字にすると約21ページ分", u"文字にすると約22ページ分"}},
        {"cs", pages, {u"Vytištěné by to vydalo na ~2 strany", u"Vytištěné by to vydalo na ~3 strany", u"Vytištěné by to vydalo na ~5 stran",
                       u"Vytištěné by to vydalo na ~21 stran", u"Vytištěné by to vydalo na ~22 stran"}},
        {"sk", pages, {u"Na stroji by to bolo ~2 strany", u"Na stroji by to bolo ~3 strany", u"Na stroji by to bolo ~5 strán",
                       u"Na stroji by to bolo ~21 strán", u"Na stroji by to bolo ~22 strán"}},
        {"hr", pages, {u"Ispisano, to je ~2 tipkane stranice", u"Ispisano, to je ~3 tipkane stranice", u"Ispisano, to je ~5 tipkanih stranica",
                       u"Ispisano, to je ~21 tipkana stranica", u"Ispisano, to je ~22 tipkane stranice"}},
        {"sl", pages, {u"V natisnjeni obliki je to približno 2 tipkani strani", u"V natisnjeni obliki je to približno 3 tipkane strani",
                       u"V natisnjeni obliki je to približno 5 tipkanih strani", u"V natisnjeni obliki je to približno 21 tipkanih strani",
                       u"V natisnjeni obliki je to približno 22 tipkanih strani"}},
        {"ro", pages, {u"Tipărit, asta înseamnă ~2 pagini dactilografiate", u"Tipărit, asta înseamnă ~3 pagini dactilografiate",
                       u"Tipărit, asta înseamnă ~5 pagini dactilografiate", u"Tipărit, asta înseamnă ~21 de pagini dactilografiate",
                       u"Tipărit, asta înseamnă ~22 de pagini dactilografiate"}},
    };
    expectCountedTexts(counts, cases);
}

// The reminder's lead is one of 2, 5, 10 and 15 minutes, in the choices and under the tile, and each takes its
// own form: 2 apart from 5 in Czech, Slovak, Polish, Croatian and Slovenian, and Arabic says 2, 5 and 10 apart
// from 15.
TEST(Plural, TheReminderLeadCountsItsMinutesInTheirForm)
{
    // The four leads the user can choose from. For Arabic they fall on both sides of a limit: 10
    // is the last count that takes the plural, and 15 takes the singular.
    static constexpr int counts[] = {2, 5, 10, 15};
    const CountedMessage choice = [](const AppLocalizations& l, int n) { return l.minutesBeforeChoice(n); };
    const CountedMessage tile = [](const AppLocalizations& l, int n) { return l.reminderTimeSubtitle(n); };
    // The two messages need not behave alike within one language. Polish abbreviates in the
    // choices, "2 min przed" and "5 min przed", but writes the word out under the tile, where 2
    // gives "minuty" and 5 gives "minut".
    const CountedTexts cases[] = {
        {"en", choice, {u"2 minutes before", u"5 minutes before", u"10 minutes before", u"15 minutes before"}},
        {"uk", choice, {u"За 2 хв", u"За 5 хв", u"За 10 хв", u"За 15 хв"}},
        {"pl", choice, {u"2 min przed", u"5 min przed", u"10 min przed", u"15 min przed"}},
        {"ar", choice, {u"قبل دقيقتين", u"قبل 5 دقائق", u"قبل 10 دقائق", u"قبل 15 دقيقة"}},
        {"ja", choice, {u"2分前", u"5分前", u"10分前", u"15分前"}},
        {"cs", choice, {u"2 minuty předem", u"5 minut předem", u"10 minut předem", u"15 minut předem"}},
        {"hr", choice, {u"2 minute prije", u"5 minuta prije", u"10 minuta prije", u"15 minuta prije"}},
        {"sl", choice, {u"2 minuti prej", u"5 minut prej", u"10 minut prej", u"15 minut prej"}},
        {"ro", choice, {u"Cu 2 minute înainte", u"Cu 5 minute înainte", u"Cu 10 minute înainte", u"Cu 15 minute înainte"}},
        {"en", tile, {u"2 minutes before the meeting", u"5 minutes before the meeting", u"10 minutes before the meeting",
                      u"15 minutes before the meeting"}},
        {"uk", tile, {u"За 2 хв до зустрічі", u"За 5 хв до зустрічі", u"За 10 хв до зустрічі", u"За 15 хв до зустрічі"}},
        {"pl", tile, {u"2 minuty przed spotkaniem", u"5 minut przed spotkaniem", u"10 minut przed spotkaniem", u"15 minut przed spotkaniem"}},
        {"ar", tile, {u"قبل الاجتماع بدقيقتين", u"قبل الاجتماع بـ 5 دقائق", u"قبل الاجتماع بـ 10 دقائق", u"قبل الاجتماع بـ 15 دقيقة"}},
        {"ja", tile, {u"会議の2分前", u"会議の5分前", u"会議の10分前", u"会議の15分前"}},
        {"sk", tile, {u"2 minúty pred stretnutím", u"5 minút pred stretnutím", u"10 minút pred stretnutím", u"15 minút pred stretnutím"}},
        {"sl", tile, {u"2 minuti pred sestankom", u"5 minut pred sestankom", u"10 minut pred sestankom", u"15 minut pred sestankom"}},
    };
    expectCountedTexts(counts, cases);
}

// Arabic writes its minutes and hours out in full, and each count takes its own form: a pair in a word of its
// own, 3 to 10 in the plural, from 11 on the singular. English abbreviates them alike for every count.
TEST(Plural, ArabicCountsItsMinutesAndHoursInTheirForm)
{
    // The counts stand at the limits of the Arabic categories: 2 is the dual, 3 and 10 are the
    // ends of few, 11 is the first of many and 100 falls to other.
    static constexpr int counts[] = {2, 3, 10, 11, 100};
    const CountedMessage minutes = [](const AppLocalizations& l, int n) { return l.minutesShort(n); };
    const CountedMessage readyMin = [](const AppLocalizations& l, int n) { return l.readyInAboutMin(n); };
    const CountedMessage readyH = [](const AppLocalizations& l, int n) { return l.readyInAboutH(n); };
    const CountedMessage working = [](const AppLocalizations& l, int n) { return l.workingForMin(n); };
    // The title comes first and the count second. The Latin title also shows that an argument is
    // placed inside a right-to-left sentence as it is.
    const CountedMessage starts = [](const AppLocalizations& l, int n) { return l.meetingStartsIn(QStringLiteral("Sync"), n); };
    // For minutes and hours the Arabic forms for 11 and for 100 read alike, so those columns
    // differ only in the figure; the weeks of the streak tile below are where these two forms
    // part. The English rows guard the opposite: "min" must not gain an ending for higher counts.
    const CountedTexts cases[] = {
        {"ar", minutes, {u"دقيقتان", u"3 دقائق", u"10 دقائق", u"11 دقيقة", u"100 دقيقة"}},
        {"ar", readyMin, {u"جاهز خلال دقيقتين تقريبًا", u"جاهز خلال 3 دقائق تقريبًا", u"جاهز خلال 10 دقائق تقريبًا",
                          u"جاهز خلال 11 دقيقة تقريبًا", u"جاهز خلال 100 دقيقة تقريبًا"}},
        {"ar", readyH, {u"جاهز خلال ساعتين تقريبًا", u"جاهز خلال 3 ساعات تقريبًا", u"جاهز خلال 10 ساعات تقريبًا",
                        u"جاهز خلال 11 ساعة تقريبًا", u"جاهز خلال 100 ساعة تقريبًا"}},
        {"ar", working, {u"قيد المعالجة منذ دقيقتين", u"قيد المعالجة منذ 3 دقائق", u"قيد المعالجة منذ 10 دقائق",
                         u"قيد المعالجة منذ 11 دقيقة", u"قيد المعالجة منذ 100 دقيقة"}},
        {"ar", starts, {u"يبدأ Sync خلال دقيقتين", u"يبدأ Sync خلال 3 دقائق", u"يبدأ Sync خلال 10 دقائق", u"يبدأ Sync خلال 11 دقيقة",
                        u"يبدأ Sync خلال 100 دقيقة"}},
        {"en", minutes, {u"2 min", u"3 min", u"10 min", u"11 min", u"100 min"}},
        {"en", starts, {u"Sync starts in 2 min", u"Sync starts in 3 min", u"Sync starts in 10 min", u"Sync starts in 11 min",
                        u"Sync starts in 100 min"}},
    };
    expectCountedTexts(counts, cases);
}

// A recording of whole hours is named by its hours in the form their count takes: one hour in Romanian and
// Hebrew, and "de" from 20 on in Romanian.
TEST(Plural, TheLengthInWholeHoursTakesTheFormOfItsCount)
{
    // 20 is the first count with "de" in Romanian, and 21 shows that it stays and that the form of
    // 1 does not return.
    static constexpr int counts[] = {1, 2, 5, 20, 21};
    const CountedMessage hours = [](const AppLocalizations& l, int n) { return l.durationHoursAdj(n); };
    // English uses the count as an adjective, so "hour" never takes an ending: "1-hour" and
    // "21-hour". Hebrew leaves out the figure for 1 alone, Arabic for 1 and 2.
    const CountedTexts cases[] = {
        {"en", hours, {u"1-hour", u"2-hour", u"5-hour", u"20-hour", u"21-hour"}},
        {"ro", hours, {u"1 oră", u"2 ore", u"5 ore", u"20 de ore", u"21 de ore"}},
        {"he", hours, {u"שעה אחת", u"2 שעות", u"5 שעות", u"20 שעות", u"21 שעות"}},
        {"ar", hours, {u"ساعة واحدة", u"ساعتان", u"5 ساعات", u"20 ساعة", u"21 ساعة"}},
        {"ja", hours, {u"1時間", u"2時間", u"5時間", u"20時間", u"21時間"}},
    };
    expectCountedTexts(counts, cases);
}

// The streak's tile writes its weeks under the figure, and Arabic says each count in its own form: a pair in
// the dual, 3 to 10 in the plural, from 11 on the singular with its ending, from 100 on the plain singular.
TEST(Plural, TheStreakTileCountsItsWeeksInTheirForm)
{
    // Gives one count or more for each of the Arabic categories: 0, 1, 2, the ends of few with 3
    // and 10, then 11 for many and 100 for other.
    static constexpr int counts[] = {0, 1, 2, 3, 10, 11, 100};
    const CountedMessage weeks = [](const AppLocalizations& l, int n) { return l.statWeeksShort(n); };
    // Arabic keeps the figure here even for 1 and 2, unlike weeksInARow, which says a pair of
    // weeks in words alone. The two messages therefore cannot stand in for each other.
    const CountedTexts cases[] = {
        {"ar", weeks, {u"0 أسبوع", u"1 أسبوع", u"2 أسبوعان", u"3 أسابيع", u"10 أسابيع", u"11 أسبوعًا", u"100 أسبوع"}},
        {"en", weeks, {u"0 wk", u"1 wk", u"2 wk", u"3 wk", u"10 wk", u"11 wk", u"100 wk"}},
    };
    expectCountedTexts(counts, cases);
}

// Words and characters are counted apart, each in the form of its own count, with the figure as the screen
// writes it: Slavic languages put 21 with 1 (Polish does not), Slovenian has a dual, Arabic and Hebrew name one
// and Arabic a pair in words of their own, Romanian puts "de" from 20 on.
TEST(Plural, WordsAndCharactersAreCountedInTheirFormByTheirFigure)
{
    // 1000 stands for a larger round count. It ends in 00, so in Arabic it takes other and not the
    // many form of 21, and in Romanian it takes "de" just as 21 does.
    static constexpr int counts[] = {1, 2, 3, 5, 21, 1000};
    // The figure is marked with "#" to tell it from the count. For 21 the arguments are "#21" and
    // 21, and the expected "#21 words" shows that the text writes the figure it was given and uses
    // the integer only to choose the form. Without the mark, a message that wrote the integer
    // would pass too.
    const CountedMessage words = [](const AppLocalizations& l, int n) { return l.funFactWordCount(u'#' + QString::number(n), n); };
    const CountedMessage characters = [](const AppLocalizations& l, int n) {
        return l.funFactCharacterCount(u'#' + QString::number(n), n);
    };
    // Arabic shows the category by its noun: "#21" takes the singular with an ending and "#1000"
    // the plain one, seen best in the row for characters. Where a language names the count in
    // words, as Hebrew does for 1 and Arabic for 1 and 2, the figure passed in does not appear at
    // all.
    const CountedTexts cases[] = {
        {"en", words, {u"#1 word", u"#2 words", u"#3 words", u"#5 words", u"#21 words", u"#1000 words"}},
        {"en", characters, {u"#1 character", u"#2 characters", u"#3 characters", u"#5 characters", u"#21 characters", u"#1000 characters"}},
        {"ru", words, {u"#1 слово", u"#2 слова", u"#3 слова", u"#5 слов", u"#21 слово", u"#1000 слов"}},
        {"ru", characters, {u"#1 символ", u"#2 символа", u"#3 символа", u"#5 символов", u"#21 символ", u"#1000 символов"}},
        {"uk", characters, {u"#1 символ", u"#2 символи", u"#3 символи", u"#5 символів", u"#21 символ", u"#1000 символів"}},
        {"pl", words, {u"#1 słowo", u"#2 słowa", u"#3 słowa", u"#5 słów", u"#21 słów", u"#1000 słów"}},
        {"cs", characters, {u"#1 znak", u"#2 znaky", u"#3 znaky", u"#5 znaků", u"#21 znaků", u"#1000 znaků"}},
        {"sk", words, {u"#1 slovo", u"#2 slová", u"#3 slová", u"#5 slov", u"#21 slov", u"#1000 slov"}},
        {"hr", characters, {u"#1 znak", u"#2 znaka", u"#3 znaka", u"#5 znakova", u"#21 znak", u"#1000 znakova"}},
        {"sl", words, {u"#1 beseda", u"#2 besedi", u"#3 besede", u"#5 besed", u"#21 besed", u"#1000 besed"}},
        {"ro", words, {u"#1 cuvânt", u"#2 cuvinte", u"#3 cuvinte", u"#5 cuvinte", u"#21 de cuvinte", u"#1000 de cuvinte"}},
        {"ar", words, {u"كلمة واحدة", u"كلمتان", u"#3 كلمات", u"#5 كلمات", u"#21 كلمة", u"#1000 كلمة"}},
        {"ar", characters, {u"حرف واحد", u"حرفان", u"#3 أحرف", u"#5 أحرف", u"#21 حرفًا", u"#1000 حرف"}},
        {"he", words, {u"מילה אחת", u"#2 מילים", u"#3 מילים", u"#5 מילים", u"#21 מילים", u"#1000 מילים"}},
        {"fr", characters, {u"#1 caractère", u"#2 caractères", u"#3 caractères", u"#5 caractères", u"#21 caractères", u"#1000 caractères"}},
        {"de", words, {u"#1 Wort", u"#2 Wörter", u"#3 Wörter", u"#5 Wörter", u"#21 Wörter", u"#1000 Wörter"}},
        {"ja", words, {u"#1単語", u"#2単語", u"#3単語", u"#5単語", u"#21単語", u"#1000単語"}},
    };
    expectCountedTexts(counts, cases);
}

// Tests the choice itself, apart from any translation. A count of 0, 1 or 2 first takes the form
// made for exactly that number, if the message has one. Otherwise the language's category decides.
// If the message lacks the form of that category, the choice falls to Other, except that a missing
// two form may be replaced by few.
TEST(Plural, SelectorFollowsExactCountsThenCategoriesThenOther)
{
    using enum l10n::PluralForm;
    struct Case
    {
        const char* tag;
        qint64 count;
        // The forms a message has beside Other. Other is not listed in any row and is still
        // expected in several, because it is the form that everything else falls back to.
        l10n::PluralForms given;
        // Says whether the text for one contains the figure. If it does not, as in "Delete this
        // meeting?", it is true of 1 alone, so 21 in Russian must go to Other although its
        // category is one.
        bool oneWritesCount;
        l10n::PluralForm expected;
    };
    // Two rows traced: Slovenian 202 is no exact count and leaves 2 when divided by 100, so its
    // category is two; the message has only One and Few, and Few is taken. Russian 5 has the
    // category many, which the message lacks, and there is no such replacement for many, so Other
    // is taken.
    const Case cases[] = {
        {"en", 1, One, false, One},
        {"en", 0, One, false, Other},
        {"ar", 0, Zero | One | Two | Few | Many, false, Zero},
        {"ar", 0, One, false, Other},      // zero category without a zero form
        {"he", 2, One, false, Other},      // two category: no two, no few
        {"sl", 202, One | Few, true, Few}, // two category without a two form takes few
        {"ru", 21, One | Few | Many, true, One},
        {"ru", 21, One | Few | Many, false, Other},
        {"ru", 5, One | Few, true, Other}, // many category without a many form
        {"ja", 1, One, false, One},        // the exact count wins over the rule
        {"xx", 1, One, false, One},        // no rules: exact counts still choose
        {"xx", 3, One | Few, false, Other},
        {"zh_Hant", 1, One, false, One},
        {"zh_Hant_TW", 7, One, false, Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(l10n::choosePluralForm(QLatin1String(c.tag), c.count, c.given, c.oneWritesCount), c.expected)
            << c.tag << " " << c.count;
    // Asks for the category alone, before exact counts and available forms play a part. Chinese
    // puts even 1 into other, while the row for zh_Hant above still gives One for that count: that
    // comes from the exact match. The long tag also shows that script and country do not keep the
    // rules from being found.
    EXPECT_EQ(l10n::pluralCategory(QStringLiteral("zh_Hant_TW"), 1), QStringLiteral("other"));
    EXPECT_EQ(l10n::pluralCategory(QStringLiteral("uk"), 21), QStringLiteral("one"));
}

// ---- Filling in arguments ------------------------------------------------------------------------------------

TEST(Arguments, AreInsertedInOnePassAndUnchanged)
{
    // The arguments are chosen to look like placeholders because replacing one after the other
    // would go wrong with them. If the team name "{2}" went in first and the second placeholder
    // were then searched for, the code would land inside the name as well.
    const auto en = catalogue("en");
    // An argument that looks like a placeholder is text like any other.
    EXPECT_EQ(en->joinTeamShareText(QStringLiteral("{2}"), QStringLiteral("%1")),
              QStringLiteral("Join my team \"{2}\" on Tessaline — open the app, tap Teams → join, and enter code %1"));
    // Uses the other notation in the first argument: with chained QString::arg() calls, a "%2"
    // brought in by the first would be filled by the second.
    EXPECT_EQ(en->reminderSetFor(QStringLiteral("%2"), QStringLiteral("{1}")), QStringLiteral("Reminder set for %2, {1}."));
    EXPECT_EQ(en->actionItemsFor(QVariant(QStringLiteral("{1}"))), QStringLiteral("Action items — {1}"));
    // A value shows by its text form; an empty text leaves nothing.
    EXPECT_EQ(en->myLanguageSubtitle(QVariant(42)), QStringLiteral("Minutes, tasks & PDFs come out in 42"));
    // The sentence keeps its closing space when the name is empty. Nothing is trimmed after the
    // arguments are placed, so a caller that does not want the bare dash has to choose another
    // text.
    EXPECT_EQ(en->inTranscriptBy(QString()), QStringLiteral("in transcript — "));
    // Languages may order the arguments differently.
    EXPECT_EQ(catalogue("bn")->uploadingNofM(2, 5), QStringLiteral("5-এর মধ্যে 2 আপলোড হচ্ছে…"));
}

// Integers are written without digit grouping and without the digits of the language. Arabic,
// Bengali, Hindi, Marathi and Thai are in the list because each has digits of its own that a
// locale-aware conversion could produce.
TEST(Arguments, IntegersArePlainAsciiDigitsInEveryLanguage)
{
    for (const char* tag : {"en", "ar", "bn", "hi", "mr", "th", "zh"}) {
        // Four digits are enough for a grouping separator to appear, so "1,234" would fail the
        // search for "1234".
        const QString text = catalogue(tag)->minutesShort(1234);
        EXPECT_TRUE(text.contains(QStringLiteral("1234"))) << tag << ": " << text.toStdString();
        // The two numbers are searched for one by one and not as a phrase, because languages order
        // them differently; Bengali puts the total first. The large one would show grouping, and
        // the negative one has to keep the plain "-" in front of its digits.
        EXPECT_TRUE(catalogue(tag)->uploadingNofM(1000000, -3).contains(QStringLiteral("1000000"))) << tag;
        EXPECT_TRUE(catalogue(tag)->uploadingNofM(1000000, -3).contains(QStringLiteral("-3"))) << tag;
    }
    // Also a plural case: 1234 ends in 34, which Arabic puts into many, so the noun stands in the
    // singular after the figure.
    EXPECT_EQ(catalogue("ar")->minutesShort(1234), QStringLiteral("1234 دقيقة"));
    EXPECT_EQ(catalogue("en")->uploadingPercent(0), QStringLiteral("Uploading… 0%"));
}

// ---- English texts whose exact form matters ------------------------------------------------------------------

TEST(English, KeepsSpacingSymbolsAndFixedWords)
{
    const auto en = catalogue("en");
    // The curly quotes and the two spaces on either side of the dot are part of the text and must
    // survive unchanged. The count 1 takes "place", and 0 in the next line "places".
    EXPECT_EQ(en->termPlaces(QStringLiteral("Orlina"), 1), QStringLiteral("“Orlina”  ·  1 place"));
    EXPECT_EQ(en->termPlaces(QStringLiteral("Orlina"), 0), QStringLiteral("“Orlina”  ·  0 places"));
    EXPECT_EQ(en->lastTimeOpenItems(1, QString()), QStringLiteral("Last time: 1 open action item. Tap to record."));
    // Shows how the two messages are meant to be joined: withOwnerCount() makes the part in
    // brackets and lastTimeOpenItems() takes it as an argument. The two counts are independent, 4
    // items in all and 3 of them with the owner.
    EXPECT_EQ(en->lastTimeOpenItems(4, en->withOwnerCount(3, QStringLiteral("Ana"))),
              QStringLiteral("Last time: 4 open action items (3 with Ana). Tap to record."));
    EXPECT_EQ(en->partOfThread(2, 3), QStringLiteral("Part 2 of 3 · view thread"));
    EXPECT_EQ(en->minutesShort(0), QStringLiteral("0 min"));
    // Two different limits give one text, since the English sentence names 50 itself. If the limit
    // changes, passing another number is not enough: the text has to change too.
    EXPECT_EQ(en->glossaryLimit(7), en->glossaryLimit(50));
    EXPECT_EQ(en->glossaryLimit(7), QStringLiteral("Up to 50 terms — remove one first."));
    // This and the next two texts begin with a space because they are appended to something else.
    // Trimming them, or adding a space when joining, would spoil the result.
    EXPECT_EQ(en->whatsappDueSuffix(QStringLiteral("Fri")), QStringLiteral(" (due Fri)"));
    EXPECT_EQ(en->reminderNextMore(2), QStringLiteral(" (+2 more)"));
    EXPECT_EQ(en->teamCardOwnerSuffix(), QStringLiteral(" · owner"));
    EXPECT_EQ(en->formatPdf(), QStringLiteral("PDF"));
    // The emoji lies outside the range that one UTF-16 unit can hold, so QString stores it as a
    // pair. The comparison shows that the pair comes through whole.
    EXPECT_EQ(en->wink1(), QStringLiteral("Hope it was worth it 🙂"));
    // The argument already contains quotes and a dot of its own, and they are kept as they are.
    // The line break after it belongs to the message and not to the caller.
    EXPECT_EQ(en->addMeetingBody(QStringLiteral("\"Q3 plan\" · 42 min")),
              QStringLiteral("\"Q3 plan\" · 42 min\nYou get the minutes and the transcript."));
    // Texts that share English words stay separate messages.
    EXPECT_EQ(en->chipAll(), en->selfSectionAll());
    EXPECT_EQ(en->dueDate(QStringLiteral("Mon")), en->dueWithText(QStringLiteral("Mon")));
}

TEST(Texts, AreReturnedCodePointForCodePointWithoutNormalisation)
{
    // Bengali writes য় as the precomposed U+09DF, which normalisation would split.
    const QString due = catalogue("bn")->dueWithText(QStringLiteral("X"));
    // The expected text is written in escapes, so it does not depend on how an editor or tool
    // stores the letters of this source. The third one is the letter in question.
    EXPECT_EQ(due, QString::fromUtf16(u"\u09b8\u09ae\u09df\u09b8\u09c0\u09ae\u09be X"));
    // Even the composing form of normalisation splits this letter into two code points, so the
    // text must differ from its normalised copy. If they were equal, the text would already have
    // been normalised on its way into the catalogue.
    EXPECT_NE(due.normalized(QString::NormalizationForm_C), due);
    // Kannada keeps its zero-width non-joiners.
    EXPECT_TRUE(catalogue("kn")->askEmptyBody().contains(QChar(0x200C)));
    // Line breaks and quotes are characters, not escapes.
    const QString ask = catalogue("en")->askEmptyBody();
    // Together the three checks tell a real line break from a backslash followed by n: there are
    // exactly three breaks, the two-character sequence does not occur, and one break is directly
    // followed by a real quotation mark.
    EXPECT_EQ(ask.count(u'\n'), 3);
    EXPECT_FALSE(ask.contains(QStringLiteral("\\n")));
    EXPECT_TRUE(ask.contains(QStringLiteral("\n\"What deadlines")));
}

} // namespace
