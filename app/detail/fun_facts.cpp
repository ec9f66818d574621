#include "app/detail/fun_facts.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

#include <algorithm>
#include <cmath>

namespace fun_facts {

qint64 Counts::wordsPerMinute() const
{
    return talkingSec > 0 ? std::llround(double(words) / (talkingSec / 60)) : 0;
}

std::vector<SpeakerTally> Counts::byTalkingTime() const
{
    std::vector<SpeakerTally> sorted = speakers;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SpeakerTally& a, const SpeakerTally& b) { return a.seconds > b.seconds; });
    return sorted;
}

qint64 wordCount(const QString& text)
{
    // QChar::isSpace knows the separators of every script (no-break and ideographic spaces too).
    qint64 words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

qint64 characterCount(const QString& text)
{
    return std::count_if(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

std::optional<Counts> count(const Json& meeting)
{
    const Json& segments = meeting_record::segments(meeting);
    Counts counts;
    QString runSpeaker;
    bool inRun = false;
    double runSec = 0;
    qint64 runWords = 0;
    for (const Json& segment : segments) {
        const QString speaker = meeting_record::text(segment, "speaker");
        const double start = meeting_record::segmentStart(segment);
        const double end = meeting_record::segmentEnd(segment);
        const double seconds = std::isfinite(end - start) ? std::max(0.0, end - start) : 0.0;
        const QString text = meeting_record::text(segment, "text");
        const qint64 words = wordCount(text);

        counts.talkingSec += seconds;
        counts.words += words;
        counts.characters += characterCount(text);
        auto tally = std::find_if(counts.speakers.begin(), counts.speakers.end(),
                                  [&](const SpeakerTally& s) { return s.speaker == speaker; });
        if (tally == counts.speakers.end())
            counts.speakers.push_back({speaker, seconds, words});
        else {
            tally->seconds += seconds;
            tally->words += words;
        }

        if (!inRun || speaker != runSpeaker) {
            runSpeaker = speaker;
            runSec = 0;
            runWords = 0;
            inRun = true;
        }
        runSec += seconds;
        runWords += words;
        if (runSec > counts.longestSec) {
            counts.longestSpeaker = runSpeaker;
            counts.longestSec = runSec;
            counts.longestWords = runWords;
        }
    }
    if (!(counts.talkingSec > 0))
        return std::nullopt;
    return counts;
}

QString clock(double seconds)
{
    const qint64 total = std::max<qint64>(0, std::llround(seconds));
    const qint64 h = total / 3600;
    const qint64 m = (total % 3600) / 60;
    const qint64 s = total % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h == 0)
        return QString::number(m) + QLatin1Char(':') + two(s);
    return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

QString speakerLine(const SpeakerTally& speaker, double totalSec)
{
    const qint64 percent = totalSec > 0 ? std::llround(speaker.seconds / totalSec * 100) : 0;
    return QString::number(percent) + QStringLiteral("% · ") + clock(speaker.seconds) + QStringLiteral(" · ")
           + QString::number(speaker.words) + QStringLiteral(" words");
}

bool showsMonologue(const Counts& counts)
{
    return counts.longestSpeaker.has_value() && counts.longestSec >= 20;
}

} // namespace fun_facts

namespace funfacts_extra {

QStringList winks(const AppLocalizations& l10n)
{
    return {l10n.wink1(), l10n.wink2(), l10n.wink3(), l10n.wink4(), l10n.wink5()};
}

std::vector<Landmark> landmarks(const AppLocalizations& l10n)
{
    return {
        {20, l10n.landmarkCricketPitch()}, {30, l10n.landmarkBlueWhale()},     {73, l10n.landmarkQutubMinar()},
        {105, l10n.landmarkFootballField()}, {330, l10n.landmarkEiffelTower()}, {828, l10n.landmarkBurjKhalifa()},
        {8849, l10n.landmarkEverest()},
    };
}

std::optional<QString> typedPagesLine(qint64 words, const AppLocalizations& l10n)
{
    const double pages = std::round(double(words) / 350);
    if (pages < 2)
        return std::nullopt;
    return l10n.funFactTypedPages(int(std::min(pages, 2e9)));
}

std::optional<QString> typedPagesLine(qint64 words)
{
    return typedPagesLine(words, *l10n::systemL10n());
}

namespace {

// From a kilometre on in kilometres with one decimal, below in whole metres; always with a point.
QString distance(double metres)
{
    if (metres >= 1000)
        return QString::number(metres / 1000, 'f', 1) + QStringLiteral(" km");
    return QString::number(std::llround(metres)) + QStringLiteral(" m");
}

} // namespace

std::optional<QString> wordScaleLine(qint64 words, const AppLocalizations& l10n)
{
    if (words < 200)
        return std::nullopt;
    const double length = double(words) * 0.076;
    std::optional<Landmark> passed;
    for (const Landmark& landmark : landmarks(l10n))
        if (landmark.metres <= length)
            passed = landmark;
    if (!passed)
        return std::nullopt;
    return l10n.funFactStickyNotes(distance(length), passed->name, distance(passed->metres));
}

std::optional<QString> wordScaleLine(qint64 words)
{
    return wordScaleLine(words, *l10n::systemL10n());
}

QString worthLine(const QString& meetingId, const AppLocalizations& l10n)
{
    quint32 h = 0;
    for (const QChar c : meetingId)
        h = (h * 31u + c.unicode()) & 0x7FFFFFFFu;
    return winks(l10n).at(int(h % 5));
}

QString worthLine(const QString& meetingId)
{
    return worthLine(meetingId, *l10n::systemL10n());
}

} // namespace funfacts_extra
