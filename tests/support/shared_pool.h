#pragma once

// The shared thread pool, where records are decoded and lists prepared, seen from a test: cut to one thread, so
// that work holding that thread leaves nothing for the work queued after it, and asked whether work queued now
// runs.
#include "support/wait.h"

#include <QThreadPool>

#include <atomic>
#include <memory>

namespace test {

// The shared pool has one thread while this lives; its own count comes back after.
class OneSharedThread
{
public:
    OneSharedThread() : threads_(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    }
    ~OneSharedThread() { QThreadPool::globalInstance()->setMaxThreadCount(threads_); }
    OneSharedThread(const OneSharedThread&) = delete;
    OneSharedThread& operator=(const OneSharedThread&) = delete;

private:
    int threads_;
};

// Whether work queued on the shared pool now runs, the event loop turning meanwhile.
inline bool sharedPoolRuns()
{
    const auto ran = std::make_shared<std::atomic<bool>>(false);
    QThreadPool::globalInstance()->start([ran] { *ran = true; });
    return spinUntil([&] { return ran->load(); });
}

} // namespace test
