#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimeZone>
#include <QTimer>

#include <chrono>
#include <optional>
#include <vector>

// What a notification that could not show at its moment (the computer was off, the app not running) does
// when it shows late.
enum class WhenLate
{
    Show,         // shows as it is
    ShowWithTime, // shows once, its body led by the moment it was meant for
    DropIfOpened, // dropped when the app's window was opened after it was planned (late or not)
};

// One notification waiting for its moment: shown once at an instant, or every day at a wall-clock time of the
// local zone.
struct ScheduledNotification
{
    int id = 0;
    QString title;
    QString body;
    std::optional<QString> payload;
    // The group the notification belongs to, for desktops that sort notifications by kind.
    QString channel;
    // Set for a daily notification: the local time of day it repeats at.
    std::optional<QTime> daily;
    // The next firing, in UTC.
    QDateTime due;
    // From this moment on it is pointless and is dropped unshown (a meeting that has begun).
    std::optional<QDateTime> until;
    WhenLate whenLate = WhenLate::Show;
    // When it was scheduled, in UTC.
    QDateTime planned;

    bool operator==(const ScheduledNotification&) const = default;
};

// Keeps the app's schedule of local notifications and says when one is due. Nothing outside the app fires them
// on this platform, so the schedule lives in a JSON file of its own (written atomically) and survives restarts:
// what was scheduled, replaced or cancelled in one run holds in the next.
//
// Time is read from Clock. A timer alone cannot be trusted with long waits: it does not count time the machine
// spends suspended. So the scheduler also wakes on a short periodic tick and when the system reports that it
// has woken up, and each time compares the wall clock with the schedule.
class NotificationScheduler final : public QObject
{
    Q_OBJECT

public:
    // `file` holds the schedule; a missing or damaged file is an empty schedule. A file that is there but cannot
    // be read for now (no more files may be opened, the disk does not answer) is read again before each change
    // and on each tick, and until it has been read every change fails as a save would, so nothing is written over
    // what it holds.
    // Daily times are read in `zone`.
    NotificationScheduler(QString file, QTimeZone zone, std::chrono::milliseconds tick, QObject* parent = nullptr);
    ~NotificationScheduler() override;

    // The first moment strictly after `after` at which the local clock of `zone` shows `at`, on whatever day
    // that is (across a daylight-saving change too). A time skipped by a change to summer time falls on the
    // same moment of the day as the hour before the change would have placed it (02:30 becomes 03:30).
    static QDateTime nextDaily(QTime at, const QDateTime& after, const QTimeZone& zone);

    QTimeZone timeZone() const { return zone_; }
    void setTimeZone(const QTimeZone& zone) { zone_ = zone; }

    // Adds the notification, replacing any with the same id, and saves the schedule. Throws std::runtime_error
    // when the schedule cannot be saved (the schedule in memory then stays as it was), std::invalid_argument for
    // an invalid moment.
    void scheduleOnce(ScheduledNotification notification, const QDateTime& at);
    // As scheduleOnce, first firing at the next moment the local clock shows `at`.
    void scheduleDaily(ScheduledNotification notification, QTime at);
    // Removes the notification with that id, if any, and saves the schedule. Failing to save is only logged:
    // nothing is asked of a caller that cancels, and the tick saves again until the file no longer holds it. Over
    // a file that cannot be read for now, the cancel is made once it has been read.
    void cancel(int id);

    // What is waiting, in the order of scheduling.
    const std::vector<ScheduledNotification>& pending() const { return pending_; }
    // Nothing waits for certain: false also while a file that is there could not be read yet, whatever pending()
    // holds meanwhile.
    bool holdsNothing() const { return pending_.empty() && !unread_; }
    // The notification waiting under that id; none when nothing is.
    const ScheduledNotification* find(int id) const;
    // Removes everything that waits, and saves; also over a file that cannot be read now, and where no schedule
    // can be written by removing the file.
    void clear();

    // A notification that shows later than this after its moment counts as late.
    static constexpr std::chrono::minutes lateAfter{2};
    // Notes that the app's window was opened now; kept in the schedule's file. Notifications planned before
    // the last opening that drop then (WhenLate::DropIfOpened) never show.
    void markOpened();
    QDateTime lastOpened() const { return opened_; }

    // Begins watching the clock (the tick, the wake-up signal) and fires what is already due.
    void start();
    bool started() const { return started_; }
    const QString& file() const { return file_; }

public slots:
    // Fires everything that is due now: a one-off notification is removed, a daily one moves on to its next day.
    void checkNow();

signals:
    // A notification's moment has come. Emitted after the schedule was updated for it. A late one that shows
    // with its time carries that time in its body.
    void fired(const ScheduledNotification& notification);
    // What waits has changed (scheduled, cancelled, fired).
    void scheduleChanged();

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    void load();
    // Whether the file has been read; reads it again when it could not be read before.
    bool readable();
    // Writes the schedule; once written, the file no longer lags behind what waits.
    void save(const std::vector<ScheduledNotification>& schedule);
    // Saves what waits; a failure is logged, and the tick saves again until the file holds it.
    void saveOrRetry();
    void replace(ScheduledNotification notification);
    // Saves the schedule and makes it the current one. When `mustSave`, a failure to save is thrown and changes
    // nothing; otherwise it is logged and the schedule in memory moves on all the same.
    void adopt(std::vector<ScheduledNotification> schedule, bool mustSave);
    void arm();

    QString file_;
    QTimeZone zone_;
    std::chrono::milliseconds tick_;
    std::vector<ScheduledNotification> pending_;
    QDateTime opened_;
    // The file was there but could not be read: the schedule in memory is not what it holds.
    bool unread_ = false;
    // The window's opening was noted while the file could not be read, so the file does not hold it yet.
    bool openedUnsaved_ = false;
    // Ids cancelled while the file could not be read, to be removed from what it holds once it is read.
    std::vector<int> cancelledUnread_;
    // A change that needed no save (a cancel, a firing, the window's opening) could not be saved: the file lags
    // behind what waits.
    bool unsaved_ = false;
    QTimer timer_;
    bool started_ = false;
};
