#pragma once

#include "app/reminders/notifier.h"
#include "platform/clock.h"
#include "platform/folders.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

namespace test {

// One test's notification service as at the start of a process: the device in `zone`, the schedule in a folder
// of its own, the clock standing at `now` until the test moves it. Undone when it goes.
class NotifierSandbox
{
public:
    explicit NotifierSandbox(const QDateTime& now, const char* zone = "Europe/Berlin")
        : clock(std::make_shared<FakeClock>(now))
    {
        qputenv("TZ", zone);
        tzset();
        EXPECT_TRUE(dir.isValid());
        folders::setAppDataOverride(dir.path());
        Clock::setInstance(clock);
        Notifier::reset();
    }
    ~NotifierSandbox()
    {
        Notifier::reset();
        Clock::setInstance(nullptr);
        folders::setAppDataOverride({});
    }
    NotifierSandbox(const NotifierSandbox&) = delete;
    NotifierSandbox& operator=(const NotifierSandbox&) = delete;

    QTemporaryDir dir;
    std::shared_ptr<FakeClock> clock;
};

} // namespace test
