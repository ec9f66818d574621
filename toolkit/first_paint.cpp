#include "toolkit/first_paint.h"

#include "toolkit/completion.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace toolkit {

namespace {

// Completes its completion after the watched widget's first paint (or the fallbacks); goes with the widget.
class PaintWatcher final : public QObject
{
public:
    PaintWatcher(QWidget* widget, std::shared_ptr<Completion> painted) : QObject(widget), painted_(std::move(painted))
    {
        widget->installEventFilter(this);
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
    ~PaintWatcher() override { painted_->complete(false); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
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
        painted_->complete(true);
        deleteLater();
    }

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
