#include "support/background_portal.h"

namespace test {

namespace {
const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
} // namespace

BackgroundPortal::BackgroundPortal()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test:background-portal")))
{
    registered_ = bus_.isConnected() && bus_.registerObject(path, this, QDBusConnection::ExportAllSlots)
                  && bus_.registerService(service);
}

BackgroundPortal::~BackgroundPortal()
{
    if (bus_.isConnected()) {
        bus_.unregisterService(service);
        bus_.unregisterObject(path);
    }
    QDBusConnection::disconnectFromBus(bus_.name());
}

QDBusObjectPath BackgroundPortal::RequestBackground(const QString&, const QVariantMap& options, const QDBusMessage& message)
{
    Request request;
    request.autostart = options.value(QStringLiteral("autostart")).toBool();
    request.commandline = options.value(QStringLiteral("commandline")).toStringList();
    request.reason = options.value(QStringLiteral("reason")).toString();
    requests_.push_back(request);

    // The request object's path, as the portal makes it from the caller's name and its token.
    QString sender = message.service().mid(1);
    sender.replace(u'.', u'_');
    const QString token = options.value(QStringLiteral("handle_token")).toString();
    const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    QDBusMessage answer = QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"),
                                                     QStringLiteral("Response"));
    QVariantMap results{{QStringLiteral("background"), response == 0},
                        {QStringLiteral("autostart"), response == 0 && request.autostart && setsAutostart}};
    answer << response << results;
    bus_.send(answer);
    return QDBusObjectPath(handle);
}

} // namespace test
