#pragma once

#include "app/self/self_screen_state.h"
#include "toolkit/navigator.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>

class AppLocalizations;
class DailyReminderSheet;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;
class SelfRowModel;

namespace toolkit {
class Button;
class Chip;
class EmptyState;
class WaitingView;
} // namespace toolkit

namespace daily_reminder {

// The daily prompt's sheet over `over` (the space of notes to self, or Settings): its switch asks for
// notifications before it turns on, its time row picks the time; both are stored at once.
// `state`: the space's own state; none over Settings.
QCoro::Task<> showSheet(QWidget* over, std::shared_ptr<const AppLocalizations> l10n, SelfScreenState* state = nullptr);

} // namespace daily_reminder

// The private space of notes to self: the to-dos, reminders, ideas and decisions the backend found in them,
// and the notes themselves, with a search, a section filter, an order and a button that records a new note.
class SelfScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    explicit SelfScreen(QWidget* parent = nullptr, std::shared_ptr<const AppLocalizations> l10n = {});

    SelfScreenState* state() const { return state_; }
    QListView* list() const { return list_; }
    SelfRowModel* model() const { return model_; }
    QLineEdit* searchField() const { return search_; }
    toolkit::Chip* chip(const QString& section) const;
    QToolButton* sortButton() const { return sort_; }
    QToolButton* bellButton() const { return bell_; }
    QToolButton* completedButton() const { return completed_; }
    toolkit::Button* talkButton() const { return talk_; }
    toolkit::EmptyState* emptyState() const { return empty_; }
    // The text in place of the list before the first data: the error, or empty while loading.
    QString waitingText() const;

    // The user's actions that ask first: the item's menu, the edit dialog, the reminder's date and time, the
    // daily prompt's sheet.
    QCoro::Task<> itemMenu(self_notes::Kind kind, Json item);
    QCoro::Task<> showRelated(Json idea);
    QCoro::Task<> editItem(self_notes::Kind kind, Json item);
    QCoro::Task<> remindMe(QString key, QString title);
    QCoro::Task<> promptSettings();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    void placeTalkButton();
    void clicked(const QModelIndex& index);
    void longPressed(const QPoint& position);

    std::shared_ptr<const AppLocalizations> l10n_;
    SelfScreenState* state_;
    QToolButton* sort_;
    QToolButton* bell_;
    QToolButton* completed_;
    QStackedWidget* stack_;
    toolkit::WaitingView* waiting_;
    QWidget* content_;
    QLineEdit* search_;
    QList<toolkit::Chip*> chips_;
    QStackedWidget* listStack_;
    toolkit::EmptyState* empty_;
    QListView* list_;
    SelfRowModel* model_;
    toolkit::Button* talk_;
    QPoint pressedAt_;
};
