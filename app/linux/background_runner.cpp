#include "app/linux/background_runner.h"

#include "app/linux/main_window.h"

#include "platform/app_end.h"
#include "platform/link_intake.h"
#include "platform/local_notifications.h"
#include "platform/notification_scheduler.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

BackgroundRunner::BackgroundRunner(std::unique_ptr<LinkIntake> links, QString appLibrary, QObject* parent)
    : QObject(parent)
    , links_(std::move(links))
    , intake_(links_.get())
    , appLibrary_(std::move(appLibrary))
{
    // The runner, not Qt, decides when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QGuiApplication::lastWindowClosed, this, &BackgroundRunner::onWindowClosed);
    if (intake_) {
        connect(intake_, &LinkIntake::activationRequested, this, [this] { openWindow(); });
        connect(intake_, &LinkIntake::linkReceived, this, [this](const QString& link) {
            if (!window_ && !heldLink_)
                heldLink_ = link;
        });
        connect(intake_, &LinkIntake::filesReceived, this, [this](const QStringList& files) {
            if (!window_)
                heldFiles_ << files;
        });
    }
}

BackgroundRunner::~BackgroundRunner()
{
    delete tray_;
}

bool BackgroundRunner::windowShown() const
{
    return window_ && window_->isVisible();
}

bool BackgroundRunner::openWindow(std::optional<QString> payload)
{
    quitting_ = false;
    quitAsked_ = false;
    if (window_) {
        // App routes a click itself while its window exists.
        if (!window_->isVisible())
            LocalNotifications::noteWindowOpened();
        window_->show();
        window_->raise();
        window_->activateWindow();
        setTrayShown(false);
        return true;
    }
    if (links_ && (heldLink_ || !heldFiles_.isEmpty()))
        links_->setLaunch(std::exchange(heldLink_, std::nullopt), std::exchange(heldFiles_, {}));
    if (payload)
        LocalNotifications::instance().setLaunchPayload(std::move(payload));
    LocalNotifications::noteWindowOpened();
    window_ = std::make_unique<MainWindow>(std::move(links_));
    if (!window_->loadApp(appLibrary_))
        return false;
    window_->show();
    setTrayShown(false);
    return true;
}

void BackgroundRunner::startInBackground()
{
    watchSchedule();
    reconsider();
}

void BackgroundRunner::watchSchedule()
{
    LocalNotifications& service = LocalNotifications::instance();
    if (!watching_) {
        watching_ = true;
        connect(&service, &LocalNotifications::tapped, this, [this](const std::optional<QString>& payload) {
            // A click with the window made is App's to route; without one, it opens the window on its screen.
            openWindow(window_ ? std::optional<QString>() : payload);
        });
        connect(&service, &LocalNotifications::idle, this, &BackgroundRunner::tryQuit, Qt::QueuedConnection);
    }
    // Another account signing in or out brings a schedule of its own, and the one watched before is gone.
    if (watchedSchedule_ != &service.scheduler()) {
        watchedSchedule_ = &service.scheduler();
        connect(watchedSchedule_, &NotificationScheduler::scheduleChanged, this, &BackgroundRunner::reconsider);
    }
    service.start();
}

void BackgroundRunner::onWindowClosed()
{
    if (windowShown())
        return;
    watchSchedule();
    reconsider();
}

void BackgroundRunner::reconsider()
{
    if (windowShown())
        return;
    if (LocalNotifications::instance().scheduler().holdsNothing()) {
        setTrayShown(false);
        quitWhenIdle();
        return;
    }
    setTrayShown(true);
}

void BackgroundRunner::quitWhenIdle()
{
    if (quitting_)
        return;
    quitting_ = true;
    changesLimit_.setRemainingTime(app_end::kChangesLimit);
    // Decided on the next turn: what the schedule is firing right now is on its way to the server by then.
    QMetaObject::invokeMethod(this, &BackgroundRunner::tryQuit, Qt::QueuedConnection);
}

void BackgroundRunner::tryQuit()
{
    if (!quitting_)
        return;
    // The user's Quit ends the program whatever is scheduled.
    if (!quitAsked_) {
        LocalNotifications& service = LocalNotifications::instance();
        if (windowShown() || !service.scheduler().holdsNothing()) {
            quitting_ = false;
            return;
        }
        // What is on its way to the notification server, and the withdrawal of the background request, finish
        // first (idle() brings this back).
        if (service.busy())
            return;
    }
    // So does a change the user made just before closing the window, still on its way to the backend, within a
    // limit.
    if (app_end::changesUnderway() && !changesLimit_.hasExpired()) {
        if (!waitingForChanges_) {
            waitingForChanges_ = true;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(changesLimit_.remainingTimeAsDuration());
            app_end::whenChangesSettle(this, left, [this] {
                waitingForChanges_ = false;
                tryQuit();
            });
        }
        return;
    }
    QCoreApplication::quit();
}

void BackgroundRunner::quit()
{
    quitAsked_ = true;
    if (!quitting_) {
        quitting_ = true;
        changesLimit_.setRemainingTime(app_end::kChangesLimit);
    }
    tryQuit();
}

void BackgroundRunner::setTrayShown(bool shown)
{
    if (!shown) {
        if (tray_)
            tray_->hide();
        return;
    }
    // Without a status area, the desktop's list of background apps is where the user stops it.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!tray_) {
        tray_ = new QSystemTrayIcon(QIcon(QStringLiteral(":/host/logo.svg")));
        tray_->setToolTip(QStringLiteral("Tessaline"));
        auto* menu = new QMenu;
        connect(tray_, &QObject::destroyed, menu, &QObject::deleteLater);
        menu->addAction(QStringLiteral("Open Tessaline"), this, [this] { openWindow(); });
        menu->addAction(QStringLiteral("Quit"), this, &BackgroundRunner::quit);
        tray_->setContextMenu(menu);
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                openWindow();
        });
    }
    tray_->show();
}
