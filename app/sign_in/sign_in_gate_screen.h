#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class SignInMethods;

namespace toolkit {
class ProgressRing;
}

// The full page a user without an account sees before the home screen: the logo, a welcome, the card that
// tells why the last decision failed (the backend could not be reached, or the system keyring cannot keep the
// sign-in), and the sign-in methods. It cannot be left but by signing in.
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
    // The keyring could not be used: the card says so and what to do, instead of the offline text.
    void setKeyringUnavailable(bool unavailable);
    bool keyringUnavailable() const { return keyringUnavailable_; }
    bool retrying() const { return retrying_; }
    QCoro::Task<> retry();

    QWidget* offlineCard() const { return card_; }
    QLabel* cardTitle() const { return cardTitle_; }
    QLabel* cardText() const { return cardText_; }
    QPushButton* retryButton() const { return retryButton_; }
    SignInMethods* methods() const { return methods_; }

private:
    void setRetrying(bool retrying);
    void updateCard();

    std::function<QCoro::Task<>()> onRetry_;
    bool offline_;
    bool keyringUnavailable_ = false;
    bool retrying_ = false;
    QWidget* card_;
    QLabel* cardTitle_;
    QLabel* cardText_;
    QPushButton* retryButton_;
    toolkit::ProgressRing* retrySpinner_;
    SignInMethods* methods_;
};
