#pragma once

#include "platform/json.h"

#include <QString>

#include <optional>
#include <vector>

class AppLocalizations;

// The rules of the teams list, a team's page and its read-only meetings, without widgets or state.
namespace team_rules {

// The owner key of tasks that have no owner; its heading is `unassigned`.
inline const QString kUnassigned = QStringLiteral("Unassigned");

// One owner's open tasks on a team's page.
struct TaskGroup
{
    QString key;      // the owner as written (trimmed), or kUnassigned
    bool own = false; // the user's own tasks, headed "Your tasks"
    std::vector<Json> tasks;
};

// The team's open tasks by owner: the groups whose owner is the user's display name (ignoring case and the
// spaces around either) first, then the others in the order their owner first occurs, then kUnassigned, which
// also takes an empty owner. Tasks keep their order within a group. No display name: no group is the user's.
std::vector<TaskGroup> groupOpenTasks(const std::vector<Json>& tasks, const std::optional<QString>& displayName);

// A member's avatar letter: the first UTF-16 code unit of the trimmed name, upper-cased; "?" for a name that is
// absent or only white space.
QString memberInitial(const Json& member);

// A team card's line: members and meetings, and " · owner" for a team the user owns.
QString cardSubtitle(const Json& team, const AppLocalizations& l10n);

// A shared meeting's line: its start ("EEE d MMM, h:mm a" in the locale) and who shared it, the present ones
// joined by " · ".
QString sharedMeetingLine(const Json& meeting, const AppLocalizations& l10n);

// A team task's line: "due …" and "from …", the present ones joined by " · ".
QString taskLine(const Json& task, const AppLocalizations& l10n);

// The minutes' line of one action item: its task, " — " and the owner's name (a speaker label read through
// `speaker_names`), then " (due …)".
QString actionItemLine(const Json& item, const Json& speakerNames, const AppLocalizations& l10n);

// A speaker's name in a team meeting: the label's entry in `speaker_names`, else the label.
QString speakerName(const Json& speakerNames, const QString& label);

// The segment a focus task {`idx`, `task`} points at in a team meeting: the action item's `source` when `idx`
// is one of the items, and the task's text; none when no segment is found.
std::optional<int> focusSegment(const Json& meeting, const Json& focusTask);

} // namespace team_rules
