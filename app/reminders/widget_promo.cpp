#include "app/reminders/widget_promo.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"
#include "platform/preferences.h"

#include <QPointer>
#include <QWidget>

bool WidgetPromo::showing = false;

namespace {

const QString shownKey = QStringLiteral("widget_promo_shown");
const QString micIcon = QStringLiteral("audio-input-microphone-symbolic");
const QString selfIcon = QStringLiteral("user-available-symbolic");

// Clears the flag however the sheet ends.
struct ShowingFlag
{
    ShowingFlag() { WidgetPromo::showing = true; }
    ~ShowingFlag() { WidgetPromo::showing = false; }
    ShowingFlag(const ShowingFlag&) = delete;
    ShowingFlag& operator=(const ShowingFlag&) = delete;
};

} // namespace

QCoro::Task<> WidgetPromo::maybeShow(QWidget* screen, int count)
{
    if (count < 2 || showing)
        co_return;
    Preferences& preferences = Preferences::instance();
    if (preferences.getBool(shownKey) == true)
        co_return;
    QPointer<QWidget> page(screen);
    const ShowingFlag flag;
    // Counted before the sheet opens: a promotion dismissed at once, or cut short by the end of the app, is
    // never shown again.
    preferences.setBool(shownKey, true);
    preferences.sync();
    if (!page)
        co_return;
    const auto l10n = l10n::systemL10n();
    const QString body = l10n->widgetPromoIos();
    const QString title = l10n->widgetPromoTitle();
    co_await sheet(page, body, micIcon, title);
}

QCoro::Task<> WidgetPromo::showSelf(QWidget* screen)
{
    if (showing)
        co_return;
    const ShowingFlag flag;
    const auto l10n = l10n::systemL10n();
    const QString body = l10n->selfWidgetPromoIos();
    const QString title = l10n->selfWidgetPromoTitle();
    co_await sheet(screen, body, selfIcon, title);
}

QCoro::Task<> WidgetPromo::sheet(QWidget*, QString, QString, QString)
{
    // Nothing to explain: a Linux desktop has no home-screen widgets to add.
    co_return;
}
