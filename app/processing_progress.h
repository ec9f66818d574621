#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// How far the backend has got with a meeting, as the home list and the meeting's processing view show it.
namespace processing_progress {

// The estimated fraction done when the server gives no estimate, from the meeting's length and the seconds
// since processing started: 0 before it starts, never more than 0.95.
double processingProgress(qint64 durationSec, double elapsedSec);

// The server's estimate (`etaSec`, received at `receivedAt`) counted down to now; never below 30 s, so a
// meeting that takes longer than estimated keeps showing half a minute to go.
double liveEtaSec(const QDateTime& receivedAt, double etaSec);

} // namespace processing_progress
