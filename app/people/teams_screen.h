#pragma once

#include "app/people/teams_screen_state.h"
#include "toolkit/navigator.h"

#include <QCoroTask>

#include <memory>

class QListView;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class TeamsListModel;

namespace toolkit {
class Button;
class WaitingView;
}

// The user's teams: a card per team (a row of a model/view list) opens its page; the bar's button joins a team by code and the floating button
// creates one. Draws TeamsScreenState.
class TeamsScreen final : public toolkit::Page, private TeamsScreenHost
{
    Q_OBJECT
public:
    explicit TeamsScreen(QWidget* parent = nullptr);
    explicit TeamsScreen(std::shared_ptr<const AppLocalizations> l10n, QWidget* parent = nullptr);

    TeamsScreenState* state() const { return state_; }
    QToolButton* joinButton() const { return join_; }
    toolkit::Button* newButton() const { return new_; }
    QListView* list() const { return list_; }
    // What shows when there are no teams.
    QWidget* emptyView() const;
    toolkit::WaitingView* waiting() const { return waiting_; }

    // A dialog with one field; answers its text trimmed when the action is pressed, none when cancelled.
    // `caps`: every letter typed is a capital (join codes).
    QCoro::Task<std::optional<QString>> promptText(QString action, QString hint, QString title, bool caps = false);
    // Asks for a code and joins its team; asks for a name and creates a team.
    QCoro::Task<> askJoin();
    QCoro::Task<> askCreate();

private:
    void redraw();
    QCoro::Task<> openTeam(QString teamId) override;
    Messenger messenger() override;

    TeamsScreenState* state_;
    QToolButton* join_;
    toolkit::Button* new_;
    QStackedWidget* body_;
    toolkit::WaitingView* waiting_;
    QListView* list_;
    TeamsListModel* model_;
    QScrollArea* empty_;
};
