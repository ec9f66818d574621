#include "app/self/self_notes.h"

#include "app/backend/meeting_record.h"
#include "app/common/text_hash.h"

#include "app/l10n/gen/app_localizations.h"

namespace self_notes {

const char* listKey(Kind kind)
{
    switch (kind) {
    case Kind::todos:
        return "todos";
    case Kind::reminders:
        return "reminders";
    case Kind::ideas:
        return "ideas";
    case Kind::decisions:
        return "decisions";
    case Kind::talks:
        return "talks";
    }
    return "";
}

QString sectionValue(Kind kind)
{
    switch (kind) {
    case Kind::todos:
        return QStringLiteral("To-dos");
    case Kind::reminders:
        return QStringLiteral("Reminders");
    case Kind::ideas:
        return QStringLiteral("Ideas");
    case Kind::decisions:
        return QStringLiteral("Decisions");
    case Kind::talks:
        return QStringLiteral("Talks");
    }
    return {};
}

std::optional<QString> minutesList(Kind kind)
{
    switch (kind) {
    case Kind::todos:
        return QStringLiteral("action_items");
    case Kind::reminders:
        return QStringLiteral("follow_ups");
    case Kind::ideas:
        return QStringLiteral("key_points");
    case Kind::decisions:
        return QStringLiteral("decisions");
    case Kind::talks:
        break;
    }
    return std::nullopt;
}

std::array<QString, 6> sectionValues()
{
    return {kAllSection, sectionValue(Kind::todos), sectionValue(Kind::reminders), sectionValue(Kind::ideas),
            sectionValue(Kind::decisions), sectionValue(Kind::talks)};
}

QString sectionLabel(const QString& section, const AppLocalizations& l10n)
{
    if (section == kAllSection)
        return l10n.selfSectionAll();
    if (section == sectionValue(Kind::todos))
        return l10n.selfSectionTodos();
    if (section == sectionValue(Kind::reminders))
        return l10n.selfSectionReminders();
    if (section == sectionValue(Kind::ideas))
        return l10n.selfSectionIdeas();
    if (section == sectionValue(Kind::decisions))
        return l10n.selfSectionDecisions();
    if (section == sectionValue(Kind::talks))
        return l10n.selfSectionTalks();
    return section;
}

bool hit(const std::optional<QString>& text, const QString& query)
{
    if (query.isEmpty())
        return true;
    return text.value_or(QString()).toLower().contains(query.toLower());
}

QString itemText(const Json& item)
{
    if (const auto task = meeting_record::optText(item, "task"))
        return *task;
    return meeting_record::text(item, "text");
}

std::vector<Json> filtered(const Json& data, Kind kind, const QString& query, ListSort sort)
{
    std::vector<Json> found;
    for (const Json& item : meeting_record::list(data, listKey(kind))) {
        if (!query.isEmpty()) {
            const bool found_ = kind == Kind::talks
                                    ? hit(meeting_record::optText(item, "title"), query)
                                          || hit(meeting_record::optText(item, "summary"), query)
                                    : hit(itemText(item), query);
            if (!found_)
                continue;
        }
        found.push_back(item);
    }
    std::vector<Json> ordered = list_sort::sortItems(
        found, sort, [](const Json& item) { return meeting_record::optText(item, "started_at"); },
        [](const Json& item) { return meeting_record::optText(item, "due_date"); });
    std::stable_partition(ordered.begin(), ordered.end(), [](const Json& item) { return pinned(item); });
    return ordered;
}

int processing(const Json& data)
{
    return meeting_record::wholeInt(data, "processing").value_or(0);
}

bool isEmpty(const Json& data)
{
    return meeting_record::list(data, "talks").empty() && processing(data) < 1;
}

QString todoReminderKey(const Json& item)
{
    return QStringLiteral("self-%1-%2")
        .arg(meeting_record::text(item, "meeting_id"), meeting_record::text(item, "idx"));
}

QString reminderReminderKey(const Json& item)
{
    const QString text = meeting_record::string(item, "text").value_or(QString());
    return QStringLiteral("self-rem-%1-%2").arg(meeting_record::text(item, "meeting_id")).arg(text_hash::oneAtATime30(text));
}

bool pinned(const Json& item)
{
    return meeting_record::flag(item, "pinned");
}

} // namespace self_notes
