#include "app/tasks/list_sort.h"

#include "app/l10n/gen/app_localizations.h"
#include "platform/iso_time.h"

namespace list_sort {

QString textForm(ListSort mode)
{
    switch (mode) {
    case ListSort::newest:
        return QStringLiteral("ListSort.newest");
    case ListSort::oldest:
        return QStringLiteral("ListSort.oldest");
    case ListSort::dueSoonest:
        return QStringLiteral("ListSort.dueSoonest");
    }
    return {};
}

std::optional<qint64> timeKey(const std::optional<QString>& text)
{
    return text ? timeKey(*text) : std::nullopt;
}

std::optional<qint64> timeKey(const QString& text)
{
    return iso_time::parseMs(text);
}

bool comesBefore(ListSort mode, const SortKeys& a, const SortKeys& b)
{
    if (mode == ListSort::dueSoonest) {
        if (a.due && b.due)
            return *a.due < *b.due;
        if (a.due || b.due)
            return bool(a.due);
        return a.created.value_or(-1) > b.created.value_or(-1);
    }
    if (!a.created || !b.created)
        return a.created && !b.created;
    return mode == ListSort::oldest ? *a.created < *b.created : *a.created > *b.created;
}

QList<QPair<ListSort, QString>> listSortLabels(const AppLocalizations& l10n)
{
    return {
        {ListSort::newest, l10n.sortNewestFirst()},
        {ListSort::oldest, l10n.sortOldestFirst()},
        {ListSort::dueSoonest, l10n.sortDueSoonest()},
    };
}

} // namespace list_sort
