#include "platform/secure_store.h"
#include "platform/async.h"
#include "platform/waiting_threads.h"
#include "platform/replaceable.h"

#include "platform/keychain_module.h"
#include "platform/modules.h"

#include <QCoroFuture>
#include <QPromise>

#include <mutex>
#include <utility>

namespace {

using keychain_module::Operation;
using keychain_module::Outcome;

struct LoadedClient
{
    const keychain_module::Module* module = nullptr;
    QString error;
};

// The keyring's client brings libsecret and GLib's D-Bus with it: some ten libraries to load and relocate, and
// the session bus to find and connect to (where no address is set, GLib starts dbus-launch and waits for it).
// The first keyring call of a start, the stored token's reading right after the window's first frame, did all
// that on the window's thread and held the window for a third of a second and more. It is done once, on a
// worker thread; the calls wait for it without holding their thread.
QFuture<LoadedClient> loadedClient()
{
    static std::mutex lock;
    static QFuture<LoadedClient> loading;
    static bool started = false;
    const std::lock_guard guard(lock);
    if (std::exchange(started, true))
        return loading;
    auto promise = std::make_shared<QPromise<LoadedClient>>();
    loading = promise->future();
    promise->start();
    waitingThreads().start([promise] {
        LoadedClient client;
        std::string error;
        using Entry = const keychain_module::Module* (*)();
        auto entry = reinterpret_cast<Entry>(modules::entryOf(reinterpret_cast<const void*>(&SecureStore::instance),
                                                              "libtessaline_keychain.so", "tessaline_keychain_module", error));
        if (entry) {
            client.module = entry();
            client.module->prepare();
        } else {
            client.error = QStringLiteral("the keyring's client cannot be loaded: ") + QString::fromStdString(error);
        }
        promise->addResult(std::move(client));
        promise->finish();
    });
    return loading;
}

// Runs one keyring operation and waits for its answer.
QCoro::Task<Outcome> run(Operation operation, const QString& service, const QString& key, const QString& value = {})
{
    QFuture<LoadedClient> loading = loadedClient();
    const LoadedClient client = co_await loading;
    if (!client.module)
        throw SecureStoreError(client.error);
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> answer = promise->future();
    promise->start();
    client.module->run(operation, service, key, value, [promise](Outcome outcome) {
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
