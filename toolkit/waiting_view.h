#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace toolkit {

class ProgressRing;

// What a screen shows before its first data: a spinner in the middle, or the text of the load that failed.
class WaitingView final : public QWidget
{
    Q_OBJECT
public:
    explicit WaitingView(QWidget* parent = nullptr);

    // None spins; a text stands in place of the spinner, or under it while the load goes on trying (`spinning`).
    void setError(const std::optional<QString>& text, bool spinning = false);
    QString text() const;
    // A failure can be retried: a button of that label under its text, and pulling the view down, ask for it
    // through retryRequested(). Shown only while a failure is.
    void offerRetry(const QString& label);
    QPushButton* retryButton() const { return retry_; }

signals:
    void retryRequested();

private:
    ProgressRing* ring_;
    QLabel* error_;
    QPushButton* retry_ = nullptr;
    QVBoxLayout* buttons_;
};

} // namespace toolkit
