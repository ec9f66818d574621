#pragma once

#include "app/settings/stats_screen_state.h"
#include "toolkit/navigator.h"

#include <memory>

class AppLocalizations;
class QGridLayout;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace toolkit {
class WaitingView;
}

// The journal of notes to self: fifteen weeks of day squares, the oldest week on the leading side, Monday at
// the top, filled where the user talked to Self. It scales as a whole to the width it gets.
class JournalGrid final : public QWidget
{
    Q_OBJECT
public:
    JournalGrid(QDate today, QSet<QString> days, QWidget* parent = nullptr);
    QDate today() const { return today_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QDate today_;
    QSet<QString> days_;
};

// The user's usage statistics: seven figures and the journal of notes to self.
class StatsScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    explicit StatsScreen(QWidget* parent = nullptr, std::shared_ptr<const AppLocalizations> l10n = {});

    StatsScreenState* state() const { return state_; }
    QToolButton* settingsButton() const { return settings_; }
    // The seven figures as shown, value and label, in order; empty before the first data.
    QList<QPair<QString, QString>> tiles() const;
    // The journal card; none while there is nothing to show in it.
    QWidget* journal() const { return journal_; }
    QString waitingText() const;

private:
    void redraw();

    std::shared_ptr<const AppLocalizations> l10n_;
    StatsScreenState* state_;
    QToolButton* settings_;
    QStackedWidget* stack_;
    toolkit::WaitingView* waiting_;
    QWidget* figures_;
    QGridLayout* grid_;
    QVBoxLayout* column_;
    QWidget* journal_ = nullptr;
};
