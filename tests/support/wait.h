#pragma once

#include <QCoroTask>
#include <QCoroFuture>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace test {

namespace detail {

// QCoro's waitFor() never returns when the awaited task fails; these catch the failure so that await() can
// rethrow it.
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
}

inline QCoro::Task<> capture(QCoro::Task<> task, std::exception_ptr& error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

inline QCoro::Task<> noteEnd(QCoro::Task<> task, std::shared_ptr<bool> ended)
{
    try {
        co_await std::move(task);
    } catch (...) {
        ADD_FAILURE() << "a task started by the test failed";
    }
    *ended = true;
}

} // namespace detail

// Starts a task that goes on while the test does (its answer held back by the backend, say); the flag answered
// turns true once the task has ended. QCoro keeps the task until then.
inline std::shared_ptr<const bool> leaveRunning(QCoro::Task<> task)
{
    auto ended = std::make_shared<bool>(false);
    detail::noteEnd(std::move(task), ended);
    return ended;
}

// Runs a task to completion on a nested event loop and answers its result (or rethrows its failure).
template <typename T>
T await(QCoro::Task<T>&& task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::capture(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        QCoro::waitFor(detail::capture(std::move(task), result, error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// Spins the event loop until the condition holds, for at most timeoutMs; answers whether it held.
// Waits on real events (replies, signals), never on the passage of time alone.
inline bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace test
