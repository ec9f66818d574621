#pragma once

#include "platform/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The minutes editor's rules without widgets: what it starts from and the body it saves.
namespace edit_minutes {

// One editable action item.
struct ActionDraft
{
    QString task;
    // None while unassigned: the backend's "Unassigned" reads as none.
    std::optional<QString> owner;
    QString due;
    // Carried through unchanged; the editor has no control for it.
    bool done = false;
};

// The four parts of the minutes the editor changes.
struct Draft
{
    QString summary;
    QStringList keyPoints;
    QStringList decisions;
    std::vector<ActionDraft> actions;
};

// The draft filled from a minutes map (an empty draft for anything that is not one).
Draft fromMinutes(const Json& minutes);

// The body of the save: summary, key_points, decisions and action_items, in that order. Blank entries are left
// out and the rest go as typed (not trimmed); an action without a task is left out; its owner is null while
// unassigned, its due null when blank, and `done` is sent only when true.
Json saveBody(const Draft& draft);

} // namespace edit_minutes
