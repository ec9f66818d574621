/*
 * Turns a meeting's transcript into playful figures and the sentences that present them. count()
 * walks the segments once and gathers totals, a tally per speaker and the longest unbroken run of
 * one speaker; the Counts methods, speakerLine() and showsMonologue() then work from that result.
 * The second half needs only a word count or a meeting id: it converts words into typed pages or a
 * length compared with landmarks, and picks a closing line. Nothing is kept between calls, so the
 * same input and localizations give the same answer.
 */
#include "app/detail/fun_facts.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace fun_facts {

qint64 Counts::wordsPerMinute() const
{
    // Talking time is in seconds: 300 words in 120 s give 300 / 2 = 150. Without talking time the
    // answer is 0 instead of a division by zero.
    return talkingSec > 0 ? std::llround(double(words) / (talkingSec / 60)) : 0;
}

std::vector<SpeakerTally> Counts::byTalkingTime() const
{
    // Sorts a copy, so `speakers` keeps the order of first speaking; the stable sort falls back on
    // that order for equal times.
    std::vector<SpeakerTally> sorted = speakers;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SpeakerTally& a, const SpeakerTally& b) { return a.seconds > b.seconds; });
    return sorted;
}

// Counts the steps from space to non-space, so "  a b " has 2 words and a dash standing alone
// counts as one. tallyUtf8() has to follow the same rule, or the figures would depend on which of
// the two read the text.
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
    // Counts UTF-16 units, so a character stored as a surrogate pair adds 2.
    return std::count_if(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

namespace {

struct TextTally
{
    qint64 words = 0;
    qint64 characters = 0;
};

// wordCount and characterCount of a text, read from its UTF-8 without making the text's QString: a 3-hour
// meeting's transcript is counted each time its minutes are drawn. A character beyond the Basic Multilingual Plane
// counts twice, as it does in the QString. Nothing when the text is not valid UTF-8 (its QString then holds
// replacement characters, which the caller counts there).
std::optional<TextTally> tallyUtf8(std::string_view text)
{
    TextTally tally;
    bool inWord = false;
    // Plain char may be signed; bytes from 0x80 on would then be negative and pass for ASCII in
    // the test below.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        char32_t c = lead;
        std::size_t length = 1;
        if (lead >= 0x80) {
            // The smallest code point that needs this many bytes. Anything below it was written
            // longer than necessary, which is not valid UTF-8.
            char32_t least = 0;
            if ((lead & 0xE0) == 0xC0) {
                length = 2, c = lead & 0x1F, least = 0x80;
            } else if ((lead & 0xF0) == 0xE0) {
                length = 3, c = lead & 0x0F, least = 0x800;
            } else if ((lead & 0xF8) == 0xF0) {
                length = 4, c = lead & 0x07, least = 0x10000;
            } else {
                // A continuation byte where a character should start, or a lead byte that UTF-8
                // does not use.
                return std::nullopt;
            }
            // The text ends in the middle of a character. As i is below size here, the subtraction
            // cannot wrap.
            if (size - i < length)
                return std::nullopt;
            for (std::size_t k = 1; k < length; ++k) {
                if ((bytes[i + k] & 0xC0) != 0x80)
                    return std::nullopt;
                // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
                c = (c << 6) | (bytes[i + k] & 0x3F);
            }
            // Refuses overlong forms, values past the last code point and lone surrogate halves.
            if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
                return std::nullopt;
        }
        i += length;
        const bool space = QChar::isSpace(c);
        if (!space) {
            tally.characters += c >= 0x10000 ? 2 : 1;
            if (!inWord)
                ++tally.words;
        }
        inWord = !space;
    }
    return tally;
}

// A segment's field as meeting_record::text reads it, in UTF-8: a text as it stands, a number or a flag in its
// JSON notation, a list or a map as absent.
std::string_view utf8Text(const Json& segment, std::string_view key, std::string& scratch)
{
    const Json* v = meeting_record::value(segment, key);
    if (!v || v->is_array() || v->is_object())
        return {};
    // A view straight into the segment's own string, without a copy; it holds as long as the
    // record is unchanged.
    if (v->is_string())
        return v->get_ref<const std::string&>();
    // Here the view points into `scratch`, so it lasts only until the next call with the same
    // buffer. count() therefore keeps one buffer for the speaker and another for the text.
    scratch = meeting_record::textFormUtf8(*v);
    return scratch;
}

} // namespace

