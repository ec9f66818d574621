#pragma once

#include "app/common/last_time_brief.h"

#include <QString>

#include <optional>

// What the opener hands to the recording screen.
struct RecordingScreenArgs
{
    std::optional<QString> parentId;    // the meeting this recording follows up; sent with the upload
    std::optional<QString> parentTitle; // shown as the follow-up line
    std::optional<LastTimeBrief> brief; // the parent's decisions and open actions
    bool selfNote = false;              // a note to self: template "self", no teams or templates, no consent
};
