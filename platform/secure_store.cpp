#include "platform/secure_store.h"
#include "platform/replaceable.h"

#include "platform/keychain_module.h"
#include "platform/modules.h"

#include <QCoroFuture>
#include <QPromise>

#include <mutex>

namespace {

using keychain_module::Operation;
using keychain_module::Outcome;

const keychain_module::Module& keychain()
{
    static std::mutex lock;
    static const keychain_module::Module* loaded = nullptr;
    const std::lock_guard guard(lock);
    if (loaded)
        return *loaded;
    std::string error;
    using Entry = const keychain_module::Module* (*)();
    auto entry = reinterpret_cast<Entry>(modules::entryOf(reinterpret_cast<const void*>(&SecureStore::instance),
                                                          "libtessaline_keychain.so", "tessaline_keychain_module", error));
    if (!entry)
        throw SecureStoreError(QStringLiteral("the keyring's client cannot be loaded: ") + QString::fromStdString(error));
    loaded = entry();
    return *loaded;
}

// Runs one keyring operation and waits for its answer.
QCoro::Task<Outcome> run(Operation operation, const QString& service, const QString& key, const QString& value = {})
{
    const keychain_module::Module& module = keychain();
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> answer = promise->future();
    promise->start();
    module.run(operation, service, key, value, [promise](Outcome outcome) {
        promise->addResult(std::move(outcome));
        promise->finish();
    });
    co_return co_await answer;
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
    const Outcome outcome = co_await run(Operation::read, service_, key);
    if (outcome.kind == Outcome::notFound)
        co_return std::nullopt;
    if (outcome.kind != Outcome::ok)
        throw SecureStoreError(outcome.message);
    co_return outcome.text;
}

QCoro::Task<> KeychainStore::write(QString key, QString value)
{
    const Outcome outcome = co_await run(Operation::write, service_, key, value);
    if (outcome.kind != Outcome::ok)
        throw SecureStoreError(outcome.message);
}

QCoro::Task<> KeychainStore::remove(QString key)
{
    const Outcome outcome = co_await run(Operation::remove, service_, key);
    if (outcome.kind == Outcome::failed)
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
