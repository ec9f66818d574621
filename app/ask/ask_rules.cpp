#include "app/ask/ask_rules.h"

namespace ask_rules {

Ask acrossMeetings(const QString& text, bool busy)
{
    const QString question = text.trimmed();
    if (question.size() < kMinQuestion || busy)
        return Ask::Ignore;
    if (question.size() > kMaxQuestion)
        return Ask::TooLong;
    return Ask::Send;
}

std::optional<QString> counter(int length)
{
    if (length < kCounterFrom)
        return std::nullopt;
    return QStringLiteral("%1/%2").arg(length).arg(kMaxQuestion);
}

bool sendable(const QString& text, bool busy)
{
    return !busy && !text.trimmed().isEmpty();
}

std::vector<int> shownCitations(const Json& citations, int segmentCount)
{
    std::vector<int> shown;
    if (!citations.is_array())
        return shown;
    int taken = 0;
    for (const Json& entry : citations) {
        if (taken++ == 3)
            break;
        // Only whole numbers index a segment.
        if (entry.is_number_unsigned()) {
            const auto index = entry.get<quint64>();
            if (index < quint64(segmentCount))
                shown.push_back(int(index));
        } else if (entry.is_number_integer()) {
            const auto index = entry.get<qint64>();
            if (index >= 0 && index < segmentCount)
                shown.push_back(int(index));
        }
    }
    return shown;
}

QString quoted(const QString& text)
{
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

} // namespace ask_rules
