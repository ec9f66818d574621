// test-env: xvfb
#include "app/app_l10n.h"
#include "app/intervals.h"
#include "app/processing_options.h"
#include "app/recording_screen.h"

#include "api.h"
#include "backend/test_backend.h"
#include "l10n/gen/app_localizations.h"
#include "platform/folders.h"
#include "platform/preferences.h"
#include "screen_window.h"
#include "support/fake_capture.h"
#include "support/wait.h"
#include "toolkit/controls.h"
#include "toolkit/theme.h"
#include "toolkit/theme_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The recording screen in a real window of 460 by 900, in light and in dark: every text and button shows
// whole inside the window and readable on the page. The pictures are kept: in TESSALINE_SCREENSHOT_DIR when
// set (docs/screenshots), else in the test's own folder.
class RecordingScreenLook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With an hour between the screen's own ticks, only the ticks a test makes by hand count,
        // so the elapsed time in the pictures comes out the same on every run.
        intervals().recordingTick = std::chrono::hours(1);
        Preferences::setInstance(prefs);
        folders::setDocumentsOverride(documents.path());
        // The cache is reached through a free function and outlives a single test, so it is
        // emptied here to keep an earlier test's templates out of this one.
        recording_screen::templateCache().reset();
        app_l10n::set(app_localizations::lookupAppLocalizations(l10n::Locale{"en", {}, {}}));
        api = std::make_shared<Api>(backend.baseUrl());
        api->token = QStringLiteral("tok1");
        Api::setInstance(api);
        backend.on("GET", "/api/templates")
            .reply(200, {{"templates", {{{"id", "standup"}, {"label", "Stand-up"}}, {{"id", "one"}, {"label", "1:1"}},
                                        {{"id", "sales"}, {"label", "Sales call"}}}}});
        backend.on("GET", "/api/teams").reply(200, {{"teams", {{{"id", "t1"}, {"name", "Design"}}, {{"id", "t2"}, {"name", "Ops"}}}}});
        home.emplace(new toolkit::Page);
        home->window->resize(460, 900);
        theme.setDark(false);
    }
    void TearDown() override
    {
        // The window goes first, while the Api, preferences and strings that its screen may use
        // are still installed.
        home.reset();
        Api::setInstance(nullptr);
        Preferences::setInstance(nullptr);
        folders::setDocumentsOverride({});
        app_l10n::set(nullptr);
        resetIntervals();
    }

    // Brings the layout up to date after a theme change, so that sizes and positions can be
    // measured and grabbed.
    static void settle()
    {
        // Handling one layout request can post another for an enclosing widget, hence several
        // passes; the fixed count keeps the loop finite.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }

    void picture(const QString& name)
    {
        // Without the variable, the pictures go to a "shots" folder under the system's temporary
        // directory.
        const QString dir = qEnvironmentVariable("TESSALINE_SCREENSHOT_DIR", QDir::temp().filePath(QStringLiteral("shots")));
        QDir().mkpath(dir);
        const QPixmap shot = home->window->grab();
        // A grab is measured in device pixels, so at a ratio of 2 the expected size is 920 by
        // 1800. A window that its content has forced wider or taller than 460 by 900 fails here.
        EXPECT_EQ(shot.size(), QSize(460, 900) * shot.devicePixelRatio());
        EXPECT_TRUE(shot.save(QDir(dir).filePath(name + (theme.dark() ? QStringLiteral("-dark.png") : QStringLiteral(".png")))));
    }

    // Measures only widgets that are visible and have text, and expects settle() to have run
    // first, since it reads their current geometry.
    void expectWholeAndReadable(QWidget* screen)
    {
        QWidget* window = home->window.get();
        const QColor background = toolkit::Theme::current().colors().surface;
        for (QLabel* label : screen->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_TRUE(window->rect().contains(QRect(label->mapTo(window, QPoint()), label->size())));
            // A wrapping label is cut off when it is too low for its width, a single-line label
            // when it is narrower than its size hint, so each kind is checked along its own
            // dimension.
            if (label->wordWrap())
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            else
                EXPECT_GE(label->width(), label->sizeHint().width());
            // The label's own foreground role is looked up, so text in a muted or accent colour is
            // judged by the colour it is set to use.
            EXPECT_GE(toolkit::Theme::contrast(label->palette().color(label->foregroundRole()), background), 3.0);
        }
        for (QAbstractButton* button : screen->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || button->text().isEmpty())
                continue;
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_TRUE(window->rect().contains(QRect(button->mapTo(window, QPoint()), button->size())));
            EXPECT_GE(button->width(), button->sizeHint().width());
        }
    }

    test::FakeCaptureInstaller capture;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    QTemporaryDir documents;
    testbackend::TestBackend backend;
    std::shared_ptr<Api> api;
    toolkit::ThemeController theme;
    // Declared last and so destroyed first, before the theme controller, backend and capture above
    // it, even if TearDown has not reset it.
    std::optional<screentest::ScreenWindow> home;
};

TEST_F(RecordingScreenLook, AMeetingBeingRecorded)
{
    auto* screen = new RecordingScreen();
    bool started = false;
    // Connected before the push, so the signal is caught even if recording starts during the push
    // itself.
    QObject::connect(screen, &RecordingScreen::recordingStarted, screen, [&] { started = true; });
    auto result = home->nav->push(screen);
    ASSERT_TRUE(test::spinUntil([&] { return started; }));
    ASSERT_TRUE(test::spinUntil([&] {
        return screen->findChild<QWidget*>("teamChips")->isVisible() && screen->findChild<QWidget*>("templateChips")->isVisible();
    }));
    // The tick comes before the click, so the marks fall after 96 and 413 ticks, well apart in a
    // recording of 754.
    for (int i = 0; i < 754; ++i) {
        screen->tick();
        if (i == 95 || i == 412)
            QTest::mouseClick(screen->findChild<QAbstractButton*>("mark"), Qt::LeftButton);
    }
    // Fills the whole level history with a repeatable wave: the product of sine and cosine stays
    // within -1 and 1, so the levels lie between 0.05 and 0.65.
    for (int i = 0; i < RecordingScreen::kLevelHistory; ++i)
        capture.script().emitLevel(0.35 + 0.3 * std::sin(i * 0.7) * std::cos(i * 0.23));
    ASSERT_EQ(screen->marks().size(), 2);

    // The same live screen is shown in both themes, so the dark pass also proves that open widgets
    // take on the new colours.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme.setDark(dark);
        settle();
        // A window of 460 by 900 shows it all without scrolling.
        auto* scroll = screen->findChild<QScrollArea*>();
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        expectWholeAndReadable(screen);
        picture(QStringLiteral("recording"));
    }
}

} // namespace
