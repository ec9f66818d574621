#include "platform/async.h"
#include "support/wait.h"

#include <QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QCoro::Task<> failAfterATurn(bool* started)
{
    *started = true;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
    throw std::runtime_error("boom");
}

TEST(Detach, HandsAFailureAfterASuspensionToTheHook)
{
    QString seen;
    setUncaughtErrorHook([&](const QString& message, std::exception_ptr) { seen = message; });
    bool started = false;
    detach(failAfterATurn(&started));
    EXPECT_TRUE(started); // runs at once, up to its first wait
    EXPECT_TRUE(test::spinUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, QStringLiteral("boom"));
    setUncaughtErrorHook({});
}

} // namespace
