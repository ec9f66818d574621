/*
 * Serves the home list's rows to Qt views and turns each new set of rows into the smallest model
 * changes that let header widgets survive. Rows fall into two blocks: headers_ counts the cards,
 * chips and drafts at the front, and everything after them is replaced on each call to setRows.
 * Text is not stored but worked out in data from the record a row points to and the state's
 * current fields, so a change in the state shows only after a view is told to ask again.
 */
#include "app/home/home_list_model.h"

#include "app/backend/meeting_record.h"
#include "app/home/home_list.h"
#include "app/home/home_screen_state.h"
#include "app/l10n/gen/app_localizations.h"

#include <algorithm>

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
    // The order of the checks matters: kind and draft are answered for every row, the filter note
    // has only its text, and past the last check r.meeting is known to be non-null.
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
        // Selection, star and suggestion are held back for local rows. The star and the suggestion
        // also disappear while a selection is being made, so starting or ending one affects rows
        // that are not selected.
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

namespace {

bool sameHeader(const HomeRow& a, const HomeRow& b)
{
    // Identity for header rows: the draft text tells two drafts apart, while the meeting and
    // thread size are ignored.
    return a.kind == b.kind && a.draft == b.draft;
}

bool hasHeader(const std::vector<HomeRow>& rows, int count, const HomeRow& row)
{
    return std::any_of(rows.begin(), rows.begin() + count, [&](const HomeRow& r) { return sameHeader(r, row); });
}

} // namespace

bool HomeListModel::setRows(std::vector<HomeRow> rows)
{
    // Relies on the order of the enum, where the kinds up to Draft come before Meeting, and on the
    // caller putting header rows first. A header after the first meeting would count as part of
    // the replaced block.
    int headers = 0;
    while (headers < int(rows.size()) && rows[std::size_t(headers)].kind <= HomeRow::Kind::Draft)
        ++headers;
    // The header rows both lists have must come in the same order for their widgets to stay; otherwise all are
    // made again.
    std::vector<const HomeRow*> keptBefore;
    std::vector<const HomeRow*> keptNow;
    for (int i = 0; i < headers_; ++i) {
        if (hasHeader(rows, headers, rows_[std::size_t(i)]))
            keptBefore.push_back(&rows_[std::size_t(i)]);
    }
    for (int i = 0; i < headers; ++i) {
        if (hasHeader(rows_, headers_, rows[std::size_t(i)]))
            keptNow.push_back(&rows[std::size_t(i)]);
    }
    // Going from Tip, Chips to SignInNudge, Tip, Chips keeps Tip, Chips on both sides, so the rows
    // can be edited in place. Two drafts that swap places differ here and lead to the reset.
    const bool sameOrder = std::equal(keptBefore.begin(), keptBefore.end(), keptNow.begin(), keptNow.end(),
                                      [](const HomeRow* a, const HomeRow* b) { return sameHeader(*a, *b); });
    if (!sameOrder) {
        beginResetModel();
        rows_ = std::move(rows);
        headers_ = headers;
        endResetModel();
        return true;
    }
    // The old rows under the cards and chips go first: the meetings they point to may be gone already, and the
    // view measures the rows it has whenever a row comes or goes.
    const int oldCount = int(rows_.size());
    // The guard is needed because the last row given to beginRemoveRows is inclusive, so an empty
    // block has no valid range. Afterwards rows_ holds just its headers.
    if (oldCount > headers_) {
        beginRemoveRows({}, headers_, oldCount - 1);
        rows_.erase(rows_.begin() + headers_, rows_.end());
        endRemoveRows();
    }
    // A card, chip row or draft that a load brings or takes away is inserted or removed alone: the widgets of the
    // others stay as they are, and no widget is made again for them.
    int at = 0;
    int next = 0;
    // From Tip, Chips to SignInNudge, Chips: Tip is removed at 0, SignInNudge is inserted at 0,
    // then Chips matches at 1. Each change is announced alone, with rows_ and headers_ agreeing
    // again before the end call, when views may read the model.
    while (at < headers_ || next < headers) {
        if (at < headers_ && next < headers && sameHeader(rows_[std::size_t(at)], rows[std::size_t(next)])) {
            ++at;
            ++next;
        } else if (at < headers_ && !hasHeader(rows, headers, rows_[std::size_t(at)])) {
            // The position stays, because the next old row slides into it.
            beginRemoveRows({}, at, at);
            rows_.erase(rows_.begin() + at);
            --headers_;
            endRemoveRows();
        } else {
            // The order check above guarantees that next is still in range here and that this row
            // is new: a kept old row at this position waits until its partner comes up. The row is
            // copied, so rows keeps its layout and the offset used below stays right.
            beginInsertRows({}, at, at);
            rows_.insert(rows_.begin() + at, rows[std::size_t(next)]);
            ++headers_;
            endInsertRows();
            ++at;
            ++next;
        }
    }
    // The rows under the cards and chips are replaced.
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
    // The search goes on after a match. No roles are named in the signal, which tells views that
    // any of them may have changed.
    for (int i = headers_; i < int(rows_.size()); ++i) {
        const HomeRow& r = rows_[std::size_t(i)];
        if (r.kind == HomeRow::Kind::Meeting && r.meeting && mr::id(*r.meeting) == meetingId) {
            const QModelIndex at = index(i, 0);
            emit dataChanged(at, at);
        }
    }
}
