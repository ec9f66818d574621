#include "app/backend/account_preferences.h"

#include "app/backend/preference_keys.h"
#include "app/backend/account_files.h"

#include <QSet>

namespace {

const QSet<QString>& accountKeys()
{
    static const QSet<QString> keys{
        preference_keys::kPendingImportPaths.name(),    preference_keys::kRecordTeamId.name(),
        preference_keys::kLocalOnlySince.name(),        preference_keys::kProcessingOptionsRemembered.name(),
        preference_keys::kProcessingTier.name(),        preference_keys::kProcessingLanguage.name(),
        preference_keys::kMeetingReminderKeys.name(),   preference_keys::kMeetingReminderStatus.name(),
    };
    return keys;
}

// Copies one value with its kind.
void copyValue(const Preferences& from, Preferences& to, const QString& key)
{
    if (const auto v = from.getBool(key))
        to.setBool(key, *v);
    else if (const auto i = from.getInt(key))
        to.setInt(key, *i);
    else if (const auto s = from.getString(key))
        to.setString(key, *s);
    else if (const auto l = from.getStringList(key))
        to.setStringList(key, *l);
}

} // namespace

AccountPreferences::AccountPreferences(std::shared_ptr<Preferences> computer) : computer_(std::move(computer)) {}

AccountPreferences::~AccountPreferences() = default;

bool AccountPreferences::belongsToAccount(const QString& key)
{
    return accountKeys().contains(key);
}

void AccountPreferences::install()
{
    Preferences::setInstance(std::make_shared<AccountPreferences>(std::make_shared<SettingsPreferences>()));
}

Preferences& AccountPreferences::storeFor(const QString& key) const
{
    if (!belongsToAccount(key))
        return *computer_;
    const QString user = preference_keys::kUserId.get(*computer_).value_or(QString());
    if (user.isEmpty())
        return *computer_;
    if (user != openFor_ || !account_) {
        auto opened = std::make_unique<SettingsPreferences>(account_files::folderOf(user) +
                                                           QStringLiteral("/preferences.ini"));
        // What this computer kept for its one account before accounts had folders moves to the first one
        // opened: written there before it goes here, so a crash in between keeps it (then both hold it, and
        // the account's copy wins).
        QStringList moved;
        for (const QString& k : accountKeys()) {
            if (!computer_->contains(k))
                continue;
            if (!opened->contains(k))
                copyValue(*computer_, *opened, k);
            moved << k;
        }
        if (!moved.isEmpty() && opened->sync()) {
            for (const QString& k : moved)
                computer_->remove(k);
            computer_->sync();
        }
        account_ = std::move(opened);
        openFor_ = user;
    }
    return *account_;
}

std::optional<bool> AccountPreferences::getBool(const QString& key) const
{
    return storeFor(key).getBool(key);
}

std::optional<qint64> AccountPreferences::getInt(const QString& key) const
{
    return storeFor(key).getInt(key);
}

std::optional<QString> AccountPreferences::getString(const QString& key) const
{
    return storeFor(key).getString(key);
}

std::optional<QStringList> AccountPreferences::getStringList(const QString& key) const
{
    return storeFor(key).getStringList(key);
}

bool AccountPreferences::contains(const QString& key) const
{
    return storeFor(key).contains(key);
}

void AccountPreferences::setBool(const QString& key, bool value)
{
    storeFor(key).setBool(key, value);
}

void AccountPreferences::setInt(const QString& key, qint64 value)
{
    storeFor(key).setInt(key, value);
}

void AccountPreferences::setString(const QString& key, const QString& value)
{
    storeFor(key).setString(key, value);
}

void AccountPreferences::setStringList(const QString& key, const QStringList& value)
{
    storeFor(key).setStringList(key, value);
}

void AccountPreferences::remove(const QString& key)
{
    storeFor(key).remove(key);
}

bool AccountPreferences::sync()
{
    bool ok = computer_->sync();
    // An account no longer signed in (or deleted) keeps what it had; nothing of it is written again.
    if (account_ && preference_keys::kUserId.get(*computer_).value_or(QString()) != openFor_) {
        account_.reset();
        openFor_.clear();
    }
    if (account_)
        ok = account_->sync() && ok;
    return ok;
}
