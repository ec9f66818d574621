#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>

// Hands `work` to `launch` (which runs what it is given on some thread of its own) and answers a future
// that finishes there with the work's result or failure.
template <typename Launch, typename T>
QFuture<T> futureOf(Launch launch, std::function<T()> work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    launch([promise, work = std::move(work)] {
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

template <typename Launch>
QFuture<void> futureOf(Launch launch, std::function<void()> work)
{
    return futureOf<Launch, void>(std::move(launch), std::move(work));
}

// Runs work on a worker thread of the shared pool.
inline QFuture<void> inBackground(std::function<void()> work)
{
    return futureOf([](std::function<void()> task) { QThreadPool::globalInstance()->start(std::move(task)); },
                    std::move(work));
}

// The threads that wait: for the sound server's answers, for the loader bringing in the encoder's libraries. The
// shared pool's threads decode records and prepare lists meanwhile, and work queued there would wait behind such a
// wait. A thread that has had nothing to do for a while ends; the pool is never destroyed, as that would wait for
// a server that does not answer.
inline QThreadPool& threadsThatWait()
{
    static QThreadPool* const threads = new QThreadPool;
    return *threads;
}

// Runs work that waits for the sound server on a thread that waits, and answers its result there.
template <typename T>
QFuture<T> waitingForTheServer(std::function<T()> work)
{
    return futureOf([](std::function<void()> task) { threadsThatWait().start(std::move(task)); }, std::move(work));
}
