/*
 * Turns stored minutes into an editable draft and a draft back into the JSON body of a save. Blank
 * entries are dropped only in saveBody(), so the draft itself can hold empty rows while it is
 * edited. Neither direction keeps state between calls.
 */
#include "app/minutes/edit_minutes.h"

#include "app/backend/meeting_record.h"

namespace edit_minutes {

namespace {

// Whitespace alone counts as blank: "  " is dropped, while " a " is kept with its spaces.
bool blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// Gives an empty array, not null, when every text is blank.
Json keptTexts(const QStringList& texts)
{
    Json out = Json::array();
    for (const QString& text : texts)
        if (!blank(text))
            out.push_back(text.toStdString());
    return out;
}

} // namespace

Draft fromMinutes(const Json& minutes)
{
    Draft draft;
    draft.summary = meeting_record::text(minutes, "summary");
    draft.keyPoints = meeting_record::texts(minutes, "key_points");
    draft.decisions = meeting_record::texts(minutes, "decisions");
    for (const Json& item : meeting_record::list(minutes, "action_items")) {
        ActionDraft action;
        action.task = meeting_record::text(item, "task");
        action.owner = meeting_record::optText(item, "owner");
        // The match is exact and case-sensitive, so "unassigned" would stay as an owner's name.
        if (action.owner == QLatin1String("Unassigned"))
            action.owner.reset();
        action.due = meeting_record::text(item, "due");
        action.done = meeting_record::flag(item, "done");
        draft.actions.push_back(std::move(action));
    }
    return draft;
}

Json saveBody(const Draft& draft)
{
    Json body = Json::object();
    body["summary"] = draft.summary.toStdString();
    body["key_points"] = keptTexts(draft.keyPoints);
    body["decisions"] = keptTexts(draft.decisions);
    Json actions = Json::array();
    for (const ActionDraft& action : draft.actions) {
        // Drops the whole action, even when its owner or due date is set.
        if (blank(action.task))
            continue;
        Json item = Json::object();
        item["task"] = action.task.toStdString();
        item["owner"] = action.owner ? Json(action.owner->toStdString()) : Json(nullptr);
        item["due"] = blank(action.due) ? Json(nullptr) : Json(action.due.toStdString());
        if (action.done)
            item["done"] = true;
        actions.push_back(std::move(item));
    }
    body["action_items"] = std::move(actions);
    return body;
}

} // namespace edit_minutes
