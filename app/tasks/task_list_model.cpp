#include "app/tasks/task_list_model.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"
#include "app/tasks/tasks_screen_state.h"
#include "platform/clock.h"

namespace mr = meeting_record;

TaskListModel::TaskListModel(const TasksScreenState* state, QObject* parent)
    : QAbstractListModel(parent), state_(state)
{
}

void TaskListModel::refresh()
{
    beginResetModel();
    rows_.clear();
    const QDateTime now = Clock::instance().now();
    // With one owner chosen, every row is theirs: the owner would only repeat.
    const bool withOwner = state_->ownerFilter == TasksScreenState::kAll;
    // Due labels speak the system's language: its catalogue is looked up once per redraw, not once per row.
    const std::unique_ptr<AppLocalizations> system = l10n::systemL10n();
    for (const TaskRef& task : state_->visible())
        rows_.push_back({task, tasks_screen::subtitle(*task, withOwner, now, state_->l10n(), *system)});
    endResetModel();
}

TaskRef TaskListModel::taskAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)].task : nullptr;
}

int TaskListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Row& row = rows_[size_t(index.row())];
    switch (role) {
    case TitleRole:
        return mr::text(*row.task, "task");
    case SubtitleRole:
        return row.subtitle.text;
    case DoneRole:
        return mr::flag(*row.task, "done");
    case LabelStartRole:
        return int(row.subtitle.labelStart);
    case LabelLengthRole:
        return int(row.subtitle.labelLength);
    case OverdueRole:
        return row.subtitle.overdue;
    case MeetingStartRole:
        return int(row.subtitle.meetingStart);
    case MeetingLengthRole:
        return int(row.subtitle.meetingLength);
    default:
        return {};
    }
}
