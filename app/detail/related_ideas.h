#pragma once

#include "platform/json.h"

#include <QSet>
#include <QString>

#include <vector>

// The personal notes' ideas that share the most meaningful words with one idea, found on this computer by
// plain keyword overlap: no weighting, nothing cached.
namespace related_ideas {

// The distinct lower-cased runs of letters and digits (of any script) of at least three UTF-16 units that are
// not common English words.
QSet<QString> keywords(const QString& text);

// Up to five other ideas (maps with `text`, `meeting_id`, `idx`) of `all`, most shared keywords first; an
// idea is the same idea when its `meeting_id` and `idx` both equal the other's.
std::vector<Json> relatedIdeas(const std::vector<Json>& all, const Json& idea);

} // namespace related_ideas
