#pragma once

#include "app/tasks/list_sort.h"
#include "platform/json.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

class AppLocalizations;

// The rules of the notes space: what the backend's lists are, which of their items a search and a section
// keep, and in what order. Items stay the backend's JSON maps so that a change can be made in place.
namespace self_notes {

// The backend's lists, in the order the screen shows them.
enum class Kind { todos, reminders, ideas, decisions, talks };
inline constexpr std::array<Kind, 5> kKinds{Kind::todos, Kind::reminders, Kind::ideas, Kind::decisions, Kind::talks};

// The section filter's value that shows every kind.
inline const QString kAllSection = QStringLiteral("All");

// The key of the kind's list in the answer ("todos", "talks").
const char* listKey(Kind kind);
// The section filter's value of the kind ("To-dos", "Talks").
QString sectionValue(Kind kind);
// The minutes list the backend's item operations name for the kind; talks have none.
std::optional<QString> minutesList(Kind kind);
// The label of a section value; a value that is no section is shown as it is.
QString sectionLabel(const QString& section, const AppLocalizations& l10n);
// The six section values in chip order: "All" and then the kinds.
std::array<QString, 6> sectionValues();

// Whether a text holds the query, both lower-cased, as a plain substring; an empty query holds everywhere and
// an absent text reads as empty.
bool hit(const std::optional<QString>& text, const QString& query);

// The text of an item: a to-do's `task`, or the `text` of the others (a to-do without `task` falls back to it).
QString itemText(const Json& item);

// The kind's items that the query finds (a talk by title or summary, an item by its text), in the order of
// the sort mode by `started_at` and `due_date`, the pinned ones first and each group keeping that order.
std::vector<Json> filtered(const Json& data, Kind kind, const QString& query, ListSort sort);

// The count of notes still being written up: a fraction is cut, anything that is not a number is 0.
int processing(const Json& data);
// Whether the space shows its empty state: no talks and nothing being written up, whatever the filters say.
bool isEmpty(const Json& data);

// The notification keys of a reminder set on an item: "self-<meeting id>-<idx>" for a to-do and
// "self-rem-<meeting id>-<hash of the text>" for a reminder (the hash that names notifications, in decimal).
QString todoReminderKey(const Json& item);
QString reminderReminderKey(const Json& item);

// The pinned flag of an item; absent is false.
bool pinned(const Json& item);

} // namespace self_notes
