// Opening a meeting's page: from the push of the page to the first paint of its minutes tab, for a 3-hour
// meeting's record (about 5 MB, large_record.h) served by the test backend on loopback through the real client.
// Includes the transfer, the decoding, the minutes and fun facts built from 1,295 segments, and the first paint.
#include "app/detail/detail_screen.h"
#include "app/detail/minutes_tab.h"
#include "meeting_page_bench.h"

#include "qt_benchmark_main.h"

#include <QElapsedTimer>

namespace {

void BM_OpenLargeMeetingToItsMinutes(benchmark::State& state)
{
    bench::MeetingPageHarness harness;
    bench::PaintWatch watch;
    watch.name = QStringLiteral("minutesContent");

    for (auto _ : state) {
        watch.painted = false;
        QElapsedTimer clock;
        clock.start();
        auto shown = harness.nav->push(new DetailScreen(QStringLiteral("m1")));
        // Waits as the application's loop does: spinning on the loop would take a core from the decoding.
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        harness.nav->pop();
        QCoreApplication::processEvents();
        // The page goes as it would in the application's event loop, with its record, before the next opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_OpenLargeMeetingToItsMinutes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

} // namespace

TESSALINE_QT_WIDGETS_BENCHMARK_MAIN()
