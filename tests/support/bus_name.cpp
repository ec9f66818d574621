#include "support/bus_name.h"

namespace test {

BusName::BusName(QDBusConnection::BusType bus, QString service, QString path, QObject* object,
                 QDBusConnection::RegisterOptions options)
    : service_(std::move(service))
    , path_(std::move(path))
    , bus_(QDBusConnection::connectToBus(bus, QStringLiteral("test:") + service_))
{
    registered_ = bus_.isConnected() && bus_.registerObject(path_, object, options) && bus_.registerService(service_);
}

BusName::~BusName()
{
    if (bus_.isConnected()) {
        bus_.unregisterService(service_);
        bus_.unregisterObject(path_);
    }
    QDBusConnection::disconnectFromBus(bus_.name());
}

} // namespace test
