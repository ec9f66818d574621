#include "platform/secure_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

std::shared_ptr<SecureStore>& current()
{
    static std::shared_ptr<SecureStore> store;
    return store;
}

// Starts a keychain job and waits for it to finish. The job deletes itself after finished().
QCoro::Task<> runJob(QKeychain::Job* job)
{
    job->setAutoDelete(true);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

} // namespace

SecureStore& SecureStore::instance()
{
    auto& store = current();
    if (!store)
        store = std::make_shared<KeychainStore>();
    return *store;
}

void SecureStore::setInstance(std::shared_ptr<SecureStore> store)
{
    current() = std::move(store);
}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key)
{
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key);
    job->setInsecureFallback(false);
    // The job is deleted once finished() has been delivered, so keep what it answered first.
    QKeychain::Error error = QKeychain::NoError;
    QString text;
    QString message;
    QObject::connect(job, &QKeychain::Job::finished, job, [&] {
        error = job->error();
        text = job->textData();
        message = job->errorString();
    });
    co_await runJob(job);
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (error != QKeychain::NoError)
        throw SecureStoreError(message);
    co_return text;
}

QCoro::Task<> KeychainStore::write(QString key, QString value)
{
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key);
    job->setTextData(value);
    job->setInsecureFallback(false);
    QKeychain::Error error = QKeychain::NoError;
    QString message;
    QObject::connect(job, &QKeychain::Job::finished, job, [&] {
        error = job->error();
        message = job->errorString();
    });
    co_await runJob(job);
    if (error != QKeychain::NoError)
        throw SecureStoreError(message);
}

QCoro::Task<> KeychainStore::remove(QString key)
{
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    job->setInsecureFallback(false);
    QKeychain::Error error = QKeychain::NoError;
    QString message;
    QObject::connect(job, &QKeychain::Job::finished, job, [&] {
        error = job->error();
        message = job->errorString();
    });
    co_await runJob(job);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        throw SecureStoreError(message);
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    if (fail)
        throw SecureStoreError(QStringLiteral("secure store unavailable"));
    const auto it = values.constFind(key);
    co_return it == values.constEnd() ? std::nullopt : std::optional(*it);
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    if (fail)
        throw SecureStoreError(QStringLiteral("secure store unavailable"));
    values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    if (fail)
        throw SecureStoreError(QStringLiteral("secure store unavailable"));
    values.remove(key);
    co_return;
}
