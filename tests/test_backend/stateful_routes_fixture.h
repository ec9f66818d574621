#pragma once

// The stateful backend as a run of the app meets it, for the tests of its routes: on loopback, keeping its data
// in a folder of the test's own, with the clock at 1 April 2026, 10:00 UTC, and a device account registered.
#include "backend/stateful_backend.h"
#include "backend/test_backend.h"
#include "test_backend/http_client.h"

#include "platform/clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace test {

class StatefulRoutesTest : public ::testing::Test
{
protected:
    explicit StatefulRoutesTest(bool demoMeetings = false)
    {
        Clock::setInstance(clock);
        testbackend::StatefulBackend::Options options;
        options.dataDir = data.path();
        options.demoMeetings = demoMeetings;
        stateful = std::make_unique<testbackend::StatefulBackend>(backend, options);
        const auto reg = client.json("POST", "/api/register", {{"device_id", "dev1"}, {"platform", "linux"}});
        token = QByteArray::fromStdString(reg.json()["token"].get<std::string>());
    }
    ~StatefulRoutesTest() override { Clock::setInstance(nullptr); }

    // What the account gets from the path.
    Json get(const QString& path) { return client.send("GET", path, {}, {{"Authorization", "Bearer " + token}}).json(); }
    // Sends the body as the account.
    HttpResult send(const QByteArray& method, const QString& path, const Json& body)
    {
        return client.json(method, path, body, token);
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 4, 1), QTime(10, 0), Qt::UTC));
    QTemporaryDir data;
    testbackend::TestBackend backend;
    std::unique_ptr<testbackend::StatefulBackend> stateful;
    HttpClient client{backend.baseUrl()};
    QByteArray token;
};

} // namespace test
