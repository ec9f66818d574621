#pragma once

#include <QThreadPool>

// Threads for work that waits long on something outside the program: a child process, a bus or a sound server
// that may not answer, the loader bringing in a module's libraries. The shared pool (QThreadPool::globalInstance())
// decodes records and prepares lists, and work queued there would wait behind such a wait. A thread that has had
// nothing to do for a while ends; the pool is never destroyed, as that would wait for whatever hangs.
// Header-only, so that the capture plug-in, which does not link the platform library, waits on the same threads.
inline QThreadPool& waitingThreads()
{
    static QThreadPool* const threads = [] {
        auto* pool = new QThreadPool;
        // They wait rather than compute: more of them than cores is no burden.
        pool->setMaxThreadCount(16);
        return pool;
    }();
    return *threads;
}
