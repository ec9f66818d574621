// The home list with 10,000 meetings, step by step as the screen does it (offscreen), and the whole way from the
// cache to the first paint for 1,000, 10,000 and 100,000 meetings:
//   - decoding the cached first view (home_cache.json);
//   - merging the server list with meetings kept on this computer, which orders the list by date;
//   - filtering by a folder and grouping follow-ups into one row per thread;
//   - the first paint: the rows handed to the list view, laid out and drawn into a 460 by 900 window.
#include "app/backend/api.h"
#include "app/home/home_list.h"
#include "app/home/home_screen.h"
#include "app/home/home_view.h"
#include "platform/async.h"
#include "platform/folders.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "toolkit/navigator.h"
#include "toolkit/timings.h"

#include "qt_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <random>

namespace mr = meeting_record;

namespace {

std::string isoAt(long long secondsBefore)
{
    const long long s = 1'772'445'600LL - secondsBefore;
    const QDateTime t = QDateTime::fromSecsSinceEpoch(s, Qt::UTC);
    return t.toString(Qt::ISODate).toStdString();
}

// A user's list as the backend sends it: mostly ready meetings, some filed, some starred, one in ten a
// follow-up of an earlier one, a few processing or failed.
std::vector<Json> makeMeetings(int n)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> percent(0, 99), folder(0, 7), length(120, 5400);
    std::vector<Json> list;
    list.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        Json m = {{"id", "m" + std::to_string(i)},
                  {"status", "ready"},
                  {"title", "Weekly sync with the product team #" + std::to_string(i)},
                  {"started_at", isoAt(3600LL * i + 17)},
                  {"created_at", isoAt(3600LL * i)},
                  {"duration_sec", length(rng)}};
        const int p = percent(rng);
        if (p < 40)
            m["folder_id"] = "f" + std::to_string(folder(rng));
        if (p % 7 == 0)
            m["bookmarked"] = true;
        if (p < 10 && i + 1 < n)
            m["parent_id"] = "m" + std::to_string(i + 1);
        if (p > 97)
            m["status"] = "processing";
        if (p == 97)
            m["status"] = "error";
        list.push_back(std::move(m));
    }
    return list;
}

std::vector<Json> makeFolders()
{
    std::vector<Json> folders;
    for (int i = 0; i < 8; ++i)
        folders.push_back({{"id", "f" + std::to_string(i)}, {"name", "Folder " + std::to_string(i)}});
    return folders;
}

