#pragma once

// A guard for tests that drive real parts which can hang the program's own thread (a player deadlocked inside its
// backend): when the event loop has not turned for `limit`, it writes the step the test was at and the state it
// last saw, and aborts the program, so a hang fails within a bounded time and says where it stood instead of
// running into the test runner's time-out. It never lets a hang pass.
#include <QObject>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace test {

class Watchdog
{
public:
    // `describe` runs on the test's thread at each turn of the event loop and says what the test's parts are
    // doing; an empty one says nothing.
    Watchdog(std::chrono::seconds limit, std::function<std::string()> describe = {})
        : limit_(limit), describe_(std::move(describe)), last_(Clock::now())
    {
        beat_.setInterval(200);
        QObject::connect(&beat_, &QTimer::timeout, [this] { beat(); });
        beat_.start();
        thread_ = std::thread([this] { watch(); });
    }
    ~Watchdog()
    {
        {
            std::lock_guard guard(lock_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // The step the test is at now, for the report of a hang.
    void at(std::string step)
    {
        std::lock_guard guard(lock_);
        step_ = std::move(step);
        last_ = Clock::now();
    }

private:
    using Clock = std::chrono::steady_clock;

    void beat()
    {
        std::string state = describe_ ? describe_() : std::string();
        std::lock_guard guard(lock_);
        state_ = std::move(state);
        last_ = Clock::now();
    }
    void watch()
    {
        std::unique_lock guard(lock_);
        while (!done_) {
            if (Clock::now() - last_ >= limit_) {
                std::fprintf(stderr,
                             "HUNG: the event loop has not turned for %lld s. The test was at: %s. Last seen: %s\n",
                             static_cast<long long>(limit_.count()), step_.c_str(), state_.c_str());
                std::fflush(stderr);
                std::abort();
            }
            wake_.wait_until(guard, last_ + limit_, [this] { return done_; });
        }
    }

    const std::chrono::seconds limit_;
    std::function<std::string()> describe_;
    QTimer beat_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    Clock::time_point last_;
    std::string step_ = "starting";
    std::string state_;
    std::thread thread_;
};

} // namespace test
