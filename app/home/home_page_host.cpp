#include "app/home/home_page_host.h"

#include "app/recording/processing_options_sheet.h"
#include "platform/file_dialog.h"
#include "toolkit/controls.h"
#include "toolkit/first_paint.h"
#include "toolkit/layers.h"

#include "app/l10n/gen/app_localizations.h"

QCoro::Task<> HomePageHost::afterFirstPaint()
{
    if (QWidget* shownPage = page())
        co_await toolkit::afterFirstPaint(shownPage);
}

QCoro::Task<ProcessingOptions> HomePageHost::askProcessingOptions(std::shared_ptr<const AppLocalizations> l10n)
{
    QWidget* over = page();
    co_return co_await processing_options::askProcessingOptions(over, *l10n);
}

QCoro::Task<bool> HomePageHost::confirm(QString title, QString body, QString dismiss, QString accept)
{
    QWidget* over = page();
    if (!over)
        co_return false;
    toolkit::AlertSpec spec;
    spec.title = std::move(title);
    spec.body = std::move(body);
    spec.actions.push_back({std::move(dismiss), false});
    spec.actions.push_back({std::move(accept), true, toolkit::Button::Variant::Filled});
    const QVariant answer = co_await toolkit::LayerManager::of(over)->alert(spec);
    co_return answer == QVariant(true);
}

QCoro::Task<QStringList> HomePageHost::chooseFiles(QString title, QString patterns)
{
    QWidget* over = page();
    co_return co_await FileDialog::instance().openFiles(over, std::move(title), std::move(patterns));
}
