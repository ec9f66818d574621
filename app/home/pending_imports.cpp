#include "app/home/pending_imports.h"

#include "app/backend/preference_keys.h"
#include "platform/preferences.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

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
        preference_keys::kPendingImportPaths.remove(prefs);
    else
        preference_keys::kPendingImportPaths.set(paths, prefs);
    syncOrThrow(prefs);
}

QStringList takePendingImports()
{
    Preferences& prefs = Preferences::instance();
    if (!preference_keys::kPendingImportPaths.isStored(prefs))
        return {};
    const QStringList stored = preference_keys::kPendingImportPaths.get(prefs).value_or(QStringList());
    preference_keys::kPendingImportPaths.remove(prefs);
    syncOrThrow(prefs);
    QStringList existing;
    for (const QString& path : stored) {
        if (QFileInfo(path).isFile())
            existing << path;
    }
    return existing;
}

} // namespace pending_imports
