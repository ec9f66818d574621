#include "app/home/pending_imports.h"

#include "platform/preferences.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

const QString kKey = QStringLiteral("pending_import_paths");

void syncOrThrow(Preferences& prefs)
{
    if (!prefs.sync())
        throw std::runtime_error("the list of pending imports could not be written");
}

} // namespace

namespace pending_imports {

void savePendingImports(const QStringList& paths)
{
    Preferences& prefs = Preferences::instance();
    if (paths.isEmpty())
        prefs.remove(kKey);
    else
        prefs.setStringList(kKey, paths);
    syncOrThrow(prefs);
}

QStringList takePendingImports()
{
    Preferences& prefs = Preferences::instance();
    if (!prefs.contains(kKey))
        return {};
    const QStringList stored = prefs.getStringList(kKey).value_or(QStringList());
    prefs.remove(kKey);
    syncOrThrow(prefs);
    QStringList existing;
    for (const QString& path : stored) {
        if (QFileInfo(path).isFile())
            existing << path;
    }
    return existing;
}

} // namespace pending_imports
