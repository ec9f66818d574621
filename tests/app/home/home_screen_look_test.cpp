// test-env: xvfb
// The home screen drawn by a real X server, light and dark, with a list that shows every kind of row: its texts
// show whole and readable, and the pictures are kept as home-light.png and home-dark.png (look.h).
#include "home_screen_fixture.h"

#include "app/home/home_drafts.h"
#include "app/home/home_view.h"
#include "app/home/home_widgets.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"
#include "app/common/app_l10n.h"
#include "app/backend/account_files.h"
#include "support/look.h"

#include "platform/iso_time.h"

#include "toolkit/theme.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using namespace homescreentest;

class HomeScreenLook : public HomeTest
{
protected:
    void fill()
    {
        const char* titles[] = {"Weekly product sync",   "Client kickoff — Brindova", "1:1 with Maya",
                                "Design review",         "Quarterly planning",        "Hiring panel debrief",
                                "Standup",               "Budget follow-up",          "Vendor call",
                                "Onboarding session",    "Roadmap workshop",          "Sales pipeline review",
                                "Support escalation",    "Offsite logistics",         "Board prep",
                                "Interview: backend",    "Retro",                     "Partner update",
                                "Marketing sync",        "Legal check-in"};
        for (int i = 0; i < 20; ++i) {
            const QDateTime start = clock->now().addSecs(-3600 * (3 + 7 * i));
            Json m = meeting("m" + std::to_string(i), iso_time::format(start).toStdString(),
                             {{"title", titles[i]}, {"duration_sec", 600 + 317 * i}});
            serverMeetings.push_back(std::move(m));
        }
        serverMeetings[0]["status"] = "processing";
        serverMeetings[0]["eta_seconds"] = 260;
        serverMeetings[0].erase("title");
        serverMeetings[1]["bookmarked"] = true;
        serverMeetings[1]["folder_id"] = "f1";
        serverMeetings[1]["folder_auto"] = true;
        serverMeetings[2]["folder_suggested"] = "f2";
        serverMeetings[3]["status"] = "error";
        serverMeetings[3]["error"] = "The recording had no speech.";
        serverMeetings[4]["parent_id"] = "m7";
        serverMeetings[5]["billed_team_id"] = "t1";
        serverFolders = Json::array({{{"id", "f1"}, {"name", "Clients"}}, {{"id", "f2"}, {"name", "Hiring"}},
                                     {{"id", "f3"}, {"name", "Planning"}}});
        tips = Json::array({{{"id", "abc"}, {"text", "Tap a speaker's name to tell us who they are."}, {"route", "tasks"}}});
        backend.on("GET", "/api/teams").reply(200, {{"teams", Json::array({{{"id", "t1"}, {"name", "Sales"}}})}});
    }

    // The home screen opened in the language and laid out at the look tests' size; answers the catalogue.
    std::shared_ptr<const AppLocalizations> openIn(const QString& tag)
    {
        std::shared_ptr<const AppLocalizations> catalogue = looktest::useLanguage(tag);
        openLoaded();
        window->resize(460, 900);
        for (int i = 0; i < 3; ++i)
            looktest::settle();
        return catalogue;
    }

    QImage shoot(bool dark)
    {
        toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), dark).apply(*qApp);
        window->update();
        // The widgets made again for the new theme lay themselves out over a few turns of the event loop.
        for (int i = 0; i < 3; ++i)
            looktest::settle();
        looktest::expectWholeAndReadable(window, home, toolkit::Theme::current().colors().surface);
        looktest::picture(window, dark ? QStringLiteral("home-dark.png") : QStringLiteral("home-light.png"));
        return window->grab().toImage();
    }
};

TEST_F(HomeScreenLook, TheListDrawsInLightAndDark)
{
    fill();
    // The signed-in account's unsent recordings.
    const QString recordings = account_files::recordingsFolder();
    QDir().mkpath(recordings);
    QFile draft(recordings + QStringLiteral("/1772445600000.m4a"));
    ASSERT_TRUE(draft.open(QIODevice::WriteOnly));
    draft.write("audio");
    draft.close();
    toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(*qApp);
    // The draft's automatic upload fails at once, so its row shows the recording waiting for a tap.
    backend.on("POST", "/api/meetings").reply(500, Json::object());
    openLoaded();
    window->resize(460, 900);
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("POST", "/api/meetings") == 1; }));
    ASSERT_TRUE(test::spinUntil([&] { return state()->homeDrafts().draftProgress().isEmpty(); }));
    ASSERT_EQ(rowTitles().size(), 19);  // a follow-up shares its row with the meeting it follows

    HomeListView* list = view()->list();
    int draftRow = -1;
    for (int i = 0; i < view()->model()->rowCount(); ++i) {
        if (view()->model()->row(i).kind == HomeRow::Kind::Draft)
            draftRow = i;
    }
    ASSERT_GE(draftRow, 0);
    QWidget* const draftCard = list->indexWidget(view()->model()->index(draftRow, 0));
    const auto* tile = draftCard->findChild<DraftTile*>();
    ASSERT_NE(tile, nullptr);
    const auto badgeColour = [&] {
        const QPoint onDisc(tile->badge()->width() / 2, tile->badge()->height() - 5);
        return tile->badge()->grab().toImage().pixelColor(onDisc).rgb();
    };

    const QImage light = shoot(false);
    EXPECT_EQ(badgeColour(), toolkit::Theme::current().colors().errorContainer.rgb());
    const QImage dark = shoot(true);
    ASSERT_EQ(light.size(), QSize(460, 900));
    // The two themes differ where the page shows its background.
    EXPECT_NE(light.pixelColor(230, 880), dark.pixelColor(230, 880));
    // The draft's row keeps its widgets and paints them in the new theme.
    EXPECT_EQ(list->indexWidget(view()->model()->index(draftRow, 0)), draftCard);
    EXPECT_EQ(badgeColour(), toolkit::Theme::current().colors().errorContainer.rgb());

    // No row shows under the floating buttons, wherever the list is scrolled; at its end the last row shows whole.
    QWidget* bar = view()->bottomBar();
    ASSERT_TRUE(bar->isVisible());
    const auto rowsUnderTheBar = [&] {
        QStringList under;
        const QRect shown = list->viewport()->rect();
        for (int i = 0; i < view()->model()->rowCount(); ++i) {
            const QRect visible = list->rowRect(i) & shown;
            if (!visible.isEmpty() && QRect(list->viewport()->mapTo(view(), visible.topLeft()), visible.size())
                                          .intersects(bar->geometry()))
                under << QString::number(i);
        }
        return under;
    };
    EXPECT_EQ(rowsUnderTheBar(), QStringList());
    list->scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(rowsUnderTheBar(), QStringList());
    int last = view()->model()->rowCount() - 1;
    while (last > 0 && view()->model()->row(last).kind != HomeRow::Kind::Meeting)
        --last;
    EXPECT_TRUE(list->viewport()->rect().contains(list->rowRect(last)));
    toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(*qApp);
}

