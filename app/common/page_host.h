#pragma once

#include "app/common/screen_host.h"

#include <QPointer>
#include <QWidget>

namespace toolkit {
class Navigator;
}

// A page's side of ScreenHost: pushes on the navigator the page is shown on and shows the sheets in its window.
// It follows the page and does nothing once the page has gone.
class PageHost : public ScreenHost
{
public:
    explicit PageHost(QWidget* page);

    bool shown() const override { return !page_.isNull(); }
    QCoro::Task<QVariant> push(toolkit::Page* page) override;
    void open(toolkit::Page* page) override;
    void closeAboveHome() override;
    QCoro::Task<> shareFiles(QStringList files, QString subject) override;

protected:
    // The page; none once it has gone.
    QWidget* page() const { return page_; }
    // The navigator the page is shown on (home may be shown inside the root gate's page); none once it has gone.
    toolkit::Navigator* navigator() const;

private:
    QPointer<QWidget> page_;
};
