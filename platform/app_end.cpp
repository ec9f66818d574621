#include "platform/app_end.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace app_end {

namespace {

struct Ends
{
    std::mutex lock;
    std::vector<std::function<void()>> pending;
};

Ends& ends()
{
    static Ends* const all = new Ends;
    return *all;
}

// One wait of whenChangesSettle(): its call is made once, by the settling or by the limit.
struct Waiter
{
    QPointer<QObject> context;
    std::function<void()> then;
};

struct Changes
{
    int underway = 0;
    std::vector<std::shared_ptr<Waiter>> waiters;
};

Changes& changes()
{
    static Changes* const all = new Changes;
    return *all;
}

void call(const std::shared_ptr<Waiter>& waiter)
{
    if (!waiter->then || !waiter->context)
        return;
    // Two turns later: the page that made the change hands its answer on through the event loop (a later change
    // that waited for this one is resumed on the next turn, and sends at once), and that change is on its way by
    // then.
    QPointer<QObject> context = waiter->context;
    QMetaObject::invokeMethod(
        context,
        [context, then = std::exchange(waiter->then, {})] {
            if (context)
                QMetaObject::invokeMethod(context, then, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace

void add(std::function<void()> finish)
{
    Ends& all = ends();
    const std::lock_guard hold(all.lock);
    all.pending.push_back(std::move(finish));
}

void run()
{
    Ends& all = ends();
    std::vector<std::function<void()>> due;
    {
        const std::lock_guard hold(all.lock);
        due = std::exchange(all.pending, {});
    }
    for (auto end = due.rbegin(); end != due.rend(); ++end)
        (*end)();
}

ChangeUnderway::ChangeUnderway()
{
    ++changes().underway;
}

ChangeUnderway::~ChangeUnderway()
{
    Changes& all = changes();
    if (--all.underway > 0)
        return;
    for (const std::shared_ptr<Waiter>& waiter : std::exchange(all.waiters, {}))
        call(waiter);
}

bool changesUnderway()
{
    return changes().underway > 0;
}

void whenChangesSettle(QObject* context, std::chrono::milliseconds limit, std::function<void()> then)
{
    auto waiter = std::make_shared<Waiter>(Waiter{context, std::move(then)});
    if (!changesUnderway()) {
        call(waiter);
        return;
    }
    changes().waiters.push_back(waiter);
    QTimer::singleShot(limit, context, [waiter] { call(waiter); });
}

} // namespace app_end
