#pragma once

// The test backend serving from a thread of its own: its reads and writes of a 5 MB answer then never wait for
// the thread the measured page or client runs on, nor hold it, and what a benchmark measures is the program's part.
#include "backend/test_backend.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

namespace bench {

class BackendThread
{
public:
    // Makes the backend on its thread and sets its routes there, before the first request can come.
    explicit BackendThread(const std::function<void(testbackend::TestBackend&)>& routes)
    {
        thread_.setObjectName(QStringLiteral("test backend"));
        thread_.start();
        context_->moveToThread(&thread_);
        QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
        onItsThread([&] {
            backend_ = std::make_unique<testbackend::TestBackend>();
            backend_->setKeepLog(false);
            routes(*backend_);
            baseUrl_ = backend_->baseUrl();
        });
    }
    ~BackendThread()
    {
        onItsThread([&] { backend_.reset(); });
        thread_.quit();
        thread_.wait();
    }
    BackendThread(const BackendThread&) = delete;
    BackendThread& operator=(const BackendThread&) = delete;

    QString baseUrl() const { return baseUrl_; }
    // Adds or changes routes, on the backend's thread.
    void routes(const std::function<void(testbackend::TestBackend&)>& change)
    {
        onItsThread([&] { change(*backend_); });
    }

private:
    void onItsThread(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(context_, work, Qt::BlockingQueuedConnection);
    }

    QThread thread_;
    QObject* context_ = new QObject;
    std::unique_ptr<testbackend::TestBackend> backend_;
    QString baseUrl_;
};

} // namespace bench
