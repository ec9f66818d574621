/*
 * Ranks ideas by how many distinct keywords their texts share with a given one. keywords() turns a
 * text into a set of lower-case words without the short and the common ones, and relatedIdeas()
 * intersects those sets, drops the ideas that share nothing and returns copies of the best five at
 * most.
 */
#include "app/detail/related_ideas.h"

#include "app/backend/meeting_record.h"

#include <QStringView>

#include <algorithm>

namespace related_ideas {

namespace {

const QSet<QString>& stopWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* w : {"a",     "an",    "the",    "and",   "or",    "but",  "if",    "then",  "so",
                              "to",    "of",    "in",     "on",    "at",    "for",  "with",  "by",    "from",
                              "as",    "is",    "are",    "was",   "were",  "be",   "been",  "it",    "its",
                              "this",  "that",  "these",  "those", "i",     "we",   "you",   "they",  "them",
                              "he",    "she",   "my",     "our",   "your",  "their", "me",   "us",    "do",
                              "does",  "did",   "can",    "could", "should", "would", "will", "shall", "may",
                              "might", "must",  "have",   "has",   "had",   "not",  "no",    "yes",   "more",
                              "some",  "any",   "all",    "also",  "just",  "like", "about", "into",  "over",
                              "up",    "out",   "try",    "make",  "get",   "thing", "things"})
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    return words;
}

const Json& field(const Json& idea, const char* key)
{
    // Static, so the reference returned for an absent field stays valid after the call.
    static const Json null;
    const Json* v = meeting_record::value(idea, key);
    return v ? *v : null;
}

} // namespace

QSet<QString> keywords(const QString& text)
{
    // QString::toLower is the locale-independent Unicode mapping.
    const QString lower = text.toLower();
    QSet<QString> out;
    qsizetype start = -1;
    // Ends the open word, if there is one (`start` is -1 between words), and keeps it from three
    // UTF-16 units up: "Plan the Q3 budget" gives "plan" and "budget", as "q3" is too short and
    // "the" a stop word.
    const auto close = [&](qsizetype end) {
        if (start >= 0 && end - start >= 3) {
            QString word = lower.mid(start, end - start);
            if (!stopWords().contains(word))
                out.insert(std::move(word));
        }
        start = -1;
    };
    for (qsizetype i = 0; i < lower.size();) {
        char32_t code = lower.at(i).unicode();
        qsizetype units = 1;
        // A letter outside the basic plane takes two units and must be classified as one code
        // point, or its halves would split the word.
        if (QChar::isHighSurrogate(code) && i + 1 < lower.size() && lower.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(lower.at(i), lower.at(i + 1));
            units = 2;
        }
        if (QChar::isLetterOrNumber(code)) {
            if (start < 0)
                start = i;
        } else
            close(i);
        i += units;
    }
    // A word that runs to the end of the text has no separator after it to close it.
    close(lower.size());
    return out;
}

std::vector<Json> relatedIdeas(const std::vector<Json>& all, const Json& idea)
{
    const QSet<QString> own = keywords(meeting_record::text(idea, "text"));
    if (own.isEmpty())
        return {};
    const Json& meetingId = field(idea, "meeting_id");
    const Json& idx = field(idea, "idx");
    std::vector<std::pair<int, const Json*>> scored;
    for (const Json& other : all) {
        // Leaves out the idea itself: both fields must match, so the same idx in another meeting
        // still counts.
        if (field(other, "meeting_id") == meetingId && field(other, "idx") == idx)
            continue;
        int shared = 0;
        for (const QString& word : keywords(meeting_record::text(other, "text")))
            shared += own.contains(word) ? 1 : 0;
        if (shared > 0)
            scored.emplace_back(shared, &other);
    }
    // Stable, so equal scores keep the order of `all`: scores 1, 3, 1 give the second idea, then
    // the first, then the third.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Json> out;
    for (std::size_t i = 0; i < scored.size() && i < 5; ++i)
        out.push_back(*scored[i].second);
    return out;
}

} // namespace related_ideas
