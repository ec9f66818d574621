#include "support/notification_server.h"

namespace test {

NotificationServer::NotificationServer(QStringList capabilities)
    : capabilities_(std::move(capabilities))
    , name_(QDBusConnection::SessionBus, QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"), this,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
{
}

NotificationServer::~NotificationServer() = default;

uint NotificationServer::Notify(const QString& app_name, uint replaces_id, const QString&, const QString& summary,
                                const QString& body, const QStringList& actions, const QVariantMap& hints, int)
{
    const uint id = replaces_id != 0 ? replaces_id : nextId_++;
    received_.push_back({app_name, replaces_id, summary, body, actions, hints, id});
    return id;
}

QStringList NotificationServer::GetCapabilities()
{
    return capabilities_;
}

void NotificationServer::CloseNotification(uint id)
{
    closeRequests_.push_back(id);
    emit NotificationClosed(id, 3);
}

void NotificationServer::click(uint id)
{
    emit ActionInvoked(id, QStringLiteral("default"));
    emit NotificationClosed(id, 2);
}

void NotificationServer::dismiss(uint id)
{
    emit NotificationClosed(id, 2);
}

} // namespace test
