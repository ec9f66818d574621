/*
 * Checks the logic behind the home list without any window: the cache on disk, the merging of
 * server and local meetings, the rows, their lines of text, the tips and the folders. Meetings
 * stay plain JSON maps throughout; merging yields pointers to them, a thread index groups
 * follow-ups, and the rows that result are also what the cache's first line stores. Most tests
 * walk a table of named cases and print the case's name on failure. The lines of text depend on
 * the time, so their fixture fixes the clock and the time zone.
 */
#include "app/home/home_list.h"

#include "app/l10n/gen/app_localizations.h"
#include "platform/clock.h"
#include "platform/json_read.h"
#include "support/hostile_json.h"
#include "support/wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <QSet>

#include <climits>

namespace hl = home_list;
namespace mr = meeting_record;

namespace {

using Ids = std::vector<std::string>;

// Builds a meeting with the status "ready". Without a start time the key is missing altogether,
// which is not the same as null.
Json meeting(const char* id, const char* startedAt = nullptr, Json extra = Json::object())
{
    Json m = {{"id", id}, {"status", "ready"}};
    if (startedAt)
        m["started_at"] = startedAt;
    // The extras are applied last, so a case can replace the status or the start time as well as
    // add fields.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m[it.key()] = it.value();
    return m;
}

// The list is shared and constant, because merged lists keep pointers into it.
std::shared_ptr<const std::vector<Json>> serverList(std::vector<Json> items)
{
    return std::make_shared<const std::vector<Json>>(std::move(items));
}

// Turns the pointers into plain ids, so that a failed comparison prints something readable.
Ids idsOf(const std::vector<const Json*>& items)
{
    Ids ids;
    for (const Json* m : items)
        ids.push_back(mr::id(*m).toStdString());
    return ids;
}

std::unique_ptr<AppLocalizations> english()
{
    return app_localizations::lookupAppLocalizations(l10n::Locale{QStringLiteral("en"), {}, {}});
}

// A cache is accepted as a whole or not at all: one entry that is not a map refuses it, while a
// missing list reads as empty.
TEST(HomeCache, KeepsBothListsInTheirOrderAndRefusesAnythingButListsOfMaps)
{
    const std::vector<Json> meetings = {{{"id", "m2"}, {"title", "Zed"}, {"a", 1}}, {{"id", "m1"}}};
    const std::vector<Json> folders = {{{"id", "f1"}, {"name", "Clients"}}};
    const QByteArray bytes = hl::encodeHomeCache(meetings, folders);
    EXPECT_TRUE(bytes.startsWith(R"({"head":)")) << bytes.constData();
    // The keys come out as they were put in, with "a" after "title", and the meetings begin on a
    // line of their own after the head.
    EXPECT_TRUE(bytes.contains(",\n" R"("meetings":[{"id":"m2","title":"Zed","a":1})")) << bytes.constData();
    EXPECT_TRUE(bytes.contains(R"(],"folders":[)"));
    const auto decoded = hl::decodeHomeCache(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->meetings, meetings);
    EXPECT_EQ(decoded->folders, folders);

    // No head and no meetings here, yet the folders are read.
    const auto onlyFolders = hl::decodeHomeCache(R"({"folders":[{"id":"f"}]})");
    ASSERT_TRUE(onlyFolders);
    EXPECT_TRUE(onlyFolders->meetings.empty());
    EXPECT_EQ(onlyFolders->folders.size(), 1u);

    // In turn: nothing, no JSON, a list at the top, a number among the meetings, a map in place of
    // the list, a text among the folders, and a document cut short.
    for (const char* bad : {"", "not json", "[]", R"({"meetings":[{"id":"a"}, 3]})", R"({"meetings":{"id":"a"}})",
                            R"({"folders":["x"]})", R"({"meetings":[{"id":"a"})"})
        EXPECT_FALSE(hl::decodeHomeCache(bad)) << bad;

    // Deep nesting must end in a refusal, not in an exhausted stack.
    EXPECT_FALSE(hl::decodeHomeCache(test::deepJson()));
    EXPECT_FALSE(hl::decodeHomeCache(test::wideJson(R"("meetings":[{"id":"a"}],"folders":[[]])")));
    // Compared with the line before, just the folders entry is missing, so it was the list inside
    // the folders that caused the refusal, not the extra width.
    const auto wide = hl::decodeHomeCache(test::wideJson(R"("meetings":[{"id":"a"}])"));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->meetings, (std::vector<Json>{{{"id", "a"}}}));
}

