#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

QString documentsOverride;
QString appDataOverride;
QString privateTempOverride;

QString ensure(const QString& path)
{
    QDir().mkpath(path);
    return path;
}

} // namespace

namespace folders {

QString documents()
{
    if (!documentsOverride.isEmpty())
        return ensure(documentsOverride);
    return ensure(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString appData()
{
    if (!appDataOverride.isEmpty())
        return ensure(appDataOverride);
    return ensure(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString privateTemp()
{
    const QString path = !privateTempOverride.isEmpty()
                             ? privateTempOverride
                             : QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tmp");
    ensure(path);
    // Owner only, whatever the umask made of it: other users must not read downloaded documents.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

void setDocumentsOverride(const QString& path)
{
    documentsOverride = path;
}

void setAppDataOverride(const QString& path)
{
    appDataOverride = path;
}

void setPrivateTempOverride(const QString& path)
{
    privateTempOverride = path;
}

} // namespace folders
