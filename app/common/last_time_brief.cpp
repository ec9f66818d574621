#include "app/common/last_time_brief.h"

#include "app/backend/meeting_record.h"

namespace last_time_brief {

std::optional<LastTimeBrief> lastTimeBrief(const Json* minutes, const Json& speakerNames)
{
    if (!minutes || !minutes->is_object())
        return std::nullopt;
    LastTimeBrief brief;
    for (const Json& decision : meeting_record::list(*minutes, "decisions"))
        if (decision.is_string()) {
            QString text = QString::fromStdString(decision.get<std::string>());
            if (!text.trimmed().isEmpty())
                brief.decisions << text;
        }
    for (const Json& item : meeting_record::list(*minutes, "action_items")) {
        if (!item.is_object() || meeting_record::flag(item, "done"))
            continue;
        const QString task = meeting_record::text(item, "task").trimmed();
        if (task.isEmpty())
            continue;
        const QString owner = meeting_record::text(item, "owner").trimmed();
        const std::string key = owner.toStdString();
        const QString name = meeting_record::text(speakerNames, key, owner).trimmed();
        if (!name.isEmpty() && name != QLatin1String("Unassigned"))
            brief.openActions << task + QStringLiteral(" — ") + name;
        else
            brief.openActions << task;
    }
    if (brief.decisions.isEmpty() && brief.openActions.isEmpty())
        return std::nullopt;
    return brief;
}

} // namespace last_time_brief
