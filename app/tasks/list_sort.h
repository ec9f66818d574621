#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

class AppLocalizations;

// How the task list and the notes space order their items.
enum class ListSort { newest, oldest, dueSoonest };

namespace list_sort {

// "ListSort.newest", "ListSort.oldest", "ListSort.dueSoonest".
QString textForm(ListSort mode);

// The key of an item's time: milliseconds since the epoch (rounded down) of an ISO-8601 date or date-time
// (without a zone: local time), or nothing for no text or a text that is not a time ("next week").
std::optional<qint64> timeKey(const std::optional<QString>& text);
std::optional<qint64> timeKey(const QString& text);

struct SortKeys
{
    std::optional<qint64> created;
    std::optional<qint64> due;
};
// Whether an item with keys a comes before one with keys b:
// - newest / oldest: by created time, descending / ascending; items without one last in both modes;
// - dueSoonest: dated items first, earliest due first (equal due times are equal, whatever their created
//   times); undated ones after them, newest created first, a missing created time counting as -1.
bool comesBefore(ListSort mode, const SortKeys& a, const SortKeys& b);

// A new list with the items in the mode's order; the given list is left as it is. The accessors answer an
// item's created time and due time as text (std::optional<QString> or QString); each is read once per item.
template <typename Container, typename CreatedOf, typename DueOf>
Container sortItems(const Container& items, ListSort mode, CreatedOf createdOf, DueOf dueOf)
{
    std::vector<std::pair<SortKeys, std::size_t>> keyed;
    keyed.reserve(std::size_t(items.size()));
    std::size_t i = 0;
    for (const auto& item : items) {
        SortKeys keys{timeKey(createdOf(item)), mode == ListSort::dueSoonest ? timeKey(dueOf(item)) : std::nullopt};
        keyed.emplace_back(keys, i++);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [mode](const auto& a, const auto& b) { return comesBefore(mode, a.first, b.first); });
    Container out;
    out.reserve(items.size());
    for (const auto& k : keyed)
        out.push_back(*(std::begin(items) + std::ptrdiff_t(k.second)));
    return out;
}

// The sort menu's entries in menu order: newest, oldest, dueSoonest, each with its label.
QList<QPair<ListSort, QString>> listSortLabels(const AppLocalizations& l10n);

} // namespace list_sort
