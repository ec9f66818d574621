#pragma once

#include "app/recording/recording_journal.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

class MeetingCapture;

// Getting back what a capture left unmixed. The capture plug-in keeps a segment's two tracks until it has
// mixed them into the segment file; when the app ends in the middle of a recording, or a mix fails, the tracks
// stay in the recordings folder and the segment file is missing. Mixing them afterwards turns them into a
// draft like any other.
namespace recording_recovery {

// Mixes every pair of tracks in the recordings folder whose segment file is missing (or empty) into that
// file, through the capture; answers the segment files made. Tracks whose mix fails stay for the next try;
// tracks that hold nothing are removed, and so are tracks beside a segment file that holds audio already (their
// mix ended, its clean-up did not). Does nothing while a recording screen is open.
QCoro::Task<QStringList> recoverLeftoverTracks(MeetingCapture& capture);

// Ends once no recoverLeftoverTracks runs; at once when none does.
QCoro::Task<> untilRecovered();

// What the home screen calls once at start: takes the recording that the last run left running from the
// journal (none when there was none), mixes what its capture left behind, and answers it with `recoverable`
// telling whether its first segment file now holds audio.
QCoro::Task<std::optional<OrphanedRecording>> takeOrphanedRecording();

} // namespace recording_recovery
