// Reading meetings as the screens do:
//   - a 3-hour meeting's full record (about 5 MB: transcript segments with word timings, minutes), decoded and
//     then read through the record readers as the detail screen reads it;
//   - a meeting list of 10,000 items, ordered newest first and grouped into follow-up threads as the home
//     list does after every load.
#include "meeting_record.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <array>
#include <cstdio>
#include <random>
#include <string>

namespace mr = meeting_record;

namespace {

constexpr std::array kVocabulary{
    "we",        "should",   "ship",     "the",       "release", "on",       "Friday",  "after",   "QA",
    "signs",     "off",      "budget",   "for",       "next",    "quarter",  "looks",   "tight",   "so",
    "let's",     "revisit",  "hiring",   "plan",      "Maria",   "will",     "draft",   "proposal", "customer",
    "feedback",  "about",    "onboarding", "was",     "mostly",  "positive", "but",     "pricing", "page",
    "confused",  "people",   "I",        "think",     "need",    "a",        "clearer", "comparison", "table",
    "action",    "item",     "follow",   "up",        "with",    "legal",    "contract", "renewal", "yes",
    "exactly",   "right",    "okay",     "great",     "thanks",  "everyone", "migration", "database", "latency",
};

std::string isoAt(double seconds)
{
    // 2025-03-04T09:00:00Z plus the offset, with milliseconds.
    const long long ms = 1'741'078'800'000LL + static_cast<long long>(seconds * 1000);
    const long long s = ms / 1000;
    const int msPart = int(ms % 1000);
    const int hh = int(s / 3600 % 24), mm = int(s / 60 % 60), ss = int(s % 60);
    char buf[40];
    std::snprintf(buf, sizeof buf, "2025-03-04T%02d:%02d:%02d.%03dZ", hh, mm, ss, msPart);
    return buf;
}

// A 3-hour meeting of four speakers: segments of 2 to 14 s at about 185 words a minute (a lively discussion), each with its words'
// timings and confidences as the transcription returns them, a plain-text copy of the transcript, and minutes.
std::string makeLargeRecord()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> segLen(2.0, 14.0), conf(0.62, 0.999), gap(0.05, 0.6);
    std::uniform_int_distribution<int> word(0, int(kVocabulary.size()) - 1), speaker(0, 3);

    Json segments = Json::array();
    std::string plain;
    double t = 0;
    while (t < 3 * 3600.0) {
        const double len = segLen(rng);
        const int words = std::max(3, int(len * 185 / 60));
        const std::string label = "SPEAKER_0" + std::to_string(speaker(rng));
        std::string text;
        Json wordList = Json::array();
        for (int w = 0; w < words; ++w) {
            const std::string wd = kVocabulary[std::size_t(word(rng))];
            const double ws = t + len * w / words;
            const std::string punctuated = w == words - 1 ? wd + "." : wd;
            text += (w ? " " : "") + punctuated;
            wordList.push_back({{"word", wd},
                                {"punctuated_word", punctuated},
                                {"start", std::round(ws * 1000) / 1000},
                                {"end", std::round((ws + len / words * 0.9) * 1000) / 1000},
                                {"confidence", std::round(conf(rng) * 10000) / 10000},
                                {"speaker", label},
                                {"speaker_confidence", std::round(conf(rng) * 1000) / 1000}});
        }
        segments.push_back({{"speaker", label},
                            {"start", std::round(t * 100) / 100},
                            {"end", std::round((t + len) * 100) / 100},
                            {"text", text},
                            {"words", std::move(wordList)}});
        plain += label + ": " + text + "\n";
        t += len + gap(rng);
    }

    Json actionItems = Json::array();
    for (int i = 0; i < 40; ++i)
        actionItems.push_back({{"task", "Follow up on item " + std::to_string(i) + " with the legal team"},
                               {"owner", "SPEAKER_0" + std::to_string(i % 4)},
                               {"due", "next Friday"},
                               {"done", i % 3 == 0},
                               {"source", "we should ship the release on Friday"}});
    Json keyPoints = Json::array(), decisions = Json::array(), followUps = Json::array();
    for (int i = 0; i < 25; ++i) {
        keyPoints.push_back("Budget for the next quarter looks tight; hiring plan revisited (" + std::to_string(i) + ")");
        decisions.push_back("Ship the release after QA signs off (" + std::to_string(i) + ")");
        followUps.push_back("Send the comparison table to customers (" + std::to_string(i) + ")");
    }
    Json notes = Json::array();
    for (int i = 0; i < 12; ++i)
        notes.push_back({{"theme", "Theme " + std::to_string(i)},
                         {"points", Json::array({"Pricing page confused people",
                                                 {{"text", "Onboarding"}, {"detail", {"mostly positive", "needs a tour"}}}})}});

    const Json record = {
        {"id", "7f3c2a9e-5b1d-4c8e-9a0f-1e2d3c4b5a69"},
        {"status", "ready"},
        {"title", "Quarterly planning"},
        {"started_at", isoAt(0)},
        {"created_at", isoAt(10'900)},
        {"duration_sec", int(t)},
        {"has_audio", true},
        {"speaker_names", {{"SPEAKER_00", "Maria"}, {"SPEAKER_01", "Tom"}, {"SPEAKER_02", "Aiko"}}},
        {"auto_labels", {"SPEAKER_02"}},
        {"marks", {120.5, 3600, 7201.25}},
        {"summary_json",
         {{"summary", "The team reviewed the release plan, the budget and customer feedback."},
          {"key_points", keyPoints},
          {"decisions", decisions},
          {"notes", notes},
          {"action_items", actionItems},
          {"follow_ups", followUps},
          {"kind", "call"},
          {"language", "English"}}},
        {"transcript_json", {{"segments", std::move(segments)}, {"text", plain}}},
    };
    return record.dump();
}

const std::string& largeRecord()
{
    static const std::string text = makeLargeRecord();
    return text;
}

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

void BM_DecodeLargeRecord(benchmark::State& state)
{
    const std::string& text = largeRecord();
    for (auto _ : state) {
        Json m = Json::parse(text);
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["record_MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_DecodeLargeRecord)->Unit(benchmark::kMillisecond);

void BM_ReadLargeRecord(benchmark::State& state)
{
    const Json m = Json::parse(largeRecord());
    state.counters["segments"] = double(mr::segments(m).size());
    for (auto _ : state)
        benchmark::DoNotOptimize(readLikeTheDetailScreen(m));
}
BENCHMARK(BM_ReadLargeRecord)->Unit(benchmark::kMillisecond);

void BM_DecodeAndReadLargeRecord(benchmark::State& state)
{
    const std::string& text = largeRecord();
    for (auto _ : state) {
        const Json m = Json::parse(text);
        benchmark::DoNotOptimize(readLikeTheDetailScreen(m));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DecodeAndReadLargeRecord)->Unit(benchmark::kMillisecond);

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

BENCHMARK_MAIN();
