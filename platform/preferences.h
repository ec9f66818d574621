#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

// The one key-value store of user choices (booleans, integers, texts, lists of texts), shared by all of App.
// Reads of an absent key, or of a value of another kind, answer nothing. Writes are kept in memory at once;
// sync() puts them on disk and must follow every write that has to survive a crash.
class Preferences
{
public:
    virtual ~Preferences() = default;

    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual std::optional<qint64> getInt(const QString& key) const = 0;
    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString& key) const = 0;
    virtual bool contains(const QString& key) const = 0;

    virtual void setBool(const QString& key, bool value) = 0;
    virtual void setInt(const QString& key, qint64 value) = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void setStringList(const QString& key, const QStringList& value) = 0;
    virtual void remove(const QString& key) = 0;

    // Writes everything to disk; false when the store could not be written.
    virtual bool sync() = 0;

    static Preferences& instance();
    // Replaces the store (tests, or a store at another path); null restores the per-user store.
    static void setInstance(std::shared_ptr<Preferences> preferences);
};

// Per-user INI file through QSettings. Values carry their kind in the file ("b:", "i:", "s:", "l:" + JSON) so a
// text that looks like a number never reads back as one.
class SettingsPreferences final : public Preferences
{
public:
    // An empty path means the per-user file (~/.config/Tessaline/Tessaline.ini).
    explicit SettingsPreferences(const QString& path = {});
    ~SettingsPreferences() override;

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
    static std::unique_ptr<QSettings> open(const QString& path);

    QString path_;
    std::unique_ptr<QSettings> settings_;
};

// In memory, for tests.
class MemoryPreferences final : public Preferences
{
public:
    std::optional<bool> getBool(const QString& key) const override;
    std::optional<qint64> getInt(const QString& key) const override;
    std::optional<QString> getString(const QString& key) const override;
    std::optional<QStringList> getStringList(const QString& key) const override;
    bool contains(const QString& key) const override { return values_.contains(key); }
    void setBool(const QString& key, bool value) override { values_.insert(key, value); }
    void setInt(const QString& key, qint64 value) override { values_.insert(key, value); }
    void setString(const QString& key, const QString& value) override { values_.insert(key, value); }
    void setStringList(const QString& key, const QStringList& value) override { values_.insert(key, value); }
    void remove(const QString& key) override { values_.remove(key); }
    bool sync() override
    {
        ++syncs;
        return !failSync;
    }

    int syncs = 0;
    bool failSync = false;

private:
    QHash<QString, QVariant> values_;
};
