#include "support/login_manager.h"

namespace test {

namespace {
const QString serviceName = QStringLiteral("org.freedesktop.login1");
const QString objectPath = QStringLiteral("/org/freedesktop/login1");
const QString connectionName = QStringLiteral("test-login-manager");
} // namespace

void LoginManager::useSessionBusAsSystemBus()
{
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
}

LoginManager::LoginManager()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName))
{
    registered_ = bus_.isConnected() && bus_.registerObject(objectPath, this, QDBusConnection::ExportAllSignals)
                  && bus_.registerService(serviceName);
}

LoginManager::~LoginManager()
{
    if (bus_.isConnected()) {
        bus_.unregisterService(serviceName);
        bus_.unregisterObject(objectPath);
    }
    QDBusConnection::disconnectFromBus(connectionName);
}

} // namespace test
