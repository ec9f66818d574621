#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class LinkIntake;
class MainWindow;
class NotificationScheduler;
class QSystemTrayIcon;

// Decides when the program has its window and when it ends. A reminder app must show its reminders when
// they fall due, so while anything is scheduled, closing the window leaves the program running without one
// (with an icon in the desktop's status area where there is one); once nothing is scheduled any more, the
// program ends by itself.
//
// A start with the session ("--background") has no window at first and loads nothing of App: it reads the
// schedule and shows what falls due. The window (App with it) comes when the user opens the app again (a later
// start hands over through the single instance), chooses Open on the icon, or clicks a notification; a click
// opens the window on the screen the notification's payload names.
class BackgroundRunner final : public QObject
{
    Q_OBJECT

public:
    // `links`: the single instance claimed at start; `appLibrary`: App's path.
    BackgroundRunner(std::unique_ptr<LinkIntake> links, QString appLibrary, QObject* parent = nullptr);
    ~BackgroundRunner() override;

    // Opens the window, making it (and loading App) the first time; `payload` is the clicked notification's,
    // which App routes as the one that opened it. False when App cannot be loaded.
    bool openWindow(std::optional<QString> payload = std::nullopt);
    // Runs without a window: shows what falls due, and ends when nothing is scheduled.
    void startInBackground();

    MainWindow* window() const { return window_.get(); }
    // The window is made and shown.
    bool windowShown() const;

    // The user's Quit, from the icon in the status area: ends the program once the changes on their way to the
    // backend are in, within the same limit as the end that follows the window's closing.
    void quit();

private:
    // The window was closed: stay while anything is scheduled, else end.
    void onWindowClosed();
    // Watches the schedule from now on, and starts it.
    void watchSchedule();
    // Without a window: end when nothing is scheduled.
    void reconsider();
    void quitWhenIdle();
    void tryQuit();
    void setTrayShown(bool shown);

    std::unique_ptr<LinkIntake> links_;
    LinkIntake* intake_ = nullptr;
    QString appLibrary_;
    std::unique_ptr<MainWindow> window_;
    QSystemTrayIcon* tray_ = nullptr;
    // What later starts brought while there was no window, for App to take up when it comes.
    std::optional<QString> heldLink_;
    QStringList heldFiles_;
    bool watching_ = false;
    // The schedule whose changes are watched: the one of the account signed in when the window last closed.
    QPointer<NotificationScheduler> watchedSchedule_;
    bool quitting_ = false;
    // The end was the user's word, not the schedule's having nothing left.
    bool quitAsked_ = false;
    // How long the end still waits for changes on their way to the backend, and whether it waits for them now.
    QDeadlineTimer changesLimit_;
    bool waitingForChanges_ = false;
};
