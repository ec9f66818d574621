#pragma once

#include "app/people/team_detail_screen_state.h"
#include "toolkit/navigator.h"

#include <QCoroTask>

#include <memory>

class PageRowList;
class QMenu;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace toolkit {
class WaitingView;
}

// One team's page: tabs of its shared meetings, the open tasks by owner and the members with the join code, each a
// list painted from a model; the bar shares a meeting or the code and leaves or deletes the team. Draws
// TeamDetailScreenState.
class TeamDetailScreen final : public toolkit::Page, private TeamDetailScreenHost
{
    Q_OBJECT
public:
    explicit TeamDetailScreen(QString teamId, QWidget* parent = nullptr);
    TeamDetailScreen(QString teamId, std::shared_ptr<const AppLocalizations> l10n, QWidget* parent = nullptr);

    TeamDetailScreenState* state() const { return state_; }
    QTabWidget* tabs() const { return tabs_; }
    QToolButton* shareMeetingButton() const { return shareMeeting_; }
    QToolButton* shareCodeButton() const { return shareCode_; }
    QToolButton* menuButton() const { return menu_; }
    QMenu* menu() const { return menuList_; }
    // The tabs' lists: the shared meetings (a row opens one, its "more" button or a right click opens its menu),
    // the tasks by owner (a row opens the task's sheet), the members.
    PageRowList* meetingsList() const { return meetings_; }
    PageRowList* tasksList() const { return tasks_; }
    PageRowList* membersList() const { return members_; }
    // The menu of a shared meeting's row.
    QMenu* meetingMenu() const { return meetingMenu_; }
    // The body before the team has loaded (its error, or empty while it loads).
    QString waitingText() const;

    // Asks for one of the user's finished meetings and shares it into the team.
    QCoro::Task<> askShareMeeting();
    // Asks to confirm, then leaves or deletes the team.
    QCoro::Task<> askLeaveOrDelete();
    // The sheet of one of the team's tasks.
    QCoro::Task<> teamTaskSheet(Json task);

private:
    void redraw();
    QCoro::Task<> openTeamMeeting(QString teamId, QString meetingId, std::optional<Json> focusTask) override;
    QCoro::Task<> shareText(QString text) override;
    Messenger messenger() override;
    void fillMeetings();
    void fillTasks();
    void fillMembers();

    TeamDetailScreenState* state_;
    QToolButton* shareMeeting_;
    QToolButton* shareCode_;
    QToolButton* menu_;
    QMenu* menuList_;
    QStackedWidget* body_;
    toolkit::WaitingView* waiting_;
    QTabWidget* tabs_;
    PageRowList* meetings_;
    QMenu* meetingMenu_;
    QString menuMeetingId_;
    QStackedWidget* tasksBody_;
    toolkit::WaitingView* tasksWaiting_;
    PageRowList* tasks_;
    // The tasks the rows of the tasks tab stand for, by the place each row's value gives.
    std::vector<Json> shownTasks_;
    QVBoxLayout* code_;
    PageRowList* members_;
};
