#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Recordings that are still on this computer because their upload did not happen or failed. A draft is named
// by its first segment file in the recordings folder ("<start ms>.m4a"); its later segments are
// "<start ms>-p<n>.m4a" beside it and its marks file "<start ms>.marks.json". Older recordings may be "wav".
namespace drafts {

// The folder the recording screen writes into: "recordings" in the folder of the account signed in now.
// Not created here.
QString recordingsFolder();

// The drafts' first segment files directly in the folder (the recordings folder when empty), latest start
// first (full paths, descending). No folder means no drafts.
QStringList pendingDrafts(const QString& folder = {});

// The draft's later segment files, in segment order (p2 before p10).
QStringList draftSegments(const QString& firstSegment);

// The draft's marks, in whole seconds, from its marks file: numbers rounded to the nearest whole second, in
// their order; anything else in the list is skipped. A missing or damaged file gives no marks.
QList<qint64> draftMarks(const QString& firstSegment);

// Whether a segment of the draft still waits to be mixed: tracks a capture left lie beside the draft while that
// segment's own file is missing or empty. The recovery at a start makes them into the segment's file.
bool awaitsMix(const QString& firstSegment);

// The marks file that belongs to a draft.
QString marksFile(const QString& firstSegment);

// When the recording started, from its file name (milliseconds since the epoch up to the first dot), in local
// time; none when the name is not such a number.
std::optional<QDateTime> draftStartTime(const QString& firstSegment);

} // namespace drafts
