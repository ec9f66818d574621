/*
 * Turns meeting and folder records held as JSON into what a home list shows, and keeps both lists
 * in a cache file. Encoding puts a short head before the full lists, and the decoders refuse a
 * malformed shape instead of repairing it. Server and local meetings are merged into a vector of
 * pointers, filtered, then grouped into thread rows; BuiltList runs those steps in that order and
 * owns the records the pointers refer to. The text functions read a record and leave it unchanged.
 * The mutable state shared between calls is the one-thread pool that runs cache writes.
 */
#include "app/home/home_list.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/recording/processing_progress.h"
#include "app/common/date_format.h"
#include "app/common/text_hash.h"
#include "platform/json_read.h"
#include "platform/private_files.h"

#include <QFile>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <unordered_set>

namespace mr = meeting_record;

namespace home_list {

namespace {

const QString kDot = QStringLiteral("  \u00B7  ");

bool allObjects(const Json& list)
{
    for (const Json& element : list) {
        if (!element.is_object())
            return false;
    }
    return true;
}

// The list under key, moved out of the cache: a cache of many meetings is large.
std::optional<std::vector<Json>> takeObjectList(Json& cache, const char* key)
{
    // A missing or null member counts as an empty list, while a member of another type, or a list
    // with one element that is not an object, refuses the whole cache. The move at the end guts
    // the member, so a key can be taken once.
    const auto member = cache.find(key);
    if (member == cache.end() || member->is_null())
        return std::vector<Json>{};
    if (!member->is_array() || !allObjects(*member))
        return std::nullopt;
    return std::move(member->get_ref<Json::array_t&>());
}

std::optional<CachedLists> cachedLists(std::optional<Json> cache)
{
    if (!cache || !cache->is_object())
        return std::nullopt;
    auto meetings = takeObjectList(*cache, "meetings");
    auto folders = takeObjectList(*cache, "folders");
    if (!meetings || !folders)
        return std::nullopt;
    return CachedLists{std::move(*meetings), std::move(*folders)};
}

} // namespace

// ---- the cached first view ----

QByteArray encodeHomeCache(const std::vector<Json>& meetings, const std::vector<Json>& folders)
{
    // The head: the rows the cached view opens with, as a list of this server list without filters shows them.
    const BuiltList whole(std::shared_ptr<const std::vector<Json>>(std::shared_ptr<void>(), &meetings), {}, {});
    Json rows = Json::array();
    // The thread sizes come from the whole list, not from the rows kept here: a thread with one
    // meeting in the head and two further down is still written with its full size.
    for (std::size_t i = 0; i < std::min(kHeadRows, whole.rows.size()); ++i)
        rows.push_back({{"meeting", *whole.rows[i].meeting}, {"thread", whole.rows[i].threadSize}});
    // The folders are written twice, here and after the meetings, so that the head can be shown
    // without parsing the rest.
    Json head = {{"rows", std::move(rows)}, {"folders", folders}};
    // Written member by member so that the two lists are not copied into a document first. A dump has no line
    // break of its own (one in a text is written as an escape): the head ends at the first one.
    std::string out = "{\"head\":";
    // An indent of -1 keeps the dump on one line. The replace handler swaps invalid UTF-8 for a
    // replacement character, where the default handler would throw and lose the whole cache over
    // one bad title.
    out += head.dump(-1, ' ', false, Json::error_handler_t::replace);
    // decodeHomeHead looks for exactly this comma and line break, so the two functions must change
    // together.
    out += ",\n\"meetings\":[";
    for (std::size_t i = 0; i < meetings.size(); ++i) {
        if (i)
            out += ',';
        out += meetings[i].dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    out += "],\"folders\":[";
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i)
            out += ',';
        out += folders[i].dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    out += "]}";
    return QByteArray::fromStdString(out);
}

std::optional<CachedHead> decodeHomeHead(const QByteArray& bytes)
{
    static constexpr QByteArrayView kStart = "{\"head\":";
    if (!bytes.startsWith(kStart))
        return std::nullopt;
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    // The start text holds no line break, so end cannot lie before its length and the slice is
    // never negative. From {"head":{"rows":[],"folders":[]}, this leaves {"rows":[],"folders":[]}
    // once the comma is cut off as well.
    QByteArrayView text = QByteArrayView(bytes).sliced(kStart.size(), end - kStart.size()).trimmed();
    if (!text.endsWith(','))
        return std::nullopt;
    text.chop(1);
    std::optional<Json> head = json::read(std::string_view(text.data(), std::size_t(text.size())));
    if (!head || !head->is_object())
        return std::nullopt;
    auto rows = takeObjectList(*head, "rows");
    auto folders = takeObjectList(*head, "folders");
    if (!rows || !folders)
        return std::nullopt;
    CachedHead result;
    result.folders = std::move(*folders);
    for (Json& row : *rows) {
        const auto meeting = row.find("meeting");
        const auto thread = row.find("thread");
        // One bad row refuses the whole head, which keeps meetings and threadSizes the same
        // length. The range check comes before the narrowing to int, so a size of 0 or one above
        // INT_MAX is refused rather than wrapped.
        if (meeting == row.end() || !meeting->is_object() || thread == row.end() || !thread->is_number_integer() ||
            thread->get<long long>() < 1 || thread->get<long long>() > INT_MAX)
            return std::nullopt;
        result.meetings.push_back(std::move(*meeting));
        result.threadSizes.push_back(int(thread->get<long long>()));
    }
    return result;
}

std::optional<CachedLists> decodeHomeCache(const QByteArray& bytes)
{
    return cachedLists(json::read(bytes));
}

QCoro::Task<std::optional<CachedLists>> decodeHomeCacheOffThread(QByteArray bytes)
{
    auto decoding = json::readOffThread(std::move(bytes));
    std::optional<Json> cache = co_await std::move(decoding);
    co_return cachedLists(std::move(cache));
}

QCoro::Task<std::optional<CachedLists>> readHomeCacheOffThread(QString path)
{
    // The job and the coroutine share this slot, so the job still has somewhere to write if the
    // coroutine is destroyed while it waits. A file that does not open leaves the slot empty,
    // which reads as no cache.
    auto result = std::make_shared<std::optional<CachedLists>>();
    auto reading = json::runOnDecoder([result, path = std::move(path)] {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            *result = cachedLists(json::read(file.readAll()));
    });
    co_await std::move(reading);
    co_return std::move(*result);
}

namespace {

QThreadPool& cacheWriter()
{
    // Created on first use and never deleted, so no static destructor touches it at exit. The
    // limit of one thread is what keeps writes in the order they were queued; with more, an older
    // list could replace a newer one.
    static QThreadPool* pool = [] {
        auto* writer = new QThreadPool;
        writer->setMaxThreadCount(1);
        writer->setObjectName(QStringLiteral("home cache writer"));
        return writer;
    }();
    return *pool;
}

} // namespace

QFuture<void> writeHomeCacheOffThread(QString path, std::shared_ptr<const std::vector<Json>> meetings,
                                      std::vector<Json> folders)
{
    // QPromise can be moved but not copied; holding it through a shared pointer lets the job that
    // captures it be copied.
    auto done = std::make_shared<QPromise<void>>();
    QFuture<void> written = done->future();
    done->start();
    cacheWriter().start([done, path = std::move(path), meetings = std::move(meetings), folders = std::move(folders)] {
        try {
            const QByteArray bytes = encodeHomeCache(*meetings, folders);
            // Written to a temporary name and renamed, so a crash never leaves half a cache behind.
            QSaveFile file(path);
            // The permissions are set before the first byte is written, so the content never sits
            // in a file with other ones. If a step fails, commit is skipped and QSaveFile drops
            // its temporary file, leaving the old cache in place.
            if (file.open(QIODevice::WriteOnly) && file.setPermissions(private_files::kFile) &&
                file.write(bytes) == bytes.size())
                file.commit();
        } catch (...) {
            // Out of memory: the cache stays as it was.
        }
        // Reached after a failed write too: a finished future means the lists are no longer being
        // read, not that the file was written.
        done->finish();
    });
    return written;
}

void waitForHomeCacheWrites()
{
    // Blocks the calling thread until the queue is empty.
    cacheWriter().waitForDone();
}

// ---- the merged list ----

bool isLocalRow(const Json& meeting)
{
    return mr::flag(meeting, "_local");
}

MergedList mergeLists(std::shared_ptr<const std::vector<Json>> server, const std::vector<Json>& localMeetings)
{
    MergedList merged;
    // A null server list becomes an empty one, so merged.server can be dereferenced from here on.
    merged.server = server ? std::move(server) : std::make_shared<const std::vector<Json>>();
    const std::vector<Json>& serverList = *merged.server;

    if (!localMeetings.empty()) {
        // With server rows A and B, and local meetings A, B (purged) and C, the local rows become
        // B and C. Local A is dropped because the server row already shows it, and the server's B
        // gives way further down.
        std::unordered_set<std::string> serverIds;
        serverIds.reserve(serverList.size());
        for (const Json& m : serverList)
            serverIds.insert(mr::id(m).toStdString());
        for (const Json& local : localMeetings) {
            const std::string id = mr::id(local).toStdString();
            if (mr::flag(local, "purged") || !serverIds.contains(id)) {
                Json row = local;
                row["_local"] = true;
                merged.localRows.push_back(std::move(row));
            }
        }
    }

    // Pointers into localRows are taken only now that it is complete, since a later push_back
    // could move its elements. Returning or moving the result keeps them valid, but a copy would
    // still point into the original's rows.
    if (merged.localRows.empty()) {
        merged.items.reserve(serverList.size());
        for (const Json& m : serverList)
            merged.items.push_back(&m);
        return merged;
    }

    std::unordered_set<std::string> localIds;
    for (const Json& row : merged.localRows)
        localIds.insert(mr::id(row).toStdString());
    merged.items.reserve(serverList.size() + merged.localRows.size());
    for (const Json& m : serverList) {
        if (!localIds.contains(mr::id(m).toStdString()))
            merged.items.push_back(&m);
    }
    for (const Json& row : merged.localRows)
        merged.items.push_back(&row);

    // Each key is made once here instead of in every comparison. They compare as text, larger
    // first, and the stable sort leaves server rows ahead of local ones with an equal key.
    std::vector<std::pair<std::string, const Json*>> keyed;
    keyed.reserve(merged.items.size());
    for (const Json* m : merged.items)
        keyed.emplace_back(mr::listTimeKey(*m), m);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        merged.items[i] = keyed[i].second;
    return merged;
}

bool passes(const Json& meeting, const Filters& filters)
{
    // A meeting without a folder fails the folder filter, whichever folder is asked for.
    if (filters.folder) {
        const auto folder = mr::optText(meeting, "folder_id");
        if (!folder || *folder != *filters.folder)
            return false;
    }
    if (filters.starredOnly && !mr::flag(meeting, "bookmarked"))
        return false;
    if (filters.sharedOnly && !mr::has(meeting, "shared_from"))
        return false;
    return true;
}

std::vector<MeetingRow> meetingRows(const MergedList& merged, const mr::ThreadIndex& threads, const Filters& filters)
{
    // A position is an index into merged.items, so the thread index must have been built from that
    // same vector. Filtering happens before grouping: if a thread has meetings at 1, 2 and 3 and
    // only 1 and 3 pass, its row points to 1 with size 2.
    std::vector<int> positions;
    positions.reserve(merged.items.size());
    for (int p = 0; p < int(merged.items.size()); ++p) {
        if (passes(*merged.items[std::size_t(p)], filters))
            positions.push_back(p);
    }
    const auto grouped = mr::threadRows(threads, positions);
    std::vector<MeetingRow> rows;
    rows.reserve(grouped.size());
    for (const auto& row : grouped)
        rows.push_back({merged.items[std::size_t(row.position)], row.size});
    return rows;
}

// Members are initialised in the order the class declares them, and this relies on it: threads
// reads merged, and rows reads the three before it. It must use this->filters because the
// parameter of that name has already been moved from.
BuiltList::BuiltList(std::shared_ptr<const std::vector<Json>> server, const std::vector<Json>& localMeetings,
                     Filters filters)
    : merged(mergeLists(std::move(server), localMeetings)), threads(merged.items), filters(std::move(filters)),
      rows(meetingRows(merged, threads, this->filters))
{
}

// Without local meetings the merge keeps the order given, so threadSizes[i] belongs to items[i]. A
// missing size counts as 1.
BuiltList::BuiltList(std::shared_ptr<const std::vector<Json>> head, const std::vector<int>& threadSizes)
    : merged(mergeLists(std::move(head), {})), threads(merged.items)
{
    rows.reserve(merged.items.size());
    for (std::size_t i = 0; i < merged.items.size(); ++i)
        rows.push_back({merged.items[i], i < threadSizes.size() ? threadSizes[i] : 1});
}

// ---- the lines of a row ----

namespace {

const QString kStartTimePattern = QStringLiteral("EEE d MMM, h:mm a");

} // namespace

QString formatStartTime(const QDateTime& utc, const QString& localeTag)
{
    return date_format::format(utc, kStartTimePattern, localeTag);
}

void prepareStartTimes(const QString& localeTag)
{
    date_format::prepare(kStartTimePattern, localeTag);
}

std::optional<QString> folderName(const std::vector<Json>& folders, const QString& id)
{
    for (const Json& folder : folders) {
        // A folder without an id matches nothing, and with duplicate ids the first one gives the
        // name.
        if (mr::optText(folder, "id") == id)
            return mr::text(folder, "name");
    }
    return std::nullopt;
}

namespace {

void addTimeAndLength(QStringList& parts, const Json& meeting, const AppLocalizations& l10n)
{
    if (const auto started = mr::time(meeting, "started_at"))
        parts << formatStartTime(*started, l10n.localeTag);
    if (const auto seconds = mr::wholeNumber(meeting, "duration_sec")) {
        // A started minute counts as a whole one: 60 seconds give 1, 61 give 2, and 0 stays 0.
        const double minutes = std::ceil(double(*seconds) / 60.0);
        parts << l10n.minutesShort(mr::nearestInt(minutes));
    }
}

} // namespace

QString metaLine(const Json& meeting, int threadSize, const RowContext& context)
{
    QStringList parts;
    addTimeAndLength(parts, meeting, context.l10n);
    if (threadSize > 1)
        parts << context.l10n.threadBadge(threadSize);
    // The folder is named only when folder_auto is set, and left out when its id is not among the
    // known folders.
    if (mr::flag(meeting, "folder_auto")) {
        if (const auto folderId = mr::optText(meeting, "folder_id")) {
            if (const auto name = folderName(context.folders, *folderId))
                parts << context.l10n.filedIn(*name);
        }
    }
    if (const auto team = mr::optText(meeting, "billed_team_id")) {
        // An unknown team gives an empty name, which is skipped so that the line has no separator
        // with nothing after it.
        const QString name = context.teamNames.value(*team);
        if (!name.isEmpty())
            parts << name;
    }
    return parts.join(kDot);
}

QString localMetaLine(const Json& meeting, const AppLocalizations& l10n)
{
    QStringList parts;
    addTimeAndLength(parts, meeting, l10n);
    return parts.join(kDot);
}

std::optional<QString> rowEta(const Json& meeting, const std::optional<QDateTime>& loadedAt,
                              const AppLocalizations& l10n)
{
    // The order decides when several hold: the later tier wins over the queued flag, and both win
    // over a numeric estimate. The estimate also needs the load time, as it is counted from that
    // moment.
    if (mr::text(meeting, "processing_tier") == QLatin1String("later"))
        return l10n.queuedReadyByMorning();
    if (mr::flag(meeting, "queued"))
        return l10n.queuedStartsAutomatically();
    const auto eta = mr::optNumber(meeting, "eta_seconds");
    if (eta && loadedAt)
        return processing_progress::etaLabel(processing_progress::liveEtaSec(*loadedAt, *eta));
    return std::nullopt;
}

QString statusLine(const Json& meeting, int threadSize, const std::optional<QDateTime>& loadedAt,
                   const RowContext& context)
{
    const QString status = mr::text(meeting, "status");
    if (status == QLatin1String("processing"))
        return rowEta(meeting, loadedAt, context.l10n).value_or(context.l10n.transcribingAndWriting());
    if (status == QLatin1String("error"))
        return mr::string(meeting, "error").value_or(context.l10n.failedTapToRetry());
    // Any status other than the two above ends here, a missing one included.
    return metaLine(meeting, threadSize, context);
}

std::optional<QString> shownSuggestion(const Json& meeting, const std::vector<Json>& folders)
{
    if (mr::text(meeting, "status") != QLatin1String("ready") || mr::has(meeting, "folder_id"))
        return std::nullopt;
    const auto suggested = mr::optText(meeting, "folder_suggested");
    // The id is checked against the known folders so that the question can always name the folder.
    if (!suggested || !folderName(folders, *suggested))
        return std::nullopt;
    return suggested;
}

// ---- tips ----

std::optional<Json> tipAt(const std::vector<Json>& tips, qint64 index)
{
    if (tips.empty())
        return std::nullopt;
    const qint64 n = qint64(tips.size());
    // The remainder takes the sign of index in C++, so n is added and the remainder taken again.
    // With 5 tips, index -1 gives -1, then 4, and index 7 gives 2, then 7, then 2.
    const qint64 position = ((index % n) + n) % n;
    return tips[std::size_t(position)];
}

quint32 tipHash(const QString& id)
{
    return text_hash::oneAtATime30(id);
}

QColor tipColor(const QString& id)
{
    static constexpr QRgb kColors[] = {0xFF7E9BFF, 0xFF63C7A6, 0xFFE8A87C, 0xFFB78BE0, 0xFFE59BB4};
    // The divisor must equal the number of colours above. A hash of 12 gives 2, the third colour;
    // changing the order of the colours recolours existing tips.
    return QColor::fromRgba(kColors[tipHash(id) % 5]);
}

// ---- folders ----

std::vector<Json> withFolder(const std::vector<Json>& folders, Json folder)
{
    // Works on a copy, so the caller's list stays as it was. The new folder is added last before a
    // stable sort, which puts it after existing folders of the same name.
    std::vector<Json> out = folders;
    out.push_back(std::move(folder));
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
        // Code unit by code unit, as the names are written.
        return mr::text(a, "name") < mr::text(b, "name");
    });
    return out;
}

} // namespace home_list
