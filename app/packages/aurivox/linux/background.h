#pragma once

#include "platform/waiting_threads.h"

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

// Runs work that waits for the sound server on a thread that waits, and answers its result there.
template <typename T>
QFuture<T> waitingForTheServer(std::function<T()> work)
{
    return futureOf([](std::function<void()> task) { waitingThreads().start(std::move(task)); }, std::move(work));
}
