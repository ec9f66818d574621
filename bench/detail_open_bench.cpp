// Opening a meeting's page: from the push of the page to the first paint of its minutes tab, for a 3-hour
// meeting's record (about 5 MB, large_record.h) served by the test backend on loopback through the real client.
// Includes the transfer, the decoding, the minutes built for the first screen and their first paint; the counters
// split it into the record's arrival and the page's own part, and give the longest time the window's thread was
// held while the rest of the minutes was added after the first paint.
//
// Anchor, in the same run: the least a program can do for the same first paint — the same record fetched from
// the same server with a bare QNetworkAccessManager, parsed by RapidJSON on the window's thread, and its summary
// set into a label of the same window.
#include "anchor_ratio.h"
#include "app/detail/detail_plugins.h"
#include "app/detail/detail_screen.h"
#include "app/detail/detail_screen_state.h"
#include "app/detail/minutes_tab.h"
#include "app/detail/transcript_tab.h"
#include "meeting_page_bench.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <rapidjson/document.h>

#include <algorithm>

#include <time.h>

namespace {

// The longest time the window's thread went without a turn of its event loop while it watches.
class HoldWatch final : public QObject
{
public:
    HoldWatch()
    {
        tick_.setInterval(0);
        connect(&tick_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest = std::max(longest, now - last_);
            last_ = now;
        });
    }
    void start()
    {
        longest = 0;
        clock_.start();
        last_ = 0;
        tick_.start();
    }
    void stop() { tick_.stop(); }
    qint64 longest = 0; // nanoseconds

private:
    QTimer tick_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
};

// Pushes the page over the record, to the first paint of its minutes, then waits out the rest of the minutes.
void openToTheMinutes(benchmark::State& state, const QByteArray& record)
{
    bench::MeetingPageHarness harness(record);
    // The page as the program makes it: its transcript tab and participants row (no player: no audio is served).
    installTranscriptPlugins();
    detailPlugins().playbackBar = nullptr;
    bench::PaintWatch watch;
    watch.name = QStringLiteral("minutesContent");
    HoldWatch holds;
    double recordMs = 0, pageMs = 0, restMs = 0, longestHoldMs = 0, pageCpuMs = 0;
    // The window's thread's own processor time from the push to the first paint: at a busy machine's load the wall
    // time is mostly waiting for a core.
    const auto threadCpuNs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    };

    for (auto _ : state) {
        watch.painted = false;
        QElapsedTimer clock;
        clock.start();
        const qint64 cpuAtPush = threadCpuNs();
        auto* page = new DetailScreen(QStringLiteral("m1"));
        qint64 arrived = -1;
        QObject::connect(page->state(), &DetailScreenState::loaded, page, [&] {
            if (arrived < 0)
                arrived = clock.nsecsElapsed();
        });
        auto shown = harness.nav->push(page);
        // Waits as the application's loop does: spinning on the loop would take a core from the decoding.
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 painted = clock.nsecsElapsed();
        pageCpuMs += double(threadCpuNs() - cpuAtPush) / 1e6;
        state.SetIterationTime(double(painted) / 1e9);

        // The rest of the minutes, after the first paint: how long the window's thread is held at a time.
        state.PauseTiming();
        holds.start();
        while (page->minutesTab()->building())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        holds.stop();
        recordMs += double(arrived) / 1e6;
        pageMs += double(painted - arrived) / 1e6;
        restMs += double(clock.nsecsElapsed() - painted) / 1e6;
        longestHoldMs = std::max(longestHoldMs, double(holds.longest) / 1e6);
        harness.nav->pop();
        QCoreApplication::processEvents();
        // The page goes as it would in the application's event loop, with its record, before the next opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    detailPlugins() = DetailPlugins{};
    state.counters["record_ms"] = recordMs / n;
    state.counters["page_ms"] = pageMs / n;
    state.counters["window_cpu_ms"] = pageCpuMs / n;
    state.counters["rest_ms"] = restMs / n;
    state.counters["longest_hold_ms"] = longestHoldMs;
}
void BM_OpenLargeMeetingToItsMinutes(benchmark::State& state)
{
    openToTheMinutes(state, QByteArray::fromStdString(bench::largeRecord()));
}
BENCHMARK(BM_OpenLargeMeetingToItsMinutes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15)->Repetitions(3);

// The same meeting with minutes of 10,000 key points: what the rows after the first screen cost the window.
void BM_OpenTenThousandKeyPoints(benchmark::State& state)
{
    Json record = Json::parse(bench::largeRecord());
    Json points = Json::array();
    for (int i = 0; i < 10'000; ++i)
        points.push_back("Key point " + std::to_string(i) + ": the beta users asked for a clearer export button");
    record["summary_json"]["key_points"] = std::move(points);
    openToTheMinutes(state, QByteArray::fromStdString(record.dump()));
}
BENCHMARK(BM_OpenTenThousandKeyPoints)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(3);

void BM_PlainFetchParseAndPaint(benchmark::State& state)
{
    bench::MeetingPageHarness harness;
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(harness.backend.baseUrl() + QStringLiteral("/api/meetings/m1")));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto* label = new QLabel;
        label->setWordWrap(true);
        label->setObjectName(QStringLiteral("plainMinutes"));
        bench::PaintWatch watch;
        watch.target = label;
        QNetworkReply* reply = network.get(request);
        while (!reply->isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        rapidjson::Document record;
        record.Parse(body.constData(), std::size_t(body.size()));
        if (record.HasParseError() || !record.IsObject()) {
            state.SkipWithError("the record did not parse");
            break;
        }
        const auto& summary = record["summary_json"]["summary"];
        label->setText(QString::fromUtf8(summary.GetString(), int(summary.GetStringLength())));
        auto* page = new toolkit::Page;
        page->setBody(label);
        auto shown = harness.nav->push(page);
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        harness.nav->pop();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainFetchParseAndPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::runWithRatios(argc, argv, {{"BM_OpenLargeMeetingToItsMinutes", "BM_PlainFetchParseAndPaint", 1.5}});
    return 0;
}
