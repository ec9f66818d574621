#include "app/backend/meeting_record.h"

#include <gtest/gtest.h>

namespace mr = meeting_record;

namespace {

Json parse(const char* text)
{
    return Json::parse(text);
}

TEST(MeetingRecordReaders, AbsentAndNullGiveTheDefaultAndOtherKindsAreReadDefensively)
{
    const Json m = parse(R"({
        "t": "Weekly sync", "n": null, "num": 3, "frac": 2.5, "yes": true, "no": false,
        "yes_text": "true", "one": 1, "list": [1, "a", null, {"k": 1}], "map": {"a": "b"},
        "empty": "", "when": "2024-03-05T14:30:00Z", "bad_when": "soon", "when_num": 1709649000
    })");
    struct TextCase
    {
        const char* key;
        std::optional<QString> text;
    };
    const TextCase texts[] = {
        {"t", QStringLiteral("Weekly sync")}, {"n", std::nullopt}, {"missing", std::nullopt},
        {"num", QStringLiteral("3")}, {"frac", QStringLiteral("2.5")}, {"yes", QStringLiteral("true")},
        {"empty", QString()},
        // A list or a map where a text belongs reads as absent: no JSON notation ever reaches the page.
        {"map", std::nullopt}, {"list", std::nullopt},
    };
    for (const auto& c : texts) {
        EXPECT_EQ(mr::optText(m, c.key), c.text) << c.key;
        EXPECT_EQ(mr::text(m, c.key, QStringLiteral("fallback")), c.text.value_or(QStringLiteral("fallback"))) << c.key;
    }
    EXPECT_EQ(mr::string(m, "t"), QStringLiteral("Weekly sync"));
    EXPECT_EQ(mr::string(m, "num"), std::nullopt);

    struct FlagCase
    {
        const char* key;
        bool flag;
    };
    for (const auto& c : {FlagCase{"yes", true}, FlagCase{"no", false}, FlagCase{"yes_text", false},
                          FlagCase{"one", false}, FlagCase{"n", false}, FlagCase{"missing", false}})
        EXPECT_EQ(mr::flag(m, c.key), c.flag) << c.key;

    EXPECT_EQ(mr::list(m, "list").size(), 4u);
    EXPECT_TRUE(mr::list(m, "missing").is_array() && mr::list(m, "missing").empty());
    EXPECT_TRUE(mr::list(m, "map").empty());  // a map where a list belongs reads as empty
    EXPECT_EQ(mr::map(m, "map").size(), 1u);
    EXPECT_TRUE(mr::map(m, "list").is_object() && mr::map(m, "list").empty());
    EXPECT_EQ(mr::texts(m, "list"), (QStringList{"1", "a", "", ""}));
    EXPECT_EQ(mr::numbers(m, "list"), QList<double>{1});

    EXPECT_EQ(mr::number(m, "frac", -1), 2.5);
    EXPECT_EQ(mr::number(m, "t", -1), -1);
    EXPECT_EQ(mr::number(m, "yes", -1), -1);  // a flag is not a number
    EXPECT_EQ(mr::number(m, "missing", -1), -1);
    EXPECT_EQ(mr::wholeNumber(m, "frac"), 2);
    EXPECT_EQ(mr::wholeNumber(m, "num"), 3);
    EXPECT_EQ(mr::wholeNumber(m, "t"), std::nullopt);

    ASSERT_TRUE(mr::time(m, "when"));
    EXPECT_EQ(mr::time(m, "when")->toMSecsSinceEpoch(), 1'709'649'000'000);
    EXPECT_EQ(mr::time(m, "bad_when"), std::nullopt);
    EXPECT_EQ(mr::time(m, "when_num"), std::nullopt);
    EXPECT_EQ(mr::time(m, "missing"), std::nullopt);
}

TEST(MeetingRecordReaders, ARecordThatIsNotAMapReadsAsAnEmptyMap)
{
    for (const Json& notAMap : {Json(), Json("text"), Json(3), Json::array({1, 2})}) {
        EXPECT_EQ(mr::text(notAMap, "task", QStringLiteral("none")), QStringLiteral("none"));
        EXPECT_FALSE(mr::flag(notAMap, "done"));
        EXPECT_TRUE(mr::list(notAMap, "segments").empty());
        EXPECT_EQ(mr::id(notAMap), QString());
    }
}

