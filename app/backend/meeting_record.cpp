#include "app/backend/meeting_record.h"

#include "platform/iso_time.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace {

const Json& emptyList()
{
    static const Json empty = Json::array();
    return empty;
}

const Json& emptyMap()
{
    static const Json empty = Json::object();
    return empty;
}

QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

namespace meeting_record {

const Json* value(const Json& record, std::string_view key)
{
    if (!record.is_object())
        return nullptr;
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return nullptr;
    return &*it;
}

bool has(const Json& record, std::string_view key)
{
    return value(record, key) != nullptr;
}

std::string textFormUtf8(const Json& v)
{
    if (v.is_string())
        return v.get_ref<const std::string&>();
    if (v.is_null())
        return {};
    // Invalid UTF-8 inside nested texts must not make reading fail.
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QString textForm(const Json& v)
{
    if (v.is_string())
        return fromUtf8(v.get_ref<const std::string&>());
    return fromUtf8(textFormUtf8(v));
}

namespace {

// A list or a map where one value belongs: the field has the wrong kind and reads as absent rather than as its
// JSON notation.
bool isStructured(const Json& v)
{
    return v.is_array() || v.is_object();
}

} // namespace

std::optional<QString> optText(const Json& record, std::string_view key)
{
    const Json* v = value(record, key);
    if (!v || isStructured(*v))
        return std::nullopt;
    return textForm(*v);
}

QString text(const Json& record, std::string_view key, const QString& fallback)
{
    const Json* v = value(record, key);
    return v && !isStructured(*v) ? textForm(*v) : fallback;
}

std::optional<QString> string(const Json& record, std::string_view key)
{
    const Json* v = value(record, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return fromUtf8(v->get_ref<const std::string&>());
}

bool flag(const Json& record, std::string_view key)
{
    const Json* v = value(record, key);
    return v && v->is_boolean() && v->get<bool>();
}

const Json& list(const Json& record, std::string_view key)
{
    const Json* v = value(record, key);
    return v && v->is_array() ? *v : emptyList();
}

const Json& map(const Json& record, std::string_view key)
{
    const Json* v = value(record, key);
    return v && v->is_object() ? *v : emptyMap();
}

std::optional<double> optNumber(const Json& record, std::string_view key)
{
    const Json* v = value(record, key);
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

double number(const Json& record, std::string_view key, double fallback)
{
    return optNumber(record, key).value_or(fallback);
}

std::optional<qint64> wholeNumber(const Json& record, std::string_view key)
{
    const Json* v = value(record, key);
    if (!v || !v->is_number())
        return std::nullopt;
    if (v->is_number_integer())
        return v->is_number_unsigned() ? qint64(std::min<std::uint64_t>(v->get<std::uint64_t>(),
                                                                         std::numeric_limits<qint64>::max()))
                                       : v->get<qint64>();
    const double d = std::trunc(v->get<double>());
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

std::optional<int> wholeInt(const Json& record, std::string_view key)
{
    const std::optional<qint64> whole = wholeNumber(record, key);
    if (!whole)
        return std::nullopt;
    return int(std::clamp<qint64>(*whole, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int nearestInt(double value)
{
    if (std::isnan(value))
        return 0;
    return int(std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

std::optional<QDateTime> time(const Json& record, std::string_view key)
{
    const Json* v = value(record, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return iso_time::parse(fromUtf8(v->get_ref<const std::string&>()));
}

QStringList texts(const Json& record, std::string_view key)
{
    QStringList out;
    const Json& items = list(record, key);
    out.reserve(qsizetype(items.size()));
    for (const Json& item : items)
        out << (isStructured(item) ? QString() : textForm(item));
    return out;
}

QList<double> numbers(const Json& record, std::string_view key)
{
    QList<double> out;
    for (const Json& item : list(record, key))
        if (item.is_number())
            out << item.get<double>();
    return out;
}

QString id(const Json& meeting)
{
    return text(meeting, "id");
}

const Json& minutes(const Json& meeting)
{
    return map(meeting, "summary_json");
}

const Json& segments(const Json& meeting)
{
    return list(map(meeting, "transcript_json"), "segments");
}

std::optional<QString> speakerName(const Json& meeting, const QString& label)
{
    return optText(map(meeting, "speaker_names"), label.toStdString());
}

double segmentStart(const Json& segment)
{
    return number(segment, "start", 0);
}

double segmentEnd(const Json& segment)
{
    return optNumber(segment, "end").value_or(segmentStart(segment));
}

QString segmentText(const Json& segment, std::size_t index, const Json& translation)
{
    const Json& translated = list(translation, "segment_texts");
    if (index < translated.size())
        return textForm(translated[index]);
    return text(segment, "text");
}

QString previousStatus(const Json& previousItem)
{
    return text(previousItem, "status", QStringLiteral("open"));
}

std::optional<QString> previousNote(const Json& previousItem)
{
    auto note = optText(previousItem, "note");
    if (note && *note == QLatin1String("not discussed"))
        return std::nullopt;
    return note;
}

std::optional<Quote> vibeQuote(const Json& vibe)
{
    const Json* quote = value(vibe, "quote");
    if (!quote || !quote->is_object())
        return std::nullopt;
    const QString quoteText = text(*quote, "text");
    if (quoteText.isEmpty())
        return std::nullopt;
    return Quote{quoteText, text(*quote, "by")};
}

// ---- threads ----

ThreadIndex::ThreadIndex(const Json& items) : ThreadIndex(items.is_array() ? items.get_ref<const Json::array_t&>()
                                                                          : emptyList().get_ref<const Json::array_t&>())
{
}

ThreadIndex::ThreadIndex(const std::vector<Json>& items)
{
    build(int(items.size()), [&items](int p) -> const Json& { return items[std::size_t(p)]; });
}

ThreadIndex::ThreadIndex(const std::vector<const Json*>& items)
{
    build(int(items.size()), [&items](int p) -> const Json& { return *items[std::size_t(p)]; });
}

template <typename ItemAt>
void ThreadIndex::build(int n, ItemAt items)
{
    nodeOfPosition_.assign(n, -1);
    nodeById_.reserve(std::size_t(n));

    // Index by id; when ids repeat, the last item stands for the id.
    for (int p = 0; p < n; ++p) {
        const Json* idValue = value(items(p), "id");
        if (!idValue)
            continue;
        std::string key = textFormUtf8(*idValue);
        const auto [it, added] = nodeById_.try_emplace(key, int(ids_.size()));
        if (added) {
            ids_.push_back(std::move(key));
            positionOfNode_.push_back(p);
        } else {
            positionOfNode_[it->second] = p;
        }
        nodeOfPosition_[p] = it->second;
    }
    const int nodes = int(ids_.size());

    // Each id's parent, when that parent is in the list; children per parent.
    std::vector<int> parentOf(nodes, -1);
    children_.assign(nodes, {});
    auto parentNode = [&](const Json& item) {
        const Json* parent = value(item, "parent_id");
        if (!parent)
            return -1;
        const auto it = nodeById_.find(textFormUtf8(*parent));
        return it == nodeById_.end() ? -1 : it->second;
    };
    for (int node = 0; node < nodes; ++node)
        parentOf[node] = parentNode(items(positionOfNode_[node]));
    for (int p = 0; p < n; ++p) {
        const int parent = parentNode(items(p));
        if (parent >= 0)
            children_[parent].push_back(p);
    }
    for (auto& kids : children_) {
        if (kids.size() < 2)
            continue;
        std::vector<std::pair<std::string, int>> keyed;
        keyed.reserve(kids.size());
        for (int p : kids)
            keyed.emplace_back(startedAtKey(items(p)), p);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < kids.size(); ++i)
            kids[i] = keyed[i].second;
    }

    // Roots. Following parents from any id ends at a meeting without parent in the list, or runs into a
    // cycle; the walk stops at the first id seen twice. Every id on a walk that ends outside a cycle shares
    // the end's root, so each id is walked once: linear in the list, however long the chains.
    enum : char { unseen, onPath, done };
    std::vector<char> state(nodes, unseen);
    rootOfNode_.assign(nodes, -1);
    std::vector<int> path;
    for (int start = 0; start < nodes; ++start) {
        if (state[start] != unseen)
            continue;
        path.clear();
        int v = start;
        while (v >= 0 && state[v] == unseen) {
            state[v] = onPath;
            path.push_back(v);
            v = parentOf[v];
        }
        int tailRoot;
        std::size_t tailEnd = path.size();
        if (v < 0) {
            tailRoot = path.back();
        } else if (state[v] == done) {
            tailRoot = rootOfNode_[v];
        } else {
            // A cycle c0 -> c1 -> ... -> ck -> c0 (each pointing at its parent). Walking from ci visits the
            // whole cycle and stops at the member whose parent is ci, the one before it.
            tailEnd = std::size_t(std::find(path.begin(), path.end(), v) - path.begin());
            const std::size_t len = path.size() - tailEnd;
            for (std::size_t k = 0; k < len; ++k)
                rootOfNode_[path[tailEnd + k]] = path[tailEnd + (k + len - 1) % len];
            tailRoot = rootOfNode_[v];
        }
        for (std::size_t i = 0; i < tailEnd; ++i)
            rootOfNode_[path[i]] = tailRoot;
        for (int node : path)
            state[node] = done;
    }
}

int ThreadIndex::indexOf(const QString& id) const
{
    const auto it = nodeById_.find(id.toStdString());
    return it == nodeById_.end() ? -1 : positionOfNode_[it->second];
}

QString ThreadIndex::root(const QString& id) const
{
    const auto it = nodeById_.find(id.toStdString());
    return it == nodeById_.end() ? id : fromUtf8(ids_[rootOfNode_[it->second]]);
}

int ThreadIndex::rootIndex(int position) const
{
    if (position < 0 || position >= int(nodeOfPosition_.size()) || nodeOfPosition_[position] < 0)
        return -1;
    return positionOfNode_[rootOfNode_[nodeOfPosition_[position]]];
}

std::vector<int> ThreadIndex::members(const QString& rootId) const
{
    const auto it = nodeById_.find(rootId.toStdString());
    return it == nodeById_.end() ? std::vector<int>{} : membersOfNode(it->second);
}

std::vector<int> ThreadIndex::membersOfNode(int node) const
{
    // Depth first without recursion: a long chain of follow-ups must not exhaust the stack.
    std::vector<int> out;
    std::unordered_set<int> added;
    std::vector<std::pair<int, std::size_t>> stack;  // node, next child
    added.insert(node);
    out.push_back(positionOfNode_[node]);
    stack.emplace_back(node, 0);
    while (!stack.empty()) {
        auto& [current, next] = stack.back();
        const auto& kids = children_[current];
        if (next == kids.size()) {
            stack.pop_back();
            continue;
        }
        const int child = nodeOfPosition_[kids[next++]];
        if (child < 0 || !added.insert(child).second)
            continue;
        out.push_back(positionOfNode_[child]);
        stack.emplace_back(child, 0);
    }
    return out;
}

std::vector<int> ThreadIndex::thread(const QString& id) const
{
    const auto it = nodeById_.find(id.toStdString());
    if (it == nodeById_.end())
        return {};
    auto out = membersOfNode(rootOfNode_[it->second]);
    if (out.size() < 2)
        out.clear();
    return out;
}

std::vector<ThreadRow> threadRows(const ThreadIndex& threads, const std::vector<int>& positions)
{
    std::vector<ThreadRow> rows;
    std::unordered_map<int, std::size_t> rowOfRoot;
    rowOfRoot.reserve(positions.size());
    for (int p : positions) {
        const int root = threads.rootIndex(p);
        if (root < 0) {
            rows.push_back({p, 1});
            continue;
        }
        const auto [it, added] = rowOfRoot.try_emplace(root, rows.size());
        if (added)
            rows.push_back({p, 1});
        else
            ++rows[it->second].size;
    }
    return rows;
}

// ---- ordering ----

std::string listTimeKey(const Json& item)
{
    if (const Json* v = value(item, "started_at"))
        return textFormUtf8(*v);
    if (const Json* v = value(item, "created_at"))
        return textFormUtf8(*v);
    return {};
}

std::string startedAtKey(const Json& item)
{
    const Json* v = value(item, "started_at");
    return v ? textFormUtf8(*v) : std::string();
}

void sortNewestFirst(std::vector<Json>& items)
{
    sortByTextDescending(items, listTimeKey);
}

} // namespace meeting_record
