#pragma once

#include "platform/json.h"

#include <QString>

#include <optional>
#include <vector>

// Finds the transcript segment in which an action item was said, so that a meeting view can open its
// transcript there.
namespace task_source {

// The form texts are matched in: lower case, every run of characters outside a-z and 0-9 one space, trimmed.
// Letters outside ASCII separate words ("Bücher" gives "b cher").
QString norm(const QString& text);

// The index of the segment where the item was said, or none. First the item's verbatim quote (`source`): the
// first segment that contains it. Else the words of four or more letters of the quote and the task: the
// segment sharing most of them (the earliest on a tie), when it shares at least two, or one when the item has
// a single such word.
std::optional<int> findTaskSegment(const std::vector<Json>& segments, const std::optional<QString>& source,
                                   const std::optional<QString>& task);
// The same over a JSON list of segments (a meeting's transcript as it arrives).
std::optional<int> findTaskSegment(const Json& segments, const std::optional<QString>& source,
                                   const std::optional<QString>& task);

} // namespace task_source
