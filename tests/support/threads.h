#pragma once

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QStringList>

namespace test {

// The folders under /proc/self/task of this process's running threads named `name` (as the kernel keeps it, at
// most 15 bytes): each holds the thread's own counts (`io`, `stat`).
inline QStringList threadsNamed(QByteArrayView name)
{
    QStringList found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            found << tasks.filePath(task);
    }
    return found;
}

} // namespace test
