#include "toolkit/first_paint.h"

#include "toolkit/completion.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace toolkit {

namespace {

// Completes its completion after the watched widget's first paint (or the fallbacks); goes with the widget.
class PaintWatcher final : public QObject
{
public:
    PaintWatcher(QWidget* widget, std::shared_ptr<Completion> painted)
        : QObject(widget), widget_(widget), painted_(std::move(painted))
    {
        // Opaque children that cover the widget are painted in its place: the paint of any of them counts.
        qApp->installEventFilter(this);
        fallback_.setSingleShot(true);
        fallback_.setInterval(kFirstPaintFallbackMs);
        connect(&fallback_, &QTimer::timeout, this, &PaintWatcher::finish);
        QTimer::singleShot(0, this, [this, widget] {
            if (!widget->isVisible())
                finish();
            else if (!seen_)
                fallback_.start();
        });
    }
    ~PaintWatcher() override
    {
        qApp->removeEventFilter(this);
        painted_->complete(false);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || seen_ || !watched->isWidgetType())
            return false;
        auto* painted = static_cast<QWidget*>(watched);
        if (painted == widget_ || widget_->isAncestorOf(painted)) {
            seen_ = true;
            fallback_.stop();
            // The paint runs right after this filter and the window is flushed in the same pass; the next turn
            // of the event loop comes after both.
            QTimer::singleShot(0, this, &PaintWatcher::finish);
        }
        return false;
    }

private:
    void finish()
    {
        qApp->removeEventFilter(this);
        painted_->complete(true);
        deleteLater();
    }

    QWidget* widget_;
    std::shared_ptr<Completion> painted_;
    QTimer fallback_;
    bool seen_ = false;
};

} // namespace

QCoro::Task<bool> afterFirstPaint(QWidget* widget)
{
    if (!widget)
        co_return false;
    const std::shared_ptr<Completion> painted = Completion::create();
    new PaintWatcher(widget, painted);
    const QVariant result = co_await painted->wait();
    co_return result.toBool();
}

} // namespace toolkit
