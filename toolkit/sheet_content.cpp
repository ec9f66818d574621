#include "toolkit/sheet_content.h"

#include "toolkit/layers.h"

#include <QCoreApplication>
#include <QLayout>
#include <QResizeEvent>
#include <QTimer>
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

void refitSheetLater(QWidget* content)
{
    QTimer::singleShot(0, content, [content] {
        Layer* layer = Layer::of(content);
        if (!layer || layer->isClosing())
            return;
        if (QLayout* layout = content->layout())
            layout->activate();
        // The layer places its panel whenever it is resized.
        QResizeEvent resize(layer->size(), layer->size());
        QCoreApplication::sendEvent(layer, &resize);
    });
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
