/*
 * Hands reminders to a scheduler owned by LocalNotifications and sends clicks back to one static
 * callback. The scheduling calls first await init(), which starts the service once and then asks
 * whether a notification server is there; without one they return false and schedule nothing. Text
 * keys are hashed to numeric ids, so scheduling, cancelling and looking up meet only through the
 * same key. The state is static and shared by all callers, and the service is created on first
 * use.
 */
#include "app/reminders/notifier.h"

#include "app/common/text_hash.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"
#include "platform/async.h"
#include "platform/desktop_notifications.h"
#include "platform/local_notifications.h"
#include "platform/notification_scheduler.h"

#include <QDebug>
#include <QPointer>
#include <QTimeZone>

#include <memory>

using namespace std::chrono_literals;

bool Notifier::pluginReady = false;
std::optional<bool> Notifier::granted;
std::function<void(const QString&)> Notifier::onTap;
std::chrono::milliseconds Notifier::tickInterval = 30s;
std::function<QCoro::Task<bool>()> Notifier::askPresence = &DesktopNotifications::serverPresent;

namespace {

const QString dailyKey = QStringLiteral("self_daily");
const QString dailyPayload = QStringLiteral("self");

// The service this app's clicks are wired to; a new one (tests) is wired again.
QPointer<LocalNotifications>& wired()
{
    static QPointer<LocalNotifications> service;
    return service;
}

LocalNotifications& service()
{
    // Has to run before instance() creates the service; a service that already exists keeps the
    // interval it has.
    if (!LocalNotifications::exists())
        LocalNotifications::tickInterval = Notifier::tickInterval;
    LocalNotifications& current = LocalNotifications::instance();
    // The QPointer turns null when its service is destroyed, so a new service is wired even at the
    // old address. A service already wired is skipped, since a second connection would call onTap
    // twice for one click.
    if (wired() != &current) {
        wired() = &current;
        QObject::connect(&current, &LocalNotifications::tapped, &current, [](const std::optional<QString>& payload) {
            if (payload && Notifier::onTap)
                Notifier::onTap(*payload);
        });
    }
    return current;
}

ScheduledNotification notification(const QString& key, QString title, QString body, std::optional<QString> payload,
                                   QString channel)
{
    ScheduledNotification n;
    n.id = Notifier::notificationId(key);
    n.title = std::move(title);
    n.body = std::move(body);
    n.payload = std::move(payload);
    n.channel = std::move(channel);
    return n;
}

} // namespace

int Notifier::notificationId(const QString& key)
{
    return int(text_hash::oneAtATime30(key));
}

NotificationScheduler& Notifier::plugin()
{
    return service().scheduler();
}

QCoro::Task<> Notifier::initPlugin()
{
    if (pluginReady)
        co_return;
    // Daily prompts follow the wall clock of the device's zone; an unknown zone leaves them on UTC.
    service().start();
    // Set only once start() has returned: if that throws, the next call tries again.
    pluginReady = true;
}

QCoro::Task<bool> Notifier::init()
{
    // Only a stored true ends the asking. After a false the server is asked again, so one that
    // appears later is noticed.
    if (granted == true)
        co_return true;
    co_await initPlugin();
    granted = co_await askPresence();
    co_return *granted;
}

QCoro::Task<bool> Notifier::alreadyGranted()
{
    try {
        // Asks the desktop directly, not through askPresence, and leaves `granted` as it is.
        co_return co_await DesktopNotifications::serverPresent();
    } catch (...) {
        co_return false;
    }
}

// Texts are taken by value: the coroutine can suspend in init(), and its frame must hold copies
// that outlive the caller's temporaries.
QCoro::Task<bool> Notifier::meetingRemind(QString key, QString title, QString body, QDateTime when, QString payload,
                                           std::optional<QDateTime> until)
{
    const bool allowed = co_await init();
    if (!allowed)
        co_return false;
    // init() stays outside the try, so its exceptions reach the caller; from here on a
    // std::exception is logged and becomes false.
    try {
        const QString channel = l10n::systemL10n()->meetingRemindersChannel();
        ScheduledNotification n = notification(key, title, body, payload, channel);
        n.until = std::move(until);
        plugin().scheduleOnce(std::move(n), when);
    } catch (const std::exception& error) {
        qWarning() << "meeting reminder not scheduled:" << error.what();
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> Notifier::remind(QString key, QString title, QString body, QDateTime when, WhenLate whenLate)
{
    const bool allowed = co_await init();
    if (!allowed)
        co_return false;
    const QString channel = l10n::systemL10n()->taskRemindersChannel();
    ScheduledNotification n = notification(key, title, body, std::nullopt, channel);
    n.whenLate = whenLate;
    plugin().scheduleOnce(std::move(n), when);
    co_return true;
}

QCoro::Task<bool> Notifier::scheduleDaily(QString title, QString body, int hour, int minute)
{
    const bool allowed = co_await init();
    if (!allowed)
        co_return false;
    const QString channel = l10n::systemL10n()->taskRemindersChannel();
    // The fixed key makes a second call replace the prompt. QTime is valid only for hours 0 to 23
    // and minutes 0 to 59, so midnight is 0, 0 and not 24, 0.
    plugin().scheduleDaily(notification(dailyKey, title, body, dailyPayload, channel), QTime(hour, minute));
    co_return true;
}

QCoro::Task<> Notifier::cancel(QString key)
{
    // What has shown stays on the screen: cancelling only withdraws what is still to come.
    plugin().cancel(notificationId(key));
    co_return;
}

std::optional<QDateTime> Notifier::scheduledAt(const QString& key)
{
    const ScheduledNotification* n = plugin().find(notificationId(key));
    return n ? std::optional(n->due) : std::nullopt;
}

QCoro::Task<std::optional<QString>> Notifier::launchPayload()
{
    try {
        co_await initPlugin();
        co_return service().takeLaunchPayload();
    } catch (...) {
    }
    co_return std::nullopt;
}

// exists() is tested before instance(), which would otherwise create a service just to compare its
// file.
void Notifier::cancelAll(const QString& scheduleFile)
{
    // The schedule being watched: cancelled through its scheduler, so the desktop's background request follows.
    if (LocalNotifications::exists() && LocalNotifications::instance().scheduler().file() == scheduleFile) {
        LocalNotifications::instance().scheduler().clear();
        return;
    }
    // Not watched in this run: the file alone is emptied, so nothing of it fires when it is watched again.
    NotificationScheduler(scheduleFile, QTimeZone(0), tickInterval).clear();
}

void Notifier::reset()
{
    LocalNotifications::reset();
    wired() = nullptr;
    pluginReady = false;
    granted.reset();
    onTap = {};
    askPresence = &DesktopNotifications::serverPresent;
}