// A run is a stretch of consecutive segments with the same speaker; its length adds up the
// segments' own seconds, so pauses between them neither count nor end it. For A 10 s, A 15 s, B 20
// s the longest run is A's with 25 s.
std::optional<Counts> count(const Json& meeting)
{
    const Json& segments = meeting_record::segments(meeting);
    Counts counts;
    // The speakers' labels as the transcript spells them, beside their tallies.
    std::vector<std::string> labels;
    // An owned copy, because the view of the speaker may point into a buffer that the next segment
    // overwrites.
    std::string runSpeaker;
    bool inRun = false;
    double runSec = 0;
    qint64 runWords = 0;
    std::string speakerScratch, textScratch;
    for (const Json& segment : segments) {
        const std::string_view speaker = utf8Text(segment, "speaker", speakerScratch);
        const double start = meeting_record::segmentStart(segment);
        const double end = meeting_record::segmentEnd(segment);
        // A segment that ends before it starts, or whose length is not finite, adds no time; its
        // words still count. One bad value would otherwise spoil each sum it enters.
        const double seconds = std::isfinite(end - start) ? std::max(0.0, end - start) : 0.0;
        const std::string_view text = utf8Text(segment, "text", textScratch);
        TextTally tally;
        if (const std::optional<TextTally> read = tallyUtf8(text)) {
            tally = *read;
        } else {
            const QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
            tally = {wordCount(decoded), characterCount(decoded)};
        }
        const qint64 words = tally.words;

        counts.talkingSec += seconds;
        counts.words += words;
        counts.characters += tally.characters;
        const auto known = std::find(labels.begin(), labels.end(), speaker);
        if (known == labels.end()) {
            // labels and counts.speakers grow together, so a position found in one is valid in the
            // other.
            labels.emplace_back(speaker);
            counts.speakers.push_back({QString::fromUtf8(speaker.data(), qsizetype(speaker.size())), seconds, words});
        } else {
            SpeakerTally& speakerTally = counts.speakers[std::size_t(known - labels.begin())];
            speakerTally.seconds += seconds;
            speakerTally.words += words;
        }

        if (!inRun || speaker != runSpeaker) {
            runSpeaker = speaker;
            runSec = 0;
            runWords = 0;
            inRun = true;
        }
        runSec += seconds;
        runWords += words;
        // Strictly longer, so of two equal runs the earlier one stays.
        if (runSec > counts.longestSec) {
            counts.longestSpeaker = QString::fromUtf8(runSpeaker.data(), qsizetype(runSpeaker.size()));
            counts.longestSec = runSec;
            counts.longestWords = runWords;
        }
    }
    // Without any time there are no shares or speeds to tell, so even a transcript with words
    // gives nothing.
    if (!(counts.talkingSec > 0))
        return std::nullopt;
    return counts;
}

QString clock(double seconds)
{
    // Rounded before it is split, so the carry reaches the minutes: 59.6 becomes 60 and shows as
    // 1:00. Negative values show as 0:00, and 3725 as 1:02:05.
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
    // Each share is rounded by itself, so the lines need not add up to 100: three equal speakers
    // get 33% each.
    const qint64 percent = totalSec > 0 ? std::llround(speaker.seconds / totalSec * 100) : 0;
    return QString::number(percent) + QStringLiteral("% · ") + clock(speaker.seconds) + QStringLiteral(" · ")
           + QString::number(speaker.words) + (speaker.words == 1 ? QStringLiteral(" word") : QStringLiteral(" words"));
}

bool showsMonologue(const Counts& counts)
{
    // A run of exactly 20 seconds already qualifies.
    return counts.longestSpeaker.has_value() && counts.longestSec >= 20;
}

} // namespace fun_facts

namespace funfacts_extra {

QStringList winks(const AppLocalizations& l10n)
{
    // worthLine() picks by a remainder of 5, so the length of this list and that number have to
    // change together.
    return {l10n.wink1(), l10n.wink2(), l10n.wink3(), l10n.wink4(), l10n.wink5()};
}

std::vector<Landmark> landmarks(const AppLocalizations& l10n)
{
    // Must stay in ascending order of metres: wordScaleLine() keeps the last entry that fits.
    return {
        {20, l10n.landmarkCricketPitch()}, {30, l10n.landmarkBlueWhale()},     {73, l10n.landmarkQutubMinar()},
        {105, l10n.landmarkFootballField()}, {330, l10n.landmarkEiffelTower()}, {828, l10n.landmarkBurjKhalifa()},
        {8849, l10n.landmarkEverest()},
    };
}

std::optional<QString> typedPagesLine(qint64 words, const AppLocalizations& l10n)
{
    // 350 words make a page. The line starts at 525 words, where 1.5 rounds up to 2; 524 still
    // round to 1.
    const double pages = std::round(double(words) / 350);
    if (pages < 2)
        return std::nullopt;
    // Capped before the conversion, since a double beyond the range of int has no defined result.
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
    // Each word counts as 0.076 m: 1500 words make 114 m, which passes the landmark at 105 but not
    // the one at 330.
    const double length = double(words) * 0.076;
    std::optional<Landmark> passed;
    for (const Landmark& landmark : landmarks(l10n))
        if (landmark.metres <= length)
            passed = landmark;
    // From 200 to 263 words the length stays under the first landmark's 20 m, so there is no line
    // yet.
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
    // A hash over the id's characters, so a meeting keeps its line each time it is opened. "a"
    // gives 97, and 97 % 5 = 2 picks the third; "ab" gives 97 * 31 + 98 = 3105 and picks the
    // first, as does an empty id. The arithmetic is unsigned, so long ids wrap in a defined way.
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
