#include "app/linux/calendar_plugin.h"
#include "app/reminders/calendar_reminders.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "support/wait.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

bool calendarLibrariesLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libecal-2.0");
}

// No session bus at all, so no Evolution Data Server: every call fails, and the app reads that as no calendar.
TEST(CalendarPluginWithoutTheService, EveryCallFailsAndTheAppSeesNoCalendar)
{
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    CalendarPlugin plugin(Engine::instance().platformMessenger());
    // The program starts without Evolution Data Server's libraries: the first call loads them.
    EXPECT_FALSE(calendarLibrariesLoaded());
    const MethodChannel channel(Engine::instance().appMessenger(), QString::fromLatin1(CalendarPlugin::kChannel));
    const std::pair<std::string, EncodableValue> calls[] = {
        {"hasPermission", {}},
        {"requestPermission", {}},
        {"events", EncodableMap{{"fromMs", 0}, {"toMs", 1000}}},
    };
    for (const auto& [method, arguments] : calls) {
        const MethodResult result = test::await(channel.invokeMethod(method, arguments));
        ASSERT_TRUE(result.isError()) << method;
        EXPECT_EQ(result.error.code, "no_calendar") << method;
    }
    EXPECT_TRUE(calendarLibrariesLoaded());
    EXPECT_FALSE(test::await(CalendarReminders::hasPermission()));
    EXPECT_FALSE(test::await(CalendarReminders::requestPermission()));
}

} // namespace
