#include "platform/preferences.h"
#include "platform/json_read.h"
#include "platform/private_files.h"
#include "platform/replaceable.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

namespace {

// A new file is made by the umask, and an older one may have been left readable by everyone.
void keepPrivate(const QSettings& settings)
{
    QFile file(settings.fileName());
    if (file.exists())
        file.setPermissions(private_files::kFile);
}

// Kind tags keep the stored kind across the INI format, which otherwise reads everything back as text.
const QString kBool = QStringLiteral("b:");
const QString kInt = QStringLiteral("i:");
const QString kText = QStringLiteral("s:");
const QString kList = QStringLiteral("l:");

} // namespace

Preferences& Preferences::instance()
{
    return Replaceable<Preferences, SettingsPreferences>::get();
}

void Preferences::setInstance(std::shared_ptr<Preferences> preferences)
{
    Replaceable<Preferences, SettingsPreferences>::set(std::move(preferences));
}

// The settings say who the user is and what they record: owner only (0600 in a 0700 folder), also when an
// older version left them readable by everyone.
SettingsPreferences::SettingsPreferences(const QString& path) : path_(path), settings_(open(path))
{
    private_files::privateFolder(QFileInfo(settings_->fileName()).path());
    keepPrivate(*settings_);
}

std::unique_ptr<QSettings> SettingsPreferences::open(const QString& path)
{
    if (path.isEmpty())
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tessaline"),
                                           QStringLiteral("Tessaline"));
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

SettingsPreferences::~SettingsPreferences()
{
    settings_->sync();
    keepPrivate(*settings_);
}

std::optional<bool> SettingsPreferences::getBool(const QString& key) const
{
    const QString v = settings_->value(key).toString();
    if (v == kBool + QLatin1String("true"))
        return true;
    if (v == kBool + QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<qint64> SettingsPreferences::getInt(const QString& key) const
{
    const QString v = settings_->value(key).toString();
    if (!v.startsWith(kInt))
        return std::nullopt;
    bool ok = false;
    const qint64 n = v.mid(kInt.size()).toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

std::optional<QString> SettingsPreferences::getString(const QString& key) const
{
    const QVariant raw = settings_->value(key);
    if (!raw.isValid() || raw.typeId() == QMetaType::QStringList)
        return std::nullopt;
    const QString v = raw.toString();
    if (v.startsWith(kText))
        return v.mid(kText.size());
    // A value typed into the file by hand (the backend address, the sign-in client id) carries no kind tag;
    // it can only be meant as text.
    for (const QString& tag : {kBool, kInt, kList})
        if (v.startsWith(tag))
            return std::nullopt;
    return v;
}

std::optional<QStringList> SettingsPreferences::getStringList(const QString& key) const
{
    const QString v = settings_->value(key).toString();
    if (!v.startsWith(kList))
        return std::nullopt;
    const std::optional<Json> list = json::read(v.mid(kList.size()).toUtf8());
    if (!list || !list->is_array())
        return std::nullopt;
    QStringList out;
    for (const Json& item : *list)
        out << (item.is_string() ? QString::fromStdString(item.get_ref<const std::string&>()) : QString());
    return out;
}

bool SettingsPreferences::contains(const QString& key) const
{
    return settings_->contains(key);
}

void SettingsPreferences::setBool(const QString& key, bool value)
{
    settings_->setValue(key, kBool + (value ? QLatin1String("true") : QLatin1String("false")));
}

void SettingsPreferences::setInt(const QString& key, qint64 value)
{
    settings_->setValue(key, kInt + QString::number(value));
}

void SettingsPreferences::setString(const QString& key, const QString& value)
{
    settings_->setValue(key, kText + value);
}

void SettingsPreferences::setStringList(const QString& key, const QStringList& value)
{
    settings_->setValue(key, kList + QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value))
                                                           .toJson(QJsonDocument::Compact)));
}

void SettingsPreferences::remove(const QString& key)
{
    settings_->remove(key);
}

bool SettingsPreferences::sync()
{
    settings_->sync();
    // QSettings keeps the first error it met for the rest of its life, so every sync after a failed one would
    // report that failure again, however well it went; and an error may be one of reading, a line typed into the
    // file by hand that it cannot take, met while the file was written all the same. One made anew on the same
    // file shares the changes still to be written while both live, writes them as it opens, and reports only
    // what it meets itself: the error of a write that still fails, none once the file holds everything.
    if (settings_->status() != QSettings::NoError) {
        std::unique_ptr<QSettings> fresh = open(path_);
        settings_ = std::move(fresh);
    }
    keepPrivate(*settings_);
    return settings_->status() == QSettings::NoError;
}

std::optional<bool> MemoryPreferences::getBool(const QString& key) const
{
    const QVariant v = values_.value(key);
    return v.typeId() == QMetaType::Bool ? std::optional(v.toBool()) : std::nullopt;
}

std::optional<qint64> MemoryPreferences::getInt(const QString& key) const
{
    const QVariant v = values_.value(key);
    return v.typeId() == QMetaType::LongLong ? std::optional(v.toLongLong()) : std::nullopt;
}

std::optional<QString> MemoryPreferences::getString(const QString& key) const
{
    const QVariant v = values_.value(key);
    return v.typeId() == QMetaType::QString ? std::optional(v.toString()) : std::nullopt;
}

std::optional<QStringList> MemoryPreferences::getStringList(const QString& key) const
{
    const QVariant v = values_.value(key);
    return v.typeId() == QMetaType::QStringList ? std::optional(v.toStringList()) : std::nullopt;
}
