#pragma once

#include <QString>

#include <functional>

// The keyring's client (QtKeychain over the Secret Service) is a module of its own, libtessaline_keychain.so,
// loaded by KeychainStore at its first call, so that a start loads neither it nor what it brings. This is what
// the module exports, through tessaline_keychain_module().
namespace keychain_module {

enum class Operation { read, write, remove };

struct Outcome
{
    enum Kind { ok, notFound, failed };
    Kind kind = failed;
    QString message; // the keyring's reason, when it failed
    QString text;    // the secret a read found
};

struct Module
{
    // Starts one operation on the entry `key` of `service` (`value` is what a write stores) and calls `done`
    // once, on the calling thread's event loop, when the keyring has answered.
    void (*run)(Operation operation, const QString& service, const QString& key, const QString& value,
                std::function<void(Outcome)> done);
    // Does, on the thread that loaded the module, what the first operation would otherwise do on its own
    // thread: loads the Secret Service's library and connects to the session bus.
    void (*prepare)();
};

} // namespace keychain_module

extern "C" const keychain_module::Module* tessaline_keychain_module();
