#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

// A failure of the credential store (no Secret Service, a locked keyring, a refused write).
class SecureStoreError : public std::runtime_error
{
public:
    explicit SecureStoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The system's secure credential store. Secrets never touch disk outside it, and there is no plaintext
// fallback: when the Secret Service is missing, writes fail and reads answer nothing.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    // The stored secret, or nothing when none is stored. Throws SecureStoreError when the store fails.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Throws SecureStoreError when the secret could not be stored.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing an absent secret succeeds. Throws SecureStoreError when the store fails.
    virtual QCoro::Task<> remove(QString key) = 0;
    // Throws SecureStoreError unless a secret can be stored now. A reading that finds nothing does not tell:
    // a keyring without a default collection reads as empty and refuses every write.
    virtual QCoro::Task<> ensureWritable();

    static SecureStore& instance();
    // Replaces the store (tests); null restores the keychain.
    static void setInstance(std::shared_ptr<SecureStore> store);
};

// QtKeychain over the Secret Service, under the service name "Tessaline".
class KeychainStore final : public SecureStore
{
public:
    explicit KeychainStore(QString service = QStringLiteral("Tessaline")) : service_(std::move(service)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString service_;
};

// In memory, for tests; can be told to fail.
class MemorySecureStore final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QHash<QString, QString> values;
    bool fail = false;
    // Reads answer, writes fail: a keyring without a collection to write into.
    bool failWrites = false;
};
