#pragma once

#include <QDBusConnection>
#include <QString>

namespace test {

// Puts an object of a test on a bus under a well-known name, over a connection of its own (so calls to it really
// cross the bus), for as long as this lives.
class BusName final
{
public:
    BusName(QDBusConnection::BusType bus, QString service, QString path, QObject* object,
            QDBusConnection::RegisterOptions options);
    ~BusName();
    BusName(const BusName&) = delete;
    BusName& operator=(const BusName&) = delete;

    bool registered() const { return registered_; }

private:
    QString service_;
    QString path_;
    QDBusConnection bus_;
    bool registered_ = false;
};

} // namespace test
