#pragma once

// What the benchmarks that start the real program share: a fresh home folder of a device that signed in before,
// with a cached home list, and the environment that points the program at it, offline.
#include "platform/preferences.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSaveFile>

namespace bench {

// The program's data folder in the home, and the signed-in account's own folder in it.
inline QString dataFolder(const QString& home)
{
    return home + QStringLiteral("/.local/share/Tessaline/Tessaline");
}

inline QString accountFolder(const QString& home)
{
    return dataFolder(home) + QStringLiteral("/accounts/u1");
}

inline bool prepareSignedInHome(const QString& home, const QByteArray& cache)
{
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        SettingsPreferences prefs(home + QStringLiteral("/.config/Tessaline/Tessaline.ini"));
        prefs.setBool(QStringLiteral("signed_in_before"), true);
        prefs.setBool(QStringLiteral("privacy_note_shown"), true);
        prefs.setBool(QStringLiteral("asked_language_once"), true);
        prefs.setString(QStringLiteral("preferred_language"), QStringLiteral("English"));
        prefs.setString(QStringLiteral("user_id"), QStringLiteral("u1"));
        prefs.setString(QStringLiteral("device_id"), QStringLiteral("d-bench"));
        prefs.sync();
    }
    // The cache sits in the account's own folder, where the program keeps it after its first start: one in the
    // shared folder of an earlier version would be moved there (and the folder flushed to disk) at every start.
    const QString data = dataFolder(home);
    const QString account = accountFolder(home);
    QDir().mkpath(account);
    for (const QString& folder : {data, data + QStringLiteral("/accounts"), account})
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(account + QStringLiteral("/home_cache.json"));
    return file.open(QIODevice::WriteOnly) && file.write(cache) == cache.size() && file.commit();
}

// The program's folders in the home, English, an X server, the first-paint marker on, and a backend address where
// nothing listens: the start is offline and shows the cached list.
inline QProcessEnvironment offlineEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("TESSALINE_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
    env.insert(QStringLiteral("TESSALINE_PAINT_MARKER"), QStringLiteral("1"));
    return env;
}

} // namespace bench
