#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class BackgroundPresence;
class DesktopNotifications;
class NotificationScheduler;
struct ScheduledNotification;

// The process's one local-notification service: the schedule (a file in the app's data folder), the desktop's
// notification server that shows what falls due, and the clicks on what was shown. The program's window and
// its start without a window share it, so a reminder planned by the app fires whether or not App is loaded.
//
// While background running is allowed (the program turns it on; tests in-process leave it off), the schedule
// also decides whether the desktop starts the app with the session: asked for while anything waits, withdrawn
// when nothing does (reminders turned off, the account signed out or deleted and its schedule cleared).
class LocalNotifications final : public QObject
{
    Q_OBJECT

public:
    // How often the schedule is compared with the wall clock besides its own timer; taken when the service is
    // made.
    static std::chrono::milliseconds tickInterval;

    // The service, made on first use over scheduleFile().
    static LocalNotifications& instance();
    static bool exists();
    // Tests: forgets the service, the launch payload and the window's opening, as at the start of a process.
    static void reset();

    // The schedule's file: the one in the folder of the account signed in now, or the app's own while this
    // computer knows no account. The service follows a change of account at its next use.
    static QString scheduleFile();

    static void setBackgroundRunning(bool allowed);
    static bool backgroundRunning();

    // The window opened now: notifications planned before that drop when they would show late.
    static void noteWindowOpened();

    NotificationScheduler& scheduler() { return *scheduler_; }
    DesktopNotifications& delivery() { return *delivery_; }
    // None while background running is off.
    BackgroundPresence* presence() { return presence_.get(); }

    // Reads the device's zone and starts watching the clock, once; fires what is already due.
    void start();

    // Matches the desktop's background request to the schedule; one whose file could not be read yet keeps it.
    // Sign-out and account deletion reach it by clearing the schedule; it can be called any time.
    void syncPresence();

    // Notifications being handed to the server, and background requests under way: the program waits for them
    // before it ends.
    bool busy() const;

    // The payload of the click that opened the window; taken once.
    void setLaunchPayload(std::optional<QString> payload) { launchPayload_ = std::move(payload); }
    std::optional<QString> takeLaunchPayload() { return std::exchange(launchPayload_, std::nullopt); }

signals:
    // The user clicked a notification shown in this run.
    void tapped(std::optional<QString> payload);
    // busy() became false.
    void idle();

private:
    LocalNotifications();
    ~LocalNotifications() override;
    void watch(const QString& file);
    void follow(const QString& file);
    void deliver(const ScheduledNotification& n);
    void checkIdle();

    std::unique_ptr<DesktopNotifications> delivery_;
    std::unique_ptr<NotificationScheduler> scheduler_;
    std::unique_ptr<BackgroundPresence> presence_;
    std::optional<QString> launchPayload_;
    int delivering_ = 0;
    friend struct std::default_delete<LocalNotifications>;
};
