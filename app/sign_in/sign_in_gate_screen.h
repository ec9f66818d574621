#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QPushButton;
class SignInMethods;

namespace toolkit {
class ProgressRing;
}

// The full page a user without an account sees before the home screen: the logo, a welcome, the offline card
// when the last decision could not reach the backend, and the sign-in methods. It cannot be left but by
// signing in.
class SignInGateScreen final : public QWidget
{
    Q_OBJECT
public:
    // onRetry repeats the root gate's decision; the screen waits for it.
    SignInGateScreen(std::function<void()> onSignedIn, std::function<QCoro::Task<>()> onRetry, bool offline,
                     QWidget* parent = nullptr);

    bool offline() const { return offline_; }
    // A new decision's result: the card shows or goes, and what the user typed stays.
    void setOffline(bool offline);
    bool retrying() const { return retrying_; }
    QCoro::Task<> retry();

    QWidget* offlineCard() const { return card_; }
    QPushButton* retryButton() const { return retryButton_; }
    SignInMethods* methods() const { return methods_; }

private:
    void setRetrying(bool retrying);

    std::function<QCoro::Task<>()> onRetry_;
    bool offline_;
    bool retrying_ = false;
    QWidget* card_;
    QPushButton* retryButton_;
    toolkit::ProgressRing* retrySpinner_;
    SignInMethods* methods_;
};
