// test-env: xvfb
// The settings screen and the letterhead sheet drawn by a real X server, light, dark and right to left: every
// text shows whole and readable, and the pictures are kept (look.h) for the README.
#include "settings_fixture.h"

#include "app/l10n/l10n.h"
#include "app/settings/letterhead_sheet.h"
#include "support/look.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using namespace settingstest;

// The fixture's profile with a complete letterhead, so the letterhead tile has its longest kind of
// subtitle to fit, "Velmora Labs · logo · color", and the sheet opens with saved values.
Json lookProfile()
{
    Json me = kProfile;
    me.update({{"brand_name", "Velmora Labs"}, {"brand_logo", true}, {"brand_color", "#0EA5E9"},
               {"brand_line", "Prepared by Ann · Velmora Labs"}});
    return me;
}

class SettingsLook : public SettingsTest
{
protected:
    // The theme and the layout direction belong to the application, not to the window, so they
    // would carry over into later tests. Restoring them here also covers a test that an ASSERT
    // ended early. This runs before the base destructor closes the window.
    ~SettingsLook() override
    {
        toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(*qApp);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Sets the theme, the reminder status and the preference before open() builds the screen, so
    // that they are in place from its first read.
    void show(bool dark)
    {
        toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), dark).apply(*qApp);
        // The meeting starts the day after the fixture clock's date and is the first of three, so
        // the reminder text has a weekday and "(+2 more)" to fit in.
        status = Json{{"state", "scheduled"}, {"title", "Weekly product sync"}, {"count", 3},
                      {"startMs", QDateTime(QDate(2026, 3, 11), QTime(9, 30)).toMSecsSinceEpoch()}};
        prefs->setBool("meeting_reminders", true);
        open(lookProfile());
        window->window->resize(460, 900);
        for (int i = 0; i < 3; ++i)
            looktest::settle();
    }
    // Read from the current theme at each call, so it is right only after show() has applied the
    // theme.
    QColor background() const { return toolkit::Theme::current().colors().surface; }

    // Every text of the screen whole and readable: checked in a window tall enough to show the whole list,
    // which scrolls in the pictures.
    void expectAllWholeAndReadable()
    {
        window->window->resize(460, 2400);
        for (int i = 0; i < 3; ++i)
            looktest::settle();
        // Measured at the tall size. The 900 pixel height is put back afterwards because the
        // pictures are taken at that size.
        looktest::expectWholeAndReadable(window->window.get(), screen, background());
        window->window->resize(460, 900);
        for (int i = 0; i < 3; ++i)
            looktest::settle();
    }
};

TEST_F(SettingsLook, TheScreenInLightAndDark)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        show(dark);
        expectAllWholeAndReadable();
        looktest::picture(window->window.get(), dark ? "settings-dark.png" : "settings-light.png");
        // The lower groups, scrolled into view.
        auto* scroll = screen->findChild<QScrollArea*>();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        looktest::settle();
        looktest::picture(window->window.get(), dark ? "settings-dark-end.png" : "settings-light-end.png");
        // The next round's open() builds a new window and screen; until then the screen pointer
        // must not be used.
        window.reset();
    }
}

TEST_F(SettingsLook, TheLetterheadSheet)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        show(dark);
        click(tile("letterhead"));
        // The click only asks for the sheet, so the test waits until it exists before looking it
        // up and measuring it.
        ASSERT_TRUE(test::spinUntil([&] { return window->window->findChild<LetterheadSheet*>() != nullptr; }));
        looktest::settle();
        auto* sheet = window->window->findChild<LetterheadSheet*>();
        // The sheet is checked against a different surface color from the one background() gives
        // for the screen.
        looktest::expectWholeAndReadable(window->window.get(), sheet,
                                         toolkit::Theme::current().colors().surfaceContainerLow);
        looktest::picture(window->window.get(), dark ? "letterhead-dark.png" : "letterhead-light.png");
        window.reset();
    }
}

TEST_F(SettingsLook, RightToLeftAndLongWords)
{
    for (const char* tag : looktest::kLanguages) {
        SCOPED_TRACE(tag);
        const std::shared_ptr<const AppLocalizations> catalogue = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QString::fromLatin1(tag)));
        // The language is set before show() builds the screen, so the new screen's texts come from
        // this catalogue.
        app_l10n::set(catalogue);
        l10n::applyToApplication(*catalogue);
        show(false);
        expectAllWholeAndReadable();
        // Every language is checked, but pictures are kept for Arabic and German only.
        if (QString::fromLatin1(tag) == "ar" || QString::fromLatin1(tag) == "de")
            looktest::picture(window->window.get(), QStringLiteral("l10n-%1-settings.png").arg(QString::fromLatin1(tag)));
        window.reset();
    }
    app_l10n::set(en);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace
