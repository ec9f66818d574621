#include "platform/notification_scheduler.h"
#include "platform/json_read.h"

#include "platform/clock.h"
#include "platform/json.h"
#include "platform/private_files.h"

#include <QDBusConnection>
#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

int integer(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<int>() : -1;
}

QString text(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

Json toJson(const ScheduledNotification& n)
{
    Json entry = {
        {"id", n.id},
        {"title", utf8(n.title)},
        {"body", utf8(n.body)},
        {"payload", n.payload ? Json(utf8(*n.payload)) : Json(nullptr)},
        {"channel", utf8(n.channel)},
        {"due_ms", n.due.toMSecsSinceEpoch()},
    };
    if (n.daily)
        entry["daily"] = {{"hour", n.daily->hour()}, {"minute", n.daily->minute()}};
    if (n.until)
        entry["until_ms"] = n.until->toMSecsSinceEpoch();
    if (n.whenLate != WhenLate::Show)
        entry["when_late"] = n.whenLate == WhenLate::ShowWithTime ? "show_with_time" : "drop_if_opened";
    if (n.planned.isValid())
        entry["planned_ms"] = n.planned.toMSecsSinceEpoch();
    return entry;
}

std::optional<QDateTime> moment(const Json& entry, const char* key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_number_integer())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(it->get<qint64>(), Qt::UTC);
}

// Reads one entry defensively; an entry without an id or a moment is dropped.
std::optional<ScheduledNotification> fromJson(const Json& entry)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto id = entry.find("id");
    const auto due = entry.find("due_ms");
    if (id == entry.end() || !id->is_number_integer() || due == entry.end() || !due->is_number_integer())
        return std::nullopt;
    ScheduledNotification n;
    n.id = id->get<int>();
    n.due = QDateTime::fromMSecsSinceEpoch(due->get<qint64>(), Qt::UTC);
    n.title = text(entry.value("title", Json()));
    n.body = text(entry.value("body", Json()));
    n.channel = text(entry.value("channel", Json()));
    if (const Json payload = entry.value("payload", Json()); payload.is_string())
        n.payload = text(payload);
    if (const Json daily = entry.value("daily", Json()); daily.is_object()) {
        const QTime at(integer(daily, "hour"), integer(daily, "minute"));
        if (!at.isValid())
            return std::nullopt;
        n.daily = at;
    }
    n.until = moment(entry, "until_ms");
    n.planned = moment(entry, "planned_ms").value_or(QDateTime());
    if (const Json late = entry.value("when_late", Json()); late == "show_with_time")
        n.whenLate = WhenLate::ShowWithTime;
    else if (late == "drop_if_opened")
        n.whenLate = WhenLate::DropIfOpened;
    return n;
}

// The body of a notification that shows late, led by the moment it was meant for in the user's own format.
QString withItsTime(const ScheduledNotification& n, const QTimeZone& zone)
{
    const QString at = QLocale::system().toString(n.due.toTimeZone(zone), QLocale::ShortFormat);
    return n.body.isEmpty() ? at : at + QStringLiteral(" · ") + n.body;
}

} // namespace

NotificationScheduler::NotificationScheduler(QString file, QTimeZone zone, std::chrono::milliseconds tick,
                                             QObject* parent)
    : QObject(parent)
    , file_(std::move(file))
    , zone_(std::move(zone))
    , tick_(tick)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &NotificationScheduler::checkNow);
    load();
}

NotificationScheduler::~NotificationScheduler() = default;

QDateTime NotificationScheduler::nextDaily(QTime at, const QDateTime& after, const QTimeZone& zone)
{
    const QDate today = after.toTimeZone(zone).date();
    for (int day = 0; day < 3; ++day) {
        const QDate date = today.addDays(day);
        QDateTime candidate(date, at, zone);
        if (!candidate.isValid()) {
            // The clock skips this time today: keep the offset it had before the change.
            const QDateTime asIfUtc(date, at, Qt::UTC);
            const int offsetBefore = zone.offsetFromUtc(asIfUtc.addDays(-1));
            candidate = asIfUtc.addSecs(-offsetBefore);
        }
        if (candidate > after)
            return candidate.toUTC();
    }
    return {}; // unreachable: a later day always shows the time
}

