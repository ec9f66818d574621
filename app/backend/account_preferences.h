#pragma once

#include "platform/preferences.h"

#include <QString>

#include <memory>

// The preferences as App sees them: the choices that belong to an account (the imports still to finish, the
// team recordings go to, the remembered processing options, when meetings began to be kept only here, the
// planned meeting reminders) are kept in the folder of the account signed in now, everything else in the
// store of this computer. Another account signing in brings its own; the first time an account is opened,
// such choices that an earlier version kept for the computer move to it.
class AccountPreferences final : public Preferences
{
public:
    // `computer`: the store of this computer, which also says who is signed in (`user_id`).
    explicit AccountPreferences(std::shared_ptr<Preferences> computer);
    ~AccountPreferences() override;

    // Whether a key belongs to an account.
    static bool belongsToAccount(const QString& key);
    // Makes the per-user store of this computer, wrapped so, the preferences of App.
    static void install();

    std::optional<bool> getBool(const QString& key) const override;
    std::optional<qint64> getInt(const QString& key) const override;
    std::optional<QString> getString(const QString& key) const override;
    std::optional<QStringList> getStringList(const QString& key) const override;
    bool contains(const QString& key) const override;
    void setBool(const QString& key, bool value) override;
    void setInt(const QString& key, qint64 value) override;
    void setString(const QString& key, const QString& value) override;
    void setStringList(const QString& key, const QStringList& value) override;
    void remove(const QString& key) override;
    bool sync() override;

private:
    Preferences& storeFor(const QString& key) const;

    std::shared_ptr<Preferences> computer_;
    mutable QString openFor_;
    mutable std::unique_ptr<Preferences> account_;
};
