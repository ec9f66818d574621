/*
 * Gives folders and files owner-only modes through mkdir and chmod. Paths are made absolute and
 * cleaned before they are compared or climbed, so the tests of what lies inside what work on text
 * alone. Failures of the system calls are not reported to the caller.
 */
#include "platform/private_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

#include <sys/stat.h>

namespace {

void setMode(const QString& path, mode_t mode)
{
    ::chmod(QFile::encodeName(path).constData(), mode);
}

} // namespace

namespace private_files {

QString privateFolder(const QString& path)
{
    // The missing part of the path is made one folder at a time, each private from the start: mkpath would
    // make them by the umask.
    QStringList missing;
    // Climbs to the nearest existing folder, putting parents in front: with /a present, /a/b/c
    // gives /a/b, then /a/b/c, the order mkdir needs.
    for (QString at = QDir::cleanPath(QDir(path).absolutePath()); !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString& folder : missing)
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    // Also closes a folder that existed already; parents that existed keep their modes.
    setMode(path, 0700);
    return path;
}

void makePrivateTree(const QString& path)
{
    const QFileInfo root(path);
    if (!root.isDir() || root.isSymLink())
        return;
    setMode(path, 0700);
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        const QFileInfo info = it.fileInfo();
        // chmod follows links, so without this a link's target would change mode.
        if (info.isSymLink())
            continue;
        setMode(entry, info.isDir() ? 0700 : 0600);
    }
}

QStringList outermostFolders(const QStringList& folders)
{
    QStringList cleaned;
    for (const QString& folder : folders)
        cleaned << QDir::cleanPath(QDir(folder).absolutePath());
    const auto inside = [](const QString& path, const QString& folder) {
        // The closing slash keeps /a/bc from counting as inside /a/b; the root folder already ends
        // in one.
        return path != folder && path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
    };
    QStringList outermost;
    for (const QString& folder : cleaned) {
        const bool covered = outermost.contains(folder)
                             || std::any_of(cleaned.begin(), cleaned.end(),
                                            [&](const QString& other) { return inside(folder, other); });
        if (!covered)
            outermost << folder;
    }
    return outermost;
}

void closeFoldersBelow(const QString& base, const QString& path)
{
    const QString root = QDir::cleanPath(QDir(base).absolutePath());
    QString at = QDir::cleanPath(QDir(path).absolutePath());
    if (root.isEmpty() || !at.startsWith(root + QLatin1Char('/')))
        return;
    // With base /c and path /c/x/y this closes /c/x/y, then /c/x, and stops at /c, which lacks the
    // slash.
    while (at.startsWith(root + QLatin1Char('/'))) {
        const QFileInfo info(at);
        if (info.isDir() && !info.isSymLink())
            setMode(at, 0700);
        at = info.path();
    }
}

} // namespace private_files
