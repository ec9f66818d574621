/*
 * Feeds one worker thread from a queue that callers fill under mutex_; run() takes one task at a
 * time and calls it with the lock released, so a running task can queue others.
 */
#include "app/packages/aurivox/linux/serial_queue.h"

#include <pthread.h>

SerialQueue::SerialQueue(const std::string& name)
{
    thread_ = std::thread([this] { run(); });
    // The call refuses a longer name with ERANGE instead of shortening it, hence the cut.
    pthread_setname_np(thread_.native_handle(), name.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void SerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& task)
{
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        tasks_.push_back([&] {
            if (task)
                task();
            std::lock_guard doneLock(doneMutex);
            done = true;
            // Signalled with doneMutex still held: the waiter cannot wake, return and destroy
            // these locals before notify_all() is done with them.
            doneWake.notify_all();
        });
    }
    wake_.notify_one();
    std::unique_lock doneLock(doneMutex);
    doneWake.wait(doneLock, [&] { return done; });
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (stopping_)
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}
