#pragma once

// What the benchmarks of a meeting's page share: the app's stores in memory, the test backend serving a 3-hour
// meeting's record (large_record.h, about 5 MB) or another on loopback to the real client from a thread of its
// own, and a shown window whose navigator the page is pushed on. Everything is put back when the harness goes.
#include "app/backend/api.h"
#include "app/common/intervals.h"
#include "backend_thread.h"
#include "large_record.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "toolkit/navigator.h"
#include "toolkit/timings.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <memory>

namespace bench {

class MeetingPageHarness
{
public:
    // Serves `record` as the meeting's record: the 3-hour meeting's unless another is given.
    explicit MeetingPageHarness(const QByteArray& record = QByteArray::fromStdString(largeRecord()))
        : backend([&record](testbackend::TestBackend& routes) {
              routes.on("GET", "/api/meetings/{id}").reply(testbackend::Reply::raw(200, record, "application/json"));
              // What the page asks for after its first paint answers at once and small.
              routes.on("GET", "/api/meetings").reply(200, {{"meetings", Json::array()}});
              routes.on("GET", "/api/meetings/{id}/insights").reply(200, {{"talk_ratio", Json::array()}});
              routes.on("GET", "/api/meetings/{id}/participants").reply(200, {{"participants", Json::array()}});
          })
    {
        Preferences::setInstance(std::make_shared<MemoryPreferences>());
        SecureStore::setInstance(std::make_shared<MemorySecureStore>());
        toolkit::timings().animate = false;
        intervals().detailPoll = std::chrono::hours(1);
        auto api = std::make_shared<Api>(backend.baseUrl());
        api->token = QStringLiteral("t");
        api->userId = QStringLiteral("u");
        Api::setInstance(api);

        window.resize(460, 900);
        auto* layout = new QVBoxLayout(&window);
        nav = new toolkit::Navigator(&window);
        layout->addWidget(nav);
        first_ = nav->push(new toolkit::Page);
        window.show();
    }
    ~MeetingPageHarness()
    {
        Api::setInstance(nullptr);
        Preferences::setInstance(nullptr);
        SecureStore::setInstance(nullptr);
        resetIntervals();
    }
    MeetingPageHarness(const MeetingPageHarness&) = delete;
    MeetingPageHarness& operator=(const MeetingPageHarness&) = delete;

    BackendThread backend;
    QWidget window;
    toolkit::Navigator* nav = nullptr;

private:
    QCoro::Task<QVariant> first_;
};

// Notes a paint of the target widget, or of any widget with the name (one made after the watch began).
class PaintWatch final : public QObject
{
public:
    PaintWatch() { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    QObject* target = nullptr;
    QString name;
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint &&
            ((target && watched == target) || (!name.isEmpty() && watched->objectName() == name)))
            painted = true;
        return false;
    }
};

} // namespace bench