TEST(MeetingRecordReaders, MeetingShapes)
{
    const Json m = parse(R"({
        "id": 42,
        "speaker_names": {"SPEAKER_1": "Ana", "SPEAKER_2": null},
        "transcript_json": {"segments": [
            {"speaker": "SPEAKER_1", "start": 1.5, "end": 4.25, "text": "hello"},
            {"speaker": "SPEAKER_2", "text": "hi"},
            {"speaker": "SPEAKER_1", "start": 7, "text": "bye"},
            "not a segment"
        ]},
        "summary_json": {"previous_action_items": [
            {"task": "ship", "note": "not discussed"}, {"task": "test", "status": "done", "note": "went fine"}
        ]}
    })");
    EXPECT_EQ(mr::id(m), QStringLiteral("42"));
    EXPECT_EQ(mr::speakerName(m, QStringLiteral("SPEAKER_1")), QStringLiteral("Ana"));
    EXPECT_EQ(mr::speakerName(m, QStringLiteral("SPEAKER_2")), std::nullopt);
    EXPECT_EQ(mr::speakerName(m, QStringLiteral("SPEAKER_3")), std::nullopt);

    const Json& segs = mr::segments(m);
    ASSERT_EQ(segs.size(), 4u);  // positions are addresses: a bad element keeps its place
    struct SegCase
    {
        double start, end;
    };
    const SegCase spans[] = {{1.5, 4.25}, {0, 0}, {7, 7}, {0, 0}};
    for (std::size_t i = 0; i < segs.size(); ++i) {
        EXPECT_EQ(mr::segmentStart(segs[i]), spans[i].start) << i;
        EXPECT_EQ(mr::segmentEnd(segs[i]), spans[i].end) << i;
    }

    // A translation shorter than the transcript replaces only the first texts.
    const Json translation = parse(R"({"segment_texts": ["hola", 5]})");
    const QStringList expected{"hola", "5", "bye", ""};
    for (std::size_t i = 0; i < segs.size(); ++i)
        EXPECT_EQ(mr::segmentText(segs[i], i, translation), expected[qsizetype(i)]) << i;
    EXPECT_EQ(mr::segmentText(segs[0], 0, Json::object()), QStringLiteral("hello"));

    const Json& previous = mr::list(mr::minutes(m), "previous_action_items");
    EXPECT_EQ(mr::previousStatus(previous[0]), QStringLiteral("open"));
    EXPECT_EQ(mr::previousNote(previous[0]), std::nullopt);
    EXPECT_EQ(mr::previousStatus(previous[1]), QStringLiteral("done"));
    EXPECT_EQ(mr::previousNote(previous[1]), QStringLiteral("went fine"));

    // Without summary_json the minutes are empty, not missing.
    EXPECT_TRUE(mr::minutes(Json::object()).is_object());
    EXPECT_TRUE(mr::list(mr::minutes(Json::object()), "action_items").empty());
}

