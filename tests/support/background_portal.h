#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace test {

// The desktop's Background portal as a test plays it: it takes the name org.freedesktop.portal.Desktop on the
// session bus (over a connection of its own), records every RequestBackground and answers each on its request
// object as it is told.
class BackgroundPortal final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Background")

public:
    struct Request
    {
        bool autostart = false;
        QStringList commandline;
        QString reason;
    };

    BackgroundPortal();
    ~BackgroundPortal() override;
    bool registered() const { return registered_; }

    const std::vector<Request>& requests() const { return requests_; }

    // The answer to the next requests: 0 granted, 1 refused by the user, 2 ended otherwise.
    uint response = 0;
    // Whether a granted request with autostart reports it as set up.
    bool setsAutostart = true;

public slots:
    QDBusObjectPath RequestBackground(const QString& parentWindow, const QVariantMap& options, const QDBusMessage& message);

private:
    QDBusConnection bus_;
    std::vector<Request> requests_;
    bool registered_ = false;
};

} // namespace test
