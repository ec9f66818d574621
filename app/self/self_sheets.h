#pragma once

#include "app/self/self_screen_state.h"

#include <QTime>
#include <QWidget>

class AppLocalizations;
class QAbstractButton;
class QLabel;
class QPlainTextEdit;

// The sheet of the daily prompt: its switch and the time row. It only shows; the screen asks and stores.
class DailyReminderSheet final : public QWidget
{
    Q_OBJECT
public:
    DailyReminderSheet(DailyPrompt prompt, const AppLocalizations& l10n, QWidget* parent = nullptr);

    // Shows the values; the time row can be clicked only while on.
    void setValues(bool on, QTime time);
    bool on() const { return on_; }
    QTime time() const { return time_; }

    QAbstractButton* toggle() const { return switch_; }
    QAbstractButton* timeRow() const { return timeRow_; }
    // The time as it reads on the row.
    QString timeText() const;

signals:
    // The user flipped the switch (the switch itself stays until setValues() is called).
    void switchFlipped(bool on);
    void timeRowClicked();

private:
    QString localeTag_;
    QAbstractButton* switch_;
    QAbstractButton* timeRow_;
    QLabel* timeValue_;
    bool on_ = false;
    QTime time_;
};

// The dialog that edits an item's text: a multi-line field, Cancel and Save (which closes with the text).
class EditItemForm final : public QWidget
{
    Q_OBJECT
public:
    EditItemForm(const QString& text, const AppLocalizations& l10n, QWidget* parent = nullptr);
    QPlainTextEdit* field() const { return field_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* field_;
};

namespace self_sheets {

// The menu of an item: pin or unpin, related ideas (ideas only), edit, delete. Each row closes the sheet with
// its choice: "pin", "related", "edit", "delete".
QWidget* itemMenu(bool pinned, bool idea, const AppLocalizations& l10n);

// The sheet of an idea's related ideas: its heading, then one row per idea (closing the sheet with the row's
// place in `ideas`), or the line that says nothing is related yet.
QWidget* relatedSheet(const std::vector<Json>& ideas, const AppLocalizations& l10n);

} // namespace self_sheets
