#include "platform/keychain_module.h"

#include <qt6keychain/keychain.h>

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

} // namespace

extern "C" __attribute__((visibility("default"))) const keychain_module::Module* tessaline_keychain_module()
{
    static const keychain_module::Module module{&run};
    return &module;
}
