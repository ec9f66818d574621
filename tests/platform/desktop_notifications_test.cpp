// test-env: dbus
#include "platform/desktop_notifications.h"
#include "support/notification_server.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <set>

namespace {

using test::NotificationServer;

TEST(DesktopNotifications, AServerIsPresentOnlyWhileOneOwnsTheName)
{
    EXPECT_FALSE(test::await(DesktopNotifications::serverPresent()));
    {
        NotificationServer server;
        ASSERT_TRUE(server.registered());
        EXPECT_TRUE(test::await(DesktopNotifications::serverPresent()));
    }
    EXPECT_FALSE(test::await(DesktopNotifications::serverPresent()));
}

TEST(DesktopNotifications, WithoutAServerShowingFails)
{
    DesktopNotifications notifications(QStringLiteral("Tessaline"));
    EXPECT_FALSE(test::await(notifications.show(1, QStringLiteral("t"), QStringLiteral("b"), std::nullopt)));
}

TEST(DesktopNotifications, ShowsTitleAndBodyAsTheAppWithAClickAction)
{
    struct Case
    {
        const char* what;
        QStringList capabilities;
        QString body;
        QString sent;
    };
    const Case cases[] = {
        {"plain-text server", {QStringLiteral("body")}, QStringLiteral("<b>Q&A</b> > 5"), QStringLiteral("<b>Q&A</b> > 5")},
        {"markup server", {QStringLiteral("body"), QStringLiteral("body-markup")}, QStringLiteral("<b>Q&A</b> > 5"),
         QStringLiteral("&lt;b&gt;Q&amp;A&lt;/b&gt; &gt; 5")},
        {"markup server, entity-like text", {QStringLiteral("body-markup")}, QStringLiteral("&amp; 'x' \"y\""),
         QStringLiteral("&amp;amp; 'x' \"y\"")},
    };
    for (const auto& c : cases) {
        NotificationServer server(c.capabilities);
        ASSERT_TRUE(server.registered());
        DesktopNotifications notifications(QStringLiteral("Tessaline"));
        ASSERT_TRUE(test::await(notifications.show(3, QStringLiteral("<Stand-up>"), c.body, std::nullopt))) << c.what;
        ASSERT_EQ(server.received().size(), 1u);
        const auto& shown = server.received().front();
        EXPECT_EQ(shown.appName, QStringLiteral("Tessaline"));
        EXPECT_EQ(shown.summary, QStringLiteral("<Stand-up>")) << "titles are never markup";
        EXPECT_EQ(shown.body, c.sent) << c.what;
        EXPECT_EQ(shown.actions.value(0), QStringLiteral("default"));
        EXPECT_EQ(shown.actions.size(), 2);
    }
}

TEST(DesktopNotifications, AClickHandsBackThePayloadOfThatNotification)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    DesktopNotifications notifications(QStringLiteral("Tessaline"));
    QSignalSpy tapped(&notifications, &DesktopNotifications::tapped);
    ASSERT_TRUE(test::await(notifications.show(1, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("record"))));
    ASSERT_TRUE(test::await(notifications.show(2, QStringLiteral("a"), QStringLiteral("b"), std::nullopt)));
    ASSERT_TRUE(test::await(notifications.show(3, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("self"))));
    const uint record = server.received()[0].id, none = server.received()[1].id, self = server.received()[2].id;

    server.click(1000); // another app's notification
    server.click(self);
    server.click(none);
    server.click(record);
    ASSERT_TRUE(test::spinUntil([&] { return tapped.count() == 3; }));
    EXPECT_EQ(tapped.at(0).at(0).value<std::optional<QString>>(), QStringLiteral("self"));
    EXPECT_EQ(tapped.at(1).at(0).value<std::optional<QString>>(), std::nullopt);
    EXPECT_EQ(tapped.at(2).at(0).value<std::optional<QString>>(), QStringLiteral("record"));
}

