// test-env: xvfb
#include "support/look.h"
#include "support/shell_fixture.h"

#include "app/common/privacy_sheet.h"
#include "toolkit/theme.h"
#include "toolkit/theme_controller.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using namespace shelltest;

// The screens in a real window: every text shows whole and readable on the page's colours, in light and in
// dark; the pictures are kept (look.h).
class SignInGateLookTest : public ShellTest
{
protected:
    static void settle() { looktest::settle(); }

    void picture(const QString& name)
    {
        looktest::picture(view.get(), name + (toolkit::Theme::current().dark() ? QStringLiteral("-dark.png")
                                                                              : QStringLiteral("-light.png")));
    }

    // background: the colour the texts stand on.
    void expectWholeAndReadable(QWidget* screen, const QColor& background)
    {
        looktest::expectWholeAndReadable(view.get(), screen, background);
    }
};

TEST_F(SignInGateLookTest, GateWithAndWithoutTheOfflineCard)
{
    firstStartBackend();
    startApp();
    ASSERT_TRUE(waitForGate());
    auto* scroll = signInGate()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        app->theme()->setDark(dark);
        ASSERT_EQ(toolkit::Theme::current().dark(), dark);
        for (const bool offline : {false, true}) {
            SCOPED_TRACE(offline ? "offline" : "online");
            signInGate()->setOffline(offline);
            settle();
            // A window of 460 by 900 shows it all.
            EXPECT_TRUE(test::spinUntil([&] { return !scroll->verticalScrollBar()->isVisible(); }));
            expectWholeAndReadable(signInGate(), toolkit::Theme::current().colors().surface);
            picture(offline ? QStringLiteral("signin-offline") : QStringLiteral("signin"));
        }
    }
}

TEST_F(SignInGateLookTest, CodeStepAndPrivacySheet)
{
    firstStartBackend();
    backend.on("POST", "/api/auth/otp/request").reply(200, {{"ok", true}});
    startApp();
    ASSERT_TRUE(waitForGate());
    type(methods()->emailField(), QStringLiteral("ann.lee@example.com"));
    click(methods()->sendButton());
    ASSERT_TRUE(test::spinUntil([&] { return methods()->codeSent(); }));
    toolkit::LayerManager* layers = toolkit::LayerManager::of(view.get());

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        app->theme()->setDark(dark);
        settle();
        expectWholeAndReadable(signInGate(), toolkit::Theme::current().colors().surface);
        picture(QStringLiteral("signin-code"));

        auto shown = privacy_sheet::showPrivacySheet(view.get());
        ASSERT_TRUE(layers->topLayer());
        settle();
        expectWholeAndReadable(layers->topLayer()->content(), toolkit::Theme::current().colors().surfaceContainerLow);
        picture(QStringLiteral("privacy"));
        layers->topLayer()->dismiss();
        ASSERT_TRUE(test::spinUntil([&] { return shown.isReady(); }));
    }
}

} // namespace
