#include "app/settings/export_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace export_file {

namespace {

const QString kFallback = QStringLiteral("tessaline-export.zip");

QString& downloadsOverride()
{
    static QString folder;
    return folder;
}

[[noreturn]] void fail(const QString& what, const QString& path, const QString& why)
{
    throw std::runtime_error((what + QLatin1Char(' ') + path + QStringLiteral(": ") + why).toStdString());
}

} // namespace

void setDownloadsOverride(const QString& folder)
{
    downloadsOverride() = folder;
}

QString downloadsFolder()
{
    if (!downloadsOverride().isEmpty())
        return downloadsOverride();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/Downloads");
    return folder;
}

QString fileName(const QString& serverName)
{
    QString name = serverName;
    // Only the last part of anything that looks like a path.
    name = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    static const QRegularExpression control(QStringLiteral("[\\x{0000}-\\x{001f}\\x{007f}-\\x{009f}]"));
    name.remove(control);
    // Dots and spaces in turn: ". .bashrc" must not become ".bashrc".
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.')))
        name = name.mid(1).trimmed();
    // A name the file system refuses for being too long is cut, keeping its extension.
    while (name.toUtf8().size() > 200) {
        const int dot = int(name.lastIndexOf(QLatin1Char('.')));
        const QString extension = dot > 0 && name.size() - dot <= 10 ? name.mid(dot) : QString();
        qsizetype kept = name.size() - extension.size() - 1;
        // Half of a letter outside the basic plane would reach the disk as a "?".
        if (kept > 0 && name.at(kept).isLowSurrogate() && name.at(kept - 1).isHighSurrogate())
            --kept;
        name = name.left(kept) + extension;
    }
    return name.isEmpty() ? kFallback : name;
}

QString target(const QString& folder, const QString& serverName)
{
    return QDir(folder).filePath(fileName(serverName));
}

bool keep(const QString& archive, const QString& target, bool replace)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile in(archive);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Could not read"), archive, in.errorString());
    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink()) {
        if (!replace)
            return false;
        // Written beside it, then renamed over it: a link at the target is replaced, never followed to
        // wherever it points.
        QTemporaryFile out(QFileInfo(target).absolutePath() + QStringLiteral("/.tessaline-XXXXXX.part"));
        if (!out.open())
            fail(QStringLiteral("Could not write"), target, out.errorString());
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            if (chunk.isEmpty() || out.write(chunk) != chunk.size())
                fail(QStringLiteral("Could not write"), target, out.errorString());
        }
        if (!out.flush() || ::fsync(out.handle()) != 0)
            fail(QStringLiteral("Could not write"), target, out.errorString());
        if (::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
            fail(QStringLiteral("Could not write"), target, QString::fromLocal8Bit(std::strerror(errno)));
        out.setAutoRemove(false);
        return true;
    }
    in.close();
    // QFile::copy never writes over a file that exists, also one that appeared just now.
    if (!QFile::copy(archive, target)) {
        if (QFileInfo::exists(target))
            return false;
        fail(QStringLiteral("Could not write"), target, QStringLiteral("copy failed"));
    }
    return true;
}

} // namespace export_file