// The cache's first line holds the rows the cached view opens with: the first rows of the list, each with the size
// of its whole thread, whatever the texts hold; a cache without it, or with a broken one, still reads whole.
TEST(HomeCache, ItsFirstLineHoldsTheFirstScreenOfRowsWithTheirWholeThreads)
{
    std::vector<Json> meetings;
    for (int i = 0; i < 100; ++i)
        meetings.push_back({{"id", "m" + std::to_string(i)}, {"started_at", "2026-01-01T00:00:00Z"}});
    // m0 follows up m99, which lies past the head, and m5 follows up m0: one row of three, m5 not a row of its own.
    meetings[0]["parent_id"] = "m99";
    // With the parent set above, m0 and m5 both lead to m99 as their root, which gives a thread of
    // three.
    meetings[5]["parent_id"] = "m0";
    // Line breaks and quotes inside a title are what could break a format that relies on its first
    // line.
    meetings[1]["title"] = "Two\nlines \u2028 and a \"quote\"";
    const std::vector<Json> folders = {{{"id", "f1"}, {"name", "Clients"}}};
    const QByteArray bytes = hl::encodeHomeCache(meetings, folders);
    // The one line break is the separator after the head; the one in the title is written as an
    // escape.
    EXPECT_EQ(bytes.count('\n'), 1);

    const auto head = hl::decodeHomeHead(bytes);
    ASSERT_TRUE(head);
    ASSERT_EQ(head->meetings.size(), hl::kHeadRows);
    ASSERT_EQ(head->threadSizes.size(), hl::kHeadRows);
    EXPECT_EQ(head->folders, folders);
    // The list built from all the meetings is the reference: the head has to agree with its first
    // rows in both meeting and thread size.
    const hl::BuiltList whole(std::make_shared<const std::vector<Json>>(meetings), {}, {});
    for (std::size_t i = 0; i < hl::kHeadRows; ++i) {
        EXPECT_EQ(head->meetings[i], *whole.rows[i].meeting) << i;
        EXPECT_EQ(head->threadSizes[i], whole.rows[i].threadSize) << i;
    }
    EXPECT_EQ(mr::id(head->meetings[0]), "m0");
    EXPECT_EQ(head->threadSizes[0], 3);
    // m5 belongs to the row of m0, so the sixth row is already m6.
    EXPECT_EQ(mr::id(head->meetings[5]), "m6");
    EXPECT_EQ(head->meetings[1]["title"], meetings[1]["title"]);

    // A head's rows are a list of their own.
    const hl::BuiltList shown(std::make_shared<const std::vector<Json>>(head->meetings), head->threadSizes);
    ASSERT_EQ(shown.rows.size(), hl::kHeadRows);
    EXPECT_EQ(shown.rows[0].threadSize, 3);
    // Every head meeting is a row here, so row 5 is simply entry 5 of the head's own list.
    EXPECT_EQ(shown.rows[5].meeting, &(*shown.merged.server)[5]);

    const auto decoded = hl::decodeHomeCache(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->meetings, meetings);
    EXPECT_EQ(decoded->folders, folders);

    // A short list's head holds all of it.
    const auto small = hl::decodeHomeHead(hl::encodeHomeCache({{{"id", "a"}}}, {}));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->meetings, (std::vector<Json>{{{"id", "a"}}}));
    EXPECT_EQ(small->threadSizes, (std::vector<int>{1}));

    const QByteArray older = R"({"meetings":[{"id":"a"}],"folders":[]})";
    // Refused are a cache without a head, a head with no line break or no comma after it, a thread
    // size of 0 or none at all, a meeting or a row that is no map, folders or a head of the wrong
    // kind, and a head cut short.
    for (const QByteArray& bad : {older, QByteArray(R"({"head":{"rows":[],"folders":[]}})"),
                                  QByteArray(R"({"head":{"rows":[],"folders":[]})" "\n" R"("meetings":[]})"),
                                  QByteArray(R"({"head":{"rows":[{"meeting":{"id":"a"},"thread":0}],"folders":[]},)" "\n"),
                                  QByteArray(R"({"head":{"rows":[{"meeting":"a","thread":1}],"folders":[]},)" "\n"),
                                  QByteArray(R"({"head":{"rows":[{"meeting":{"id":"a"}}],"folders":[]},)" "\n"),
                                  QByteArray(R"({"head":{"rows":[3],"folders":[]},)" "\n"),
                                  QByteArray(R"({"head":{"rows":[],"folders":{}},)" "\n"),
                                  QByteArray(R"({"head":[],)" "\n"), QByteArray(R"({"head":{"rows":[)" "\n")})
        EXPECT_FALSE(hl::decodeHomeHead(bad)) << bad.constData();
    // Losing the head costs only the quick first view; the same bytes still decode in full.
    EXPECT_TRUE(hl::decodeHomeCache(older));
}

