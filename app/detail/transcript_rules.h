#pragma once

#include "platform/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <set>

// The rules behind the transcript tab, without widgets: who spoke, which segment is being heard, which segments
// carry a star, how a start time and a segment's quote read.
namespace transcript_rules {

// The distinct speaker labels of the segments, in the order they first speak.
QStringList speakers(const Json& segments);

// The segment heard at `seconds`: the first whose [start, end) holds it; else the last that started before
// it (a gap or the time after the transcript); none before the first start. A segment without an end never
// holds a time but can still be the last one started.
std::optional<int> segmentForPosition(const Json& segments, double seconds);

// The segments nearest to the moments marked while recording (`marks`, seconds; entries that are not numbers
// are ignored). A mark inside a segment picks it; between segments the nearer one; on a tie the earlier.
// Segments without a start are never picked.
std::set<int> markedSegments(const Json& marks, const Json& segments);

// A segment's start as minutes and two-digit seconds, rounded to the nearest second and never capped at 59
// minutes: 0:07, 1:06, 62:05.
QString startLabel(double seconds);

// A segment's text in typographic quotes, cut after 80 characters with "…".
QString quoted(const QString& text);

} // namespace transcript_rules
