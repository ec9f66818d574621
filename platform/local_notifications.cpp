#include "platform/local_notifications.h"

#include "platform/async.h"
#include "platform/background_presence.h"
#include "platform/clock.h"
#include "platform/desktop_notifications.h"
#include "platform/folders.h"
#include "platform/notification_scheduler.h"
#include "platform/private_files.h"
#include "platform/preferences.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QTimeZone>

#include <functional>

using namespace std::chrono_literals;

std::chrono::milliseconds LocalNotifications::tickInterval = 30s;

namespace {

const QString appName = QStringLiteral("Tessaline");

std::unique_ptr<LocalNotifications>& current()
{
    static std::unique_ptr<LocalNotifications> service;
    return service;
}

bool& allowBackground()
{
    static bool allowed = false;
    return allowed;
}

// The window's opening, noted before the service was made.
bool& openedBeforeMade()
{
    static bool opened = false;
    return opened;
}

QCoro::Task<> show(QPointer<DesktopNotifications> delivery, ScheduledNotification n, std::function<void()> done)
{
    bool shown = false;
    try {
        if (delivery)
            shown = co_await delivery->show(n.id, n.title, n.body, n.payload);
    } catch (...) {
    }
    if (!shown)
        qWarning() << "notification" << n.id << "could not be shown";
    done();
}

} // namespace

LocalNotifications::LocalNotifications()
    : delivery_(std::make_unique<DesktopNotifications>(appName))
{
    watch(scheduleFile());
    connect(delivery_.get(), &DesktopNotifications::tapped, this, &LocalNotifications::tapped);
    if (std::exchange(openedBeforeMade(), false))
        scheduler_->markOpened();
    if (allowBackground()) {
        presence_ = std::make_unique<BackgroundPresence>(BackgroundPresence::defaultAutostartFile(),
                                                         BackgroundPresence::defaultCommand());
        connect(presence_.get(), &BackgroundPresence::settledNow, this, &LocalNotifications::checkIdle);
        connect(scheduler_.get(), &NotificationScheduler::scheduleChanged, this, &LocalNotifications::syncPresence);
        syncPresence();
    }
}

LocalNotifications::~LocalNotifications() = default;

LocalNotifications& LocalNotifications::instance()
{
    auto& service = current();
    if (!service)
        service.reset(new LocalNotifications);
    else if (const QString file = scheduleFile(); service->scheduler_->file() != file)
        service->follow(file); // another account signed in (or out)
    return *service;
}

void LocalNotifications::watch(const QString& file)
{
    // The account's folder is made once, private from the start, when its schedule is first watched.
    private_files::privateFolder(QFileInfo(file).path());
    scheduler_ = std::make_unique<NotificationScheduler>(file, QTimeZone(0), tickInterval);
    connect(scheduler_.get(), &NotificationScheduler::fired, this, &LocalNotifications::deliver);
}

void LocalNotifications::follow(const QString& file)
{
    // Nothing of the schedule before fires any more; the new one is watched as the old one was.
    const bool started = scheduler_->started();
    watch(file);
    if (presence_) {
        connect(scheduler_.get(), &NotificationScheduler::scheduleChanged, this, &LocalNotifications::syncPresence);
        syncPresence();
    }
    if (started)
        start();
}

bool LocalNotifications::exists()
{
    return current() != nullptr;
}

void LocalNotifications::reset()
{
    current().reset();
    openedBeforeMade() = false;
}

QString LocalNotifications::scheduleFile()
{
    // Each account keeps its own schedule in its folder; the account is the one whose user id the preferences
    // hold, so a start without the window reads the same schedule as the app that planned it.
    const std::optional<QString> account = Preferences::instance().getString(QStringLiteral("user_id"));
    if (account && !account->isEmpty())
        return folders::accounts() + QLatin1Char('/') + folders::accountFolderName(*account) +
               QStringLiteral("/notifications.json");
    return folders::appData() + QStringLiteral("/notifications.json");
}

void LocalNotifications::setBackgroundRunning(bool allowed)
{
    allowBackground() = allowed;
}

bool LocalNotifications::backgroundRunning()
{
    return allowBackground();
}

void LocalNotifications::noteWindowOpened()
{
    if (exists())
        instance().scheduler().markOpened();
    else
        openedBeforeMade() = true;
}

void LocalNotifications::start()
{
    if (scheduler_->started())
        return;
    // Daily notifications follow the wall clock of the device's zone; an unknown zone leaves them on UTC.
    const QTimeZone system = QTimeZone::systemTimeZone();
    scheduler_->setTimeZone(system.isValid() ? system : QTimeZone(0));
    scheduler_->start();
}

void LocalNotifications::syncPresence()
{
    if (presence_)
        presence_->want(!scheduler_->holdsNothing());
}

bool LocalNotifications::busy() const
{
    return delivering_ > 0 || (presence_ && !presence_->settled());
}

void LocalNotifications::deliver(const ScheduledNotification& n)
{
    ++delivering_;
    QPointer self(this);
    detach(show(delivery_.get(), n, [self] {
        if (!self)
            return;
        --self->delivering_;
        self->checkIdle();
    }));
}

void LocalNotifications::checkIdle()
{
    if (!busy())
        emit idle();
}
