#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class NotificationScheduler;

// The app's one door to local notifications: reminders at an instant, a daily prompt at a wall-clock time of
// the device's zone, cancelling, and the permission to notify. A notification is addressed by a text key of its
// caller; scheduling a key again replaces its notification, cancelling the key removes it.
//
// On this desktop the schedule is kept by the app itself (NotificationScheduler, a file in the app's data
// folder) and shown through the desktop's notification server while the app runs; what fell due while it was
// not running shows at its next start. The permission to notify is the presence of a notification server.
class Notifier final
{
public:
    Notifier() = delete;

    // The service is set up (time zone read, schedule watched).
    static bool pluginReady;
    // The answer of the last permission request; once it is true nothing asks again.
    static std::optional<bool> granted;
    // Called with the payload of a notification the user clicks while the app runs (when it has one).
    static std::function<void(const QString& payload)> onTap;
    // How often the schedule is compared with the wall clock besides its own timer; taken when the service is
    // first used.
    static std::chrono::milliseconds tickInterval;

    // The numeric id of a key: a 30-bit one-at-a-time hash of its UTF-16 code units (0 becomes 1).
    static int notificationId(const QString& key);

    // Sets up once and asks for permission; true when notifications may be scheduled.
    static QCoro::Task<bool> init();
    // Reads the device's time zone (UTC when it is unknown) and starts watching the schedule, once.
    static QCoro::Task<> initPlugin();
    // Whether notifications can be shown now, without asking; false on any failure.
    static QCoro::Task<bool> alreadyGranted();
    // A meeting reminder at the instant `when`; true when scheduled.
    static QCoro::Task<bool> meetingRemind(QString key, QString title, QString body, QDateTime when,
                                           QString payload = QStringLiteral("record"));
    // A reminder without payload at the instant `when`; true when scheduled, false without permission. A failure
    // to schedule is thrown to the caller.
    static QCoro::Task<bool> remind(QString key, QString title, QString body, QDateTime when);
    // The daily prompt to record a note to self, at hour:minute of the local zone from the next such moment on;
    // a failure to schedule is thrown to the caller.
    static QCoro::Task<bool> scheduleDaily(QString title, QString body, int hour, int minute);
    // Removes what is scheduled under the key, and takes its notification off the screen.
    static QCoro::Task<> cancel(QString key);
    // The payload of the notification that started the app. Clicks reach only a running app here, so there
    // never is one.
    static QCoro::Task<std::optional<QString>> launchPayload();

    // Removes everything scheduled in that schedule file (an account's, account_files::notificationSchedule),
    // also when the account is no longer the one signed in. Used when an account signs out or is deleted.
    static void cancelAll(const QString& scheduleFile);

    // The schedule, created on first use over the file in the folder of the account signed in now; another
    // account signing in brings its own schedule.
    static NotificationScheduler& plugin();

    // Tests: forgets the service and every answer, as at the start of a process.
    static void reset();
};
