#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>

class AppLocalizations;
class FixTermSheetState;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
namespace toolkit {
class Button;
class ProgressRing;
class SheetList;
}
class TermVariantsModel;

// The sheet that fixes a misheard term across one meeting: the correct spelling, the wrong text or the likely
// mishearings the backend finds, and the replacement. The mishearings may be many: they are painted from a model
// in one list, a tick box each, that a click, Space or Enter ticks or unticks.
class FixTermSheet final : public QWidget
{
    Q_OBJECT
public:
    FixTermSheet(QString meetingId, std::shared_ptr<const AppLocalizations> l10n, QWidget* parent = nullptr);
    ~FixTermSheet() override;

    FixTermSheetState* state() const { return state_; }
    // The mishearings found, one row each, named "variants".
    toolkit::SheetList* variants() const { return variants_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    std::shared_ptr<const AppLocalizations> l10n_;
    FixTermSheetState* state_;
    QLineEdit* correct_;
    QLineEdit* misheard_;
    QLabel* message_;
    QWidget* found_;
    QLabel* foundHeading_;
    QLabel* noneFound_;
    TermVariantsModel* variantsModel_;
    toolkit::SheetList* variants_;
    toolkit::Button* main_;
    toolkit::ProgressRing* ring_;
};

namespace fix_term_sheet {

// Shows the sheet over the widget's window; answers, once it has closed and a request still on its way has its
// answer, how many places its requests replaced, 0 when none were.
QCoro::Task<int> showFixTermSheet(QWidget* over, QString meetingId);

} // namespace fix_term_sheet
