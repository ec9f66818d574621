#include "platform/folders.h"
#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QHash>
#include <QStandardPaths>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

// The caches and the notification schedule are the user's alone.
QString appData()
{
    if (!appDataOverride.isEmpty())
        return private_files::privateFolder(appDataOverride);
    return private_files::privateFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString accounts()
{
    return appData() + QStringLiteral("/accounts");
}

QString accountFolderName(const QString& userId)
{
    // Letters and digits of ASCII, "_" and "-", one to 64 of them. Checked by hand: a regular expression's first
    // match would compile it on the window's thread at every start.
    const bool plain = !userId.isEmpty() && userId.size() <= 64 && std::all_of(userId.begin(), userId.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
    });
    if (plain)
        return userId;
    return QStringLiteral("id-") +
           QString::fromLatin1(QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Sha256).toHex().left(40));
}

QString privateTemp()
{
    // Owner only: other users must not read downloaded documents.
    return private_files::privateFolder(!privateTempOverride.isEmpty()
                                            ? privateTempOverride
                                            : QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                                                  + QStringLiteral("/tmp"));
}

void clearPrivateTemp()
{
    const QString folder = privateTemp();
    // Every run holds the folder shared for as long as it runs (the lock goes with the process), so a start
    // that runs beside another one (a second window the running instance did not take, a start on another
    // socket) leaves the files that run is still handing to a share sheet or a player.
    static QHash<QString, int> held;
    int fd = held.value(folder, -1);
    if (fd < 0) {
        fd = ::open(QFile::encodeName(folder + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            held.insert(folder, fd);
    }
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::flock(fd, LOCK_SH);
        return;
    }
    QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        QFile::remove(entry.filePath());
    for (const QFileInfo& entry :
         dir.entryInfoList({keptFolderPrefix() + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isSymLink())
            QFile::remove(entry.filePath());
        else
            QDir(entry.filePath()).removeRecursively();
    }
    if (fd >= 0)
        ::flock(fd, LOCK_SH);
}

QString keptFolderPrefix()
{
    return QStringLiteral("kept-");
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
