#include "app/self/self_notes.h"
#include "app/common/text_hash.h"

#include "app/l10n/gen/app_localizations.h"

#include <gtest/gtest.h>

namespace {

using self_notes::Kind;

QStringList ids(const std::vector<Json>& items, const char* key = "text")
{
    QStringList out;
    for (const Json& item : items)
        out << QString::fromStdString(item.value(key, std::string()));
    return out;
}

TEST(SelfNotes, EachKindHasItsListSectionLabelAndMinutesList)
{
    const auto en = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(u"en"));
    const auto de = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(u"de"));
    struct Case
    {
        Kind kind;
        const char* list;
        const char* section;
        QString label;
        std::optional<QString> minutes;
    };
    const Case cases[] = {
        {Kind::todos, "todos", "To-dos", en->selfSectionTodos(), QStringLiteral("action_items")},
        {Kind::reminders, "reminders", "Reminders", en->selfSectionReminders(), QStringLiteral("follow_ups")},
        {Kind::ideas, "ideas", "Ideas", en->selfSectionIdeas(), QStringLiteral("key_points")},
        {Kind::decisions, "decisions", "Decisions", en->selfSectionDecisions(), QStringLiteral("decisions")},
        {Kind::talks, "talks", "Talks", en->selfSectionTalks(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(self_notes::listKey(c.kind), c.list);
        EXPECT_EQ(self_notes::sectionValue(c.kind), c.section);
        EXPECT_EQ(self_notes::sectionLabel(c.section, *en), c.label) << c.section;
        EXPECT_EQ(self_notes::minutesList(c.kind), c.minutes) << c.list;
    }
    EXPECT_EQ(self_notes::sectionLabel("All", *en), "All");
    // The value is internal: the label follows the catalogue, the value never does.
    EXPECT_EQ(self_notes::sectionLabel("To-dos", *de), de->selfSectionTodos());
    EXPECT_EQ(self_notes::sectionLabel("Someday", *en), "Someday");
    EXPECT_EQ(self_notes::sectionValues()[0], "All");
    EXPECT_EQ(self_notes::sectionValues()[5], "Talks");
}

TEST(SelfNotes, SearchIsAPlainCaseBlindSubstring)
{
    struct Case
    {
        std::optional<QString> text;
        QString query;
        bool hit;
    };
    const Case cases[] = {
        {QStringLiteral("Call the Bank"), "bank", true},   {QStringLiteral("call the bank"), "BANK", true},
        {QStringLiteral("Ärger mit Öl"), "öl", true},       {QStringLiteral("a.b"), ".", true},
        {QStringLiteral("abc"), "a.c", false},             {QStringLiteral("abc"), "", true},
        {std::nullopt, "", true},                          {std::nullopt, "x", false},
        {QStringLiteral("[x] (y)*"), "(y)*", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(self_notes::hit(c.text, c.query), c.hit) << c.text.value_or("<none>").toStdString() << " / "
                                                           << c.query.toStdString();
}

const Json kData = {
    {"talks",
     Json::array({{{"id", "n1"}, {"title", "Walk thoughts"}, {"summary", "garden plans"}, {"started_at", "2026-03-01T08:00:00Z"}},
                  {{"id", "n2"}, {"summary", "Budget worries"}, {"started_at", "2026-03-03T08:00:00Z"}},
                  {{"id", "n3"}, {"title", "Untimed"}}})},
    {"todos", Json::array({
                  {{"meeting_id", "n1"}, {"idx", 0}, {"task", "old undated"}, {"text", "a"}, {"started_at", "2026-03-01T08:00:00Z"}},
                  {{"meeting_id", "n2"}, {"idx", 0}, {"task", "new undated"}, {"text", "b"}, {"started_at", "2026-03-03T08:00:00Z"}},
                  {{"meeting_id", "n1"}, {"idx", 1}, {"task", "due late"}, {"text", "c"}, {"started_at", "2026-03-01T08:00:00Z"},
                   {"due_date", "2026-04-10"}},
                  {{"meeting_id", "n2"}, {"idx", 1}, {"task", "due soon"}, {"text", "d"}, {"started_at", "2026-03-03T08:00:00Z"},
                   {"due_date", "2026-03-20"}},
                  {{"meeting_id", "n1"}, {"idx", 2}, {"task", "pinned old"}, {"text", "e"}, {"started_at", "2026-02-01T08:00:00Z"},
                   {"pinned", true}},
                  {{"meeting_id", "n1"}, {"idx", 3}, {"task", "no time"}, {"text", "f"}},
              })},
    {"ideas", Json::array({{{"meeting_id", "n1"}, {"idx", 0}, {"text", "Garden shed"}, {"started_at", "2026-03-01T08:00:00Z"}},
                           {{"meeting_id", "n2"}, {"idx", 0}, {"text", "Cheaper BANK"}, {"started_at", "2026-03-03T08:00:00Z"}}})},
};

TEST(SelfNotes, OrderIsTheSortModeWithThePinnedFirst)
{
    struct Case
    {
        ListSort sort;
        QString query;
        QStringList order; // by the items' "text" marker
    };
    const Case cases[] = {
        // newest: by start, undated last; the pinned item first although it is the oldest
        {ListSort::newest, {}, {"e", "b", "d", "a", "c", "f"}},
        {ListSort::oldest, {}, {"e", "a", "c", "b", "d", "f"}},
        // due soonest: dated by due day, then undated newest first (no time counts as the earliest)
        {ListSort::dueSoonest, {}, {"e", "d", "c", "b", "a", "f"}},
        // a to-do is found by its task, not by its text
        {ListSort::newest, "UNDATED", {"b", "a"}},
        {ListSort::newest, "a", {"b", "a", "c"}},
        {ListSort::newest, "nothing like it", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(self_notes::filtered(kData, Kind::todos, c.query, c.sort)), c.order)
            << list_sort::textForm(c.sort).toStdString() << " '" << c.query.toStdString() << "'";
}

TEST(SelfNotes, TalksAreFoundByTitleOrSummaryAndOtherKindsByText)
{
    EXPECT_EQ(ids(self_notes::filtered(kData, Kind::talks, "budget", ListSort::newest), "id"), QStringList{"n2"});
    EXPECT_EQ(ids(self_notes::filtered(kData, Kind::talks, "GARDEN", ListSort::newest), "id"), QStringList{"n1"});
    EXPECT_EQ(ids(self_notes::filtered(kData, Kind::talks, "", ListSort::newest), "id"),
              (QStringList{"n2", "n1", "n3"}));
    EXPECT_EQ(ids(self_notes::filtered(kData, Kind::ideas, "bank", ListSort::newest)), QStringList{"Cheaper BANK"});
    // Absent or malformed lists are empty.
    EXPECT_TRUE(self_notes::filtered(kData, Kind::decisions, "", ListSort::newest).empty());
    EXPECT_TRUE(self_notes::filtered({{"reminders", "oops"}}, Kind::reminders, "", ListSort::newest).empty());
    EXPECT_TRUE(self_notes::filtered(Json(), Kind::todos, "", ListSort::newest).empty());
}

TEST(SelfNotes, ProcessingCountAndTheEmptyState)
{
    struct Case
    {
        Json data;
        int processing;
        bool empty;
    };
    const Case cases[] = {
        {Json::object(), 0, true},
        {{{"processing", 2}}, 2, false},
        {{{"processing", 1.9}}, 1, false},
        {{{"processing", 0.5}}, 0, true},
        {{{"processing", "3"}}, 0, true},
        {{{"processing", 1e12}}, std::numeric_limits<int>::max(), false},
        {{{"talks", Json::array({{{"id", "n1"}}})}, {"processing", 0}}, 0, false},
        // items without talks still count as empty: the items come from the notes
        {{{"todos", Json::array({{{"task", "x"}}})}}, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(self_notes::processing(c.data), c.processing) << c.data.dump();
        EXPECT_EQ(self_notes::isEmpty(c.data), c.empty) << c.data.dump();
    }
}

TEST(SelfNotes, ReminderKeys)
{
    EXPECT_EQ(self_notes::todoReminderKey({{"meeting_id", "m-7"}, {"idx", 3}}), "self-m-7-3");
    const quint32 hash = text_hash::oneAtATime30("Call mum");
    EXPECT_EQ(self_notes::reminderReminderKey({{"meeting_id", "m-7"}, {"idx", 1}, {"text", "Call mum"}}),
              QStringLiteral("self-rem-m-7-%1").arg(hash));
    // A reminder without a text is keyed by the hash of the empty text.
    EXPECT_EQ(self_notes::reminderReminderKey({{"meeting_id", "m-7"}, {"idx", 1}}),
              QStringLiteral("self-rem-m-7-%1").arg(text_hash::oneAtATime30(QString())));
    EXPECT_EQ(text_hash::oneAtATime30(QString()), 1u);
}

} // namespace
