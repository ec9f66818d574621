#include "support/login_manager.h"

namespace test {

void LoginManager::useSessionBusAsSystemBus()
{
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
}

LoginManager::LoginManager()
    : name_(QDBusConnection::SystemBus, QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            this, QDBusConnection::ExportAllSignals)
{
}

LoginManager::~LoginManager() = default;

} // namespace test