void NotificationScheduler::scheduleOnce(ScheduledNotification notification, const QDateTime& at)
{
    if (!at.isValid())
        throw std::invalid_argument("a notification needs a valid moment");
    notification.daily.reset();
    notification.due = at.toUTC();
    notification.planned = Clock::instance().now();
    replace(std::move(notification));
}

void NotificationScheduler::scheduleDaily(ScheduledNotification notification, QTime at)
{
    if (!at.isValid())
        throw std::invalid_argument("a daily notification needs a valid time of day");
    const QTime minute(at.hour(), at.minute());
    notification.daily = minute;
    notification.planned = Clock::instance().now();
    notification.due = nextDaily(minute, notification.planned, zone_);
    replace(std::move(notification));
}

void NotificationScheduler::replace(ScheduledNotification notification)
{
    if (!readable())
        throw std::runtime_error("cannot read the notification schedule there is: " + file_.toStdString());
    auto schedule = pending_;
    std::erase_if(schedule, [&](const ScheduledNotification& n) { return n.id == notification.id; });
    schedule.push_back(std::move(notification));
    adopt(std::move(schedule), true);
}

void NotificationScheduler::adopt(std::vector<ScheduledNotification> schedule, bool mustSave)
{
    try {
        save(schedule);
    } catch (const std::exception& error) {
        if (mustSave)
            throw;
        qWarning() << "notification schedule:" << error.what();
        unsaved_ = true;
    }
    pending_ = std::move(schedule);
    arm();
    emit scheduleChanged();
}

const ScheduledNotification* NotificationScheduler::find(int id) const
{
    const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const auto& n) { return n.id == id; });
    return it == pending_.end() ? nullptr : &*it;
}

void NotificationScheduler::clear()
{
    // Nothing the file holds is kept, so it need not have been read.
    const bool known = readable();
    if (known && pending_.empty())
        return;
    try {
        save({});
    } catch (const std::exception& error) {
        // Removing the file needs no free descriptor, and a missing file is an empty schedule.
        if (!QFile::remove(file_) && QFile::exists(file_)) {
            qWarning() << "notification schedule:" << error.what();
            if (!known)
                return;
        }
    }
    unread_ = false;
    cancelledUnread_.clear();
    pending_.clear();
    arm();
    emit scheduleChanged();
}

void NotificationScheduler::markOpened()
{
    opened_ = Clock::instance().now();
    if (!readable()) {
        openedUnsaved_ = true;
        qWarning() << "notification schedule: cannot read" << file_ << "to note the opening";
        return;
    }
    // Should it fail, the tick saves it, or the next start would show what the opening dropped.
    saveOrRetry();
}

void NotificationScheduler::cancel(int id)
{
    if (!readable()) {
        // Callers forget what they cancelled (the stored keys of meeting reminders), so it is kept here instead.
        qWarning() << "notification schedule: cannot read" << file_ << "to cancel" << id << "yet";
        cancelledUnread_.push_back(id);
        return;
    }
    auto schedule = pending_;
    if (std::erase_if(schedule, [&](const ScheduledNotification& n) { return n.id == id; }) == 0)
        return;
    adopt(std::move(schedule), false);
}

void NotificationScheduler::start()
{
    if (started_)
        return;
    started_ = true;
    // After a suspend the timer is late by the time the machine slept; the login manager says when it wakes.
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected())
        system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                       SLOT(onPrepareForSleep(bool)));
    checkNow();
}

void NotificationScheduler::onPrepareForSleep(bool sleeping)
{
    if (!sleeping)
        checkNow();
}

void NotificationScheduler::checkNow()
{
    // What a file that could not be read at the start holds rings in this run once it can be read.
    const bool reread = unread_ && readable();
    const QDateTime now = Clock::instance().now();
    std::vector<ScheduledNotification> due;
    bool changed = false;
    auto schedule = pending_;
    for (auto it = schedule.begin(); it != schedule.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        changed = true;
        ScheduledNotification shown = *it;
        const bool late = it->due.addSecs(std::chrono::seconds(lateAfter).count()) < now;
        bool show = !(it->until && *it->until <= now);
        if (show && it->whenLate == WhenLate::DropIfOpened)
            show = !(opened_.isValid() && it->planned.isValid() && it->planned < opened_);
        if (show && late && it->whenLate == WhenLate::ShowWithTime)
            shown.body = withItsTime(*it, zone_);
        if (show)
            due.push_back(std::move(shown));
        if (it->daily) {
            // However long the machine was off, a daily notification shows once and goes on from today.
            it->due = nextDaily(*it->daily, now, zone_);
            ++it;
        } else {
            it = schedule.erase(it);
        }
    }
    // Should saving fail, showing them still beats losing them; the next start may show them again.
    if (changed) {
        adopt(std::move(schedule), false);
    } else {
        if (unsaved_)
            saveOrRetry();
        arm();
        if (reread)
            emit scheduleChanged();
    }
    for (const auto& notification : due)
        emit fired(notification);
}

void NotificationScheduler::arm()
{
    // A file that still holds what was cancelled is saved again on the tick, or a later start would ring it.
    if (!started_ || (holdsNothing() && !unsaved_)) {
        timer_.stop();
        return;
    }
    if (pending_.empty()) {
        timer_.start(tick_);
        return;
    }
    const QDateTime now = Clock::instance().now();
    const auto next = std::min_element(pending_.begin(), pending_.end(),
                                       [](const auto& a, const auto& b) { return a.due < b.due; });
    const qint64 untilDue = std::max<qint64>(0, now.msecsTo(next->due));
    timer_.start(std::chrono::milliseconds(std::min<qint64>(untilDue, tick_.count())));
}

bool NotificationScheduler::readable()
{
    if (!unread_)
        return true;
    load();
    if (unread_)
        return false;
    const std::vector<int> cancelled = std::exchange(cancelledUnread_, {});
    const bool cancelledAny = std::erase_if(pending_, [&](const ScheduledNotification& n) {
        return std::find(cancelled.begin(), cancelled.end(), n.id) != cancelled.end();
    }) > 0;
    // A run that changes nothing more would end with the opening known to it alone, and the next start would show
    // what the opening dropped; so would the next start ring what was cancelled.
    if (std::exchange(openedUnsaved_, false) || cancelledAny)
        saveOrRetry();
    return true;
}

void NotificationScheduler::load()
{
    unread_ = false;
    QFile file(file_);
    if (!file.exists())
        return;
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (file.error() != QFileDevice::NoError) {
        unread_ = true;
        qWarning() << "notification schedule: cannot read" << file_ << file.errorString();
        return;
    }
    const std::optional<Json> root = json::read(bytes);
    const Json* found = root && root->is_object() && root->contains("notifications") ? &(*root)["notifications"] : nullptr;
    if (!found || !found->is_array()) {
        qWarning() << "notification schedule: unreadable" << file_;
        return;
    }
    // An opening noted while the file could not be read is later than the one the file holds.
    if (const std::optional<QDateTime> opened = moment(*root, "opened_ms"); opened && !(opened_ > *opened))
        opened_ = *opened;
    for (const Json& entry : *found) {
        auto n = fromJson(entry);
        if (!n)
            continue;
        std::erase_if(pending_, [&](const ScheduledNotification& other) { return other.id == n->id; });
        pending_.push_back(std::move(*n));
    }
}

void NotificationScheduler::saveOrRetry()
{
    try {
        save(pending_);
    } catch (const std::exception& error) {
        qWarning() << "notification schedule:" << error.what();
        unsaved_ = true;
    }
}

void NotificationScheduler::save(const std::vector<ScheduledNotification>& schedule)
{
    Json list = Json::array();
    for (const auto& n : schedule)
        list.push_back(toJson(n));
    Json root{{"notifications", list}};
    if (opened_.isValid())
        root["opened_ms"] = opened_.toMSecsSinceEpoch();
    const std::string bytes = root.dump(1);
    // QSaveFile writes a temporary file, syncs it to disk and renames it over the old one. The schedule says
    // when the user meets whom: owner only.
    QSaveFile file(file_);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(private_files::kFile)
        || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit())
        throw std::runtime_error("cannot save the notification schedule: " + file.errorString().toStdString());
    unsaved_ = false;
}
