#include "platform/desktop_notifications.h"

#include <QCoroDBus>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage call(const QString& method)
{
    return QDBusMessage::createMethodCall(service, path, interface, method);
}

QDBusMessage busCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

// The server's markup is a small subset of XML: these three characters are all that can change its meaning.
QString escapeMarkup(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

DesktopNotifications::DesktopNotifications(QString appName, QObject* parent)
    : QObject(parent)
    , appName_(std::move(appName))
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
}

DesktopNotifications::~DesktopNotifications() = default;

QCoro::Task<bool> DesktopNotifications::serverPresent()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    QDBusMessage hasOwner = busCall(QStringLiteral("NameHasOwner"));
    hasOwner << service;
    const QDBusPendingReply<bool> running = co_await bus.asyncCall(hasOwner);
    if (running.isValid() && running.value())
        co_return true;
    // A server that the bus starts on the first call counts as present too.
    const QDBusMessage listActivatable = busCall(QStringLiteral("ListActivatableNames"));
    const QDBusPendingReply<QStringList> startable = co_await bus.asyncCall(listActivatable);
    co_return startable.isValid() && startable.value().contains(service);
}

QCoro::Task<bool> DesktopNotifications::show(int id, QString title, QString body, std::optional<QString> payload)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    QPointer self(this);
    const QDBusMessage getCapabilities = call(QStringLiteral("GetCapabilities"));
    const QDBusPendingReply<QStringList> capabilities = co_await bus.asyncCall(getCapabilities);
    if (!self)
        co_return false;
    if (capabilities.isValid() && capabilities.value().contains(QStringLiteral("body-markup")))
        body = escapeMarkup(body);

    QVariantMap hints;
    if (const QString entry = QGuiApplication::desktopFileName(); !entry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), entry);
    // The "default" action is a click on the notification itself; servers show no button for it.
    const QStringList actions{QStringLiteral("default"), QString()};

    QDBusMessage notify = call(QStringLiteral("Notify"));
    notify << appName_ << serverIds_.value(id, 0u) << QString() << title << body << actions << hints << -1;
    const QDBusPendingReply<uint> reply = co_await bus.asyncCall(notify);
    if (!self)
        co_return false;
    if (!reply.isValid()) {
        qWarning() << "notification server:" << reply.error().message();
        co_return false;
    }
    const uint serverId = reply.value();
    if (const auto previous = serverIds_.find(id); previous != serverIds_.end() && *previous != serverId) {
        // The id was shown by a call still on its way when this one asked (so this one could not name it to be
        // replaced), or the server did not replace it: this one takes its place, and it leaves the screen.
        withdraw(*previous);
        shown_.remove(*previous);
    }
    shown_.insert(serverId, Shown{id, std::move(payload)});
    serverIds_.insert(id, serverId);
    co_return true;
}

void DesktopNotifications::close(int id)
{
    const auto serverId = serverIds_.find(id);
    if (serverId == serverIds_.end())
        return;
    withdraw(*serverId);
    shown_.remove(*serverId);
    serverIds_.erase(serverId);
}

void DesktopNotifications::withdraw(uint serverId)
{
    QDBusMessage closeCall = call(QStringLiteral("CloseNotification"));
    closeCall << serverId;
    QDBusConnection::sessionBus().asyncCall(closeCall);
}

void DesktopNotifications::onActionInvoked(uint serverId, const QString& action)
{
    if (action != QStringLiteral("default"))
        return;
    if (const auto it = shown_.constFind(serverId); it != shown_.constEnd())
        emit tapped(it->payload);
}

void DesktopNotifications::onNotificationClosed(uint serverId, uint)
{
    if (const auto it = shown_.find(serverId); it != shown_.end()) {
        serverIds_.remove(it->id);
        shown_.erase(it);
    }
}
