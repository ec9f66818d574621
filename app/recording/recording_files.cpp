#include "app/recording/recording_files.h"

#include "app/recording/drafts.h"
#include "platform/json.h"
#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

// The end of a segment's name: an optional segment number, then the extension.
const QRegularExpression& segmentEnd()
{
    static const QRegularExpression re(QStringLiteral("(-p\\d+)?\\.(m4a|wav)\\z"));
    return re;
}

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

namespace recording_files {

QString recordingsFolder()
{
    return private_files::privateFolder(drafts::recordingsFolder());
}

QString firstSegmentPath(const QString& folder, qint64 nowMs)
{
    return folder + QLatin1Char('/') + QString::number(nowMs) + QStringLiteral(".m4a");
}

QString segmentBase(const QString& path)
{
    QString base = path;
    base.remove(segmentEnd());
    return base;
}

QString segmentPath(const QString& path, int number)
{
    return segmentBase(path) + QStringLiteral("-p") + QString::number(number) + QStringLiteral(".m4a");
}

QStringList trackPaths(const QString& segmentPath)
{
    // The plug-in names the tracks after the segment's file name without its extension.
    const QFileInfo info(segmentPath);
    const QString stem = info.dir().filePath(info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName());
    return {stem + QStringLiteral(".system.caf"), stem + QStringLiteral(".mic.caf")};
}

QString clockText(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds / 60) % 60;
    const qint64 s = seconds % 60;
    if (h == 0)
        return twoDigits(m) + QLatin1Char(':') + twoDigits(s);
    return QString::number(h) + QLatin1Char(':') + twoDigits(m) + QLatin1Char(':') + twoDigits(s);
}

bool acceptsMark(const QList<int>& marks, int t)
{
    return marks.isEmpty() || t - marks.last() > 4;
}

qint64 capturedSeconds(const QStringList& files, const std::map<QString, double>& known)
{
    // The size says little about what was captured: silence (a muted microphone, an idle output) encodes
    // to a few hundred bytes a second. It stands in only where the capture cannot tell.
    qint64 total = 0;
    for (const QString& file : files) {
        const auto found = known.find(file);
        total += found != known.end() ? qint64(std::floor(std::max(found->second, 0.0))) : QFileInfo(file).size() / 4000;
    }
    return total;
}

bool asksPartialCapture(qint64 elapsedSec, qint64 capturedSec)
{
    return elapsedSec > 59 && capturedSec < 0.6 * elapsedSec;
}

int minutesRoundedUp(qint64 seconds)
{
    return int((seconds + 59) / 60);
}

bool writeMarks(const QString& path, const QList<int>& marks)
{
    Json array = Json::array();
    for (const int mark : marks)
        array.push_back(mark);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(private_files::kFile);
    const std::string text = array.dump();
    file.write(text.data(), qint64(text.size()));
    return file.commit();
}

void deleteRecording(const QStringList& segments, const QString& marksFile)
{
    for (const QString& segment : segments) {
        QFile::remove(segment);
        for (const QString& track : trackPaths(segment))
            QFile::remove(track);
    }
    if (!marksFile.isEmpty())
        QFile::remove(marksFile);
}

} // namespace recording_files
