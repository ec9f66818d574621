#include "app/tasks/task_list_model.h"

#include "app/backend/meeting_record.h"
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
    for (TaskRef& task : state_->visible())
        rows_.push_back({task, tasks_screen::subtitle(*task, withOwner, now, state_->l10n())});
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
    default:
        return {};
    }
}
