#pragma once

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include <memory>

class AppLocalizations;
class GlossarySheetState;
class QLineEdit;
class QStringListModel;
namespace toolkit {
class ChipFlow;
}

// The glossary: the names and terms as chips to remove, painted from a model however many the profile holds, and a
// field to add one. Every change is saved at once.
class GlossarySheet final : public QWidget
{
    Q_OBJECT
public:
    GlossarySheet(QStringList terms, std::shared_ptr<const AppLocalizations> l10n, QWidget* parent = nullptr);
    ~GlossarySheet() override;

    GlossarySheetState* state() const { return state_; }
    toolkit::ChipFlow* chips() const { return chips_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void add();

    std::shared_ptr<const AppLocalizations> l10n_;
    GlossarySheetState* state_;
    QStringListModel* terms_;
    toolkit::ChipFlow* chips_;
    QLineEdit* field_;
};

namespace glossary {

// Shows the sheet with the profile's terms over the widget's window; completes once it has closed and the changes
// made in it have their answer.
QCoro::Task<> showGlossarySheet(QWidget* over, QStringList terms);

} // namespace glossary
