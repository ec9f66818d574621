#include "platform/async.h"

#include <QDebug>
#include <QTimer>

#include <stdexcept>

namespace {

UncaughtErrorHook& hook()
{
    static UncaughtErrorHook h;
    return h;
}

QCoro::Task<> guarded(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}

} // namespace

void detach(QCoro::Task<> task)
{
    // The guarded coroutine owns the task and runs eagerly up to its first suspension; QCoro keeps the
    // frame alive until it completes.
    guarded(std::move(task));
}

void setUncaughtErrorHook(UncaughtErrorHook h)
{
    hook() = std::move(h);
}

QString describeException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void reportUncaughtError(std::exception_ptr error)
{
    const QString message = describeException(error);
    if (hook()) {
        try {
            hook()(message, error);
            return;
        } catch (...) {
            // A failing hook must not take the app down; fall through to the log.
        }
    }
    qWarning().noquote() << "[Tessaline] uncaught error:" << message;
}

void afterWaitingEvents(QObject* context, std::function<void()> then)
{
    // A timer of no interval, unlike a queued call, fires from the loop's timers, once the events queued now have
    // been handled.
    auto* timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, context, [timer, then = std::move(then)] {
        timer->deleteLater();
        then();
    });
    timer->start();
}
