#pragma once

#include "app/tasks/tasks_screen_state.h"
#include "toolkit/navigator.h"

#include <QCoroTask>

#include <memory>

class QLabel;
class QListView;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class TaskListModel;

namespace toolkit {
class Button;
class ChipStrip;
class ChoiceChipModel;
class WaitingView;
}

// The tasks of all meetings: owner chips, the order, done items shown or hidden, and a sheet of what can be
// done to one task. Draws TasksScreenState and turns clicks into its actions, asking first where a picker is
// needed.
class TasksScreen final : public toolkit::Page, private TasksScreenHost
{
    Q_OBJECT
public:
    explicit TasksScreen(QWidget* parent = nullptr);
    TasksScreen(std::shared_ptr<const AppLocalizations> l10n, QWidget* parent = nullptr);

    TasksScreenState* state() const { return state_; }
    QListView* list() const { return list_; }
    TaskListModel* model() const { return model_; }
    // The owners' chips, one strip painted from a model whatever their number; a chip's row is its owner's place
    // in TasksScreenState::owners().
    toolkit::ChipStrip* chipRow() const { return chipRow_; }
    QToolButton* sendButton() const { return send_; }
    QToolButton* sortButton() const { return sortButton_; }
    toolkit::Button* doneButton() const { return doneButton_; }
    // What the body shows instead of the list (an error, the empty text), or the empty text while rows show.
    QString bodyText() const;
    toolkit::WaitingView* waiting() const { return waiting_; }

    // The sheet of one task; completes when the chosen entry has done its work.
    QCoro::Task<> taskSheet(TaskRef task);
    // Asks for a day, then saves it as the due date.
    QCoro::Task<> askDueDate(TaskRef task);
    // Asks for a day and a time, then schedules the reminder.
    QCoro::Task<> askReminder(TaskRef task);

private:
    void redraw();
    void rebuildChips();
    QCoro::Task<> openMeeting(QString meetingId, std::optional<Json> focus) override;
    QCoro::Task<> shareText(QString text, QString subject) override;
    QCoro::Task<> shareFiles(QStringList files, QString subject) override;
    void offerUndo(QString text, std::chrono::milliseconds shownFor, std::function<void()> undo) override;

    TasksScreenState* state_;
    TaskListModel* model_;
    QStackedWidget* body_;
    toolkit::WaitingView* waiting_;
    QWidget* content_;
    toolkit::ChipStrip* chipRow_;
    toolkit::ChoiceChipModel* chips_;
    QStringList chipKeys_;
    QStackedWidget* listStack_;
    QListView* list_;
    QScrollArea* empty_;
    QLabel* emptyText_;
    QToolButton* send_;
    QToolButton* sortButton_;
    QMenu* sortMenu_;
    toolkit::Button* doneButton_;
};
