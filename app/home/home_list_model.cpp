#include "app/home/home_list_model.h"

#include "app/backend/meeting_record.h"
#include "app/home/home_list.h"
#include "app/home/home_screen_state.h"
#include "app/l10n/gen/app_localizations.h"

namespace mr = meeting_record;

HomeListModel::HomeListModel(const HomeScreenState* state, QObject* parent) : QAbstractListModel(parent), state_(state)
{
}

int HomeListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant HomeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const HomeRow& r = rows_[std::size_t(index.row())];
    if (role == KindRole)
        return int(r.kind);
    if (role == DraftRole)
        return r.draft;
    const AppLocalizations& l10n = *state_->l10n();
    if (r.kind == HomeRow::Kind::FilterNote && role == Qt::DisplayRole)
        return state_->starredOnly ? l10n.noStarredMeetings() : l10n.noMeetingsInFolder();
    if (r.kind != HomeRow::Kind::Meeting || !r.meeting)
        return {};
    const Json& m = *r.meeting;
    const bool local = home_list::isLocalRow(m);
    switch (role) {
    case IdRole:
        return mr::id(m);
    case LocalRole:
        return local;
    case Qt::DisplayRole:
        return mr::text(m, "title", local ? l10n.meetingFallbackTitle() : l10n.processingEllipsis());
    case StatusLineRole:
        if (local)
            return home_list::localMetaLine(m, l10n);
        return home_list::statusLine(m, r.threadSize, state_->loadedAt, {l10n, state_->folders, state_->teamNames});
    case StatusRole:
        return mr::text(m, "status");
    case SelectedRole:
        return !local && state_->selected.contains(mr::id(m));
    case StarredRole:
        return !local && mr::flag(m, "bookmarked") && !state_->selecting();
    case SuggestionRole: {
        if (local || state_->selecting())
            return {};
        const auto folderId = home_list::shownSuggestion(m, state_->folders);
        const auto name = folderId ? state_->folderName(*folderId) : std::nullopt;
        return name ? QVariant(l10n.fileInFolderQuestion(*name)) : QVariant();
    }
    case DeviceNoteRole:
        return local ? QVariant(l10n.onlyOnThisDevice()) : QVariant();
    default:
        return {};
    }
}

bool HomeListModel::setRows(std::vector<HomeRow> rows)
{
    int headers = 0;
    while (headers < int(rows.size()) && rows[std::size_t(headers)].kind <= HomeRow::Kind::Draft)
        ++headers;
    bool sameHeaders = headers == headers_;
    for (int i = 0; sameHeaders && i < headers; ++i) {
        const HomeRow& now = rows[std::size_t(i)];
        const HomeRow& before = rows_[std::size_t(i)];
        sameHeaders = now.kind == before.kind && now.draft == before.draft;
    }
    if (!sameHeaders) {
        beginResetModel();
        rows_ = std::move(rows);
        headers_ = headers;
        endResetModel();
        return true;
    }
    // Only the rows under the cards and chips change: their widgets stay as they are.
    const int oldCount = int(rows_.size());
    if (oldCount > headers_) {
        beginRemoveRows({}, headers_, oldCount - 1);
        rows_.erase(rows_.begin() + headers_, rows_.end());
        endRemoveRows();
    }
    if (int(rows.size()) > headers_) {
        beginInsertRows({}, headers_, int(rows.size()) - 1);
        rows_.insert(rows_.end(), std::make_move_iterator(rows.begin() + headers_),
                     std::make_move_iterator(rows.end()));
        endInsertRows();
    }
    return false;
}

void HomeListModel::meetingChanged(const QString& meetingId)
{
    for (int i = headers_; i < int(rows_.size()); ++i) {
        const HomeRow& r = rows_[std::size_t(i)];
        if (r.kind == HomeRow::Kind::Meeting && r.meeting && mr::id(*r.meeting) == meetingId) {
            const QModelIndex at = index(i, 0);
            emit dataChanged(at, at);
        }
    }
}
