#include "app/backend/device_timezone.h"

#include <QCoreApplication>
#include <QTimer>
#include <QTimeZone>

namespace device_timezone {

namespace {

std::optional<QString>& zone()
{
    static std::optional<QString> z;
    return z;
}

} // namespace

const std::optional<QString>& name()
{
    return zone();
}

void set(std::optional<QString> z)
{
    zone() = std::move(z);
}

void startRead()
{
    // Read on the next turn of the event loop, so start-up does not wait for tzdata.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        try {
            const QString name = QString::fromUtf8(QTimeZone::systemTimeZoneId());
            if (!name.isEmpty())
                zone() = name;
        } catch (...) {
            // A failed read leaves the name unset for the rest of the run.
        }
    });
}

} // namespace device_timezone
