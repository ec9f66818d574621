#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <map>

// A recording's files and the rules the recording screen follows. A recording lives in the recordings folder as
// one compressed file per segment: the first named by its start in milliseconds ("1767225600000.m4a"), later
// ones with "-p" and their number ("1767225600000-p2.m4a"), and one marks file named after the first
// (".marks.json"). While a segment records, the capture plug-in keeps its two tracks beside it (".system.caf",
// ".mic.caf").
namespace recording_files {

// The folder of recordings below the documents folder (drafts::recordingsFolder), created with its parents.
QString recordingsFolder();
// The first segment of a recording started at nowMs (milliseconds since the epoch).
QString firstSegmentPath(const QString& folder, qint64 nowMs);
// A segment's path without its segment number and extension: ".../1767225600000".
QString segmentBase(const QString& path);
// The path of segment `number` (2 and up) of the recording that `path` belongs to.
QString segmentPath(const QString& path, int number);
// The two tracks the capture keeps beside a segment while it records: the computer's audio, the microphone.
QStringList trackPaths(const QString& segmentPath);

// The clock: "mm:ss" below one hour, "h:mm:ss" from one hour.
QString clockText(qint64 seconds);
// Whether a mark at t seconds is taken: the first always, later ones at least 5 s after the last.
bool acceptsMark(const QList<int>& marks, int t);
// Whole seconds of audio in the segment files: what the capture says it really delivered into a file
// when it knows (`known`, by path), else the file's size at 32 kbit/s; each file rounded down.
qint64 capturedSeconds(const QStringList& files, const std::map<QString, double>& known = {});
// Whether to ask before keeping a recording: past 59 s, with audio for less than 60 % of the time.
bool asksPartialCapture(qint64 elapsedSec, qint64 capturedSec);
// Seconds as minutes, any started minute counting whole.
int minutesRoundedUp(qint64 seconds);

// Replaces the marks file's content with the marks as a JSON array; false when it could not be written.
bool writeMarks(const QString& path, const QList<int>& marks);
// Deletes the files (tracks of each segment included) and the marks file; failures are ignored.
void deleteRecording(const QStringList& segments, const QString& marksFile);

} // namespace recording_files
