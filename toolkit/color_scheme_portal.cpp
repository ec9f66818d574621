/*
 * Asks the desktop's settings portal over the session bus for its colour scheme and passes on
 * later changes. read() tries ReadOne, then Read, both through call(), while changes reach
 * onSettingChanged() by signal. Both paths end in schemeOf(), so callers get 0, 1, 2 or no value.
 */
#include "toolkit/color_scheme_portal.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPointer>

namespace toolkit {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
constexpr int kCallTimeoutMs = 3000;

// Read wraps the value in one variant more than ReadOne and the signal; both unwrap here.
std::optional<int> schemeOf(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // A 3, or a value that is no number, gives none: changed() is not emitted for it, and read()
    // goes on to its fallback.
    if (!ok || scheme > 2)
        return std::nullopt;
    return int(scheme);
}

} // namespace

ColorSchemePortal::ColorSchemePortal(QObject* parent) : QObject(parent), bus_(QDBusConnection::sessionBus())
{
    if (bus_.isConnected()) {
        bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                     SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    }
}

QCoro::Task<std::optional<int>> ColorSchemePortal::read()
{
    if (!bus_.isConnected())
        co_return std::nullopt;
    // This object may be deleted while the first call waits. call() reads bus_, so the second call
    // may start only if the object still exists.
    QPointer self(this);
    const QString readOne = QStringLiteral("ReadOne");
    const std::optional<int> scheme = co_await call(readOne);
    if (scheme)
        co_return scheme;
    if (!self)
        co_return std::nullopt;
    // Portals before version 2 know only Read.
    const QString read = QStringLiteral("Read");
    co_return co_await call(read);
}

QCoro::Task<std::optional<int>> ColorSchemePortal::call(const QString& method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message << kNamespace << kKey;
    const QDBusConnection bus = bus_; // the coroutine must not reach back into this object after the wait
    const QDBusMessage reply = co_await bus.asyncCall(message, kCallTimeoutMs);
    // An error, which is also how a timeout arrives, counts as no value. With two calls of 3000 ms
    // each, read() may take about 6 seconds to give up.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    co_return schemeOf(reply.arguments().constFirst());
}

void ColorSchemePortal::onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    if (nameSpace != kNamespace || key != kKey)
        return;
    if (auto scheme = schemeOf(value.variant()))
        emit changed(*scheme);
}

} // namespace toolkit
