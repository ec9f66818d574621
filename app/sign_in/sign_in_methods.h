#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace toolkit {
class ProgressRing;
}

// The two ways to sign in, as one panel: "Continue with Google", or a one-time code sent by e-mail. Both end
// with the backend's answer adopted by the backend client; then onSignedIn runs. The sign-in gate and the
// sign-in sheet embed it.
class SignInMethods final : public QWidget
{
    Q_OBJECT
public:
    explicit SignInMethods(std::function<void()> onSignedIn, QWidget* parent = nullptr);
    ~SignInMethods() override;

    // The e-mail as it is sent and shown: trimmed and in lower case.
    QString normalisedEmail() const;

    // The three actions. Each does nothing while another runs.
    QCoro::Task<> sendCode();
    QCoro::Task<> verifyCode();
    QCoro::Task<> google();

    // Shows the text of a failure in a snackbar, while the panel is shown.
    void fail(std::exception_ptr failure);
    void fail(const QString& message, int maxLines = 2, int durationMs = 4000);
    // The log line and the client event "sign_in_failed" of a failed Google sign-in.
    void reportSignInFailure(const QString& errorCode, const QString& errorText);

    bool busy() const { return busy_; }
    bool codeSent() const { return codeSent_; }
    QLineEdit* emailField() const { return emailField_; }
    QLineEdit* codeField() const { return codeField_; }
    QPushButton* googleButton() const { return googleButton_; }
    QPushButton* sendButton() const { return sendButton_; }
    QPushButton* verifyButton() const { return verifyButton_; }
    QPushButton* differentEmailButton() const { return differentEmail_; }
    QLabel* sentToLabel() const { return sentTo_; }

private:
    // Runs one request with the panel busy meanwhile; a failure shows in a snackbar. Answers whether it
    // succeeded while the panel is still shown.
    QCoro::Task<bool> runBusy(QCoro::Task<> request);
    QCoro::Task<> verify(QString email, QString code);
    bool stillShown() const;
    void setBusy(bool busy);
    void setCodeSent(bool sent);

    std::function<void()> onSignedIn_;
    bool busy_ = false;
    bool codeSent_ = false;
    // The address the last code went to: the field may have been changed while the code was on its way.
    QString codeEmail_;
    QPushButton* googleButton_;
    QStackedWidget* steps_;
    QLineEdit* emailField_;
    QPushButton* sendButton_;
    QLabel* sentTo_;
    QLineEdit* codeField_;
    QPushButton* verifyButton_;
    QPushButton* differentEmail_;
    QWidget* busyRow_;
    toolkit::ProgressRing* spinner_;
};
