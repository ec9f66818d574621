#include "toolkit/sheet_content.h"

#include "toolkit/layers.h"

#include <QLayout>
#include <QPointer>

namespace toolkit {

QCoro::Task<QVariant> showTallSheet(QWidget* over, QWidget* content)
{
    QPointer<QWidget> guard(over);
    LayerManager* layers = over ? LayerManager::of(over) : nullptr;
    if (!layers) {
        delete content;
        co_return QVariant();
    }
    SheetOptions options;
    options.scrollControlled = true;
    const QVariant answer = co_await layers->showSheet(content, options);
    co_return guard ? answer : QVariant();
}

void clearLayoutLater(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace toolkit
