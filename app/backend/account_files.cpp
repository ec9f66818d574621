#include "app/backend/account_files.h"

#include "app/backend/preference_keys.h"
#include "platform/folders.h"
#include "platform/local_notifications.h"
#include "platform/preferences.h"
#include "platform/private_files.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kToRemove = QStringLiteral("accounts_to_remove");

QByteArray local(const QString& path)
{
    return QFile::encodeName(path);
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(local(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool sameBytes(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    }
    return true;
}

// Another file system: copied beside the target under a temporary name, flushed, renamed into place, and only
// then is the original removed.
bool copyAcross(const QString& from, const QString& to)
{
    const QString part = to + QStringLiteral(".moving");
    QFile::remove(part);
    QFile in(from);
    QFile out(part);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    out.setPermissions(private_files::kFile);
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            out.remove();
            return false;
        }
    }
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        out.remove();
        return false;
    }
    out.close();
    if (::rename(local(part).constData(), local(to).constData()) != 0) {
        QFile::remove(part);
        return false;
    }
    syncFolder(QFileInfo(to).absolutePath());
    return QFile::remove(from);
}

// Moves one file whole. A target that exists already is never overwritten: when it holds the same bytes the
// move had ended but for removing the original; otherwise the original stays where it is.
void moveFile(const QString& from, const QString& to)
{
    if (QFileInfo::exists(to)) {
        if (sameBytes(from, to))
            QFile::remove(from);
        else
            qWarning().noquote() << "[Tessaline] kept" << from << "in place: the account already has a file of that name";
        return;
    }
    if (::rename(local(from).constData(), local(to).constData()) == 0) {
        syncFolder(QFileInfo(to).absolutePath());
        return;
    }
    if (errno != EXDEV || !copyAcross(from, to))
        qWarning().noquote() << "[Tessaline] could not move" << from << "to" << to << ":" << std::strerror(errno);
}

void moveFolderContents(const QString& from, const QString& to)
{
    const QDir source(from);
    if (!source.exists())
        return;
    const QFileInfoList entries = source.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries.isEmpty())
        return;
    private_files::privateFolder(to);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        moveFile(entry.filePath(), QDir(to).filePath(entry.fileName()));
    }
    // The empty folder of the earlier version goes; one still holding something stays.
    QDir().rmdir(from);
}

void moveSharedFile(const QString& from, const QString& to)
{
    const QFileInfo info(from);
    if (info.isFile() && !info.isSymLink())
        moveFile(from, to);
}

QString sharedRecordings()
{
    return folders::documents() + QStringLiteral("/recordings");
}

QString sharedLocalMeetings()
{
    return folders::documents() + QStringLiteral("/local_meetings");
}

QString sharedFile(const char* name)
{
    return folders::appData() + QLatin1Char('/') + QLatin1String(name);
}

QString inCurrent(const char* name, QString (*shared)())
{
    if (const auto account = account_files::currentAccount())
        return account_files::folderOf(*account) + QLatin1Char('/') + QLatin1String(name);
    return shared();
}

} // namespace

namespace account_files {

std::optional<QString> currentAccount()
{
    const std::optional<QString> id = preference_keys::kUserId.get();
    if (!id || id->isEmpty())
        return std::nullopt;
    return id;
}

QString folderName(const QString& userId)
{
    return folders::accountFolderName(userId);
}

QString accountsRoot()
{
    return folders::accounts();
}

QString folderOf(const QString& userId)
{
    return private_files::privateFolder(accountsRoot() + QLatin1Char('/') + folderName(userId));
}

QString recordingsFolder()
{
    return inCurrent("recordings", sharedRecordings);
}

QString localMeetingsFolder()
{
    return inCurrent("local_meetings", sharedLocalMeetings);
}

QString homeCacheFile()
{
    return inCurrent("home_cache.json", [] { return sharedFile("home_cache.json"); });
}

QString notificationSchedule()
{
    return LocalNotifications::scheduleFile();
}

void adoptSharedFiles(const QString& userId)
{
    const QString folder = folderOf(userId);
    moveFolderContents(sharedRecordings(), folder + QStringLiteral("/recordings"));
    moveFolderContents(sharedLocalMeetings(), folder + QStringLiteral("/local_meetings"));
    moveSharedFile(sharedFile("home_cache.json"), folder + QStringLiteral("/home_cache.json"));
    moveSharedFile(sharedFile("notifications.json"), folder + QStringLiteral("/notifications.json"));
}

void openAtStart()
{
    finishPendingRemovals();
    if (const auto account = currentAccount())
        adoptSharedFiles(*account);
}

QStringList pendingRemovals()
{
    return Preferences::instance().getStringList(kToRemove).value_or(QStringList());
}

namespace {

bool removeFolder(const QString& userId)
{
    const QString folder = accountsRoot() + QLatin1Char('/') + folderName(userId);
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isSymLink())
        return QFile::remove(folder);
    QDir(folder).removeRecursively();
    return !QFileInfo::exists(folder);
}

void setPending(const QStringList& ids)
{
    Preferences& prefs = Preferences::instance();
    if (ids.isEmpty())
        prefs.remove(kToRemove);
    else
        prefs.setStringList(kToRemove, ids);
    prefs.sync();
}

} // namespace

bool removeAccount(const QString& userId)
{
    QStringList pending = pendingRemovals();
    if (!pending.contains(userId)) {
        pending << userId;
        setPending(pending);
    }
    return finishPendingRemovals() || !pendingRemovals().contains(userId);
}

bool finishPendingRemovals()
{
    const QStringList pending = pendingRemovals();
    if (pending.isEmpty())
        return true;
    QStringList left;
    for (const QString& id : pending) {
        if (!removeFolder(id)) {
            qWarning().noquote() << "[Tessaline] the files of a deleted account could not all be removed; trying again at the next start";
            left << id;
        }
    }
    if (left != pending)
        setPending(left);
    return left.isEmpty();
}

} // namespace account_files
