// Opening a meeting's page: from the push of the page to the first paint of its minutes tab, for a 3-hour
// meeting's record (about 5 MB, large_record.h) served by the test backend on loopback through the real client.
// Includes the transfer, the decoding, the minutes and fun facts built from 1,295 segments, and the first paint.
#include "app/backend/api.h"
#include "app/detail/detail_screen.h"
#include "app/detail/minutes_tab.h"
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
#include <QVBoxLayout>

#include <chrono>

namespace {

// Notes the first paint of the minutes' content.
class PaintWatch final : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("minutesContent"))
            painted = true;
        return false;
    }
};

void BM_OpenLargeMeetingToItsMinutes(benchmark::State& state)
{
    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    SecureStore::setInstance(std::make_shared<MemorySecureStore>());
    toolkit::timings().animate = false;
    intervals().detailPoll = std::chrono::hours(1);
    testbackend::TestBackend backend;
    backend.setKeepLog(false);
    const QByteArray body = QByteArray::fromStdString(bench::largeRecord());
    backend.on("GET", "/api/meetings/{id}").reply(testbackend::Reply::raw(200, body, "application/json"));
    // The list and the talk ratio come after the first paint; they answer at once and small.
    backend.on("GET", "/api/meetings").reply(200, {{"meetings", Json::array()}});
    backend.on("GET", "/api/meetings/{id}/insights").reply(200, {{"talk_ratio", Json::array()}});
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

    for (auto _ : state) {
        watch.painted = false;
        QElapsedTimer clock;
        clock.start();
        auto shown = nav->push(new DetailScreen(QStringLiteral("m1")));
        // Waits as the application's loop does: spinning on the loop would take a core from the decoding.
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        nav->pop();
        QCoreApplication::processEvents();
        // The page goes as it would in the application's event loop, with its record, before the next opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qApp->removeEventFilter(&watch);
    Api::setInstance(nullptr);
    Preferences::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
    resetIntervals();
}
BENCHMARK(BM_OpenLargeMeetingToItsMinutes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

} // namespace

TESSALINE_QT_WIDGETS_BENCHMARK_MAIN()
