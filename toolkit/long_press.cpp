#include "toolkit/long_press.h"

#include "toolkit/timings.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace toolkit {

LongPress::LongPress(QWidget* target) : QObject(target), target_(target)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        fired_ = true;
        // A button held this long is not clicked when it is let go.
        if (auto* button = qobject_cast<QAbstractButton*>(target_))
            button->setDown(false);
        emit longPressed(pressedAt_);
    });
    target->installEventFilter(this);
    if (auto* view = qobject_cast<QAbstractItemView*>(target->parentWidget()); view && view->viewport() == target) {
        view_ = view;
        view->installEventFilter(this);
    }
}

bool LongPress::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Menu) {
        const QModelIndex current = view_->currentIndex();
        if (!current.isValid())
            return false;
        emit longPressed(view_->visualRect(current).center());
        return true;
    }
    if (watched != target_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            fired_ = false;
            pressedAt_ = e->position().toPoint();
            timer_.start(timings().longPressMs);
        }
        break;
    }
    case QEvent::MouseMove:
        if (timer_.isActive() &&
            (static_cast<QMouseEvent*>(event)->position().toPoint() - pressedAt_).manhattanLength() >
                QApplication::startDragDistance())
            timer_.stop();
        break;
    case QEvent::MouseButtonRelease:
        timer_.stop();
        if (fired_) {
            fired_ = false;
            return true;
        }
        break;
    case QEvent::Hide:
        // Gone from the screen before the press was held long enough (a page came over it): no menu for what
        // cannot be seen.
        timer_.stop();
        break;
    case QEvent::ContextMenu:
        emit longPressed(static_cast<QContextMenuEvent*>(event)->pos());
        return true;
    default:
        break;
    }
    return false;
}

} // namespace toolkit
