#pragma once

#include <QFrame>

class HomeScreenState;
class QToolButton;

// The card that asks a user whose account has no sign-in provider to sign in.
class SignInNudgeCard final : public QFrame
{
    Q_OBJECT
public:
    SignInNudgeCard(HomeScreenState* state, QWidget* parent = nullptr);
    QToolButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    HomeScreenState* state_;
    QToolButton* close_;
};