TEST(DesktopNotifications, ShowingAnIdAgainReplacesItOnScreenAndCloseWithdrawsIt)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    DesktopNotifications notifications(QStringLiteral("Tessaline"));
    ASSERT_TRUE(test::await(notifications.show(8, QStringLiteral("a"), QStringLiteral("b"), std::nullopt)));
    ASSERT_TRUE(test::await(notifications.show(8, QStringLiteral("a2"), QStringLiteral("b2"), std::nullopt)));
    ASSERT_TRUE(test::await(notifications.show(9, QStringLiteral("c"), QStringLiteral("d"), std::nullopt)));
    const auto& received = server.received();
    EXPECT_EQ(received[0].replacesId, 0u);
    EXPECT_EQ(received[1].replacesId, received[0].id);
    EXPECT_EQ(received[2].replacesId, 0u);

    notifications.close(8);
    notifications.close(8);  // already withdrawn
    notifications.close(77); // never shown
    ASSERT_TRUE(test::spinUntil([&] { return !server.closeRequests().empty(); }));
    // Once the server has closed it, showing the id again is a fresh notification.
    ASSERT_TRUE(test::await(notifications.show(8, QStringLiteral("e"), QStringLiteral("f"), std::nullopt)));
    EXPECT_EQ(server.closeRequests(), std::vector<uint>{received[0].id});
    EXPECT_EQ(server.received().back().replacesId, 0u);
}

TEST(DesktopNotifications, ANotificationTheUserDismissedIsNotReplacedButShownAnew)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    DesktopNotifications notifications(QStringLiteral("Tessaline"));
    QSignalSpy tapped(&notifications, &DesktopNotifications::tapped);
    ASSERT_TRUE(test::await(notifications.show(8, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x"))));
    const uint first = server.received()[0].id;
    server.dismiss(first);
    server.click(first); // a late click on what is gone does nothing
    ASSERT_TRUE(test::await(notifications.show(9, QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("y"))));
    server.click(server.received()[1].id);
    ASSERT_TRUE(test::spinUntil([&] { return tapped.count() == 1; }));
    EXPECT_EQ(tapped.at(0).at(0).value<std::optional<QString>>(), QStringLiteral("y"));
    ASSERT_TRUE(test::await(notifications.show(8, QStringLiteral("e"), QStringLiteral("f"), std::nullopt)));
    EXPECT_EQ(server.received().back().replacesId, 0u);
}

// Two showings of one id, the second asked before the server answered the first (a reminder planned again at once):
// the later one is what stays on screen, and its click hands back its own payload.
TEST(DesktopNotifications, AnIdShownAgainBeforeTheServerAnsweredIsOneNotificationOnScreen)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    DesktopNotifications notifications(QStringLiteral("Tessaline"));
    QSignalSpy tapped(&notifications, &DesktopNotifications::tapped);
    auto first = notifications.show(8, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("first"));
    auto second = notifications.show(8, QStringLiteral("a2"), QStringLiteral("b2"), QStringLiteral("second"));
    ASSERT_TRUE(test::await(std::move(first)));
    ASSERT_TRUE(test::await(std::move(second)));
    ASSERT_EQ(server.received().size(), 2u);
    const auto onScreen = [&] {
        std::set<uint> ids;
        for (const auto& shown : server.received())
            ids.insert(shown.id);
        for (const uint closed : server.closeRequests())
            ids.erase(closed);
        return ids;
    };
    ASSERT_TRUE(test::spinUntil([&] { return onScreen().size() == 1; }))
        << onScreen().size() << " notifications on screen for one id";
    EXPECT_EQ(*onScreen().begin(), server.received().back().id);

    server.click(server.received().back().id);
    ASSERT_TRUE(test::spinUntil([&] { return tapped.count() == 1; }));
    EXPECT_EQ(tapped.at(0).at(0).value<std::optional<QString>>(), QStringLiteral("second"));
}

} // namespace
