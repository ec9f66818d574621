#include "app/backend/local_store.h"

#include "app/backend/account_files.h"
#include "app/backend/meeting_record.h"
#include "platform/clock.h"
#include "platform/private_files.h"
#include "platform/iso_time.h"
#include "platform/json_read.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString dirNow()
{
    return private_files::privateFolder(LocalStore::dirProvider());
}

QString fileNow(const QString& id)
{
    return dirNow() + QLatin1Char('/') + LocalStore::safe(id) + QStringLiteral(".json");
}

// The JSON object in a file, or nothing when the file is missing, unreadable, not JSON or not an object.
std::optional<Json> readObject(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    std::optional<Json> decoded = json::read(bytes);
    if (decoded && !decoded->is_object())
        return std::nullopt;
    return decoded;
}

bool holdsMeeting(const Json& stored, const QString& id)
{
    return meeting_record::id(stored) == id;
}

QString systemError(const char* what, const QString& path)
{
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno)));
}

void writeAll(int fd, const QByteArray& bytes, const QString& path)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw LocalStoreError(systemError("could not write", path));
        }
        p += n;
        left -= n;
    }
}

// Writes the bytes to "<path>.tmp", puts them on disk, renames the file over path and puts the folder entry
// on disk, so the meeting survives a crash or power loss from the moment this returns.
void writeDurably(const QString& path, const QByteArray& bytes)
{
    const QString tmp = path + QStringLiteral(".tmp");
    const QByteArray tmpName = QFile::encodeName(tmp);
    // A meeting kept here is for its user alone; a leftover temporary file keeps its old mode unless told.
    const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw LocalStoreError(systemError("could not create", tmp));
    try {
        if (::fchmod(fd, 0600) != 0)
            throw LocalStoreError(systemError("could not protect", tmp));
        writeAll(fd, bytes, tmp);
        if (::fsync(fd) != 0)
            throw LocalStoreError(systemError("could not flush", tmp));
    } catch (...) {
        ::close(fd);
        ::unlink(tmpName.constData());
        throw;
    }
    if (::close(fd) != 0) {
        const QString message = systemError("could not close", tmp);
        ::unlink(tmpName.constData());
        throw LocalStoreError(message);
    }
    if (::rename(tmpName.constData(), QFile::encodeName(path).constData()) != 0)
        throw LocalStoreError(systemError("could not rename", tmp));
    const QString folder = QFileInfo(path).absolutePath();
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        throw LocalStoreError(systemError("could not open", folder));
    const int synced = ::fsync(dirFd);
    const QString message = synced != 0 ? systemError("could not flush", folder) : QString();
    ::close(dirFd);
    if (synced != 0)
        throw LocalStoreError(message);
}

void saveNow(Json meeting)
{
    const Json* idValue = meeting_record::value(meeting, "id");
    if (!idValue || !idValue->is_string() || idValue->get_ref<const std::string&>().empty())
        throw std::invalid_argument("meeting has no id");
    const QString id = QString::fromStdString(idValue->get_ref<const std::string&>());

    meeting["purged"] = meeting_record::flag(meeting, "purged");
    meeting["saved_at"] = iso_time::format(Clock::instance().now()).toStdString();

    const QString path = fileNow(id);
    // Ids that differ only in characters the file name cannot hold share a file; the one stored first keeps it.
    if (const auto stored = readObject(path); stored && !holdsMeeting(*stored, id))
        throw LocalStoreError(QStringLiteral("the file %1 holds another meeting").arg(path));

    const std::string encoded = meeting.dump(-1, ' ', false, Json::error_handler_t::replace);
    writeDurably(path, QByteArray::fromStdString(encoded));
}

std::optional<Json> readNow(const QString& id)
{
    auto stored = readObject(fileNow(id));
    if (!stored || !holdsMeeting(*stored, id))
        return std::nullopt;
    return stored;
}

} // namespace

std::function<QString()> LocalStore::dirProvider = [] { return account_files::localMeetingsFolder(); };

LocalStore& LocalStore::instance()
{
    static LocalStore store;
    return store;
}

QString LocalStore::safe(const QString& id)
{
    QString out = id;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
                          || u == u'-';
        if (!keep)
            c = u'_';
    }
    return out;
}

QCoro::Task<> LocalStore::save(Json meeting)
{
    saveNow(std::move(meeting));
    co_return;
}

QCoro::Task<std::optional<Json>> LocalStore::read(QString id)
{
    try {
        co_return readNow(id);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::vector<Json>> LocalStore::list()
{
    std::vector<Json> meetings;
    try {
        QDirIterator it(dirNow(), {QStringLiteral("*.json")}, QDir::Files | QDir::CaseSensitive);
        while (it.hasNext()) {
            if (auto stored = readObject(it.next()))
                meetings.push_back(std::move(*stored));
        }
    } catch (...) {
        // A folder that cannot be listed any further leaves what was read so far.
    }
    meeting_record::sortByTextDescending(meetings, meeting_record::startedAtKey);
    co_return meetings;
}

QCoro::Task<> LocalStore::remove(QString id)
{
    QString path;
    try {
        path = fileNow(id);
    } catch (...) {
        co_return;
    }
    // A file that is there but cannot be read for now (no more files may be opened, the disk does not answer) is
    // no file already gone: taking it for one would report a delete that left the meeting here.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            co_return;
        throw LocalStoreError(systemError("could not read", path));
    }
    ::close(fd);
    try {
        // Only this meeting's file: another meeting may own the same file name.
        const auto stored = readObject(path);
        if (!stored || !holdsMeeting(*stored, id))
            co_return;
    } catch (...) {
        co_return;
    }
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw LocalStoreError(systemError("could not delete", path));
}

QCoro::Task<> LocalStore::markPurged(QString id)
{
    auto stored = readNow(id);
    if (!stored)
        co_return;
    (*stored)["purged"] = true;
    saveNow(std::move(*stored));
}

QCoro::Task<QString> LocalStore::file(QString id)
{
    co_return fileNow(id);
}

QCoro::Task<QString> LocalStore::dir()
{
    co_return dirNow();
}
