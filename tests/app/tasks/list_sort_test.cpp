#include "app/tasks/list_sort.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"

#include <gtest/gtest.h>

namespace {

struct Item
{
    QString name;
    std::optional<QString> created;
    std::optional<QString> due;
};

QStringList names(const QList<Item>& items)
{
    QStringList out;
    for (const Item& i : items)
        out << i.name;
    return out;
}

QStringList sorted(const QList<Item>& items, ListSort mode)
{
    return names(list_sort::sortItems(items, mode, [](const Item& i) { return i.created; },
                                      [](const Item& i) { return i.due; }));
}

const QList<Item> kItems{
    {"undated-10", "2024-05-01T10:00:00Z", std::nullopt},
    {"no-created", std::nullopt, std::nullopt},
    {"due-june", "2024-04-01T08:00:00Z", "2024-06-01"},
    {"words-due", "2024-05-01T11:00:00Z", "next week"},  // a due text that is not a date is no due date
    {"due-may", "2024-03-01T08:00:00Z", "2024-05-15T09:00:00+02:00"},
    {"bad-created", "yesterday", std::nullopt},
};

TEST(ListSort, EachModeOrdersAsTheMenuSays)
{
    struct Case
    {
        ListSort mode;
        QStringList order;
    };
    const Case cases[] = {
        // Items without a created time come last in both time orders, never first.
        {ListSort::newest, {"words-due", "undated-10", "due-june", "due-may", "no-created", "bad-created"}},
        {ListSort::oldest, {"due-may", "due-june", "undated-10", "words-due", "no-created", "bad-created"}},
        // Dated first, soonest first; then undated, newest created first, those without a time last.
        {ListSort::dueSoonest, {"due-may", "due-june", "words-due", "undated-10", "no-created", "bad-created"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sorted(kItems, c.mode), c.order) << list_sort::textForm(c.mode).toStdString();
}

TEST(ListSort, EqualDueInstantsAreEqualWhateverTheirCreatedTimes)
{
    const list_sort::SortKeys early{1000, 5000};
    const list_sort::SortKeys late{9000, 5000};
    EXPECT_FALSE(list_sort::comesBefore(ListSort::dueSoonest, early, late));
    EXPECT_FALSE(list_sort::comesBefore(ListSort::dueSoonest, late, early));
    // The same instant written in two zones is the same due time.
    const QList<Item> items{{"a", "2024-01-01T00:00:00Z", "2024-05-01T12:00:00+02:00"},
                            {"b", "2024-02-01T00:00:00Z", "2024-05-01T10:00:00Z"}};
    EXPECT_EQ(list_sort::timeKey(items[0].due), list_sort::timeKey(items[1].due));
    // Undated items created at a time before the epoch's -1 ms sort after those without a created time.
    EXPECT_TRUE(list_sort::comesBefore(ListSort::dueSoonest, {std::nullopt, std::nullopt}, {-5, std::nullopt}));
}

TEST(ListSort, LeavesTheCallersListAloneAndTakesAnyItemType)
{
    const QList<Item> before = kItems;
    sorted(kItems, ListSort::oldest);
    EXPECT_EQ(names(kItems), names(before));
    EXPECT_TRUE(sorted({}, ListSort::dueSoonest).isEmpty());

    const std::vector<Json> notes{Json{{"id", "1"}, {"started_at", "2024-01-01T00:00:00Z"}},
                                  Json{{"id", "2"}, {"started_at", "2024-03-01T00:00:00Z"}, {"due_date", "2024-09-01"}},
                                  Json{{"id", "3"}, {"started_at", nullptr}}};
    const auto out = list_sort::sortItems(
        notes, ListSort::newest, [](const Json& n) { return meeting_record::optText(n, "started_at"); },
        [](const Json& n) { return meeting_record::optText(n, "due_date"); });
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(meeting_record::id(out[0]), QStringLiteral("2"));
    EXPECT_EQ(meeting_record::id(out[2]), QStringLiteral("3"));
}

TEST(ListSort, MenuEntriesInOrderWithTheirLabels)
{
    const auto en = app_localizations::lookupAppLocalizations(l10n::Locale{QStringLiteral("en"), {}, {}});
    const auto labels = list_sort::listSortLabels(*en);
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0], qMakePair(ListSort::newest, QStringLiteral("Newest first")));
    EXPECT_EQ(labels[1], qMakePair(ListSort::oldest, QStringLiteral("Oldest first")));
    EXPECT_EQ(labels[2], qMakePair(ListSort::dueSoonest, QStringLiteral("Due soonest")));
    EXPECT_EQ(list_sort::textForm(ListSort::dueSoonest), QStringLiteral("ListSort.dueSoonest"));
}

} // namespace
