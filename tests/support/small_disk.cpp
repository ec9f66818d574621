#include "support/small_disk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace test {

namespace {

bool& privateMounts()
{
    static bool entered = false;
    return entered;
}

} // namespace

bool usePrivateMounts()
{
    if (privateMounts())
        return true;
    // A table of our own whose changes never travel back to the one it was copied from.
    if (::unshare(CLONE_NEWNS) != 0)
        return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    privateMounts() = true;
    return true;
}

SmallDisk::SmallDisk(std::int64_t bytes)
{
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/small-disk-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return;
    path_ = QString::fromLocal8Bit(pattern);
    if (!privateMounts())
        return;
    const QByteArray options = "size=" + QByteArray::number(qint64(bytes)) + ",mode=0700";
    mounted_ = ::mount("tmpfs", pattern.constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    if (path_.isEmpty())
        return;
    const QByteArray name = QFile::encodeName(path_);
    if (mounted_)
        ::umount2(name.constData(), MNT_DETACH);
    ::rmdir(name.constData());
}

bool SmallDisk::setReadOnly(bool readOnly)
{
    if (!mounted_)
        return false;
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", flags, nullptr) == 0;
}

void SmallDisk::fill()
{
    const int fd = ::open(QFile::encodeName(filePath(QStringLiteral("filler"))).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::vector<char> block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // The last pages may take a few bytes more.
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

void SmallDisk::empty()
{
    QFile::remove(filePath(QStringLiteral("filler")));
}

} // namespace test
