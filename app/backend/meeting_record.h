#pragma once

#include "platform/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// How the app reads a meeting and every other backend record. Records stay JSON maps; every screen reads the
// keys it needs through these readers, which never fail:
// - an absent key and a key whose value is null are the same and give the reader's default;
// - a flag counts only when its value is the boolean true;
// - an absent (or malformed) list reads as an empty list, an absent map as an empty map;
// - a record that is not a map at all (a list element of the wrong kind) reads as an empty map, so list
//   elements keep their positions, by which action items and transcript segments are addressed;
// - a text is shown in its text form: texts as they are, other values in JSON notation (3, 2.5, true);
// - times are ISO-8601 texts read leniently; an absent or unparsable time is no time;
// - numbers may carry fractions, except where a whole number is asked for.
namespace meeting_record {

// ---- general readers ----

// The value under key, or nullptr when the record is not a map, has no such key, or holds null there.
const Json* value(const Json& record, std::string_view key);
// Whether the key holds something other than null.
bool has(const Json& record, std::string_view key);

// A value's text form: a text as it is, null as the empty text, anything else in JSON notation.
QString textForm(const Json& value);
std::string textFormUtf8(const Json& value);

// The value's text form, or nothing when absent. A list or a map there is a value of the wrong kind and reads
// as absent too.
std::optional<QString> optText(const Json& record, std::string_view key);
// The value's text form, or the fallback when absent (or a list or a map).
QString text(const Json& record, std::string_view key, const QString& fallback = {});
// The value only when it really is a text (fields that must never show another kind of value).
std::optional<QString> string(const Json& record, std::string_view key);

// True only for the boolean true.
bool flag(const Json& record, std::string_view key);

// The list under key; anything that is not a list reads as an empty list.
const Json& list(const Json& record, std::string_view key);
// The map under key; anything that is not a map reads as an empty map.
const Json& map(const Json& record, std::string_view key);

// A number (integer or with a fraction), or nothing; texts and flags are not numbers.
std::optional<double> optNumber(const Json& record, std::string_view key);
double number(const Json& record, std::string_view key, double fallback = 0);
// A whole number; a number with a fraction is cut to its whole part.
std::optional<qint64> wholeNumber(const Json& record, std::string_view key);
// The same as an int, for counts the texts show: the nearest one an int holds, since the backend's numbers may
// lie beyond any int, whose conversion would be undefined.
std::optional<int> wholeInt(const Json& record, std::string_view key);
// The int nearest to a whole number worked out from a record's (minutes from seconds, say); 0 for no number.
int nearestInt(double value);

// An ISO-8601 time in UTC, or nothing when absent, not a text or not a time.
std::optional<QDateTime> time(const Json& record, std::string_view key);

// A list of texts, each element in its text form (null, a list or a map as the empty text), positions kept.
QStringList texts(const Json& record, std::string_view key);
// A list of numbers; elements that are not numbers are left out.
QList<double> numbers(const Json& record, std::string_view key);

// ---- the meeting ----

// The meeting's id in its text form (the empty text when absent).
QString id(const Json& meeting);
// The minutes (`summary_json`) and the transcript's segments (`segments` of `transcript_json`).
const Json& minutes(const Json& meeting);
const Json& segments(const Json& meeting);
// The name given to a speaker label in `speaker_names`, in its text form, or nothing.
std::optional<QString> speakerName(const Json& meeting, const QString& label);

// A transcript segment's start (0 when absent) and end (its start when absent), in seconds.
double segmentStart(const Json& segment);
double segmentEnd(const Json& segment);
// The text of the segment at index: the translation's `segment_texts` entry when the translation has one for
// that index, else the segment's own `text`. Pass an empty map when there is no translation.
QString segmentText(const Json& segment, std::size_t index, const Json& translation);

// An earlier meeting's action item: its status ("open" when absent) and its note, none when absent or when
// the note says "not discussed".
QString previousStatus(const Json& previousItem);
std::optional<QString> previousNote(const Json& previousItem);

// The vibe's quote, shown only when `quote` is a map with a non-empty `text`.
struct Quote
{
    QString text;
    QString by;
};
std::optional<Quote> vibeQuote(const Json& vibe);

// ---- follow-up threads ----

// The follow-up threads of a meeting list (the list items of the meeting list), built once in linear time so
// that a whole list can be grouped. The index keeps positions into the list it was built from, not the items.
//
// Root of a meeting: from its own id follow `parent_id` while the parent is in the list; stop at an id seen
// before, at a missing parent and at a parent that is not in the list. Members of a root: depth first, the
// meeting itself, then its children (the items whose `parent_id` is its id) ordered by their `started_at`
// text. A meeting belongs to a thread only when its root has two or more members.
class ThreadIndex
{
public:
    explicit ThreadIndex(const std::vector<Json>& items);
    // A JSON list of items; anything else is an empty list.
    explicit ThreadIndex(const Json& items);
    // Items held elsewhere (a list merged from several sources without copying them); none may be null.
    explicit ThreadIndex(const std::vector<const Json*>& items);

    // The position of the meeting with this id (the last one when ids repeat), or -1.
    int indexOf(const QString& id) const;
    // The id of the root reached from this id (the id itself when it is not in the list).
    QString root(const QString& id) const;
    // The position of the root of the item at this position; -1 for an item without id.
    int rootIndex(int position) const;
    // The positions of the members of the thread that starts at this root, in thread order; none when the
    // root is not in the list.
    std::vector<int> members(const QString& rootId) const;
    // The positions of the members of the meeting's thread, or none when it belongs to no thread.
    std::vector<int> thread(const QString& id) const;

private:
    template <typename ItemAt>
    void build(int count, ItemAt itemAt);
    std::vector<int> membersOfNode(int node) const;

    std::unordered_map<std::string, int> nodeById_;
    std::vector<int> nodeOfPosition_;   // -1 for items without id
    std::vector<int> positionOfNode_;   // the list position that stands for each id
    std::vector<int> rootOfNode_;
    std::vector<std::vector<int>> children_;  // per node, child positions ordered by `started_at`
    std::vector<std::string> ids_;
};

// One row of a list grouped into threads: the first listed meeting of a thread, and how many of the grouped
// meetings share its root.
struct ThreadRow
{
    int position;
    int size;
};
// Groups the items at the given positions (in the order given) by their roots: one row per root, at the
// first position that has it. Items without id each form a row of their own.
std::vector<ThreadRow> threadRows(const ThreadIndex& threads, const std::vector<int>& positions);

// ---- ordering ----

// The time text a meeting list is ordered by: `started_at`, else `created_at`, else the empty text.
std::string listTimeKey(const Json& item);
// The `started_at` text (the empty text when absent).
std::string startedAtKey(const Json& item);

// Orders items by a text key, largest first, comparing texts code point by code point. For ISO-8601 times
// that is newest first. Items with equal keys keep their order.
template <typename KeyOf>
void sortByTextDescending(std::vector<Json>& items, KeyOf keyOf)
{
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        keys.emplace_back(keyOf(items[i]), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Json> sorted;
    sorted.reserve(items.size());
    for (auto& k : keys)
        sorted.push_back(std::move(items[k.second]));
    items = std::move(sorted);
}

// Meeting list order: by `listTimeKey`, newest first.
void sortNewestFirst(std::vector<Json>& items);

} // namespace meeting_record
