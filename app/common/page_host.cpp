#include "app/common/page_host.h"

#include "app/common/navigation.h"
#include "platform/share_service.h"
#include "toolkit/navigator.h"

PageHost::PageHost(QWidget* page) : page_(page) {}

toolkit::Navigator* PageHost::navigator() const
{
    return page_ ? toolkit::Navigator::of(page_) : nullptr;
}

QCoro::Task<QVariant> PageHost::push(toolkit::Page* page)
{
    QPointer<toolkit::Navigator> on = navigator();
    if (!on) {
        delete page;
        co_return QVariant();
    }
    co_return co_await on->push(page);
}

void PageHost::open(toolkit::Page* page)
{
    navigation::open(navigator(), page);
}

void PageHost::closeAboveHome()
{
    if (toolkit::Navigator* on = navigator(); on && on->depth() > 0)
        navigation::closeAboveHome(on->pageAt(0));
}

QCoro::Task<> PageHost::shareFiles(QStringList files, QString subject)
{
    co_await ShareService::instance().shareFiles(page_, std::move(files), std::move(subject));
}
