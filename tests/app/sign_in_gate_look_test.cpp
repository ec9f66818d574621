// test-env: xvfb
#include "shell_fixture.h"

#include "privacy_sheet.h"
#include "toolkit/theme.h"
#include "toolkit/theme_controller.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using namespace shelltest;

// The screens in a real window: every text shows whole (inside the window, as tall and as wide as it needs)
// and readable on the page's colours, in light and in dark. The pictures are kept: in
// TESSALINE_SCREENSHOT_DIR when set (docs/screenshots), else in the test's own folder.
class SignInGateLookTest : public ShellTest
{
protected:
    // Delivers the layout requests a change posted, so a picture shows the screen as laid out anew.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }

    void picture(const QString& name)
    {
        const QString dir = qEnvironmentVariable("TESSALINE_SCREENSHOT_DIR", QDir::temp().filePath(QStringLiteral("shots")));
        QDir().mkpath(dir);
        const QPixmap shot = view->grab();
        EXPECT_EQ(shot.size(), QSize(460, 900) * shot.devicePixelRatio());
        EXPECT_TRUE(shot.save(QDir(dir).filePath(name + (toolkit::Theme::current().dark() ? QStringLiteral("-dark.png")
                                                                                           : QStringLiteral("-light.png")))));
    }

    // background: the colour the texts stand on.
    void expectWholeAndReadable(QWidget* screen, const QColor& background)
    {
        for (QLabel* label : screen->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            SCOPED_TRACE(label->text().toStdString());
            const QRect inWindow(label->mapTo(view.get(), QPoint()), label->size());
            EXPECT_TRUE(view->rect().contains(inWindow));
            if (label->wordWrap())
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            else
                EXPECT_GE(label->width(), label->sizeHint().width());
            const QColor text = label->palette().color(label->foregroundRole());
            EXPECT_GE(toolkit::Theme::contrast(text, background), 3.0);
        }
        for (QPushButton* button : screen->findChildren<QPushButton*>()) {
            if (!button->isVisible())
                continue;
            SCOPED_TRACE(button->text().toStdString());
            const QRect inWindow(button->mapTo(view.get(), QPoint()), button->size());
            EXPECT_TRUE(view->rect().contains(inWindow));
            EXPECT_GE(button->width(), button->sizeHint().width());
            EXPECT_GE(button->height(), button->minimumSizeHint().height());
            // No "&" of a text turns into a shortcut mark.
            QString label = button->text();
            EXPECT_FALSE(label.remove(QStringLiteral("&&")).contains(QLatin1Char('&')));
        }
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
