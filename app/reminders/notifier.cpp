#include "app/reminders/notifier.h"

#include "app/backend/account_files.h"
#include "app/shell/text_hash.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"
#include "platform/async.h"
#include "platform/desktop_notifications.h"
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

namespace {

const QString appName = QStringLiteral("Tessaline");
const QString dailyKey = QStringLiteral("self_daily");
const QString dailyPayload = QStringLiteral("self");

struct Service
{
    std::unique_ptr<DesktopNotifications> delivery;
    std::unique_ptr<NotificationScheduler> scheduler;
    // The schedule file the scheduler keeps: the signed-in account's.
    QString file;
};

std::unique_ptr<Service>& service()
{
    static std::unique_ptr<Service> current;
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

QCoro::Task<> deliver(QPointer<DesktopNotifications> delivery, ScheduledNotification n)
{
    if (!delivery)
        co_return;
    const bool shown = co_await delivery->show(n.id, n.title, n.body, n.payload);
    if (!shown)
        qWarning() << "notification" << n.id << "could not be shown";
}

void watchSchedule(Service& current, const QString& file)
{
    current.file = file;
    current.scheduler = std::make_unique<NotificationScheduler>(file, QTimeZone(0), Notifier::tickInterval);
    QPointer<DesktopNotifications> delivery = current.delivery.get();
    QObject::connect(current.scheduler.get(), &NotificationScheduler::fired, current.delivery.get(),
                     [delivery](const ScheduledNotification& n) { detach(deliver(delivery, n)); });
    if (Notifier::pluginReady) {
        const QTimeZone system = QTimeZone::systemTimeZone();
        current.scheduler->setTimeZone(system.isValid() ? system : QTimeZone(0));
        current.scheduler->start();
    }
}

Service& instance()
{
    auto& current = service();
    const QString file = account_files::notificationSchedule();
    if (!current) {
        current = std::make_unique<Service>();
        current->delivery = std::make_unique<DesktopNotifications>(appName);
        QObject::connect(current->delivery.get(), &DesktopNotifications::tapped, current->delivery.get(),
                         [](const std::optional<QString>& payload) {
                             if (payload && Notifier::onTap)
                                 Notifier::onTap(*payload);
                         });
        watchSchedule(*current, file);
    } else if (current->file != file) {
        // Another account signed in: its own schedule, and nothing of the one before fires any more.
        watchSchedule(*current, file);
    }
    return *current;
}

} // namespace

int Notifier::notificationId(const QString& key)
{
    return int(text_hash::oneAtATime30(key));
}

NotificationScheduler& Notifier::plugin()
{
    return *instance().scheduler;
}

QCoro::Task<> Notifier::initPlugin()
{
    if (pluginReady)
        co_return;
    // Daily prompts follow the wall clock of the device's zone; an unknown zone leaves them on UTC.
    const QTimeZone system = QTimeZone::systemTimeZone();
    plugin().setTimeZone(system.isValid() ? system : QTimeZone(0));
    plugin().start();
    pluginReady = true;
}

QCoro::Task<bool> Notifier::init()
{
    if (granted == true)
        co_return true;
    co_await initPlugin();
    granted = co_await DesktopNotifications::serverPresent();
    co_return *granted;
}

QCoro::Task<bool> Notifier::alreadyGranted()
{
    try {
        co_return co_await DesktopNotifications::serverPresent();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> Notifier::meetingRemind(QString key, QString title, QString body, QDateTime when, QString payload)
{
    const bool allowed = co_await init();
    if (!allowed)
        co_return false;
    try {
        const QString channel = l10n::systemL10n()->meetingRemindersChannel();
        plugin().scheduleOnce(notification(key, title, body, payload, channel), when);
    } catch (const std::exception& error) {
        qWarning() << "meeting reminder not scheduled:" << error.what();
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> Notifier::remind(QString key, QString title, QString body, QDateTime when)
{
    const bool allowed = co_await init();
    if (!allowed)
        co_return false;
    const QString channel = l10n::systemL10n()->taskRemindersChannel();
    plugin().scheduleOnce(notification(key, title, body, std::nullopt, channel), when);
    co_return true;
}

QCoro::Task<bool> Notifier::scheduleDaily(QString title, QString body, int hour, int minute)
{
    const bool allowed = co_await init();
    if (!allowed)
        co_return false;
    const QString channel = l10n::systemL10n()->taskRemindersChannel();
    plugin().scheduleDaily(notification(dailyKey, title, body, dailyPayload, channel), QTime(hour, minute));
    co_return true;
}

QCoro::Task<> Notifier::cancel(QString key)
{
    const int id = notificationId(key);
    Service& current = instance();
    current.scheduler->cancel(id);
    current.delivery->close(id);
    co_return;
}

QCoro::Task<std::optional<QString>> Notifier::launchPayload()
{
    try {
        co_await initPlugin();
    } catch (...) {
    }
    co_return std::nullopt;
}

void Notifier::cancelAll(const QString& scheduleFile)
{
    auto& current = service();
    if (current && current->file == scheduleFile) {
        for (const ScheduledNotification& n : std::vector<ScheduledNotification>(current->scheduler->pending())) {
            current->scheduler->cancel(n.id);
            current->delivery->close(n.id);
        }
        return;
    }
    // Not watched in this run: the file alone is emptied, so nothing of it fires when it is watched again.
    NotificationScheduler schedule(scheduleFile, QTimeZone(0), tickInterval);
    for (const ScheduledNotification& n : std::vector<ScheduledNotification>(schedule.pending()))
        schedule.cancel(n.id);
}

void Notifier::reset()
{
    service().reset();
    pluginReady = false;
    granted.reset();
    onTap = {};
}
