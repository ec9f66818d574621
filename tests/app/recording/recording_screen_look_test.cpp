// test-env: xvfb
#include "app/recording/processing_options_sheet.h"
#include "app/recording/recording_screen.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"

#include "app/backend/api.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"
#include "backend/test_backend.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/preferences.h"
#include "support/fake_capture.h"
#include "support/look.h"
#include "support/screen_window.h"
#include "support/wait.h"
#include "toolkit/chip_strip.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/theme.h"
#include "toolkit/theme_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Counts the paints a widget gets.
struct PaintCounter : QObject
{
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The recording screen in a real window of 460 by 900, in light and in dark: every text and button shows
// whole inside the window and readable on the page; the pictures are kept (look.h).
class RecordingScreenLook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        intervals().recordingTick = std::chrono::hours(1);
        Preferences::setInstance(prefs);
        SteadyClock::setInstance(steady);
        folders::setDocumentsOverride(documents.path());
        RecordingScreenState::templateCache().reset();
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
        home.reset();
        Api::setInstance(nullptr);
        Preferences::setInstance(nullptr);
        SteadyClock::setInstance(nullptr);
        folders::setDocumentsOverride({});
        app_l10n::set(nullptr);
        resetIntervals();
    }

    // A recording twelve and a half minutes in, with two marks, its chips shown and the level bars full.
    RecordingScreen* recordAWhile()
    {
        auto* screen = new RecordingScreen();
        bool started = false;
        QObject::connect(screen, &RecordingScreen::recordingStarted, screen, [&] { started = true; });
        pushes.push_back(home->nav->push(screen));
        EXPECT_TRUE(test::spinUntil([&] { return started; }));
        EXPECT_TRUE(test::spinUntil([&] {
            return screen->findChild<QWidget*>("teamChips")->isVisible() && screen->findChild<QWidget*>("templateChips")->isVisible();
        }));
        for (int i = 0; i < 754; ++i) {
            steady->advanceMs(1000);
            screen->tick();
            if (i == 95 || i == 412)
                QTest::mouseClick(screen->findChild<QAbstractButton*>("mark"), Qt::LeftButton);
        }
        for (int i = 0; i < RecordingScreen::kLevelHistory; ++i)
            capture.script().emitLevel(0.35 + 0.3 * std::sin(i * 0.7) * std::cos(i * 0.23));
        EXPECT_EQ(screen->marks().size(), 2);
        return screen;
    }

    std::vector<QCoro::Task<QVariant>> pushes;
    test::FakeCaptureInstaller capture;
    std::shared_ptr<FakeSteadyClock> steady = std::make_shared<FakeSteadyClock>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    QTemporaryDir documents;
    testbackend::TestBackend backend;
    std::shared_ptr<Api> api;
    toolkit::ThemeController theme;
    std::optional<screentest::ScreenWindow> home;
};

TEST_F(RecordingScreenLook, AMeetingBeingRecorded)
{
    RecordingScreen* screen = recordAWhile();
    ASSERT_FALSE(HasFailure());

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme.setDark(dark);
        looktest::settle();
        // A window of 460 by 900 shows it all without scrolling.
        auto* scroll = screen->findChild<QScrollArea*>();
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        looktest::expectWholeAndReadable(home->window.get(), screen, toolkit::Theme::current().colors().surface);
        looktest::picture(home->window.get(), dark ? QStringLiteral("recording-dark.png") : QStringLiteral("recording.png"));
    }
}

