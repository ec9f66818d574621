#pragma once

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

class QPushButton;

namespace toolkit {

class ElidedLabel;

struct SnackbarSpec
{
    QString text;
    QString actionText;             // empty: no action
    std::function<void()> onAction; // runs when the action is pressed, after the snackbar has gone
    int durationMs = 4000;
    int maxLines = 2;               // longer text ends in an ellipsis
};

// One short message at the bottom of the window, with an optional action.
class Snackbar final : public QFrame
{
    Q_OBJECT
public:
    Snackbar(const SnackbarSpec& spec, QWidget* window);

    QString text() const;
    QPushButton* actionButton() const { return action_; }

signals:
    void actionPressed();

private:
    ElidedLabel* label_;
    QPushButton* action_ = nullptr;
};

// The snackbars of one window: one shows at a time, the others wait in the order they were asked for.
// Each stays for its duration (the kit's timings may replace it), until its action is pressed, or until
// it is hidden.
class Snackbars final : public QObject
{
    Q_OBJECT
public:
    explicit Snackbars(QWidget* window);
    ~Snackbars() override;

    // Shows the snackbar, or lines it up behind the one showing.
    void show(SnackbarSpec spec);
    // The snackbar showing goes now; the next in line follows.
    void hideCurrent();
    // The snackbar showing and all those in line go.
    void clear();

    Snackbar* current() const { return current_; }
    int pending() const { return int(queue_.size()); }

    // Keeps the snackbar above the window's other layers and at its place at the bottom.
    void raise();
    void place();

signals:
    void shown(const QString& text);
    void hidden(const QString& text);

private:
    void showNext();

    QWidget* window_;
    std::deque<SnackbarSpec> queue_;
    QPointer<Snackbar> current_;
    SnackbarSpec currentSpec_;
    QTimer timer_;
};

} // namespace toolkit
