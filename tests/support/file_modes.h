#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace test {

// The permission bits of a file or folder as the system keeps them (0600, 0755, ...); -1 when it is missing.
inline int modeOf(const QString& path)
{
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace test