TEST(HomeCache, ALargeCacheIsDecodedOffTheWindowsThreadAlike)
{
    std::vector<Json> meetings;
    for (int i = 0; i < 6000; ++i)
        meetings.push_back({{"id", "m" + std::to_string(i)}, {"title", "A meeting of some length"}});
    const QByteArray bytes = hl::encodeHomeCache(meetings, {{{"id", "f"}}});
    // Makes sure the sample is large enough for the path under test. Below this size the test
    // would pass without showing anything about it.
    ASSERT_GE(bytes.size(), json::kOffThreadBytes);
    const auto decoded = test::await(hl::decodeHomeCacheOffThread(bytes));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->meetings, meetings);
    // Hostile input is refused on this path as it is on the direct one.
    EXPECT_FALSE(test::await(hl::decodeHomeCacheOffThread(test::deepJson())));

    // Read from its file there too; a missing file or one cut short reads as none.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("home_cache.json"));
    // The file is closed when the lambda returns, so the reader sees all of the content.
    // Truncating matters for the second, shorter write.
    const auto writeFile = [&](const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    // Runs before the first write, so the path does not exist yet.
    EXPECT_FALSE(test::await(hl::readHomeCacheOffThread(path)));
    writeFile(bytes);
    const auto read = test::await(hl::readHomeCacheOffThread(path));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->meetings, meetings);
    // Ten bytes less cut off the end of the document while the head line stays intact, and the
    // full read still has to refuse it.
    writeFile(bytes.left(bytes.size() - 10));
    EXPECT_FALSE(test::await(hl::readHomeCacheOffThread(path)));
}

// Covers which copy of a meeting is shown and when the merged list is sorted. Newest comes first
// once a local row takes part; otherwise the server's order stands.
TEST(HomeMergedList, LocalCopiesStandInForServerRowsOnlyWhenPurgedOrUnlisted)
{
    struct Case
    {
        const char* name;
        std::vector<Json> server;
        std::vector<Json> local;
        Ids ids;
        // Tells for each id whether the row shown is the local copy, since the ids alone cannot
        // show which copy won.
        std::vector<bool> local_;
    };
    // In the last case c has only created_at, in June, and goes before b from May and a from
    // April, while the meeting without a time comes last.
    const Case cases[] = {
        {"no local rows keep the server's order exactly, even when it is not by date",
         {meeting("old", "2024-01-01T00:00:00Z"), meeting("new", "2025-01-01T00:00:00Z")},
         {},
         {"old", "new"},
         {false, false}},
        {"a local copy that is not purged of a listed meeting: the server row only",
         {meeting("old", "2024-01-01T00:00:00Z"), meeting("new", "2025-01-01T00:00:00Z")},
         {meeting("old", "2024-01-01T00:00:00Z", {{"purged", false}})},
         {"old", "new"},
         {false, false}},
        {"a purged copy of a meeting the server still lists: only the local row, then sorted by date text",
         {meeting("old", "2024-01-01T00:00:00Z"), meeting("new", "2025-01-01T00:00:00Z")},
         {meeting("old", "2024-01-01T00:00:00Z", {{"purged", true}})},
         {"new", "old"},
         {false, true}},
        {"an unlisted local meeting joins by started_at, else created_at; no time sorts last",
         {meeting("b", "2024-05-01T00:00:00Z"), meeting("notime")},
         {meeting("c", nullptr, {{"created_at", "2024-06-01T00:00:00Z"}}), meeting("a", "2024-04-01T00:00:00Z")},
         {"c", "b", "a", "notime"},
         {true, false, true, false}},
    };
    for (const Case& c : cases) {
        const auto merged = hl::mergeLists(serverList(c.server), c.local);
        EXPECT_EQ(idsOf(merged.items), c.ids) << c.name;
        std::vector<bool> local;
        for (const Json* m : merged.items)
            local.push_back(hl::isLocalRow(*m));
        EXPECT_EQ(local, c.local_) << c.name;
    }
}

