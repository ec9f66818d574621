#include "app/linux/paint_marker.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace paint_marker {

namespace {

double milliseconds(const timeval& t)
{
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}

void printStartCpu()
{
    rusage all{};
    rusage window{};
    getrusage(RUSAGE_SELF, &all);
    getrusage(RUSAGE_THREAD, &window);
    std::printf("%s ms=%.1f ui_ms=%.1f\n", kStartCpu, milliseconds(all.ru_utime) + milliseconds(all.ru_stime),
                milliseconds(window.ru_utime) + milliseconds(window.ru_stime));
}

// Since the marker was installed, near the start of main.
QElapsedTimer& sinceStart()
{
    static QElapsedTimer timer;
    return timer;
}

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
            printStartCpu();
            std::printf("%s rows=%d\n", kMarker, rows);
            if (!qEnvironmentVariableIsEmpty("TESSALINE_STALL_PROBE"))
                std::printf("%s at=%lld\n", kMarker, sinceStart().elapsed());
            std::fflush(stdout);
            qApp->removeEventFilter(this);
            deleteLater();
        });
        return false;
    }

private:
    bool done_ = false;
};

// A timer due every millisecond from the end of the window's first frame on: the longest gap between two of its
// firings is the longest time the window could not paint or answer. The first frame itself (its paint and the
// flush, which the start's timing already holds) is told apart, as "ui-first-frame ms=<from its first paint event
// to the next turn of the event loop>".
class StallProbe final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || frame_.isValid())
            return false;
        qApp->removeEventFilter(this);
        frame_.start();
        QTimer::singleShot(0, this, [this] {
            std::printf("%s ms=%.1f at=%lld\n", kFirstFrame, double(frame_.nsecsElapsed()) / 1e6,
                        sinceStart().elapsed());
            std::fflush(stdout);
            startTicking();
        });
        return false;
    }

private:
    void startTicking()
    {
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.setInterval(1);
        connect(&tick_, &QTimer::timeout, this, [this] {
            const double gap = double(since_.nsecsElapsed()) / 1e6;
            since_.restart();
            if (everyHold_ && gap > kFrameMs) {
                std::printf("%s ms=%.1f at=%lld mono=%lld\n", kHold, gap, sinceStart().elapsed(),
                            since_.msecsSinceReference());
                std::fflush(stdout);
            }
            if (gap <= longest_)
                return;
            longest_ = gap;
            std::printf("%s ms=%.1f at=%lld\n", kStall, gap, sinceStart().elapsed());
            std::fflush(stdout);
        });
        since_.start();
        tick_.start();
    }

    static constexpr double kFrameMs = 16;
    QElapsedTimer frame_;
    QTimer tick_;
    QElapsedTimer since_;
    double longest_ = 0;
    const bool everyHold_ = qgetenv("TESSALINE_STALL_PROBE") == "all";
};

} // namespace

void installWhenAsked()
{
    if (qEnvironmentVariableIsEmpty("TESSALINE_PAINT_MARKER"))
        return;
    sinceStart().start();
    qApp->installEventFilter(new FirstListPaint(qApp));
    if (!qEnvironmentVariableIsEmpty("TESSALINE_STALL_PROBE"))
        qApp->installEventFilter(new StallProbe(qApp));
}

} // namespace paint_marker