TEST_F(HomeScreenLook, TheEmptyHomeShowsItsTextsWhole)
{
    toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(*qApp);
    openLoaded();
    window->resize(460, 900);
    for (int i = 0; i < 3; ++i)
        looktest::settle();
    ASSERT_TRUE(rowTitles().isEmpty());
    looktest::expectWholeAndReadable(window, home, toolkit::Theme::current().colors().surface);
}

// The import hint under the empty home is exactly as wide as its longest line. In Arabic, in the font fontconfig
// gives an Arabic desktop (DejaVu Sans), its first line was drawn past the label's left edge and its last letter
// cut off: no ink may touch the label's sides.
TEST_F(HomeScreenLook, TheImportHintShowsWholeInArabic)
{
    const struct KeepFont
    {
        QFont font = QApplication::font();
        ~KeepFont()
        {
            QApplication::setFont(font);
            app_l10n::set(nullptr);
            QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        }
    } keep;
    toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(*qApp);
    QFont font = QApplication::font();
    font.setFamily(QStringLiteral("DejaVu Sans"));
    QApplication::setFont(font);
    const std::shared_ptr<const AppLocalizations> catalogue = openIn(QStringLiteral("ar"));
    QLabel* hint = nullptr;
    for (QLabel* label : home->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == catalogue->emptyImportHint())
            hint = label;
    ASSERT_TRUE(hint);
    const auto [left, right] = looktest::inkColumns(hint);
    EXPECT_GT(left, 0);
    EXPECT_LT(right, hint->width() - 1);
}

TEST_F(HomeScreenLook, EachLanguageShowsItsTextsWhole)
{
    toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(*qApp);
    fill();
    for (const char* tag : looktest::kLanguages) {
        SCOPED_TRACE(tag);
        openIn(QString::fromLatin1(tag));
        looktest::expectWholeAndReadable(window, home, toolkit::Theme::current().colors().surface);
        looktest::picture(window, QStringLiteral("l10n-%1-home.png").arg(QString::fromLatin1(tag)));
        close();
    }
    app_l10n::set(nullptr);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// More folders than the row holds: the end of the strip where chips lie beyond it fades into the page, so no chip
// looks hidden behind "New" and the row tells that it scrolls; scrolled to its end, the fade moves to its start.
TEST_F(HomeScreenLook, TheFolderRowFadesWhereItScrolls)
{
    fill();
    serverFolders = Json::array({{{"id", "f1"}, {"name", "Clients"}}, {{"id", "f2"}, {"name", "Hiring"}},
                                 {{"id", "f3"}, {"name", "Planning"}}, {{"id", "f4"}, {"name", "Board meetings"}},
                                 {{"id", "f5"}, {"name", "Recruiting"}}});
    for (const char* tag : {"en", "ar"}) {
        SCOPED_TRACE(tag);
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(dark ? "dark" : "light");
            toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), dark).apply(*qApp);
            openIn(QString::fromLatin1(tag));
            FolderChipRow* row = view()->chipRow();
            ASSERT_TRUE(row);
            toolkit::ChipStrip* strip = row->strip();
            QScrollBar* bar = strip->horizontalScrollBar();
            ASSERT_GT(bar->maximum(), 0);
            const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
            // The outermost columns of one end of the strip, as the window shows them: all page, no chip.
            const auto endIsPage = [&](bool rightEnd) {
                for (int i = 0; i < 3; ++i)
                    looktest::settle();
                const QImage shot = window->grab().toImage();
                const QColor page = toolkit::Theme::current().colors().surface;
                const QPoint origin = strip->mapTo(window, QPoint());
                const int x0 = rightEnd ? origin.x() + strip->width() - 4 : origin.x();
                double worst = 0;
                for (int y = origin.y(); y < origin.y() + strip->height(); ++y)
                    for (int x = x0; x < x0 + 4; ++x)
                        worst = std::max(worst, std::abs(toolkit::Theme::tone(shot.pixelColor(x, y)) - toolkit::Theme::tone(page)));
                return worst < 3.0;
            };
            bar->setValue(bar->minimum());
            EXPECT_TRUE(endIsPage(!rtl));
            looktest::picture(window, QStringLiteral("home-folders-%1-%2.png").arg(QString::fromLatin1(tag), dark ? "dark" : "light"));
            bar->setValue(bar->maximum());
            EXPECT_TRUE(endIsPage(rtl));
            close();
        }
    }
    toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(*qApp);
    app_l10n::set(nullptr);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace
