#pragma once

#include "app/tasks/tasks_screen_state.h"

#include <QAbstractListModel>

// The visible tasks of the tasks screen, as the rows' roles. Refreshed from the state whenever it changes.
class TaskListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        TitleRole = Qt::DisplayRole,
        SubtitleRole = Qt::UserRole + 0x100, // the same role number as the kit's row delegate
        DoneRole = Qt::UserRole + 0x200,      // bool
        LabelStartRole,                       // int: where the due label starts in the subtitle
        LabelLengthRole,                      // int: its length; 0 without a label
        OverdueRole,                          // bool: the due label shows in the error colour
        MeetingStartRole,                     // int: where the meeting's title starts in the subtitle
        MeetingLengthRole,                    // int: its length
    };

    TaskListModel(const TasksScreenState* state, QObject* parent = nullptr);

    // Takes the state's visible tasks and redraws every row.
    void refresh();
    TaskRef taskAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row
    {
        TaskRef task;
        tasks_screen::Subtitle subtitle;
    };
    const TasksScreenState* state_;
    std::vector<Row> rows_;
};
