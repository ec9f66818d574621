#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace toolkit {

class ProgressRing;

// What a screen shows before its first data: a spinner in the middle, or the text of the load that failed.
class WaitingView final : public QWidget
{
    Q_OBJECT
public:
    explicit WaitingView(QWidget* parent = nullptr);

    // None spins; a text stands in place of the spinner.
    void setError(const std::optional<QString>& text);
    QString text() const;

private:
    ProgressRing* ring_;
    QLabel* error_;
};

} // namespace toolkit
