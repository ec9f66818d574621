/*
 * Sums up what the earlier ready meetings of one user left open, keyed by meeting title. For each
 * asked title prepBriefs walks the stored meetings and hands each match to countOpenItems, which
 * adds into one Tally, so several meetings of the same title end up in one brief. The state is
 * only read.
 */
#include "backend/prep_routes.h"

#include <algorithm>
#include <map>

namespace testbackend {

namespace {

struct Tally
{
    int open = 0;
    std::map<std::string, int> byOwner;
};

void countOpenItems(const Json& record, Tally& tally)
{
    const auto minutes = record.find("minutes");
    if (minutes == record.end() || !minutes->is_object())
        return;
    const auto items = minutes->find("action_items");
    if (items == minutes->end() || !items->is_array())
        return;
    for (const Json& item : *items) {
        // A missing `done` counts as open, and entries that are not objects are skipped.
        if (!item.is_object() || item.value("done", false) == true)
            continue;
        ++tally.open;
        const std::string owner = item.value("owner", std::string());
        if (!owner.empty() && owner != "Unassigned")
            ++tally.byOwner[owner];
    }
}

} // namespace

Json prepBriefs(const BackendState& state, const QString& user, const Json& titles)
{
    Json briefs = Json::object();
    if (!titles.is_array())
        return briefs;
    for (const Json& title : titles) {
        if (!title.is_string())
            continue;
        const QString asked = QString::fromStdString(title.get<std::string>()).trimmed();
        Tally tally;
        bool known = false;
        for (const auto& [id, meeting] : state.meetings) {
            if (meeting.owner != user || meeting.record.value("status", std::string()) != "ready")
                continue;
            if (QString::fromStdString(meeting.record.value("title", std::string())).trimmed() != asked)
                continue;
            known = true;
            countOpenItems(meeting.record, tally);
        }
        // `known` tells a title without meetings, which is left out, from one whose items are all
        // done, which gets `open` 0.
        if (!known)
            continue;
        Json brief = {{"open", tally.open}};
        // A tie goes to the owner who comes first in the map's key order: Ana 2 and Ben 2 give
        // Ana.
        const auto top = std::max_element(tally.byOwner.begin(), tally.byOwner.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
        if (top != tally.byOwner.end()) {
            brief["top_owner"] = top->first;
            brief["top_owner_count"] = top->second;
        }
        briefs[asked.toStdString()] = brief;
    }
    return briefs;
}

} // namespace testbackend
