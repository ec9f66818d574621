#include "toolkit/completion.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace toolkit {

struct Completion::Awaiter
{
    Completion* completion;

    bool await_ready() const noexcept { return completion->done_; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { completion->waiter_ = waiter; }
    QVariant await_resume() const { return completion->value_; }
};

void Completion::complete(const QVariant& value)
{
    if (done_)
        return;
    done_ = true;
    value_ = value;
    if (!waiter_)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = shared_from_this()] {
            if (auto waiter = std::exchange(self->waiter_, {}))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

QCoro::Task<QVariant> Completion::wait()
{
    // The shared pointer keeps the state alive across the wait, whoever else lets go of it. It and the awaiter
    // are named locals, not temporaries inside the co_await: g++ 12 may destroy such temporaries twice.
    const std::shared_ptr<Completion> self = shared_from_this();
    Awaiter awaiter{self.get()};
    co_return co_await awaiter;
}

} // namespace toolkit
