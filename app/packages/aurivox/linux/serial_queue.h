#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// A worker thread that runs tasks one after another in the order they were handed over.
//
// Threads: async() and sync() may be called from any thread but the queue's own (sync() there would
// wait for itself). Destroying the queue waits for the running task and drops the tasks not yet started.
class SerialQueue final
{
public:
    // The name labels the thread (cut to the 15 characters that the system keeps).
    explicit SerialQueue(const std::string& name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Hands a task over and returns at once.
    void async(std::function<void()> task);
    // Runs a task (or nothing) after every task handed over before it, and waits until it has run.
    void sync(const std::function<void()>& task = {});

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};
