#pragma once

#include "platform/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class AppLocalizations;

// The light-hearted facts under the minutes, counted from the transcript alone; nothing is stored.
namespace fun_facts {

struct SpeakerTally
{
    QString speaker;    // the label as the transcript gives it
    double seconds = 0; // talking time
    qint64 words = 0;
};

struct Counts
{
    double talkingSec = 0;
    qint64 words = 0;
    qint64 characters = 0;
    // In order of first appearance.
    std::vector<SpeakerTally> speakers;
    // The longest run of one speaker's consecutive segments; of two equally long runs the earlier.
    std::optional<QString> longestSpeaker;
    double longestSec = 0;
    qint64 longestWords = 0;

    qint64 wordsPerMinute() const;
    // The speakers by talking time, longest first.
    std::vector<SpeakerTally> byTalkingTime() const;
};

// The counts over the meeting's transcript; none when it has no talking time (no segments, or none with a
// start and an end), in which case the meeting shows no fun facts at all.
std::optional<Counts> count(const Json& meeting);

// The pieces of a text between runs of white space of any script.
qint64 wordCount(const QString& text);
// The length of a text without its white space.
qint64 characterCount(const QString& text);

// Seconds as a clock: "1:05" under an hour, "1:02:05" from an hour.
QString clock(double seconds);

// A speaker's row under the facts: "42% · 1:05 · 120 words" (not translated).
QString speakerLine(const SpeakerTally& speaker, double totalSec);

// Whether the longest run is worth a line: it has a speaker and lasted 20 s or more.
bool showsMonologue(const Counts& counts);

} // namespace fun_facts

// The fun-fact lines that need no screen: their texts come from the system's language unless a catalogue is
// given.
namespace funfacts_extra {

struct Landmark
{
    double metres;
    QString name;
};

// The five closing winks of a catalogue, in order.
QStringList winks(const AppLocalizations& l10n);
// The landmarks the words are laid against, shortest first.
std::vector<Landmark> landmarks(const AppLocalizations& l10n);

// "Typed out, that's ~N typed pages" from 2 pages (525 words) on.
std::optional<QString> typedPagesLine(qint64 words);
std::optional<QString> typedPagesLine(qint64 words, const AppLocalizations& l10n);
// The words as sticky notes laid end to end against the tallest landmark they pass; none under 20 m.
std::optional<QString> wordScaleLine(qint64 words);
std::optional<QString> wordScaleLine(qint64 words, const AppLocalizations& l10n);
// The closing wink, always the same for one meeting.
QString worthLine(const QString& meetingId);
QString worthLine(const QString& meetingId, const AppLocalizations& l10n);

} // namespace funfacts_extra
