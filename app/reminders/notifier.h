#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include "platform/notification_scheduler.h"

// The app's one door to local notifications: reminders at an instant, a daily prompt at a wall-clock time of
// the device's zone, cancelling, and the permission to notify. A notification is addressed by a text key of its
// caller; scheduling a key again replaces its notification, cancelling the key removes it.
//
// On this desktop the schedule is kept by the app itself (LocalNotifications: a file in the app's data folder)
// and shown through the desktop's notification server while the program runs, with or without its window; what
// fell due while it was not running shows at its next start where it still makes sense (WhenLate). The
// permission to notify is the presence of a notification server.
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
    // How the permission is asked: the desktop is asked whether a notification server is there. Tests hold the
    // answer to order what waits for it.
    static std::function<QCoro::Task<bool>()> askPresence;

    // The numeric id of a key: a 30-bit one-at-a-time hash of its UTF-16 code units (0 becomes 1).
    static int notificationId(const QString& key);

    // Sets up once and asks for permission; true when notifications may be scheduled.
    static QCoro::Task<bool> init();
    // Reads the device's time zone (UTC when it is unknown) and starts watching the schedule, once.
    static QCoro::Task<> initPlugin();
    // Whether notifications can be shown now, without asking; false on any failure.
    static QCoro::Task<bool> alreadyGranted();
    // A meeting reminder at the instant `when`; true when scheduled. From `until` on (the meeting's start, the
    // end of a brief's morning) it is no longer shown.
    static QCoro::Task<bool> meetingRemind(QString key, QString title, QString body, QDateTime when,
                                           QString payload = QStringLiteral("record"),
                                           std::optional<QDateTime> until = std::nullopt);
    // A reminder without payload at the instant `when`; true when scheduled, false without permission. A failure
    // to schedule is thrown to the caller. A task or item reminder missed while the computer was off shows at
    // the next start with its time; an engagement prompt passes WhenLate::DropIfOpened.
    static QCoro::Task<bool> remind(QString key, QString title, QString body, QDateTime when,
                                    WhenLate whenLate = WhenLate::ShowWithTime);
    // The daily prompt to record a note to self, at hour:minute of the local zone from the next such moment on;
    // a failure to schedule is thrown to the caller.
    static QCoro::Task<bool> scheduleDaily(QString title, QString body, int hour, int minute);
    // Removes what is scheduled under the key. A notification that has already shown stays on the screen.
    static QCoro::Task<> cancel(QString key);
    // When the notification under the key is due; none when nothing waits under it.
    static std::optional<QDateTime> scheduledAt(const QString& key);
    // The payload of the notification whose click opened the window (the program ran without one); none for a
    // start by other means.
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
