#include "platform/keychain_module.h"

#include <qt6keychain/keychain.h>

#include <dlfcn.h>

namespace {

QKeychain::Job* jobFor(keychain_module::Operation operation, const QString& service, const QString& value)
{
    switch (operation) {
    case keychain_module::Operation::read:
        return new QKeychain::ReadPasswordJob(service);
    case keychain_module::Operation::write: {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setTextData(value);
        return job;
    }
    case keychain_module::Operation::remove:
        return new QKeychain::DeletePasswordJob(service);
    }
    return nullptr;
}

// The job deletes itself once finished() has been delivered, so what it answered is taken while the signal runs.
void run(keychain_module::Operation operation, const QString& service, const QString& key, const QString& value,
         std::function<void(keychain_module::Outcome)> done)
{
    QKeychain::Job* job = jobFor(operation, service, value);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job* finished) {
        keychain_module::Outcome outcome;
        if (finished->error() == QKeychain::NoError)
            outcome.kind = keychain_module::Outcome::ok;
        else if (finished->error() == QKeychain::EntryNotFound)
            outcome.kind = keychain_module::Outcome::notFound;
        outcome.message = finished->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
            outcome.text = read->textData();
        done(std::move(outcome));
    });
    job->start();
}

// QtKeychain loads libsecret itself at its first operation, and libsecret connects to the session bus through
// GLib. Both are done here first, where the module is loaded: the library stays loaded, and the bus connection
// GLib keeps for the process is held, so that the operations find both ready. Without libsecret or a bus this
// does nothing, and the operations report what they find.
void prepare()
{
    void* secret = dlopen("libsecret-1.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!secret)
        return;
    using BusGet = void* (*)(int type, void* cancellable, void** error);
    using ErrorFree = void (*)(void* error);
    constexpr int kSessionBus = 2; // G_BUS_TYPE_SESSION
    auto busGet = reinterpret_cast<BusGet>(dlsym(secret, "g_bus_get_sync"));
    auto errorFree = reinterpret_cast<ErrorFree>(dlsym(secret, "g_error_free"));
    if (!busGet || !errorFree)
        return;
    void* error = nullptr;
    // Never released: GLib hands every later caller this same connection while someone holds it.
    static void* const held = busGet(kSessionBus, nullptr, &error);
    Q_UNUSED(held);
    if (error)
        errorFree(error);
}

} // namespace

extern "C" __attribute__((visibility("default"))) const keychain_module::Module* tessaline_keychain_module()
{
    static const keychain_module::Module module{&run, &prepare};
    return &module;
}