// Even after sorting with a local row, the items point at the entries of the server's vector.
// Whoever keeps the merged items needs that vector alive.
TEST(HomeMergedList, ServerRowsAreTheScreensOwnMapsNotCopies)
{
    const auto server = serverList({meeting("a", "2025-02-01T00:00:00Z"), meeting("b", "2025-01-01T00:00:00Z")});
    const auto merged = hl::mergeLists(server, {meeting("z", "2020-01-01T00:00:00Z")});
    ASSERT_EQ(merged.items.size(), 3u);
    EXPECT_EQ(merged.items[0], &(*server)[0]);
    EXPECT_EQ(merged.items[1], &(*server)[1]);
}

// A row stands for a whole thread and shows its first meeting in list order, which may be the
// follow-up rather than the root.
TEST(HomeMeetingRows, FollowUpsShareOneRowCountedOverTheFilteredList)
{
    struct Case
    {
        const char* name;
        std::vector<Json> server;
        const char* folder;
        bool starred;
        bool shared;
        Ids rows;
        std::vector<int> sizes;
    };
    // In the case of the chain, t leads to a, a to b and b back to a. t enters the cycle at a, so
    // the two share a row of size 2 and b keeps one of its own.
    const Case cases[] = {
        {"a meeting and its follow-up: one row, the first in list order, with the thread's size",
         {meeting("follow", nullptr, {{"parent_id", "root"}}), meeting("root"), meeting("other")},
         nullptr, false, false,
         {"follow", "other"},
         {2, 1}},
        {"a filter that keeps one of them: no thread badge",
         {meeting("follow", nullptr, {{"parent_id", "root"}, {"folder_id", "fa"}}), meeting("root")},
         "fa", false, false,
         {"follow"},
         {1}},
        {"a parent that is not in the list: the meeting is its own root",
         {meeting("a", nullptr, {{"parent_id", "gone"}}), meeting("b", nullptr, {{"parent_id", "gone"}})},
         nullptr, false, false,
         {"a", "b"},
         {1, 1}},
        {"two meetings naming each other: the walk ends, each stands alone",
         {meeting("a", nullptr, {{"parent_id", "b"}}), meeting("b", nullptr, {{"parent_id", "a"}})},
         nullptr, false, false,
         {"a", "b"},
         {1, 1}},
        {"a chain that runs into a cycle joins the cycle member it enters by",
         {meeting("t", nullptr, {{"parent_id", "a"}}), meeting("a", nullptr, {{"parent_id", "b"}}),
          meeting("b", nullptr, {{"parent_id", "a"}})},
         nullptr, false, false,
         {"t", "b"},
         {2, 1}},
        {"starred and a folder together: only starred meetings of that folder",
         {meeting("s", nullptr, {{"bookmarked", true}, {"folder_id", "fa"}}), meeting("n", nullptr, {{"folder_id", "fa"}}),
          meeting("o", nullptr, {{"bookmarked", true}})},
         "fa", true, false,
         {"s"},
         {1}},
        {"shared with me: shared_from present, whatever its value (null is absent)",
         {meeting("x", nullptr, {{"shared_from", "u2"}}), meeting("y", nullptr, {{"shared_from", nullptr}}),
          meeting("z", nullptr, {{"shared_from", false}})},
         nullptr, false, true,
         {"x", "z"},
         {1, 1}},
        {"a bookmarked flag that is not true does not count",
         {meeting("x", nullptr, {{"bookmarked", "true"}}), meeting("y", nullptr, {{"bookmarked", true}})},
         nullptr, true, false,
         {"y"},
         {1}},
    };
    for (const Case& c : cases) {
        const auto merged = hl::mergeLists(serverList(c.server), {});
        // The index is built over the unfiltered list, so parents are found even when a filter
        // hides them; the sizes are then counted over what the filter keeps.
        const mr::ThreadIndex threads(merged.items);
        Ids rows;
        std::vector<int> sizes;
        hl::Filters filters;
        // A null folder in the table leaves the filter unset, which is not the same as filtering
        // by an empty id.
        if (c.folder)
            filters.folder = QString::fromLatin1(c.folder);
        filters.starredOnly = c.starred;
        filters.sharedOnly = c.shared;
        for (const auto& row : hl::meetingRows(merged, threads, filters)) {
            rows.push_back(mr::id(*row.meeting).toStdString());
            sizes.push_back(row.threadSize);
        }
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_EQ(sizes, c.sizes) << c.name;
    }
}

