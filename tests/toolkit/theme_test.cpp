/*
 * Builds colour themes from a seed and checks their roles by numbers: contrast, lightness, hue and
 * distance from the seed. The four tests that do so read colours from Theme objects they never
 * apply, so nothing outlives them. The last two call apply, which changes the palette and current
 * theme for the whole process. They end by applying a default Theme, and the tests that follow
 * start from that one.
 */
#include "toolkit/controls.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

using toolkit::ColorRoles;
using toolkit::Theme;

// The members are pointers to ColorRoles fields, not colours, so one table serves whichever theme
// is at hand.
struct Pair
{
    const char* name;
    QColor ColorRoles::*fg;
    QColor ColorRoles::*bg;
};

// The text role comes first, its background second. primary stands on both sides: as a button's
// fill under onPrimary, and as text on surface.
const Pair kReadablePairs[] = {
    {"onPrimary/primary", &ColorRoles::onPrimary, &ColorRoles::primary},
    {"onPrimaryContainer/primaryContainer", &ColorRoles::onPrimaryContainer, &ColorRoles::primaryContainer},
    {"onSecondaryContainer/secondaryContainer", &ColorRoles::onSecondaryContainer, &ColorRoles::secondaryContainer},
    {"onTertiaryContainer/tertiaryContainer", &ColorRoles::onTertiaryContainer, &ColorRoles::tertiaryContainer},
    {"onError/error", &ColorRoles::onError, &ColorRoles::error},
    {"onErrorContainer/errorContainer", &ColorRoles::onErrorContainer, &ColorRoles::errorContainer},
    {"onSurface/surface", &ColorRoles::onSurface, &ColorRoles::surface},
    {"onSurfaceVariant/surfaceContainerHighest", &ColorRoles::onSurfaceVariant, &ColorRoles::surfaceContainerHighest},
    {"primary/surface", &ColorRoles::primary, &ColorRoles::surface},
    {"inverseOnSurface/inverseSurface", &ColorRoles::inverseOnSurface, &ColorRoles::inverseSurface},
    {"inversePrimary/inverseSurface", &ColorRoles::inversePrimary, &ColorRoles::inverseSurface},
};

// The app's seed and seeds that stress the palette: saturated red and yellow (whose light tones leave
// sRGB's gamut early), a cyan, a grey without hue and a near-black.
const QRgb kSeeds[] = {Theme::kSeed, 0xFFE53935, 0xFFFFD600, 0xFF00BCD4, 0xFF808080, 0xFF0A0A0A};

// Six seeds, two schemes and eleven pairs make 132 checks.
TEST(Theme, EveryTextRoleIsReadableOnItsBackgroundForEverySeedInLightAndDark)
{
    for (QRgb seed : kSeeds) {
        for (bool dark : {false, true}) {
            const Theme theme(QColor::fromRgba(seed), dark);
            for (const Pair& pair : kReadablePairs) {
                const double ratio = Theme::contrast(theme.colors().*pair.fg, theme.colors().*pair.bg);
                // 4.5 is the WCAG AA minimum for text of normal size. EXPECT lets the loops go on,
                // so one run names each failing pair with its seed in hex, as kSeeds writes it.
                EXPECT_GE(ratio, 4.5) << pair.name << " seed " << std::hex << seed << (dark ? " dark" : " light");
            }
        }
    }
}

TEST(Theme, LightAndDarkSwapLightnessButKeepTheSeedsHue)
{
    const QColor seed = QColor::fromRgb(Theme::kSeed);
    const Theme light(seed, false), dark(seed, true);
    EXPECT_GT(Theme::tone(light.colors().surface), 95);
    EXPECT_LT(Theme::tone(dark.colors().surface), 10);
    // The primaries go the opposite way to the surfaces: the light scheme's is the darker of the
    // two.
    EXPECT_LT(Theme::tone(light.colors().primary), Theme::tone(dark.colors().primary));
    for (const Theme* theme : {&light, &dark}) {
        for (QColor role : {theme->colors().primary, theme->colors().primaryContainer,
                            theme->colors().onPrimaryContainer, theme->colors().secondaryContainer}) {
            // Hue is an angle, so the shorter way round counts: 350 and 10 are 340 apart by
            // subtraction, but min(340, 20) gives 20. hsvHue is -1 for a grey, so this check needs
            // colours that have a hue.
            const int distance = std::abs(role.hsvHue() - seed.hsvHue());
            EXPECT_LE(std::min(distance, 360 - distance), 25) << role.name().toStdString();
        }
    }
}

