#include "toolkit/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace toolkit {

PullToRefresh::PullToRefresh(QAbstractScrollArea* area) : QObject(area), area_(area)
{
    area->viewport()->installEventFilter(this);
}

PullToRefresh::PullToRefresh(QWidget* view) : QObject(view), area_(nullptr)
{
    // Its labels leave the wheel and the mouse to it.
    view->installEventFilter(this);
}

bool PullToRefresh::eventFilter(QObject*, QEvent* event)
{
    // The viewport also hears of its own teardown, when the area around it is half destroyed: the scroll
    // position is read only for the input that needs it.
    const auto atTop = [this] {
        if (!area_)
            return true;
        const QScrollBar* bar = area_->verticalScrollBar();
        return bar->value() <= bar->minimum();
    };
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int dy = wheel->angleDelta().y();
        if (dy <= 0 || !atTop()) {
            wheelPull_ = 0;
            fired_ = false;
            break;
        }
        wheelPull_ += dy;
        // Two notches of the wheel past the top, as a pull.
        if (!fired_ && wheelPull_ >= 240) {
            fired_ = true;
            wheelPull_ = 0;
            emit refreshRequested();
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        dragFrom_ = e->button() == Qt::LeftButton && atTop() ? int(e->position().y()) : -1;
        break;
    }
    case QEvent::MouseMove:
        if (dragFrom_ >= 0 && int(static_cast<QMouseEvent*>(event)->position().y()) - dragFrom_ > 90) {
            dragFrom_ = -1;
            emit refreshRequested();
        }
        break;
    case QEvent::MouseButtonRelease:
        dragFrom_ = -1;
        break;
    default:
        break;
    }
    return false;
}

} // namespace toolkit
