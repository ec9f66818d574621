#include "app/common/task_source.h"

#include "app/backend/meeting_record.h"

#include <QRegularExpression>
#include <QSet>

namespace task_source {

namespace {

QSet<QString> words(const QString& normalised)
{
    QSet<QString> out;
    for (const QString& word : normalised.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.insert(word);
    return out;
}

QString segmentText(const Json& segment)
{
    return meeting_record::string(segment, "text").value_or(QString());
}

template <typename Segments>
std::optional<int> find(const Segments& segments, const std::optional<QString>& source,
                        const std::optional<QString>& task)
{
    if (segments.empty())
        return std::nullopt;
    const QString quote = norm(source.value_or(QString()));
    if (!quote.isEmpty()) {
        int index = 0;
        for (const Json& segment : segments) {
            if (norm(segmentText(segment)).contains(quote))
                return index;
            ++index;
        }
    }
    QSet<QString> wanted;
    for (const QString& word : words(norm(source.value_or(QString()) + QLatin1Char(' ') + task.value_or(QString()))))
        if (word.size() > 3)
            wanted.insert(word);
    if (wanted.isEmpty())
        return std::nullopt;
    int best = 0;
    std::optional<int> bestIndex;
    int index = 0;
    for (const Json& segment : segments) {
        int shared = 0;
        for (const QString& word : words(norm(segmentText(segment))))
            shared += wanted.contains(word) ? 1 : 0;
        if (shared > best) {
            best = shared;
            bestIndex = index;
        }
        ++index;
    }
    const int threshold = wanted.size() == 1 ? 1 : 2;
    return best >= threshold ? bestIndex : std::nullopt;
}

} // namespace

QString norm(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    return text.toLower().replace(separators, QStringLiteral(" ")).trimmed();
}

std::optional<int> findTaskSegment(const std::vector<Json>& segments, const std::optional<QString>& source,
                                   const std::optional<QString>& task)
{
    return find(segments, source, task);
}

std::optional<int> findTaskSegment(const Json& segments, const std::optional<QString>& source,
                                   const std::optional<QString>& task)
{
    if (!segments.is_array())
        return std::nullopt;
    return find(segments, source, task);
}

} // namespace task_source
