#pragma once

#include "support/bus_name.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace test {

// A desktop notification server owned by a test: it takes the name org.freedesktop.Notifications on the
// session bus (over a connection of its own, so the app's calls really cross the bus), records what it is
// asked, and clicks or closes notifications on request.
class NotificationServer final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification
    {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0; // the id this server answered
    };

    // Registers on the session bus; `capabilities` is what GetCapabilities answers.
    explicit NotificationServer(QStringList capabilities = {QStringLiteral("body"), QStringLiteral("actions")});
    ~NotificationServer() override;

    bool registered() const { return name_.registered(); }

    const std::vector<Notification>& received() const { return received_; }
    const std::vector<uint>& closeRequests() const { return closeRequests_; }

    // What a user's click on the notification's body sends.
    void click(uint id);
    // What the user's dismissing a notification sends.
    void dismiss(uint id);

public slots:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);

signals:
    void ActionInvoked(uint id, const QString& action_key);
    void NotificationClosed(uint id, uint reason);

private:
    QStringList capabilities_;
    std::vector<Notification> received_;
    std::vector<uint> closeRequests_;
    uint nextId_ = 1;
    BusName name_; // last: the object is complete before it is on the bus
};

} // namespace test