TEST_F(RecordingScreenLook, EachLanguageShowsItsTextsWhole)
{
    for (const char* tag : looktest::kLanguages) {
        SCOPED_TRACE(tag);
        const std::shared_ptr<const AppLocalizations> catalogue = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QString::fromLatin1(tag)));
        app_l10n::set(catalogue);
        l10n::applyToApplication(*catalogue);
        // A window of its own for each language, so the recording of the one before ends with its window.
        pushes.clear();
        home.emplace(new toolkit::Page);
        home->window->resize(460, 900);
        RecordingScreen* screen = recordAWhile();
        ASSERT_FALSE(HasFailure());
        looktest::settle();
        EXPECT_FALSE(screen->findChild<QScrollArea*>()->verticalScrollBar()->isVisible());
        looktest::expectWholeAndReadable(home->window.get(), screen, toolkit::Theme::current().colors().surface);
        // The consent line wraps rather than run past the page.
        auto* consent = screen->findChild<QAbstractButton*>("consent");
        EXPECT_LE(consent->width(), screen->width());
        EXPECT_GE(consent->height(), consent->heightForWidth(consent->width()));
        looktest::picture(home->window.get(), QStringLiteral("l10n-%1-recording.png").arg(QString::fromLatin1(tag)));
    }
    pushes.clear();
    home.reset();
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// The row of level bars fits the meter: the first and the last bar show as much ink as the bars between them, and
// none touches the meter's edge.
TEST_F(RecordingScreenLook, TheFirstAndLastLevelBarsShowWhole)
{
    RecordingScreen* screen = recordAWhile();
    ASSERT_FALSE(HasFailure());
    looktest::settle();
    QWidget* meter = screen->findChild<QWidget*>("levelMeter");
    ASSERT_TRUE(meter);
    const QImage drawn = meter->grab().toImage();
    const double ratio = drawn.width() / double(meter->width());
    // Every bar crosses the middle of the row of bars; the band above the row is the meter's background.
    const int middle = int((210 + 14 + 18) * ratio);
    const QColor background = drawn.pixelColor(0, int((210 + 4) * ratio));
    const QColor primary = toolkit::Theme::current().colors().primary;
    // How much of the bar's colour a pixel holds over the background, from 0 to 1.
    const auto ink = [&](const QColor& pixel) {
        const double dr = primary.redF() - background.redF(), dg = primary.greenF() - background.greenF(),
                     db = primary.blueF() - background.blueF();
        const double along = (pixel.redF() - background.redF()) * dr + (pixel.greenF() - background.greenF()) * dg +
                             (pixel.blueF() - background.blueF()) * db;
        return std::clamp(along / (dr * dr + dg * dg + db * db), 0.0, 1.0);
    };
    std::vector<double> bars; // each bar's ink, summed across its columns
    bool inBar = false;
    for (int x = 0; x < drawn.width(); ++x) {
        const double here = ink(drawn.pixelColor(x, middle));
        if (here > 0.05) {
            if (!inBar)
                bars.push_back(0);
            bars.back() += here;
        }
        inBar = here > 0.05;
    }
    ASSERT_EQ(int(bars.size()), RecordingScreen::kLevelHistory);
    const double whole = bars[bars.size() / 2];
    EXPECT_NEAR(bars.front(), whole, 0.1 * whole) << "the first bar is cut";
    EXPECT_NEAR(bars.back(), whole, 0.1 * whole) << "the last bar is cut";
    EXPECT_LT(ink(drawn.pixelColor(0, middle)), 0.05);
    EXPECT_LT(ink(drawn.pixelColor(drawn.width() - 1, middle)), 0.05);
}

