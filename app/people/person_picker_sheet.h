#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AppLocalizations;
class PersonPickerState;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The person picker's content in its sheet: the title, the search field, the error and the options, drawn
// from PersonPickerState. A chosen option closes the sheet with {"name", "id"} (no "id" for a typed name or
// the voice's guess).
class PersonPickerSheet final : public QWidget
{
    Q_OBJECT
public:
    PersonPickerSheet(const QString& title, const QString& initial, std::optional<QString> suggestion,
                      std::shared_ptr<const AppLocalizations> l10n, QWidget* parent = nullptr);
    ~PersonPickerSheet() override;

    PersonPickerState* state() const { return state_; }
    QLineEdit* field() const { return field_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void choose(const QString& name, const std::optional<QString>& id);

    std::shared_ptr<const AppLocalizations> l10n_;
    std::optional<QString> suggestion_;
    PersonPickerState* state_;
    QLineEdit* field_;
    QLabel* error_;
    QLabel* emptyNote_;
    QWidget* options_;
    QVBoxLayout* optionsColumn_;
};
