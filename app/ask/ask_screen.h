#pragma once

#include "platform/json.h"
#include "toolkit/navigator.h"

#include <memory>

class AppLocalizations;
class AskScreenState;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
struct QA;
namespace toolkit {
class ProgressRing;
}

// One question asked of all the user's meetings at once: every answer of the visit as a card, newest first, with
// the quotes it rests on; a quote opens its meeting.
class AskScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    explicit AskScreen(QWidget* parent = nullptr);
    ~AskScreen() override;

    AskScreenState* state() const { return state_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void send();
    QWidget* qaCard(const QA& qa);

    std::shared_ptr<const AppLocalizations> l10n_;
    AskScreenState* state_;
    QLineEdit* field_;
    QLabel* counter_;
    QToolButton* send_;
    toolkit::ProgressRing* ring_;
    QStackedWidget* stack_;
    QWidget* cards_;
    QVBoxLayout* cardColumn_;
    std::size_t shownAnswers_ = 0;
};
