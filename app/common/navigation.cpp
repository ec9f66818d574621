#include "app/common/navigation.h"

#include "platform/async.h"
#include "toolkit/layers.h"
#include "toolkit/navigator.h"
#include "toolkit/snackbar.h"

#include <QPointer>

namespace {

QCoro::Task<> push(QPointer<toolkit::Navigator> navigator, toolkit::Page* page)
{
    if (navigator)
        co_await navigator->push(page);
    else
        delete page;
}

} // namespace

namespace navigation {

void open(toolkit::Navigator* navigator, toolkit::Page* page)
{
    detach(push(navigator, page));
}

void closeAboveHome(toolkit::Page* home)
{
    if (!home)
        return;
    // The overlays first: a page's dialog may hold on to its page until it has closed.
    toolkit::LayerManager::of(home)->closeAll();
    if (toolkit::Navigator* navigator = home->navigator())
        navigator->popToFirst();
}

void showMessage(const QWidget* anywhere, const QString& text, int durationMs)
{
    if (!anywhere)
        return;
    toolkit::SnackbarSpec spec;
    spec.text = text;
    spec.durationMs = durationMs;
    toolkit::LayerManager::of(anywhere)->snackbars().show(spec);
}

void hideMessage(const QWidget* anywhere)
{
    if (anywhere)
        toolkit::LayerManager::of(anywhere)->snackbars().hideCurrent();
}

} // namespace navigation
