// Reading meetings as the screens do:
//   - a 3-hour meeting's full record (about 5 MB: transcript segments with word timings, minutes), decoded and
//     then read through the record readers as the detail screen reads it, and fetched through the real
//     Api::getMeeting path from a loopback server;
//   - the same text through RapidJSON's and simdjson's own parsers into their own documents, the anchors the
//     decoding and the getMeeting path are measured against (the ratios are printed at the end);
//   - a meeting list of 10,000 items, ordered newest first and grouped into follow-up threads as the home
//     list does after every load.
#include "anchor_ratio.h"
#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "large_record.h"
#include "platform/json_read.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#if TESSALINE_WITH_TEST_BACKEND
#include "backend_thread.h"
#endif

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

#include <rapidjson/document.h>
#include <simdjson.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>

namespace mr = meeting_record;

namespace {

using bench::isoAt;
using bench::largeRecord;

// What the detail screen reads of a full record.
std::size_t readLikeTheDetailScreen(const Json& m)
{
    std::size_t chars = 0;
    chars += std::size_t(mr::text(m, "title").size()) + std::size_t(mr::id(m).size());
    benchmark::DoNotOptimize(mr::time(m, "started_at"));
    benchmark::DoNotOptimize(mr::wholeNumber(m, "duration_sec"));
    benchmark::DoNotOptimize(mr::flag(m, "has_audio"));
    benchmark::DoNotOptimize(mr::numbers(m, "marks"));
    const QStringList autoLabels = mr::texts(m, "auto_labels");
    const Json& minutes = mr::minutes(m);
    chars += std::size_t(mr::text(minutes, "summary").size());
    for (const char* key : {"key_points", "decisions", "follow_ups"})
        for (const QString& s : mr::texts(minutes, key))
            chars += std::size_t(s.size());
    for (const Json& item : mr::list(minutes, "action_items")) {
        chars += std::size_t(mr::text(item, "task").size());
        const QString owner = mr::text(item, "owner");
        chars += std::size_t(mr::speakerName(m, owner).value_or(owner).size());
        benchmark::DoNotOptimize(mr::flag(item, "done"));
    }
    const Json& segs = mr::segments(m);
    const Json noTranslation = Json::object();
    for (std::size_t i = 0; i < segs.size(); ++i) {
        const Json& seg = segs[i];
        const QString label = mr::text(seg, "speaker");
        chars += std::size_t(mr::speakerName(m, label).value_or(label).size());
        chars += std::size_t(mr::segmentText(seg, i, noTranslation).size());
        benchmark::DoNotOptimize(mr::segmentStart(seg) + mr::segmentEnd(seg));
        benchmark::DoNotOptimize(autoLabels.contains(label));
    }
    return chars;
}

// Decoding through the app's reader (the one every outside input goes through).
void BM_DecodeLargeRecord(benchmark::State& state)
{
    const std::string& text = largeRecord();
    for (auto _ : state) {
        std::optional<Json> m = json::read(text);
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["record_MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_DecodeLargeRecord)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// Anchor: RapidJSON's DOM parser with its defaults, a document made and dropped each time.
void BM_DecodeLargeRecordRapidJson(benchmark::State& state)
{
    const std::string& text = largeRecord();
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse(text.c_str());
        if (d.HasParseError())
            state.SkipWithError("RapidJSON refused the record");
        benchmark::DoNotOptimize(&d);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DecodeLargeRecordRapidJson)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// Anchor: simdjson's DOM parser, its buffers kept between records as a reader would keep them.
void BM_DecodeLargeRecordSimdjson(benchmark::State& state)
{
    const std::string& text = largeRecord();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS)
            state.SkipWithError("simdjson refused the record");
        benchmark::DoNotOptimize(&root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DecodeLargeRecordSimdjson)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// The same text through the JSON library's own parser, for comparison.
void BM_DecodeLargeRecordLibraryParser(benchmark::State& state)
{
    const std::string& text = largeRecord();
    for (auto _ : state) {
        Json m = Json::parse(text);
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DecodeLargeRecordLibraryParser)->Unit(benchmark::kMillisecond);

void BM_ReadLargeRecord(benchmark::State& state)
{
    const Json m = *json::read(largeRecord());
    state.counters["segments"] = double(mr::segments(m).size());
    for (auto _ : state)
        benchmark::DoNotOptimize(readLikeTheDetailScreen(m));
}
BENCHMARK(BM_ReadLargeRecord)->Unit(benchmark::kMillisecond);

void BM_DecodeAndReadLargeRecord(benchmark::State& state)
{
    const std::string& text = largeRecord();
    for (auto _ : state) {
        const Json m = *json::read(text);
        benchmark::DoNotOptimize(readLikeTheDetailScreen(m));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DecodeAndReadLargeRecord)->Unit(benchmark::kMillisecond);

#if TESSALINE_WITH_TEST_BACKEND
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The real path of the detail screen's load: Api::getMeeting against a loopback HTTP server (on a thread of its
// own) that answers the record, from the request to the record in the caller's hands (transfer, decoding, checks, hand-over); the
// record is then freed on the decoding thread, as a closed page's is.
void BM_GetMeetingThroughApi(benchmark::State& state)
{
    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    SecureStore::setInstance(std::make_shared<MemorySecureStore>());
    const QByteArray body = QByteArray::fromStdString(largeRecord());
    const bench::BackendThread backend([&body](testbackend::TestBackend& routes) {
        routes.on("GET", "/api/meetings/{id}").reply(testbackend::Reply::raw(200, body, "application/json"));
    });
    auto api = std::make_shared<Api>(backend.baseUrl());
    api->token = QStringLiteral("t");
    api->userId = QStringLiteral("u");
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        Json m = QCoro::waitFor(api->getMeeting(QStringLiteral("m1")));
        benchmark::DoNotOptimize(&m);
        // As a closed meeting page does: the thread that decoded the record frees it.
        json::releaseOffThread(std::move(m));
    }
    // The work of every thread on the path (the network thread's, the decoder's and the caller's, and the
    // loopback server's, which the anchor does not have): the time beyond it is spent waiting for a core, which grows with the machine's load.
    state.counters["all_threads_cpu_ms"] = (processCpuMs() - cpuBefore) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
    Preferences::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
}
BENCHMARK(BM_GetMeetingThroughApi)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
#endif

// 10,000 list items over two years, in the server's order (shuffled here), about one in five a follow-up of
// an earlier meeting, some of those follow-ups of follow-ups; a few dangling parents and one cycle.
std::vector<Json> makeList(int n)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<long long> when(0, 2LL * 365 * 24 * 3600);
    std::uniform_real_distribution<double> chance(0, 1);
    std::vector<Json> items;
    items.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const std::string id = "m-" + std::to_string(100000 + i);
        Json m = {{"id", id},
                  {"status", i % 50 == 0 ? "processing" : "ready"},
                  {"title", "Meeting " + std::to_string(i)},
                  {"started_at", isoAt(double(when(rng)) - 63'072'000.0)},
                  {"created_at", isoAt(double(when(rng)) - 63'072'000.0)},
                  {"duration_sec", 600 + i % 3000},
                  {"folder_id", i % 7 == 0 ? Json("f-" + std::to_string(i % 5)) : Json()},
                  {"bookmarked", i % 11 == 0}};
        if (i > 0 && chance(rng) < 0.2) {
            std::uniform_int_distribution<int> earlier(std::max(0, i - 200), i - 1);
            m["parent_id"] = "m-" + std::to_string(100000 + earlier(rng));
        } else if (chance(rng) < 0.01) {
            m["parent_id"] = "gone-" + std::to_string(i);
        }
        if (i % 13 == 0)
            m.erase("started_at");
        items.push_back(std::move(m));
    }
    items[10]["parent_id"] = "m-100020";
    items[20]["parent_id"] = "m-100010";
    std::shuffle(items.begin(), items.end(), rng);
    return items;
}

void BM_OrderAndGroupList(benchmark::State& state)
{
    const std::vector<Json> list = makeList(int(state.range(0)));
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Json> merged = list;  // the copy the home list merges into (timed on its own below)
        state.ResumeTiming();
        mr::sortNewestFirst(merged);
        const mr::ThreadIndex threads{merged};
        std::vector<int> positions(merged.size());
        for (std::size_t i = 0; i < positions.size(); ++i)
            positions[i] = int(i);
        rows = mr::threadRows(threads, positions).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_OrderAndGroupList)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_OrderListOnly(benchmark::State& state)
{
    const std::vector<Json> list = makeList(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Json> merged = list;
        state.ResumeTiming();
        mr::sortNewestFirst(merged);
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(BM_OrderListOnly)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_GroupListOnly(benchmark::State& state)
{
    const std::vector<Json> list = makeList(int(state.range(0)));
    std::vector<int> positions(list.size());
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = int(i);
    for (auto _ : state) {
        const mr::ThreadIndex threads{list};
        benchmark::DoNotOptimize(mr::threadRows(threads, positions));
    }
}
BENCHMARK(BM_GroupListOnly)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_CopyListOnly(benchmark::State& state)
{
    const std::vector<Json> list = makeList(int(state.range(0)));
    for (auto _ : state) {
        std::vector<Json> merged = list;
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(BM_CopyListOnly)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::runWithRatios(argc, argv,
                         {{"BM_GetMeetingThroughApi", "BM_DecodeLargeRecordRapidJson", 2.0},
                          {"BM_DecodeLargeRecord", "BM_DecodeLargeRecordRapidJson", 2.0}});
    return 0;
}
