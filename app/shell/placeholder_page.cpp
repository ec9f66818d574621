#include "app/shell/placeholder_page.h"

#include <QWidget>

namespace placeholder_page {

void fill(toolkit::Page* page, const QString& title)
{
    page->appBar()->setTitle(title);
    page->setBody(new QWidget);
}

} // namespace placeholder_page
