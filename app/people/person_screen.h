#pragma once

#include "app/people/person_screen_state.h"
#include "toolkit/navigator.h"

#include <memory>

class PageRowList;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace toolkit {
class WaitingView;
}

// One person's page: the header with how often and how long the user met them, their open and delivered tasks,
// and the meetings together, as one list painted from a model; each row opens its meeting (a click or Enter).
// Draws PersonScreenState.
class PersonScreen final : public toolkit::Page, private PersonScreenHost
{
    Q_OBJECT
public:
    PersonScreen(QString personId, std::optional<QString> name, QWidget* parent = nullptr);
    PersonScreen(QString personId, std::optional<QString> name, std::shared_ptr<const AppLocalizations> l10n,
                 QWidget* parent = nullptr);

    PersonScreenState* state() const { return state_; }
    QToolButton* editButton() const { return edit_; }
    // The header, the error line and the list.
    QWidget* content() const { return content_; }
    // The sections and their rows.
    PageRowList* list() const { return list_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void redraw();
    QCoro::Task<> openMeeting(QString meetingId) override;
    QCoro::Task<> personActions(std::shared_ptr<Json> person, std::function<QCoro::Task<>()> saved) override;

    PersonScreenState* state_;
    QToolButton* edit_;
    QStackedWidget* body_;
    toolkit::WaitingView* waiting_;
    QWidget* content_;
    QVBoxLayout* header_;
    QLabel* error_;
    PageRowList* list_;
    bool redrawPending_ = false;
};
