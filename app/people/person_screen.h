#pragma once

#include "app/people/person_screen_state.h"
#include "toolkit/navigator.h"

#include <memory>

class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace toolkit {
class WaitingView;
}

// One person's page: the header with how often and how long the user met them, their open and delivered tasks,
// and the meetings together; each row opens its meeting. Draws PersonScreenState.
class PersonScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    PersonScreen(QString personId, std::optional<QString> name, QWidget* parent = nullptr);
    PersonScreen(QString personId, std::optional<QString> name, std::shared_ptr<const AppLocalizations> l10n,
                 QWidget* parent = nullptr);

    PersonScreenState* state() const { return state_; }
    QToolButton* editButton() const { return edit_; }
    QWidget* content() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void redraw();

    PersonScreenState* state_;
    QToolButton* edit_;
    QStackedWidget* body_;
    toolkit::WaitingView* waiting_;
    QScrollArea* scroll_;
    QVBoxLayout* column_;
    bool redrawPending_ = false;
};
