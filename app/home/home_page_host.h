#pragma once

#include "app/home/home_host.h"
#include "app/common/page_host.h"

// The home page's side of HomeScreenHost: the sheets and dialogs in the page's window.
class HomePageHost : public PageHost, public HomeScreenHost
{
public:
    explicit HomePageHost(QWidget* page) : PageHost(page) {}

    bool shown() const override { return PageHost::shown(); }
    QCoro::Task<QVariant> push(toolkit::Page* page) override { return PageHost::push(page); }
    void open(toolkit::Page* page) override { PageHost::open(page); }
    void closeAboveHome() override { PageHost::closeAboveHome(); }
    QCoro::Task<> shareFiles(QStringList files, QString subject) override
    {
        return PageHost::shareFiles(std::move(files), std::move(subject));
    }

    QCoro::Task<> afterFirstPaint() override;
    QCoro::Task<ProcessingOptions> askProcessingOptions(std::shared_ptr<const AppLocalizations> l10n) override;
    QCoro::Task<bool> confirm(QString title, QString body, QString dismiss, QString accept) override;
    QCoro::Task<QStringList> chooseFiles(QString title, QString patterns) override;
};
