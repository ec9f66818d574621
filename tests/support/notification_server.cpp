#include "support/notification_server.h"

#include <QDBusConnectionInterface>

namespace test {

namespace {
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString connectionName = QStringLiteral("test-notification-server");
} // namespace

NotificationServer::NotificationServer(QStringList capabilities)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    , capabilities_(std::move(capabilities))
{
    registered_ = bus_.isConnected()
                  && bus_.registerObject(objectPath, this,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
                  && bus_.registerService(serviceName);
}

NotificationServer::~NotificationServer()
{
    if (bus_.isConnected()) {
        bus_.unregisterService(serviceName);
        bus_.unregisterObject(objectPath);
    }
    QDBusConnection::disconnectFromBus(connectionName);
}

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
