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

// "Ready in ..." for the seconds still to go, in the system's language (also on a screen of another language,
// like every estimate made outside a screen); none without an estimate.
std::optional<QString> etaLabel(std::optional<double> secondsLeft);

} // namespace processing_progress
