// The transcript tab of a 3-hour meeting (1,295 segments, large_record.h): the first paint of the tab once the
// page shows its minutes, a jump to the last segment until it is painted, and the memory the page holds
// (resident set growth from before the page opened to after both, reported as a counter).
#include "app/backend/api.h"
#include "app/detail/detail_plugins.h"
#include "app/detail/detail_screen.h"
#include "app/detail/transcript_tab.h"
#include "app/shell/intervals.h"
#include "backend/test_backend.h"
#include "large_record.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "toolkit/navigator.h"
#include "toolkit/timings.h"

#include "qt_benchmark_main.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTabWidget>
#include <QVBoxLayout>

#include <chrono>
#include <unistd.h>

namespace {

// Notes each paint of the transcript list's viewport.
class PaintWatch final : public QObject
{
public:
    QObject* target = nullptr;
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && target && watched == target)
            painted = true;
        return false;
    }
};

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

void waitForPaint(PaintWatch& watch)
{
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_TranscriptOfAThreeHourMeeting(benchmark::State& state)
{
    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    SecureStore::setInstance(std::make_shared<MemorySecureStore>());
    toolkit::timings().animate = false;
    intervals().detailPoll = std::chrono::hours(1);
    installTranscriptPlugins();
    detailPlugins().playbackBar = nullptr; // no player: the record's audio is not served here
    testbackend::TestBackend backend;
    backend.setKeepLog(false);
    const QByteArray body = QByteArray::fromStdString(bench::largeRecord());
    backend.on("GET", "/api/meetings/{id}").reply(testbackend::Reply::raw(200, body, "application/json"));
    backend.on("GET", "/api/meetings").reply(200, {{"meetings", Json::array()}});
    backend.on("GET", "/api/meetings/{id}/insights").reply(200, {{"talk_ratio", Json::array()}});
    backend.on("GET", "/api/meetings/{id}/participants").reply(200, {{"participants", Json::array()}});
    auto api = std::make_shared<Api>(backend.baseUrl());
    api->token = QStringLiteral("t");
    api->userId = QStringLiteral("u");
    Api::setInstance(api);

    QWidget window;
    window.resize(460, 900);
    auto* layout = new QVBoxLayout(&window);
    auto* nav = new toolkit::Navigator(&window);
    layout->addWidget(nav);
    auto first = nav->push(new toolkit::Page);
    window.show();
    PaintWatch watch;
    qApp->installEventFilter(&watch);

    double firstPaintMs = 0, jumpMs = 0, growthMb = 0;
    int runs = 0;
    for (auto _ : state) {
        const double before = residentMb();
        auto* page = new DetailScreen(QStringLiteral("m1"));
        auto shown = nav->push(page);
        while (page->view() != DetailScreen::View::Meeting)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        auto* tab = page->findChild<TranscriptTab*>();

        watch.target = tab->viewport();
        watch.painted = false;
        QElapsedTimer clock;
        clock.start();
        page->tabs()->setCurrentWidget(tab);
        waitForPaint(watch);
        const double paint = double(clock.nsecsElapsed()) / 1e6;

        watch.painted = false;
        clock.restart();
        page->state()->jumpToSegment(tab->transcript()->rowCount() - 2);
        waitForPaint(watch);
        const double jump = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime((paint + jump) / 1e3);
        firstPaintMs += paint;
        jumpMs += jump;
        growthMb += residentMb() - before;
        ++runs;
        watch.target = nullptr;
        nav->pop();
        QCoreApplication::processEvents();
    }
    state.counters["first_paint_ms"] = firstPaintMs / runs;
    state.counters["jump_ms"] = jumpMs / runs;
    state.counters["rss_growth_mb"] = growthMb / runs;
    qApp->removeEventFilter(&watch);
    detailPlugins() = DetailPlugins{};
    Api::setInstance(nullptr);
    Preferences::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
    resetIntervals();
}
BENCHMARK(BM_TranscriptOfAThreeHourMeeting)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

TESSALINE_QT_WIDGETS_BENCHMARK_MAIN()
