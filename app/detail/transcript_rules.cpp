#include "app/detail/transcript_rules.h"

#include "app/backend/meeting_record.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace transcript_rules {

QStringList speakers(const Json& segments)
{
    QStringList labels;
    if (!segments.is_array())
        return labels;
    // A meeting may have thousands of speakers: the labels seen are looked up in a set, not in the list.
    QSet<QString> seen;
    for (const Json& segment : segments) {
        const QString label = meeting_record::text(segment, "speaker");
        if (!seen.contains(label)) {
            seen.insert(label);
            labels << label;
        }
    }
    return labels;
}

std::optional<int> segmentForPosition(const Json& segments, double seconds)
{
    if (!segments.is_array())
        return std::nullopt;
    std::optional<int> lastStarted;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const double start = meeting_record::segmentStart(segments[i]);
        const double end = meeting_record::segmentEnd(segments[i]);
        if (start <= seconds && seconds < end)
            return int(i);
        if (start <= seconds)
            lastStarted = int(i);
    }
    return lastStarted;
}

std::set<int> markedSegments(const Json& marks, const Json& segments)
{
    std::set<int> marked;
    if (!marks.is_array() || !segments.is_array())
        return marked;
    for (const Json& mark : marks) {
        if (!mark.is_number())
            continue;
        const double m = mark.get<double>();
        int best = -1;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const std::optional<double> start = meeting_record::optNumber(segments[i], "start");
            if (!start)
                continue;
            const double end = meeting_record::optNumber(segments[i], "end").value_or(*start);
            const double distance = m < *start ? *start - m : (m > end ? m - end : 0.0);
            // Only a strictly nearer segment replaces the one found: the earlier wins a tie.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = int(i);
            }
        }
        if (best >= 0)
            marked.insert(best);
    }
    return marked;
}

QString startLabel(double seconds)
{
    // A start far beyond any recording would not fit the whole seconds: it shows as the longest time instead.
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? std::llround(std::min(seconds, 1e15)) : 0;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString quoted(const QString& text)
{
    // Counted in characters as written, never cutting a character made of two UTF-16 units in half.
    const QList<uint> characters = text.toUcs4();
    if (characters.size() <= 80)
        return QStringLiteral("“") + text + QStringLiteral("”");
    return QStringLiteral("“") + QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), 80)
           + QStringLiteral("…”");
}

} // namespace transcript_rules