TEST(MeetingRecordReaders, VibeQuoteNeedsAMapWithText)
{
    struct Case
    {
        const char* vibe;
        bool shown;
    };
    const Case cases[] = {
        {R"({"quote": {"text": "We ship Friday", "by": "Ana"}})", true},
        {R"({"quote": {"text": ""}})", false},
        {R"({"quote": "We ship Friday"})", false},
        {R"({"quote": null})", false},
        {R"({})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mr::vibeQuote(parse(c.vibe)).has_value(), c.shown) << c.vibe;
    const auto q = mr::vibeQuote(parse(cases[0].vibe));
    EXPECT_EQ(q->text, QStringLiteral("We ship Friday"));
    EXPECT_EQ(q->by, QStringLiteral("Ana"));
}

// ---- threads ----

Json meeting(const char* id, const char* parent = nullptr, const char* started = nullptr)
{
    Json m = {{"id", id}};
    if (parent)
        m["parent_id"] = parent;
    if (started)
        m["started_at"] = started;
    return m;
}

std::vector<QString> idsAt(const Json& items, const std::vector<int>& positions)
{
    std::vector<QString> out;
    for (int p : positions)
        out.push_back(mr::id(items[std::size_t(p)]));
    return out;
}

using Ids = std::vector<QString>;

TEST(MeetingThreads, MembersAreDepthFirstWithChildrenByStartTime)
{
    const Json items = Json::array({
        meeting("c", "a", "2024-03-03"),
        meeting("a", nullptr, "2024-03-01"),
        meeting("b", "a", "2024-03-02"),
        meeting("b1", "b", "2024-03-09"),
        meeting("x", "a"),  // no start time sorts first among a's children
        meeting("lonely", nullptr, "2024-03-05"),
    });
    const mr::ThreadIndex threads(items);
    const Ids thread{"a", "x", "b", "b1", "c"};
    for (const char* id : {"a", "b", "b1", "c", "x"}) {
        EXPECT_EQ(threads.root(QString::fromLatin1(id)), QStringLiteral("a")) << id;
        EXPECT_EQ(idsAt(items, threads.thread(QString::fromLatin1(id))), thread) << id;
    }
    EXPECT_EQ(threads.root(QStringLiteral("lonely")), QStringLiteral("lonely"));
    EXPECT_TRUE(threads.thread(QStringLiteral("lonely")).empty());  // one member is no thread
    EXPECT_EQ(idsAt(items, threads.members(QStringLiteral("lonely"))), Ids{"lonely"});
    EXPECT_TRUE(threads.thread(QStringLiteral("unknown")).empty());
}

TEST(MeetingThreads, CyclesAndMissingParentsEndTheWalk)
{
    struct Case
    {
        const char* name;
        Json items;
        const char* from;
        const char* root;
        Ids thread;
    };
    const Case cases[] = {
        {"two meetings pointing at each other", Json::array({meeting("a", "b"), meeting("b", "a")}), "a", "b",
         {"b", "a"}},
        {"the same pair seen from the other side", Json::array({meeting("a", "b"), meeting("b", "a")}), "b", "a",
         {"a", "b"}},
        {"a meeting that follows itself", Json::array({meeting("a", "a")}), "a", "a", {}},
        {"a three-cycle", Json::array({meeting("a", "c"), meeting("b", "a"), meeting("c", "b")}), "a", "b",
         {"b", "c", "a"}},
        {"a tail that runs into a cycle",
         Json::array({meeting("t2", "t1"), meeting("t1", "a"), meeting("a", "b"), meeting("b", "a")}), "t2", "b",
         {"b", "a", "t1", "t2"}},
        {"a parent that is not in the list", Json::array({meeting("a", "gone"), meeting("b", "a")}), "b", "a",
         {"a", "b"}},
        {"an orphan on its own", Json::array({meeting("a", "gone"), meeting("z")}), "a", "a", {}},
        {"a meeting that is not in the list", Json::array({meeting("a")}), "q", "q", {}},
    };
    for (const Case& c : cases) {
        const mr::ThreadIndex threads(c.items);
        EXPECT_EQ(threads.root(QString::fromLatin1(c.from)), QString::fromLatin1(c.root)) << c.name;
        EXPECT_EQ(idsAt(c.items, threads.thread(QString::fromLatin1(c.from))), c.thread) << c.name;
    }
}

TEST(MeetingThreads, ALongChainNeitherRecursesNorRevisits)
{
    Json items = Json::array();
    const int n = 50'000;
    for (int i = 0; i < n; ++i) {
        Json m = {{"id", std::to_string(i)}};
        if (i > 0)
            m["parent_id"] = std::to_string(i - 1);
        items.push_back(std::move(m));
    }
    const mr::ThreadIndex threads(items);
    EXPECT_EQ(threads.root(QString::number(n - 1)), QStringLiteral("0"));
    const auto members = threads.thread(QString::number(n / 2));
    ASSERT_EQ(int(members.size()), n);
    EXPECT_EQ(members.back(), n - 1);
}

TEST(MeetingThreads, RowsKeepTheFirstOfEachRootAndCountTheGroupedOnes)
{
    const Json items = Json::array({
        meeting("f2", "f1"), meeting("solo"), meeting("f1", "root"), meeting("root"), {{"title", "no id"}},
        {{"title", "no id either"}},
    });
    const mr::ThreadIndex threads(items);
    const auto rows = mr::threadRows(threads, {0, 1, 2, 3, 4, 5});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].position, 0);
    EXPECT_EQ(rows[0].size, 3);
    EXPECT_EQ(rows[1].position, 1);
    EXPECT_EQ(rows[1].size, 1);
    EXPECT_EQ(rows[2].position, 4);
    EXPECT_EQ(rows[3].position, 5);
    // A filter that keeps only part of a thread counts only what it kept; the root is still found through
    // the whole list.
    const auto filtered = mr::threadRows(threads, {2, 1});
    ASSERT_EQ(filtered.size(), 2u);
    EXPECT_EQ(filtered[0].position, 2);
    EXPECT_EQ(filtered[0].size, 1);
}

TEST(MeetingOrdering, NewestFirstByStartThenCreationThenNothing)
{
    std::vector<Json> items{
        parse(R"({"id": "created-only", "created_at": "2024-03-04T00:00:00Z"})"),
        parse(R"({"id": "neither"})"),
        parse(R"({"id": "old", "started_at": "2024-01-01T00:00:00Z", "created_at": "2025-01-01T00:00:00Z"})"),
        parse(R"({"id": "new", "started_at": "2024-03-05T09:00:00Z"})"),
        parse(R"({"id": "null-start", "started_at": null, "created_at": "2024-02-01T00:00:00Z"})"),
    };
    mr::sortNewestFirst(items);
    QStringList order;
    for (const Json& m : items)
        order << mr::id(m);
    EXPECT_EQ(order, (QStringList{"new", "created-only", "null-start", "old", "neither"}));
}

} // namespace
