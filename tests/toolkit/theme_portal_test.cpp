// test-env: dbus
#include "support/wait.h"
#include "toolkit/color_scheme_portal.h"
#include "toolkit/theme_controller.h"
#include "toolkit/timings.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <gtest/gtest.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// A settings portal of our own on the private session bus, on a connection of its own so that the
// code under test reaches it through the bus like a real desktop's.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    bool hasReadOne = true;
    QVariant scheme = 1u;
    QString nameSpace = QStringLiteral("org.freedesktop.appearance");

public slots:
    QDBusVariant ReadOne(const QString& ns, const QString& key)
    {
        if (!hasReadOne) {
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("no ReadOne here"));
            return {};
        }
        return answer(ns, key);
    }
    // The older method wraps the value in one more variant.
    QDBusVariant Read(const QString& ns, const QString& key)
    {
        const QDBusVariant inner = answer(ns, key);
        return QDBusVariant(QVariant::fromValue(inner));
    }

signals:
    void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    QDBusVariant answer(const QString& ns, const QString& key)
    {
        if (ns != nameSpace || key != QStringLiteral("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("unknown"));
            return {};
        }
        return QDBusVariant(scheme);
    }
};

class ColorSchemeFromPortal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        toolkit::timings().animate = false;
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus";
        portalBus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")));
    }
    void TearDown() override
    {
        portalBus_->unregisterService(kService);
        portalBus_->unregisterObject(kPath);
        portalBus_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        toolkit::timings() = {};
    }
    void servePortal()
    {
        ASSERT_TRUE(portalBus_->registerObject(kPath, &portal_, QDBusConnection::ExportAllSlots |
                                                                    QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(portalBus_->registerService(kService));
    }
    void announce(const QString& ns, const QString& key, uint value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        signal << ns << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(portalBus_->send(signal));
    }
    static QColor windowColour() { return QApplication::palette().color(QPalette::Window); }

    FakePortal portal_;
    std::unique_ptr<QDBusConnection> portalBus_;
};

TEST_F(ColorSchemeFromPortal, ReadsTheDesktopsPreferenceThroughEitherMethod)
{
    struct Case
    {
        const char* name;
        bool hasReadOne;
        QVariant scheme;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"dark", true, 1u, 1},
        {"light", true, 2u, 2},
        {"no preference", true, 0u, 0},
        {"dark from an older portal", false, 1u, 1},
        {"a value out of range", true, 7u, std::nullopt},
        {"not a number", true, QStringLiteral("dark"), std::nullopt},
    };
    servePortal();
    for (const Case& c : cases) {
        portal_.hasReadOne = c.hasReadOne;
        portal_.scheme = c.scheme;
        toolkit::ColorSchemePortal reader;
        EXPECT_EQ(test::await(reader.read()), c.expected) << c.name;
    }
}

TEST_F(ColorSchemeFromPortal, NoPortalOnTheBusReadsAsNoAnswer)
{
    toolkit::ColorSchemePortal reader;
    EXPECT_EQ(test::await(reader.read()), std::nullopt);
}

TEST_F(ColorSchemeFromPortal, ControllerStartsDarkWhenTheDesktopIsDarkAndFollowsChanges)
{
    servePortal();
    portal_.scheme = 1u;
    const toolkit::Theme light(QColor::fromRgb(toolkit::Theme::kSeed), false);
    const toolkit::Theme dark(QColor::fromRgb(toolkit::Theme::kSeed), true);

    toolkit::ThemeController controller;
    test::await(controller.start());
    EXPECT_TRUE(controller.dark());
    EXPECT_EQ(windowColour(), dark.colors().surface);

    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u);
    ASSERT_TRUE(test::spinUntil([&] { return !controller.dark(); }));
    EXPECT_EQ(windowColour(), light.colors().surface);

    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u);
    ASSERT_TRUE(test::spinUntil([&] { return controller.dark(); }));
    EXPECT_EQ(windowColour(), dark.colors().surface);
}

TEST_F(ColorSchemeFromPortal, ReportsOnlyChangesOfTheColourScheme)
{
    servePortal();
    toolkit::ColorSchemePortal reader;
    QList<int> seen;
    QObject::connect(&reader, &toolkit::ColorSchemePortal::changed, [&](int scheme) { seen << scheme; });
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1u);
    announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 1u);
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 9u);
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u);
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u);
    ASSERT_TRUE(test::spinUntil([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (QList<int>{2, 1}));
}

TEST_F(ColorSchemeFromPortal, ControllerFallsBackToLightWithoutAPortal)
{
    toolkit::ThemeController controller;
    test::await(controller.start());
    EXPECT_FALSE(controller.dark());
    EXPECT_EQ(windowColour(), toolkit::Theme().colors().surface);
}

} // namespace

#include "theme_portal_test.moc"
