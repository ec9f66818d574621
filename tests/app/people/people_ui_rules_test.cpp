/*
 * Pins the text and row rules of the people UI by calling the people_ui functions directly on
 * literal input, with no backend and no widget. The initial and the picker's rows run through
 * tables of cases, each traced by its name or input so a failure says which one broke. The lines
 * about a person are compared with the English texts, so a changed wording fails here too.
 */
#include "app/people/people_ui.h"

#include "app/l10n/gen/app_localizations.h"

#include <gtest/gtest.h>

namespace {

const auto en = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")));

TEST(PersonInitial, TheFirstUserPerceivedCharacter)
{
    struct Case
    {
        const char* name;
        const char* want;
    };
    // Leading spaces are skipped, and "?" stands in when nothing is left. Upper-casing can
    // lengthen the text: "ß" gives "SS", so an initial may not fit one QChar.
    const Case cases[] = {
        {"anna", "A"},
        {"  émile", "É"},
        {"e\u0301mile", "E\u0301"},                                    // e + combining acute stays whole
        {"\U0001F469\u200D\U0001F469\u200D\U0001F467 family", "\U0001F469\u200D\U0001F469\u200D\U0001F467"},
        {"\U0001F1E9\U0001F1EA Berlin", "\U0001F1E9\U0001F1EA"},      // a flag is two regional indicators
        {"\U0001F44D\U0001F3FD", "\U0001F44D\U0001F3FD"},              // with its skin tone
        {"ßen", "SS"},
        {"김민준", "김"},
        {"\u1100\u1161\u11A8", "\u1100\u1161\u11A8"},                  // a Hangul syllable of three jamo
        {"", "?"},
        {"   ", "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QString compares code units, so an "É" composed into one code point would not match the
        // expected E plus U+0301.
        EXPECT_EQ(people_ui::initialOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.want));
    }
}

TEST(PersonPicker, OptionsForWhatIsTypedAndFound)
{
    using Kind = people_ui::PickerRow::Kind;
    const std::vector<Json> people = {{{"id", "p1"}, {"name", "Maya Chen"}, {"meet_count", 3}},
                                      {{"id", "p2"}, {"name", "Mayank"}}};
    struct Case
    {
        const char* name;
        // nullopt means no answer yet and gives no note; an empty list is an answer, and gives the
        // note only while nothing is typed.
        std::optional<std::vector<Json>> results;
        const char* typed;
        std::optional<QString> suggestion;
        std::vector<Kind> kinds;
        bool emptyNote;
    };
    // The found people are not filtered again: " maya chen " matches only Maya Chen, yet Mayank
    // keeps a row.
    const Case cases[] = {
        {"nothing answered yet", std::nullopt, "", std::nullopt, {}, false},
        {"no people, nothing typed", std::vector<Json>{}, "", std::nullopt, {}, true},
        {"no people, a name typed", std::vector<Json>{}, "Ola", std::nullopt, {Kind::TypedName}, false},
        {"the suggestion first while empty", people, "  ", QString("Jonas"), {Kind::Suggestion, Kind::Person, Kind::Person},
         false},
        {"no suggestion once typed", people, "Ma", QString("Jonas"), {Kind::TypedName, Kind::Person, Kind::Person}, false},
        {"a listed name, other case: no new name", people, " maya chen ", std::nullopt, {Kind::Person, Kind::Person},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const people_ui::PickerView view = people_ui::pickerView(c.results, QString::fromUtf8(c.typed), c.suggestion);
        std::vector<Kind> kinds;
        for (const people_ui::PickerRow& row : view.rows)
            kinds.push_back(row.kind);
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(view.emptyNote, c.emptyNote);
    }
    // The typed name comes trimmed and without an id, ahead of the people found.
    const people_ui::PickerView typed = people_ui::pickerView(people, "  Ola Nordmann ", std::nullopt);
    EXPECT_EQ(typed.rows[0].name, "Ola Nordmann");
    EXPECT_FALSE(typed.rows[0].id);
    EXPECT_EQ(typed.rows[1].id, QString("p1"));
}

TEST(PersonPicker, LinesUnderANameAndInTheActions)
{
    // A missing count is left out of personLine but reads "met 0×" in actionsLine; a null email is
    // dropped from both.
    const Json met = {{"name", "Maya"}, {"meet_count", 3}, {"email", "maya@example.com"}};
    const Json fresh = {{"name", "Ola"}, {"email", nullptr}};
    EXPECT_EQ(people_ui::personLine(met, *en), "met 3× · maya@example.com");
    EXPECT_EQ(people_ui::personLine(fresh, *en), "");
    EXPECT_EQ(people_ui::actionsLine(fresh, std::nullopt, *en), "met 0×");
    EXPECT_EQ(people_ui::actionsLine(met, QString("SPEAKER_01"), *en), "spoke as SPEAKER_01 · maya@example.com · met 3×");
}

} // namespace