// Holds what the lines of text depend on: a fixed time, a fixed zone, the English catalogue, one
// folder and two teams.
class HomeRowLines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ICU takes ownership of the zone. Without it, the expected 9:00 would shift with the zone
        // of the machine.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
        Clock::setInstance(clock_);
    }
    // The clock is shared by the process, so the fake must not outlive the test.
    void TearDown() override { Clock::setInstance(nullptr); }

    hl::RowContext context() const { return {*l10n_, folders_, teams_}; }

    std::shared_ptr<FakeClock> clock_ =
        std::make_shared<FakeClock>(QDateTime::fromString(QStringLiteral("2025-03-04T10:00:00Z"), Qt::ISODate));
    std::unique_ptr<AppLocalizations> l10n_ = english();
    std::vector<Json> folders_ = {{{"id", "fa"}, {"name", "Clients"}}};
    // t2 is known but has no name, which is a different case from a team that is missing from the
    // map.
    QHash<QString, QString> teams_ = {{QStringLiteral("t1"), QStringLiteral("Sales")},
                                      {QStringLiteral("t2"), QString()}};
};

// The estimate is relative to the moment the list was loaded, so the time since then is taken off
// before it is put into words.
TEST_F(HomeRowLines, RowEtaPrefersQueuesThenCountsTheServersEstimateDownFromTheLoad)
{
    const QDateTime loaded = clock_->now().addSecs(-100);
    struct Case
    {
        const char* name;
        Json meeting;
        // None means that no list was loaded yet; without a starting point the estimate is not
        // shown.
        std::optional<QDateTime> loadedAt;
        std::optional<QString> eta;
    };
    // 600 s less the 100 s passed leaves 500 s, which is shown as 9 minutes, so minutes are
    // rounded up. 7300 s less 100 s is exactly 2 hours. 20.5 s has already run out and is held at
    // a small remainder, giving "under a minute" instead of a negative time.
    const Case cases[] = {
        {"tier later wins over an estimate", {{"processing_tier", "later"}, {"queued", true}, {"eta_seconds", 600}},
         loaded, QStringLiteral("Queued \u2014 ready by morning")},
        {"queued", {{"queued", true}, {"eta_seconds", 600}}, loaded,
         QStringLiteral("Queued \u2014 starts automatically, your recording is safe")},
        {"an estimate of 600 s received 100 s ago", {{"eta_seconds", 600}}, loaded,
         QStringLiteral("Ready in about 9 min")},
        {"an estimate that ran out keeps half a minute", {{"eta_seconds", 20.5}}, loaded,
         QStringLiteral("Ready in under a minute")},
        {"an estimate of hours", {{"eta_seconds", 7300}}, loaded, QStringLiteral("Ready in about 2 h")},
        {"no load yet", {{"eta_seconds", 600}}, std::nullopt, std::nullopt},
        {"an estimate that is not a number", {{"eta_seconds", "600"}}, loaded, std::nullopt},
        {"queued that is not true, no estimate", {{"queued", 1}}, loaded, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hl::rowEta(c.meeting, c.loadedAt, *l10n_), c.eta) << c.name;
}

// The line joins the parts that apply with a dot between them; a part with nothing to say is left
// out together with its separator.
TEST_F(HomeRowLines, StatusLineAndMetaLine)
{
    // Every part applies to this meeting, so each of them can be seen to appear once in the full
    // line.
    const Json full = {{"status", "ready"},           {"started_at", "2025-03-04T09:00:00Z"},
                       {"duration_sec", 61},           {"folder_auto", true},
                       {"folder_id", "fa"},            {"billed_team_id", "t1"}};
    struct Case
    {
        const char* name;
        Json meeting;
        int threadSize;
        QString line;
    };
    // Durations are rounded up to minutes: 61 s gives 2, 120 s gives 2 and 0 s gives 0. The folder
    // is named only when it was filed automatically and is in the list, and the team only when it
    // has a name.
    const Case cases[] = {
        {"every part", full, 3,
         QStringLiteral("Tue 4 Mar, 9:00\u202FAM  \u00B7  2 min  \u00B7  thread (3)  \u00B7  filed in Clients  \u00B7  "
                        "Sales")},
        {"filed by hand, an unknown team, no thread",
         {{"status", "ready"}, {"duration_sec", 120}, {"folder_id", "fa"}, {"billed_team_id", "t9"}}, 1,
         QStringLiteral("2 min")},
        {"a folder the list does not know and a team without name",
         {{"status", "ready"}, {"folder_auto", true}, {"folder_id", "gone"}, {"billed_team_id", "t2"}}, 2,
         QStringLiteral("thread (2)")},
        {"an unreadable start time is left out", {{"status", "ready"}, {"started_at", "soon"}, {"duration_sec", 0}},
         1, QStringLiteral("0 min")},
        {"processing without estimate", {{"status", "processing"}}, 1,
         QStringLiteral("Transcribing & writing minutes\u2026")},
        {"failed with the server's reason", {{"status", "error"}, {"error", "Audio was silent"}}, 1,
         QStringLiteral("Audio was silent")},
        {"failed with a reason that is not a text", {{"status", "error"}, {"error", 42}}, 1,
         QStringLiteral("Failed \u2014 tap to retry")},
    };
    for (const Case& c : cases) {
        QString expected = c.line;
        // ICU may separate the time from its AM/PM marker with a narrow or an ordinary space.
        QString got = hl::statusLine(c.meeting, c.threadSize, clock_->now(), context());
        // Both sides are brought to the ordinary space, so the comparison holds whichever space
        // ICU puts there.
        got.replace(QChar(0x202F), QChar(u' '));
        expected.replace(QChar(0x202F), QChar(u' '));
        EXPECT_EQ(got, expected) << c.name;
    }
    // One separator means two parts: the local line keeps the time and the duration, without
    // thread, folder or team.
    EXPECT_EQ(hl::localMetaLine(full, *l10n_).count(QStringLiteral("\u00B7")), 1);
}

// A suggestion needs three things at once: a ready meeting, no folder yet, and a suggested id that
// is in the folder list.
TEST_F(HomeRowLines, AFolderSuggestionShowsOnlyForAReadyUnfiledMeetingNamingAKnownFolder)
{
    struct Case
    {
        const char* name;
        Json meeting;
        std::optional<QString> shown;
    };
    // A folder_id of null counts as no folder, so that suggestion is shown, while one filed in fb
    // hides it even though fa is known.
    const Case cases[] = {
        {"ready and unfiled", {{"status", "ready"}, {"folder_suggested", "fa"}}, QStringLiteral("fa")},
        {"a folder that is not in the list", {{"status", "ready"}, {"folder_suggested", "gone"}}, std::nullopt},
        {"already filed", {{"status", "ready"}, {"folder_id", "fb"}, {"folder_suggested", "fa"}}, std::nullopt},
        {"filed in null counts as unfiled", {{"status", "ready"}, {"folder_id", nullptr}, {"folder_suggested", "fa"}},
         QStringLiteral("fa")},
        {"still processing", {{"status", "processing"}, {"folder_suggested", "fa"}}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hl::shownSuggestion(c.meeting, folders_), c.shown) << c.name;
}

// The stored index may be any 64-bit number, so the wrap has to give a valid position for negative
// values and for both extremes.
TEST(HomeTips, TheRotationWrapsForAnyStoredIndexNegativeOnesIncluded)
{
    const std::vector<Json> tips = {{{"id", "t0"}}, {{"id", "t1"}}, {{"id", "t2"}}};
    struct Case
    {
        qint64 index;
        const char* id;
    };
    // With three tips, 7 leaves 1 and gives t1. -4 leaves a remainder of -1 in C++, which has to
    // be moved up to 2 and gives t2. The smallest value leaves -2 and gives t1; negating it to
    // avoid the sign would overflow.
    for (const Case& c : {Case{0, "t0"}, Case{7, "t1"}, Case{8, "t2"}, Case{9, "t0"}, Case{-1, "t2"},
                          Case{-3, "t0"}, Case{-4, "t2"}, Case{LLONG_MIN, "t1"}, Case{LLONG_MAX, "t1"}}) {
        const auto tip = hl::tipAt(tips, c.index);
        ASSERT_TRUE(tip) << c.index;
        EXPECT_EQ(mr::text(*tip, "id"), QString::fromLatin1(c.id)) << c.index;
    }
    // Without tips there is nothing to divide by, so the empty list has to be handled before the
    // wrap.
    EXPECT_FALSE(hl::tipAt({}, 5));
    EXPECT_FALSE(hl::tipAt({}, -5));
}

// The expected hashes are fixed numbers, so a change to the hash, which would give tips other
// colours, shows up here.
TEST(HomeTips, TheColourFollowsTheIdsHashOnEveryDevice)
{
    struct Case
    {
        QString id;
        quint32 hash;
        QRgb colour;
    };
    // For "abc", 756227931 leaves 1 when divided by 5, and the colour expected is the second of
    // the five listed below.
    const Case cases[] = {
        {QStringLiteral("abc"), 756'227'931u, 0xFF63C7A6},
        {QString(), 1u, 0xFF63C7A6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hl::tipHash(c.id), c.hash) << c.id.toStdString();
        EXPECT_EQ(hl::tipColor(c.id).rgba(), c.colour) << c.id.toStdString();
    }
    // Every id lands on one of the five colours, and the hash stays within 30 bits.
    const QList<QRgb> five = {0xFF7E9BFF, 0xFF63C7A6, 0xFFE8A87C, 0xFFB78BE0, 0xFFE59BB4};
    QSet<QRgb> seen;
    for (int i = 0; i < 200; ++i) {
        // The accent and the emoji take the hash beyond ASCII; the emoji is made of two UTF-16
        // units.
        const QString id = QStringLiteral("tip-%1-\u00E9\U0001F600").arg(i);
        EXPECT_LT(hl::tipHash(id), 1u << 30);
        EXPECT_TRUE(five.contains(hl::tipColor(id).rgba()));
        seen.insert(hl::tipColor(id).rgba());
    }
    // With 200 ids, each of the five colours has to turn up, so a hash that favours a few of them
    // fails.
    EXPECT_EQ(seen.size(), 5);
}

// The order is by plain character code, not by language: "A" is 65 and "a" is 97, so "Alpha" goes
// before "alpha".
TEST(HomeFolders, ANewFolderIsPlacedByItsNameCodeUnitByCodeUnit)
{
    const std::vector<Json> folders = {{{"id", "2"}, {"name", "alpha"}}, {{"id", "1"}, {"name", "Alpha"}}};
    const auto out = hl::withFolder(folders, {{"id", "3"}, {"name", "beta"}});
    QStringList names;
    for (const Json& f : out)
        names << mr::text(f, "name");
    // The folders given were not in this order, so the result is sorted as a whole rather than
    // having the new one put in between.
    EXPECT_EQ(names, (QStringList{"Alpha", "alpha", "beta"}));
    EXPECT_EQ(folders.size(), 2u);  // the screen's list is replaced, not edited
}

} // namespace