TEST(Theme, LightPrimaryIsTheSeedItselfSoTheAccentMatchesTheBrand)
{
    const Theme light(QColor::fromRgb(Theme::kSeed), false);
    const QColor primary = light.colors().primary, seed = QColor::fromRgb(Theme::kSeed);
    // The match is within 8 of 255 on each channel, not exact equality.
    EXPECT_LE(std::abs(primary.red() - seed.red()), 8) << primary.name().toStdString();
    EXPECT_LE(std::abs(primary.green() - seed.green()), 8) << primary.name().toStdString();
    EXPECT_LE(std::abs(primary.blue() - seed.blue()), 8) << primary.name().toStdString();
}

TEST(Theme, SurfaceContainersStepTowardsTheEyeInBothSchemes)
{
    for (bool dark : {false, true}) {
        const Theme theme(QColor::fromRgb(Theme::kSeed), dark);
        const ColorRoles& c = theme.colors();
        const QColor steps[] = {c.surfaceContainerLowest, c.surfaceContainerLow, c.surfaceContainer,
                                c.surfaceContainerHigh, c.surfaceContainerHighest};
        // Starts at 1 because each step is compared with the one before; the bound 5 has to follow
        // the length of steps.
        for (int i = 1; i < 5; ++i) {
            // Light containers darken as they rise; dark ones lighten.
            const double before = Theme::tone(steps[i - 1]), after = Theme::tone(steps[i]);
            // The subtraction is turned round by scheme so that a right step is positive: light
            // tones 96 then 94 give 2, and so do dark tones 10 then 12. Equal neighbours give 0
            // and fail.
            EXPECT_GT(dark ? after - before : before - after, 1.0) << (dark ? "dark " : "light ") << i;
        }
    }
}

TEST(Theme, ApplyingMakesItTheApplicationsPaletteAndCurrentTheme)
{
    // Needs a QApplication created before the tests run.
    auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
    const Theme dark(QColor::fromRgb(Theme::kSeed), true);
    dark.apply(app);
    EXPECT_TRUE(Theme::current().dark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), dark.colors().surface);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), dark.colors().primary);
    Theme().apply(app);
    EXPECT_FALSE(Theme::current().dark());
}

TEST(Theme, ButtonKindsAreFilledWithTheirRolesInBothSchemes)
{
    auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
    using Variant = toolkit::Button::Variant;
    struct Case
    {
        Variant variant;
        QColor ColorRoles::*fill;
    };
    const Case cases[] = {
        {Variant::Filled, &ColorRoles::primary},
        {Variant::Tonal, &ColorRoles::secondaryContainer},
        {Variant::Danger, &ColorRoles::error},
    };
    for (bool dark : {false, true}) {
        const Theme theme(QColor::fromRgb(Theme::kSeed), dark);
        // Applied before the button is built: the button is handed no theme, so its colours come
        // from the applied one.
        theme.apply(app);
        for (const Case& c : cases) {
            toolkit::Button button(c.variant, QStringLiteral("Record"));
            button.resize(160, 40);
            // grab paints the button although it is not shown.
            const QImage picture = button.grab().toImage();
            // Beside the text, inside the rounded end.
            const QColor seen = picture.pixelColor(12, picture.height() / 2);
            const QColor wanted = theme.colors().*c.fill;
            // The three channel differences are added up: 2 + 2 + 2 still passes, a single channel
            // off by 7 does not.
            EXPECT_LE(std::abs(seen.red() - wanted.red()) + std::abs(seen.green() - wanted.green()) +
                          std::abs(seen.blue() - wanted.blue()),
                      6)
                << int(c.variant) << (dark ? " dark " : " light ") << seen.name().toStdString() << " wanted "
                << wanted.name().toStdString();
        }
    }
    // Leaves the default theme behind instead of the dark one from the last round.
    Theme().apply(app);
}

} // namespace
