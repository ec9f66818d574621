// The app's JSON reader against hostile and large texts, beside the JSON library's own parser:
//   - a map of 40,000 or 80,000 keys (the library's ordered map looks every new key up among all earlier ones);
//   - a million nested lists (refused at the depth limit; the library's parser would run out of stack later,
//     when the value is copied or written back);
//   - the 5 MB meeting record.
#include "large_record.h"
#include "platform/json_read.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string wideText(int keys)
{
    std::string text = "{";
    for (int i = 0; i < keys; ++i)
        text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + (i + 1 < keys ? "," : "}");
    return text;
}

void BM_WideMap(benchmark::State& state)
{
    const std::string text = wideText(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(json::read(text));
}
BENCHMARK(BM_WideMap)->Arg(40'000)->Arg(80'000)->Unit(benchmark::kMillisecond);

void BM_WideMapLibraryParser(benchmark::State& state)
{
    const std::string text = wideText(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(text));
}
BENCHMARK(BM_WideMapLibraryParser)->Arg(40'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeepListRefused(benchmark::State& state)
{
    const std::string text = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    for (auto _ : state)
        benchmark::DoNotOptimize(json::read(text));
}
BENCHMARK(BM_DeepListRefused)->Unit(benchmark::kMillisecond);

void BM_LargeRecord(benchmark::State& state)
{
    const std::string& text = bench::largeRecord();
    for (auto _ : state)
        benchmark::DoNotOptimize(json::read(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LargeRecord)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
