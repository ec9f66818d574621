#include "platform/secure_store.h"
#include "platform/replaceable.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

struct JobOutcome
{
    QKeychain::Error error = QKeychain::NoError;
    QString message;
    QString text;
};

// Starts a keychain job and waits for it to finish. The job deletes itself once finished() has been
// delivered, so what it answered is taken while the signal runs.
QCoro::Task<JobOutcome> run(QKeychain::Job* job)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    JobOutcome outcome;
    QObject::connect(job, &QKeychain::Job::finished, job, [&outcome, job] {
        outcome.error = job->error();
        outcome.message = job->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job))
            outcome.text = read->textData();
    });
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return outcome;
}

} // namespace

SecureStore& SecureStore::instance()
{
    return Replaceable<SecureStore, KeychainStore>::get();
}

void SecureStore::setInstance(std::shared_ptr<SecureStore> store)
{
    Replaceable<SecureStore, KeychainStore>::set(std::move(store));
}

QCoro::Task<> SecureStore::ensureWritable()
{
    // A throwaway entry of its own: the stored secrets are never touched by the check.
    const QString probe = QStringLiteral("writable_check");
    const QString value = QStringLiteral("1");
    co_await write(probe, value);
    co_await remove(probe);
}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key)
{
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key);
    const JobOutcome outcome = co_await run(job);
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        throw SecureStoreError(outcome.message);
    co_return outcome.text;
}

QCoro::Task<> KeychainStore::write(QString key, QString value)
{
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key);
    job->setTextData(value);
    const JobOutcome outcome = co_await run(job);
    if (outcome.error != QKeychain::NoError)
        throw SecureStoreError(outcome.message);
}

QCoro::Task<> KeychainStore::remove(QString key)
{
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    const JobOutcome outcome = co_await run(job);
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        throw SecureStoreError(outcome.message);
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
    if (fail || failWrites)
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
