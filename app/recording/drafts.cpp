#include "app/recording/drafts.h"

#include "app/backend/account_files.h"
#include "platform/iso_time.h"
#include "platform/json.h"
#include "platform/json_read.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A later segment: "-p", digits, and the audio extension at the end of the name.
const QRegularExpression& laterSegmentEnding()
{
    static const QRegularExpression re(QStringLiteral("-p[0-9]+\\.(m4a|wav)\\z"));
    return re;
}

bool isAudio(const QString& path)
{
    return path.endsWith(QStringLiteral(".m4a")) || path.endsWith(QStringLiteral(".wav"));
}

// The path without its final dot and extension.
QString baseOf(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return dot > slash ? path.left(dot) : path;
}

QStringList filesIn(const QString& folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        paths << dir.filePath(info.fileName());
    return paths;
}

} // namespace

namespace drafts {

QString recordingsFolder()
{
    return account_files::recordingsFolder();
}

QStringList pendingDrafts(const QString& folder)
{
    const QString where = folder.isEmpty() ? recordingsFolder() : folder;
    if (!QFileInfo(where).isDir())
        return {};
    QStringList firsts;
    for (const QString& path : filesIn(where)) {
        if (isAudio(path) && !laterSegmentEnding().match(path).hasMatch())
            firsts << path;
    }
    std::sort(firsts.begin(), firsts.end(), std::greater<QString>());
    return firsts;
}

QStringList draftSegments(const QString& firstSegment)
{
    const QString base = baseOf(firstSegment);
    const QRegularExpression exact(QRegularExpression::anchoredPattern(QRegularExpression::escape(base) +
                                                                       QStringLiteral("-p([0-9]+)\\.(m4a|wav)")));
    struct Segment
    {
        qint64 number;
        QString path;
    };
    std::vector<Segment> segments;
    for (const QString& path : filesIn(QFileInfo(firstSegment).path())) {
        const auto match = exact.match(path);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const qint64 number = match.captured(1).toLongLong(&ok);
        segments.push_back({ok ? number : 0, path});
    }
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment& a, const Segment& b) { return a.number < b.number; });
    QStringList paths;
    for (const Segment& segment : segments)
        paths << segment.path;
    return paths;
}

bool awaitsMix(const QString& firstSegment)
{
    const QFileInfo first(firstSegment);
    const QDir folder = first.dir();
    const QString stem = QFileInfo(baseOf(firstSegment)).fileName();
    // The capture names a segment's tracks after the segment: "<start>.mic.caf", "<start>-p2.system.caf".
    const QRegularExpression track(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(stem) + QStringLiteral("(-p[0-9]+)?\\.(system|mic)\\.caf")));
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = track.match(name);
        if (!match.hasMatch())
            continue;
        const QFileInfo segment(folder.filePath(stem + match.captured(1) + QStringLiteral(".m4a")));
        if (!segment.isFile() || segment.size() == 0)
            return true;
    }
    return false;
}

QString marksFile(const QString& firstSegment)
{
    return baseOf(firstSegment) + QStringLiteral(".marks.json");
}

QList<qint64> draftMarks(const QString& firstSegment)
{
    QFile file(marksFile(firstSegment));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<Json> decoded = json::read(file.readAll());
    if (!decoded || !decoded->is_array())
        return {};
    QList<qint64> marks;
    for (const Json& entry : *decoded) {
        if (!entry.is_number())
            continue;
        const double rounded = std::round(entry.get<double>());
        // A number beyond any recording's length cannot be a mark.
        if (!std::isfinite(rounded) || std::fabs(rounded) > double(std::numeric_limits<qint64>::max() / 2))
            continue;
        marks << qint64(rounded);
    }
    return marks;
}

std::optional<QDateTime> draftStartTime(const QString& firstSegment)
{
    const QString name = QFileInfo(firstSegment).fileName();
    const QString stem = name.left(name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
    static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!number.match(stem).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 ms = stem.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    // A number far past any real moment names no start the backend could read: nor does a year of more than
    // four digits ("+010000-…") or before year 1.
    if (iso_time::format(start).isEmpty())
        return std::nullopt;
    const int year = start.toUTC().date().year();
    if (year < 1 || year > 9999)
        return std::nullopt;
    return start;
}

} // namespace drafts
