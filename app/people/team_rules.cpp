#include "app/people/team_rules.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/common/date_format.h"
#include "app/common/task_source.h"

#include <algorithm>

namespace mr = meeting_record;

namespace team_rules {

namespace {

// A text field that says something: present, a text, and not empty.
std::optional<QString> filled(const Json& record, std::string_view key)
{
    std::optional<QString> value = mr::string(record, key);
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

std::vector<TaskGroup> groupOpenTasks(const std::vector<Json>& tasks, const std::optional<QString>& displayName)
{
    std::vector<TaskGroup> groups;
    for (const Json& task : tasks) {
        if (mr::flag(task, "done"))
            continue;
        QString key = mr::string(task, "owner").value_or(QString()).trimmed();
        if (key.isEmpty())
            key = kUnassigned;
        auto group = std::find_if(groups.begin(), groups.end(), [&](const TaskGroup& g) { return g.key == key; });
        if (group == groups.end()) {
            groups.push_back({key, false, {}});
            group = groups.end() - 1;
        }
        group->tasks.push_back(task);
    }
    const QString me = displayName.value_or(QString()).trimmed().toLower();
    for (TaskGroup& group : groups)
        group.own = !me.isEmpty() && group.key != kUnassigned && group.key.toLower() == me;
    // Own groups, then the others, then the unassigned ones, each keeping the order of first occurrence.
    auto rank = [](const TaskGroup& g) { return g.own ? 0 : g.key == kUnassigned ? 2 : 1; };
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const TaskGroup& a, const TaskGroup& b) { return rank(a) < rank(b); });
    return groups;
}

QString memberInitial(const Json& member)
{
    const QString name = mr::string(member, "name").value_or(QString()).trimmed();
    // One code unit, as the team's other apps show it: a letter outside the first plane shows its first half.
    return name.isEmpty() ? QStringLiteral("?") : QString(name.front()).toUpper();
}

QString cardSubtitle(const Json& team, const AppLocalizations& l10n)
{
    const int members = mr::wholeInt(team, "member_count").value_or(0);
    const int meetings = mr::wholeInt(team, "meeting_count").value_or(0);
    QString line = l10n.teamCardSubtitle(members, l10n.teamCardMeetings(meetings));
    if (mr::string(team, "role") == QStringLiteral("owner"))
        line += l10n.teamCardOwnerSuffix();
    return line;
}

QString sharedMeetingLine(const Json& meeting, const AppLocalizations& l10n)
{
    QStringList parts;
    if (const std::optional<QDateTime> started = mr::time(meeting, "started_at"))
        parts << date_format::format(*started, QStringLiteral("EEE d MMM, h:mm a"), l10n.localeTag);
    if (const std::optional<QString> by = filled(meeting, "shared_by"))
        parts << l10n.sharedBy(*by);
    return parts.join(QStringLiteral(" · "));
}

QString taskLine(const Json& task, const AppLocalizations& l10n)
{
    QStringList parts;
    if (const std::optional<QString> due = filled(task, "due"))
        parts << l10n.dueWithText(*due);
    if (const std::optional<QString> title = filled(task, "meeting_title"))
        parts << l10n.fromMeetingTitle(*title);
    return parts.join(QStringLiteral(" · "));
}

QString speakerName(const Json& speakerNames, const QString& label)
{
    const std::optional<QString> name = filled(speakerNames, label.toStdString());
    return name.value_or(label);
}

QString actionItemLine(const Json& item, const Json& speakerNames, const AppLocalizations& l10n)
{
    QString line = mr::text(item, "task");
    if (const std::optional<QString> owner = filled(item, "owner"))
        line += QStringLiteral(" — ") + speakerName(speakerNames, *owner);
    if (const std::optional<QString> due = filled(item, "due"))
        line += l10n.whatsappDueSuffix(*due);
    return line;
}

std::optional<int> focusSegment(const Json& meeting, const Json& focusTask)
{
    const Json& segments = mr::list(mr::map(meeting, "transcript_json"), "segments");
    const Json& items = mr::list(mr::map(meeting, "summary_json"), "action_items");
    std::optional<QString> source;
    if (const std::optional<qint64> idx = mr::wholeNumber(focusTask, "idx");
        idx && *idx >= 0 && *idx < qint64(items.size()))
        source = mr::string(items[size_t(*idx)], "source");
    return task_source::findTaskSegment(segments, source, mr::string(focusTask, "task"));
}

} // namespace team_rules