// The backend's own general template is not offered a second time beside the "General" chip; the "Before we
// start" sheet names the minutes language "original" by its name; and the level meter keeps painting the levels
// that come while the sheet shows, under the sheet's scrim on the screen: its background and its bars are what
// the scrim makes of them (the picture is taken of the screen itself, as the user sees it, not drawn again).
TEST_F(RecordingScreenLook, TheChipsTheOptionsSheetAndTheMeterUnderIt)
{
    backend.on("GET", "/api/templates")
        .reply(200, {{"templates", {{{"id", "general"}, {"label", "General"}}, {{"id", "standup"}, {"label", "Stand-up"}},
                                    {{"id", "sales"}, {"label", "Sales call"}}}}});
    prefs->setString(QStringLiteral("preferred_language"), QStringLiteral("original"));
    processing_options::setCountdownTick(std::chrono::hours(1));
    RecordingScreen* screen = recordAWhile();
    ASSERT_FALSE(HasFailure());
    const AppLocalizations& t = app_l10n::current();
    QStringList templates;
    const QAbstractItemModel* chips = screen->findChild<toolkit::ChipStrip*>("templateChips")->model();
    for (int i = 0; i < chips->rowCount(); ++i)
        templates << chips->index(i, 0).data().toString();
    EXPECT_EQ(templates.count(t.templateGeneral()), 1) << templates.join(QLatin1Char('|')).toStdString();

    QCoro::Task<ProcessingOptions> asked = processing_options::askProcessingOptions(screen, t);
    ASSERT_TRUE(test::spinUntil([&] { return home->window->findChild<ProcessingOptionsSheet*>() != nullptr; }));
    for (int i = 0; i < 3; ++i)
        looktest::settle();
    auto* value = home->window->findChild<QLabel*>("minutesLanguageValue");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), t.originalLanguage());

    // Levels keep coming while the sheet shows, and the meter paints them; what reaches the screen is the meter
    // under the scrim.
    QWidget* meter = screen->findChild<QWidget*>("levelMeter");
    ASSERT_TRUE(meter);
    PaintCounter paints;
    meter->installEventFilter(&paints);
    for (int i = 0; i < 2 * RecordingScreen::kLevelHistory; ++i) {
        capture.script().emitLevel(i % 2 ? 0.9 : 0.1);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(test::spinUntil([&] { return paints.count >= 1; })) << paints.count;
    for (int i = 0; i < 3; ++i)
        looktest::settle();
    const QRect inWindow(meter->mapTo(home->window.get(), QPoint()), meter->size());
    const QImage shown = home->window->screen()->grabWindow(home->window->winId()).toImage();
    looktest::picture(home->window.get(), QStringLiteral("recording-options-sheet.png"));
    shown.save(QDir(qEnvironmentVariable("TESSALINE_SCREENSHOT_DIR", QDir::temp().filePath(QStringLiteral("shots"))))
                   .filePath(QStringLiteral("recording-options-sheet-screen.png")));
    ASSERT_FALSE(shown.isNull());
    const double ratio = shown.width() / double(home->window->width());
    const auto at = [&](QPoint p) { return shown.pixelColor(int(p.x() * ratio), int(p.y() * ratio)); };
    // The page beside the meter, and the meter's own background between its bars: both under the same scrim.
    // The band between the disc and the bars is the meter's background, repainted with every level.
    const int band = inWindow.top() + 212;
    const QColor beside = at(QPoint(inWindow.left() - 12, band));
    const QColor between = at(QPoint(inWindow.center().x(), band));
    EXPECT_LT(std::abs(toolkit::Theme::tone(beside) - toolkit::Theme::tone(between)), 4.0)
        << beside.name().toStdString() << " " << between.name().toStdString();
    // A bar, in the middle of the row of bars where every bar has ink, is the accent seen through the scrim, not
    // the accent itself.
    const toolkit::ColorRoles& c = toolkit::Theme::current().colors();
    const auto through = [&](const QColor& under) {
        const double a = 0.32;
        return QColor::fromRgbF(float(under.redF() * (1 - a) + c.scrim.redF() * a),
                                float(under.greenF() * (1 - a) + c.scrim.greenF() * a),
                                float(under.blueF() * (1 - a) + c.scrim.blueF() * a));
    };
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const double barsLeft = inWindow.left() + (meter->width() - (RecordingScreen::kLevelHistory * 6 - 3)) / 2.0;
    const int barsMiddle = inWindow.top() + 210 + 14 + 18;
    for (const int bar : {1, RecordingScreen::kLevelHistory / 2, RecordingScreen::kLevelHistory - 2}) {
        const QColor ink = at(QPoint(int(barsLeft + bar * 6 + 1.5), barsMiddle));
        EXPECT_LT(distance(ink, through(c.primary)), 24) << bar << " " << ink.name().toStdString() << " "
                                                         << through(c.primary).name().toStdString();
    }
    home->window->findChild<toolkit::Layer*>()->dismiss();
    processing_options::setCountdownTick(std::chrono::milliseconds(0));
}

} // namespace
