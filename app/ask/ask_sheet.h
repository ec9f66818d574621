#pragma once

#include "platform/json.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
namespace toolkit {
class ProgressRing;
}

// The sheet that asks one meeting a question: the answer and up to three quotes of the transcript it rests on.
// A quote closes the sheet with its segment's index. Closing it drops an answer still on its way.
class AskSheet final : public QWidget
{
    Q_OBJECT
public:
    // `segments`: the meeting's own transcript segments, which the quotes show even while a translation does.
    AskSheet(QString meetingId, Json segments, std::shared_ptr<const AppLocalizations> l10n, QWidget* parent = nullptr);

    // Sends the field's question, unless it is blank or another one is with the backend.
    QCoro::Task<> ask();

    bool busy() const { return busy_; }
    // The answer shown (or the failure's text), none before the first.
    std::optional<QString> answer() const { return answer_; }
    // The segments quoted under the answer.
    const std::vector<int>& quotes() const { return quotes_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    const QString meetingId_;
    const Json segments_;
    std::shared_ptr<const AppLocalizations> l10n_;
    bool busy_ = false;
    std::optional<QString> answer_;
    std::vector<int> quotes_;
    QLineEdit* field_;
    QToolButton* send_;
    toolkit::ProgressRing* ring_;
    QLabel* answerLabel_;
    QWidget* quoteBox_;
    QVBoxLayout* quoteColumn_;
};

namespace ask_sheet {

// Shows the sheet over the widget's window; answers the segment of the quote tapped, none when it closed
// otherwise.
QCoro::Task<std::optional<int>> show(QWidget* over, QString meetingId, Json segments);

} // namespace ask_sheet
