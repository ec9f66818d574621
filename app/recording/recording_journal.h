#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A recording that was still running when the app last ended (quit, crash or kill), as the journal left it.
struct OrphanedRecording
{
    // When the first capture was confirmed running, in local time.
    QDateTime startedAt;
    // Segment files begun, at least as far as the journal knew.
    int segments = 1;
    // The first segment's file exists and holds something.
    bool recoverable = false;
    // The first segment's file is not made, but its tracks wait for the mix at the next start, which makes it a
    // draft: nothing is lost yet.
    bool tracksKept = false;
    // Full path of the recording's first segment file; later segments are named after it.
    QString path;

    // Wall-clock seconds from the start to now (millisecond precision): how long the recording ran before the
    // app ended, not how much audio it holds.
    double recordedSec() const;
};

// The record of a running recording in the preferences (`live_recording`). It exists exactly while a recording
// runs, so that a recording cut short by the end of the app is found at the next start. Every write is on disk
// before the call returns: a crash a moment later must still leave the journal behind.
namespace recording_journal {

// Writes a new journal for the recording whose first segment is at `firstSegmentPath`, started at `startedAt`
// (now when none), with one segment; replaces any earlier journal. False when it could not be put on disk.
bool markRecordingStarted(const QString& firstSegmentPath, std::optional<QDateTime> startedAt = std::nullopt);

// Records the number of segment files begun so far. Does nothing without a journal; never fails.
void markRecordingSegment(int count);

// Removes the journal. False when the removal could not be put on disk.
bool clearRecordingJournal();

// Takes the journal left by a recording that never stopped: removes it first (so it is reported only once,
// whatever it holds), then reads it. None when there was none or it cannot be read.
std::optional<OrphanedRecording> takeOrphanedRecording();

} // namespace recording_journal
