#pragma once

#include "platform/json.h"

#include <QStringList>

#include <optional>

// What was decided and what is still open from an earlier meeting, handed to the recording of its follow-up.
// Never empty: where both lists would be, there is no brief.
struct LastTimeBrief
{
    QStringList decisions;
    // Each open action item: the task, and " — " with its owner's name when one is known.
    QStringList openActions;
};

namespace last_time_brief {

// The brief of a meeting's own minutes (`summary_json`; anything but a map is no minutes) with its
// `speaker_names`; list items of the wrong kind are skipped. None when nothing was decided and nothing is open.
std::optional<LastTimeBrief> lastTimeBrief(const Json* minutes, const Json& speakerNames);

} // namespace last_time_brief
