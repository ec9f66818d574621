#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AppLocalizations;
class PageRowList;
class PersonPickerState;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The person picker's content in its sheet: the title, the search field, the error and the options, drawn
// from PersonPickerState. The voice's guess and the typed name are rows of their own above the people found,
// who are painted from a model in one list however many the backend finds. A chosen option closes the sheet
// with {"name", "id"} (no "id" for a typed name or the voice's guess). Down from the field goes to the options,
// the arrows move through them and back up to the field, Enter chooses.
class PersonPickerSheet final : public QWidget
{
    Q_OBJECT
public:
    PersonPickerSheet(const QString& title, const QString& initial, std::optional<QString> suggestion,
                      std::shared_ptr<const AppLocalizations> l10n, QWidget* parent = nullptr);
    ~PersonPickerSheet() override;

    PersonPickerState* state() const { return state_; }
    QLineEdit* field() const { return field_; }
    // The people found, one row each, named "pickerPerson".
    PageRowList* people() const { return people_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    void choose(const QString& name, const std::optional<QString>& id);
    // The options in the order the arrows go through them: the rows above the list, then the list.
    QList<QWidget*> stops() const;
    // Moves the focus one option up or down from the widget; up from the first option is the field.
    void step(QWidget* from, bool down);

    std::shared_ptr<const AppLocalizations> l10n_;
    std::optional<QString> suggestion_;
    PersonPickerState* state_;
    QLineEdit* field_;
    QLabel* error_;
    QLabel* emptyNote_;
    QWidget* options_;
    QVBoxLayout* optionsColumn_;
    PageRowList* people_;
};
