// Opening a meeting that has a recording, in a new home folder: from the push of its page until Play shows (the
// recording fetched over loopback by the real client and loaded by the real player), the longest time the UI
// thread did not turn its event loop. The first open of a process is the one a new user meets: Qt Multimedia
// loads its media backend and reaches the sound server then. The anchor is the same open again in the same
// process. Goal: no stall over 100 ms on the first open. The time to make the playback bar is shown beside it.
// With --warm_up the process first does what the program does after its first frame: it loads the player's module
// and the media backend ahead on a worker thread (media_backend::warmUp), and waits for that to end. Without it,
// the page starts that loading itself and makes its player when it has ended.
//
// Run by hand with a sound server and a fresh home, once per figure (only a process's first open is a first open):
//   tests/support/run_test.sh pulse $PWD/build/bench-home $PWD/build/bin/player_first_open_bench [--warm_up]
// (an absolute folder: run_test.sh makes the home afresh each time)
#include "anchor_ratio.h"
#include "meeting_page_bench.h"

#include "app/detail/audio_player_bar.h"
#include "app/detail/detail_plugins.h"
#include "app/detail/detail_screen.h"
#include "app/detail/transcript_tab.h"
#include "app/l10n/l10n.h"
#include "app/common/app_l10n.h"
#include "platform/media_backend.h"
#include "support/tone_file.h"

#include "app/l10n/gen/app_localizations.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <time.h>

namespace {

// A ready meeting with a minute's recording; its transcript, one segment, matters not here.
Json meetingWithAudio()
{
    const Json segment = {{"speaker", "SPEAKER_00"}, {"start", 0.0}, {"end", 60.0}, {"text", "The whole meeting."}};
    return {{"id", "m1"},
            {"status", "ready"},
            {"title", "A meeting with its recording"},
            {"has_audio", true},
            {"duration_sec", 60},
            {"transcript_json", {{"segments", Json::array({segment})}}}};
}

// The system's monotonic clock, which perf can stamp its samples with.
double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The calling thread's processor time: what it did itself, whatever the machine's load made it wait.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The page of "m1", its recording served beside its record.
class Harness
{
public:
    Harness() : pages(QByteArray::fromStdString(meetingWithAudio().dump()))
    {
        app_l10n::set(app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en"))));
        installTranscriptPlugins();
        // What the bar takes to be made.
        detailPlugins().playbackBar = [this](DetailScreen& page) -> QWidget* {
            QElapsedTimer clock;
            clock.start();
            const double cpuBefore = threadCpuMs();
            QWidget* bar = makePlaybackBar(page);
            barMs = double(clock.nsecsElapsed()) / 1e6;
            barCpuMs = threadCpuMs() - cpuBefore;
            return bar;
        };
        QTemporaryDir dir;
        const QString tone = dir.filePath(QStringLiteral("tone.wav"));
        test::writeTone(tone, 440, 60);
        QFile file(tone);
        file.open(QIODevice::ReadOnly);
        const QByteArray sound = file.readAll();
        pages.backend.routes([&sound](testbackend::TestBackend& routes) {
            routes.on("GET", "/api/meetings/{id}/audio").reply(testbackend::Reply::raw(200, sound, "audio/wav"));
        });
    }
    ~Harness()
    {
        detailPlugins() = DetailPlugins{};
        app_l10n::set(nullptr);
    }

    // Opens the page and waits until Play shows; answers the longest turn of the event loop meanwhile, in ms.
    double open()
    {
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        beat.setInterval(1);
        qint64 longestFrom = 0;
        const auto turned = [&](qint64 now) {
            if (now - last > longest) {
                longest = now - last;
                longestFrom = last;
            }
            last = now;
        };
        QObject::connect(&beat, &QTimer::timeout, [&] { turned(clock.nsecsElapsed()); });
        clock.start();
        beat.start();
        auto* page = new DetailScreen(QStringLiteral("m1"));
        auto shown = pages.nav->push(page);
        const auto loaded = [page] {
            auto* bar = qobject_cast<AudioPlayerBar*>(page->playbackBar());
            return bar && !bar->loading();
        };
        while (!loaded())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        turned(clock.nsecsElapsed());
        beat.stop();
        loadMs = double(clock.nsecsElapsed()) / 1e6;
        // Where the longest turn lay, on the system's monotonic clock, to find it in a profile taken with
        // `perf record -k CLOCK_MONOTONIC`.
        const qint64 pushedAt = qint64(monotonicMs() * 1e6) - clock.nsecsElapsed();
        stallAtMs = double(longestFrom) / 1e6;
        std::printf("longest turn: %.1f ms, from %.3f to %.3f s (monotonic)\n", double(longest) / 1e6,
                    double(pushedAt + longestFrom) / 1e9, double(pushedAt + longestFrom + longest) / 1e9);
        pages.nav->pop();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return double(longest) / 1e6;
    }

    bench::MeetingPageHarness pages;
    double barMs = 0;
    double barCpuMs = 0; // the window's thread's own processor time while the bar was made
    double loadMs = 0;
    double stallAtMs = 0; // when the longest turn began, after the push
};

// Made in main, with the application.
Harness* current = nullptr;

Harness& harness()
{
    return *current;
}

void measure(benchmark::State& state)
{
    for (auto _ : state) {
        const double stallMs = harness().open();
        state.SetIterationTime(stallMs / 1e3);
        state.counters["bar_ms"] = harness().barMs;
        state.counters["bar_cpu_ms"] = harness().barCpuMs;
        state.counters["to_play_ms"] = harness().loadMs;
        state.counters["stall_at_ms"] = harness().stallAtMs;
    }
}

// Registered first: the process's first open of a page with a player.
void BM_FirstOpenLongestStall(benchmark::State& state)
{
    measure(state);
}
BENCHMARK(BM_FirstOpenLongestStall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_OpenAgainLongestStall(benchmark::State& state)
{
    measure(state);
}
BENCHMARK(BM_OpenAgainLongestStall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool warmUp = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--warm_up") == 0) {
            warmUp = true;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }
    benchmark::Initialize(&argc, argv);
    auto harness = std::make_unique<Harness>();
    current = harness.get();
    std::printf("load before: %s\n", bench::loadAverages().c_str());
    if (warmUp) {
        media_backend::choose();
        const bool loaded = media_backend::warmUp({}).result();
        std::printf("loaded ahead on a worker thread: %s\n", loaded ? "all" : "not all");
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf("load after: %s\n", bench::loadAverages().c_str());
    benchmark::Shutdown();
    current = nullptr;
    return 0;
}
