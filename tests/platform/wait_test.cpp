/*
 * Checks that test::await hands back a coroutine's result or rethrows its exception, both for a
 * task that has ended before await sees it and for one still waiting.
 */
#include "support/wait.h"

#include <QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QCoro::Task<int> answer(bool failAtOnce, bool suspendFirst)
{
    // A zero timer fires only when the event loop turns, so await receives a task that is still
    // unfinished.
    if (suspendFirst) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
    }
    if (failAtOnce)
        throw std::runtime_error("failed");
    co_return 42;
}

QCoro::Task<> nothing(bool fail)
{
    if (fail)
        throw std::runtime_error("failed");
    co_return;
}

TEST(Await, AnswersTheResultOrRethrowsTheFailureWhetherOrNotTheTaskWaited)
{
    for (const bool suspendFirst : {false, true}) {
        EXPECT_EQ(test::await(answer(false, suspendFirst)), 42);
        EXPECT_THROW(test::await(answer(true, suspendFirst)), std::runtime_error);
    }
    EXPECT_NO_THROW(test::await(nothing(false)));
    EXPECT_THROW(test::await(nothing(true)), std::runtime_error);
}

} // namespace
