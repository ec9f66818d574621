#pragma once

#include "app/detail/local_detail_screen_state.h"
#include "platform/json.h"
#include "toolkit/navigator.h"

#include <QCoroTask>

#include <memory>

class AppLocalizations;
class QStackedWidget;
class QTabBar;

// A meeting kept only on this computer, read-only: minutes and transcript, shared or copied as messaging text,
// or deleted. It leaves with true after a delete, otherwise without a result.
class LocalDetailScreen final : public toolkit::Page, private LocalDetailScreenHost
{
    Q_OBJECT
public:
    // `meeting`: the stored meeting as the local store keeps it; the screen never changes it.
    explicit LocalDetailScreen(Json meeting, QWidget* parent = nullptr);

    const Json meeting;
    LocalDetailScreenState* state() const { return state_; }
    QTabBar* tabs() const { return tabs_; }
    QStackedWidget* pages() const { return pages_; }

    // The app bar's actions, asking first where they need to.
    QCoro::Task<> chooseAndShareText();
    QCoro::Task<> confirmDelete();

private:
    QCoro::Task<> shareText(QString text, QString subject) override;
    QWidget* minutesTab();
    QWidget* transcriptTab();

    std::shared_ptr<const AppLocalizations> l10n_;
    LocalDetailScreenState* state_;
    QTabBar* tabs_;
    QStackedWidget* pages_;
};
