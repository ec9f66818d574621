#pragma once

#include <QCoroTask>
#include <QCoroFuture>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <functional>

namespace test {

// Runs a task to completion on a nested event loop and answers its result (or rethrows its failure).
template <typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// Spins the event loop until the condition holds, for at most timeoutMs; answers whether it held.
// Waits on real events (replies, signals), never on the passage of time alone.
inline bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace test
