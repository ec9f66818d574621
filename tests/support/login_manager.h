#pragma once

#include "support/bus_name.h"

#include <QObject>

namespace test {

// The system's login manager as a test plays it: it owns org.freedesktop.login1 on the bus that the process
// takes for the system bus and announces suspend and wake-up. Call useSessionBusAsSystemBus() before anything
// in the process touches the system bus.
class LoginManager final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // Points the process's system bus at the test's private session bus.
    static void useSessionBusAsSystemBus();

    LoginManager();
    ~LoginManager() override;

    bool registered() const { return name_.registered(); }

    void suspend() { emit PrepareForSleep(true); }
    void wake() { emit PrepareForSleep(false); }

signals:
    void PrepareForSleep(bool start);

private:
    BusName name_;
};

} // namespace test
