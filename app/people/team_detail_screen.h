#pragma once

#include "app/people/team_detail_screen_state.h"
#include "toolkit/navigator.h"

#include <QCoroTask>

#include <memory>

class QMenu;
class QScrollArea;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace toolkit {
class WaitingView;
}

// One team's page: tabs of its shared meetings, the open tasks by owner and the members with the join code; the
// bar shares a meeting or the code and leaves or deletes the team. Draws TeamDetailScreenState.
class TeamDetailScreen final : public toolkit::Page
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
    QVBoxLayout* meetings_;
    QVBoxLayout* tasks_;
    QVBoxLayout* members_;
};
