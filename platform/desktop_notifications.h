#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// Shows notifications through the desktop's notification server (org.freedesktop.Notifications on the session
// bus) and reports clicks on them. A click on a notification's body is its "default" action; the payload that
// was shown with it comes back through tapped().
//
// Only notifications shown by this object in this run can report a click: the server's ids mean nothing to the
// next run.
class DesktopNotifications final : public QObject
{
    Q_OBJECT

public:
    // `appName` is the name the server shows as the sender.
    explicit DesktopNotifications(QString appName, QObject* parent = nullptr);
    ~DesktopNotifications() override;

    // Whether a notification server runs on the session bus or can be started there. False without a bus and
    // on any failure.
    static QCoro::Task<bool> serverPresent();

    // Shows the notification `id`, replacing the one with the same id if it is still on screen. The body is
    // escaped when the server reads markup, so text from users shows as written. False when the server cannot
    // be reached or refuses.
    QCoro::Task<bool> show(int id, QString title, QString body, std::optional<QString> payload);
    // Withdraws notification `id` from the screen, if this object showed it and it is still there.
    void close(int id);

signals:
    // The user clicked a notification that this object showed.
    void tapped(std::optional<QString> payload);

private slots:
    void onActionInvoked(uint serverId, const QString& action);
    void onNotificationClosed(uint serverId, uint reason);

private:
    static void withdraw(uint serverId);

    struct Shown
    {
        int id = 0;
        std::optional<QString> payload;
    };

    QString appName_;
    // What is on screen, by the server's id, and the server's id of each of our ids.
    QHash<uint, Shown> shown_;
    QHash<int, uint> serverIds_;
};
