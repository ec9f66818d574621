#pragma once

#include "app/backend/meeting_record.h"
#include "platform/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QColor>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;

// What the home screen's list is made of, decided without widgets: the cached first view, the merged list of
// server meetings and meetings kept on this computer, its filters and threads, the lines of a row, and the
// tips of the tip card.
namespace home_list {

// ---- the cached first view (home_cache.json) ----

struct CachedLists
{
    std::vector<Json> meetings;
    std::vector<Json> folders;
};

// The first screen of the cached view, kept on the cache's first line so that it is read without the rest: the
// first rows of the list with no filter and no meeting kept on this computer (as the cached view opens), each
// with the size of its thread over the whole list, and the folders.
struct CachedHead
{
    std::vector<Json> meetings;
    std::vector<int> threadSizes;
    std::vector<Json> folders;
};
// Rows enough for the tallest window.
inline constexpr std::size_t kHeadRows = 60;

// {"head": {"rows": [{"meeting": {...}, "thread": n}, ...], "folders": [...]},
//  "meetings": [...], "folders": [...]}, in this order, UTF-8, with a line break after the head and nowhere else.
QByteArray encodeHomeCache(const std::vector<Json>& meetings, const std::vector<Json>& folders);
// The head on the cache's first line; none when the cache has none or it is broken (the whole cache still reads).
std::optional<CachedHead> decodeHomeHead(const QByteArray& bytes);
// The two lists; a missing member reads as an empty list. None when the text is not JSON, not an object, a
// member is not a list, or an element is not an object.
std::optional<CachedLists> decodeHomeCache(const QByteArray& bytes);
// The same, on a worker thread when the cache is large, so the window keeps painting.
QCoro::Task<std::optional<CachedLists>> decodeHomeCacheOffThread(QByteArray bytes);
// The cache file at `path` read and decoded on a worker thread: a long list's cache is megabytes, whose reading
// alone (fresh memory for each of its pages) would hold the window. None when it cannot be read or decoded.
QCoro::Task<std::optional<CachedLists>> readHomeCacheOffThread(QString path);
// Encodes and writes the cache on a worker thread, which reads the lists until the future finishes. Writes are
// made one after the other, in the order asked for, each to a temporary name and renamed.
QFuture<void> writeHomeCacheOffThread(QString path, std::shared_ptr<const std::vector<Json>> meetings,
                                      std::vector<Json> folders);
// Waits for every write asked for so far: a cache removed afterwards is not written again.
void waitForHomeCacheWrites();

// ---- the merged list ----

// The server meetings (shared with the screen that owns them, never copied) merged with the meetings kept on
// this computer. A local meeting is listed when its cloud copy is purged or the server does not list it; it
// then stands in for a server row with the same id. Local rows are copies marked "_local". With local rows
// the list is ordered newest first by `started_at` (else `created_at`) text; without, the server's order
// stays as it is.
struct MergedList
{
    std::shared_ptr<const std::vector<Json>> server;
    std::vector<Json> localRows;
    std::vector<const Json*> items;
};
MergedList mergeLists(std::shared_ptr<const std::vector<Json>> server, const std::vector<Json>& localMeetings);

// Whether the map is a row built from a meeting kept on this computer.
bool isLocalRow(const Json& meeting);

// The chips above the list. A meeting is listed only when it passes every active one.
struct Filters
{
    std::optional<QString> folder;  // its `folder_id` equals this
    bool starredOnly = false;       // `bookmarked` is true
    bool sharedOnly = false;        // `shared_from` is present

    bool any() const { return folder || starredOnly || sharedOnly; }
    bool operator==(const Filters&) const = default;
};
bool passes(const Json& meeting, const Filters& filters);

// One meeting row: the first listed meeting of a thread, and how many listed meetings share its root.
struct MeetingRow
{
    const Json* meeting;
    int threadSize;
};
// The filtered merged list, one row per thread (roots computed over the whole merged list).
std::vector<MeetingRow> meetingRows(const MergedList& merged, const meeting_record::ThreadIndex& threads,
                                    const Filters& filters);

// The merged list with its threads and its rows for one set of filters, made in one piece: on a worker thread
// for a long list, then handed to the screen whole. Meeting pointers point into `merged`, which the list owns
// (with a share of the server list), so the list is always used through a shared pointer and never moved.
struct BuiltList
{
    BuiltList(std::shared_ptr<const std::vector<Json>> server, const std::vector<Json>& localMeetings, Filters filters);
    // A cache's head: every meeting is a row, with the size its thread has in the whole list.
    BuiltList(std::shared_ptr<const std::vector<Json>> head, const std::vector<int>& threadSizes);
    BuiltList(const BuiltList&) = delete;
    BuiltList& operator=(const BuiltList&) = delete;

    MergedList merged;
    meeting_record::ThreadIndex threads;
    Filters filters;
    std::vector<MeetingRow> rows;
};

// ---- the lines of a row ----

// The start time as the row shows it ("Tue 4 Mar, 9:00 AM" in English), in local time and the locale's words.
QString formatStartTime(const QDateTime& utc, const QString& localeTag);
// Makes what writing start times in the locale needs, on any thread (see date_format::prepare).
void prepareStartTimes(const QString& localeTag);

// What the row knows besides the meeting.
struct RowContext
{
    const AppLocalizations& l10n;
    const std::vector<Json>& folders;
    // team id -> name
    const QHash<QString, QString>& teamNames;
};
// The name of the folder with this id among the folders, or none.
std::optional<QString> folderName(const std::vector<Json>& folders, const QString& id);

// The parts that exist, joined by "  ·  ": start time, length in minutes rounded up, thread size above 1,
// the folder the backend filed it in, the team it counts for.
QString metaLine(const Json& meeting, int threadSize, const RowContext& context);
// A local row's meta line: start time and length only.
QString localMetaLine(const Json& meeting, const AppLocalizations& l10n);

// The status text of a processing meeting: queued for the morning, queued, the server's estimate counted down
// from the load that brought it; none otherwise.
std::optional<QString> rowEta(const Json& meeting, const std::optional<QDateTime>& loadedAt,
                              const AppLocalizations& l10n);

// The line under a server row's title: the estimate (or the generic processing text), the failure, or the
// meta line.
QString statusLine(const Json& meeting, int threadSize, const std::optional<QDateTime>& loadedAt,
                   const RowContext& context);

// The folder the backend suggests for the row, when it is shown: a ready meeting in no folder whose suggestion
// names a known folder. Returns that folder's id.
std::optional<QString> shownSuggestion(const Json& meeting, const std::vector<Json>& folders);

// ---- tips ----

// The rotation's tip at index (any whole number, negative ones too) modulo its length; none for no rotation.
std::optional<Json> tipAt(const std::vector<Json>& tips, qint64 index);
// The one-at-a-time hash of the id's UTF-16 code units, kept to 30 bits, 0 becoming 1.
quint32 tipHash(const QString& id);
// The tip card's colour, chosen by the id's hash among five.
QColor tipColor(const QString& id);

// ---- folders ----

// The folders with one more, ordered by name code unit by code unit (capitals before small letters).
std::vector<Json> withFolder(const std::vector<Json>& folders, Json folder);

} // namespace home_list
