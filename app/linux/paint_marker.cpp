#include "app/linux/paint_marker.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace paint_marker {

namespace {

class FirstListPaint final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || done_)
            return false;
        auto* view = qobject_cast<QAbstractItemView*>(watched->parent());
        if (!view || view->viewport() != watched || !view->model() || view->model()->rowCount() == 0)
            return false;
        done_ = true;
        const int rows = view->model()->rowCount();
        // The paint runs right after this filter and the window is flushed in the same pass; the next turn
        // of the event loop comes after both.
        QTimer::singleShot(0, this, [this, rows] {
            std::printf("%s rows=%d\n", kMarker, rows);
            std::fflush(stdout);
            qApp->removeEventFilter(this);
            deleteLater();
        });
        return false;
    }

private:
    bool done_ = false;
};

} // namespace

void installWhenAsked()
{
    if (qEnvironmentVariableIsEmpty("TESSALINE_PAINT_MARKER"))
        return;
    qApp->installEventFilter(new FirstListPaint(qApp));
}

} // namespace paint_marker
