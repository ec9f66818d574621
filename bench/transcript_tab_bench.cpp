// The transcript tab of a 3-hour meeting (1,295 segments, large_record.h): the first paint of the tab once the
// page shows its minutes, a jump to the last segment until it is painted, and the memory the page holds
// (resident set growth from before the page opened to after both, reported as a counter).
#include "app/detail/detail_plugins.h"
#include "app/detail/detail_screen.h"
#include "app/detail/transcript_tab.h"
#include "meeting_page_bench.h"

#include "qt_benchmark_main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>

#include <unistd.h>

namespace {

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

void waitForPaint(bench::PaintWatch& watch)
{
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_TranscriptOfAThreeHourMeeting(benchmark::State& state)
{
    installTranscriptPlugins();
    detailPlugins().playbackBar = nullptr; // no player: the record's audio is not served here
    bench::MeetingPageHarness harness;
    bench::PaintWatch watch;

    double firstPaintMs = 0, jumpMs = 0, growthMb = 0;
    int runs = 0;
    for (auto _ : state) {
        const double before = residentMb();
        auto* page = new DetailScreen(QStringLiteral("m1"));
        auto shown = harness.nav->push(page);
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
        harness.nav->pop();
        QCoreApplication::processEvents();
    }
    state.counters["first_paint_ms"] = firstPaintMs / runs;
    state.counters["jump_ms"] = jumpMs / runs;
    state.counters["rss_growth_mb"] = growthMb / runs;
    detailPlugins() = DetailPlugins{};
}
BENCHMARK(BM_TranscriptOfAThreeHourMeeting)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

TESSALINE_QT_WIDGETS_BENCHMARK_MAIN()