void BM_DecodeCache(benchmark::State& state)
{
    const QByteArray bytes = home_list::encodeHomeCache(makeMeetings(int(state.range(0))), makeFolders());
    state.counters["bytes"] = double(bytes.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(home_list::decodeHomeCache(bytes));
}
BENCHMARK(BM_DecodeCache)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_EncodeCache(benchmark::State& state)
{
    const std::vector<Json> meetings = makeMeetings(int(state.range(0)));
    const std::vector<Json> folders = makeFolders();
    for (auto _ : state)
        benchmark::DoNotOptimize(home_list::encodeHomeCache(meetings, folders));
}
BENCHMARK(BM_EncodeCache)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Merging with one meeting kept on this computer: the whole list is ordered by date.
void BM_MergeAndSort(benchmark::State& state)
{
    const auto server = std::make_shared<const std::vector<Json>>(makeMeetings(int(state.range(0))));
    const std::vector<Json> local = {{{"id", "here"}, {"title", "Kept here"}, {"started_at", isoAt(5000)}, {"purged", true}}};
    for (auto _ : state)
        benchmark::DoNotOptimize(home_list::mergeLists(server, local));
}
BENCHMARK(BM_MergeAndSort)->Arg(10'000)->Unit(benchmark::kMillisecond);

// What a tap on a chip costs: filter the merged list and group it into thread rows (threads indexed once).
void BM_FilterAndGroup(benchmark::State& state)
{
    const auto server = std::make_shared<const std::vector<Json>>(makeMeetings(int(state.range(0))));
    const home_list::MergedList merged = home_list::mergeLists(server, {});
    const mr::ThreadIndex threads(merged.items);
    home_list::Filters filters;
    if (state.range(1))
        filters.folder = QStringLiteral("f3");
    for (auto _ : state)
        benchmark::DoNotOptimize(home_list::meetingRows(merged, threads, filters));
}
BENCHMARK(BM_FilterAndGroup)->Args({10'000, 0})->Args({10'000, 1})->Unit(benchmark::kMillisecond);

void BM_IndexThreads(benchmark::State& state)
{
    const auto server = std::make_shared<const std::vector<Json>>(makeMeetings(int(state.range(0))));
    const home_list::MergedList merged = home_list::mergeLists(server, {});
    for (auto _ : state) {
        const mr::ThreadIndex threads(merged.items);
        benchmark::DoNotOptimize(&threads);
    }
}
BENCHMARK(BM_IndexThreads)->Arg(10'000)->Unit(benchmark::kMillisecond);

// A signed-in user with folders of this run's own and a backend that cannot be reached: the screen's own load
// fails and leaves the list each benchmark gives it.
void signedInOffline(const QTemporaryDir& dir)
{
    folders::setAppDataOverride(dir.filePath(QStringLiteral("appdata")));
    folders::setDocumentsOverride(dir.filePath(QStringLiteral("documents")));
    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    auto secrets = std::make_shared<MemorySecureStore>();
    secrets->values.insert(QStringLiteral("token"), QStringLiteral("t"));
    SecureStore::setInstance(secrets);
    Preferences::instance().setString(QStringLiteral("user_id"), QStringLiteral("u"));
    Api::setInstance(std::make_shared<Api>(QStringLiteral("http://127.0.0.1:9")));
    toolkit::timings().animate = false;
}

// The home screen pushed into a 460 by 900 window, shown.
HomeScreen* showHome(QWidget& window, const HomeHooks& hooks)
{
    window.resize(460, 900);
    auto* navigator = new toolkit::Navigator(&window);
    navigator->setGeometry(window.rect());
    auto* home = new HomeScreen({}, nullptr, hooks);
    bool loaded = false;
    const QMetaObject::Connection watch =
        QObject::connect(home->state(), &HomeScreenState::loadFinished, [&loaded] { loaded = true; });
    detach([](QCoro::Task<QVariant> shown) -> QCoro::Task<> { co_await std::move(shown); }(navigator->push(home)));
    window.show();
    // The screen's own first load (after its first frame) fails before anything is timed.
    while (!loaded)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(watch);
    QApplication::processEvents();
    return home;
}

// The first paint of a freshly loaded list: rows built, handed to the view, laid out and drawn.
void BM_FirstPaint(benchmark::State& state)
{
    QTemporaryDir dir;
    signedInOffline(dir);

    const std::vector<Json> list = makeMeetings(int(state.range(0)));
    const std::vector<Json> folderList = makeFolders();
    HomeHooks hooks = HomeHooks::defaults();
    hooks.takeOrphanedRecording = []() -> QCoro::Task<std::optional<OrphanedRecording>> { co_return std::nullopt; };
    for (auto _ : state) {
        state.PauseTiming();
        QWidget window;
        HomeScreen* home = showHome(window, hooks);
        auto fresh = std::make_shared<std::vector<Json>>(list);
        state.ResumeTiming();

        HomeScreenState* s = home->state();
        s->meetings = std::move(fresh);
        s->folders = folderList;
        s->loadedAt = QDateTime::currentDateTimeUtc();
        s->listChanged();
        emit s->changed();
        while (!s->listBuilt())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        benchmark::DoNotOptimize(window.grab());

        state.PauseTiming();
        state.counters["rows"] = double(home->view()->model()->rowCount());
        QApplication::processEvents();
        state.ResumeTiming();
    }
    Api::setInstance(nullptr);
}
BENCHMARK(BM_FirstPaint)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The whole way from the cache file's bytes to the first paint, as the screen's cached first view goes: the cache
// decoded (on a worker thread once it is large), merged with three meetings kept on this computer (which orders
// the whole list by date) and grouped into thread rows (on a worker thread once the list is long), handed to the
// view, laid out and drawn. Reports the longest
// time the event loop stood still meanwhile ("stall_ms"): the window freezes for that long.
void BM_LoadToFirstPaint(benchmark::State& state)
{
    QTemporaryDir dir;
    signedInOffline(dir);

    const int n = int(state.range(0));
    const QByteArray bytes = home_list::encodeHomeCache(makeMeetings(n), makeFolders());
    const std::vector<Json> locals = {
        {{"id", "here1"}, {"title", "Kept here"}, {"started_at", isoAt(5000)}, {"purged", true}},
        {{"id", "here2"}, {"title", "Kept here too"}, {"started_at", isoAt(3600LL * n / 2)}},
        {{"id", "m3"}, {"title", "Kept here and listed"}, {"started_at", isoAt(3600LL * 3 + 17)}, {"purged", true}}};
    HomeHooks hooks = HomeHooks::defaults();
    hooks.takeOrphanedRecording = []() -> QCoro::Task<std::optional<OrphanedRecording>> { co_return std::nullopt; };
    double longestStall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QWidget window;
        HomeScreen* home = showHome(window, hooks);
        HomeScreenState* s = home->state();
        // A timer that should fire every millisecond: the longest gap between two firings is the longest freeze.
        QElapsedTimer sinceTick;
        double stall = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        state.ResumeTiming();

        sinceTick.start();
        ticker.start();
        bool done = false;
        detach([](QByteArray text, HomeScreenState* s, std::vector<Json> locals, bool* done) -> QCoro::Task<> {
            auto decoding = home_list::decodeHomeCacheOffThread(std::move(text));
            auto cached = co_await std::move(decoding);
            s->meetings = std::make_shared<std::vector<Json>>(std::move(cached->meetings));
            s->folders = std::move(cached->folders);
            s->localMeetings = std::move(locals);
            s->loadedAt = QDateTime::currentDateTimeUtc();
            s->listChanged();
            emit s->changed();
            *done = true;
        }(bytes, s, locals, &done));
        // A long list is merged, ordered and grouped on a worker thread and applied when done.
        while (!done || !s->listBuilt())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        benchmark::DoNotOptimize(window.grab());
        ticker.stop();
        stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6);

        state.PauseTiming();
        longestStall = std::max(longestStall, stall);
        state.counters["rows"] = double(home->view()->model()->rowCount());
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["stall_ms"] = longestStall;
    state.counters["cache_MB"] = double(bytes.size()) / 1e6;
    Api::setInstance(nullptr);
}
BENCHMARK(BM_LoadToFirstPaint)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(5)
    ->UseRealTime();

} // namespace

TESSALINE_QT_WIDGETS_BENCHMARK_MAIN()
