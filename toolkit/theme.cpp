#include "toolkit/theme.h"

#include "toolkit/style.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace toolkit {

namespace {

// --- colour science: sRGB, OKLab, CIE L* ------------------------------------------------------------

double toLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double fromLinear(double c)
{
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

struct Linear
{
    double r, g, b;
};

Linear linearOf(const QColor& c)
{
    return {toLinear(c.redF()), toLinear(c.greenF()), toLinear(c.blueF())};
}

double luminance(const Linear& c)
{
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

double lstarFromY(double y)
{
    return y > 216.0 / 24389.0 ? 116.0 * std::cbrt(y) - 16.0 : y * 24389.0 / 27.0;
}

double yFromLstar(double l)
{
    return l > 8.0 ? std::pow((l + 16.0) / 116.0, 3.0) : l * 27.0 / 24389.0;
}

struct OkLch
{
    double l, c, h; // h in degrees
};

OkLch okLchOf(const QColor& color)
{
    const Linear lin = linearOf(color);
    const double l = std::cbrt(0.4122214708 * lin.r + 0.5363325363 * lin.g + 0.0514459929 * lin.b);
    const double m = std::cbrt(0.2119034982 * lin.r + 0.6806995451 * lin.g + 0.1073969566 * lin.b);
    const double s = std::cbrt(0.0883024619 * lin.r + 0.2817188376 * lin.g + 0.6299787005 * lin.b);
    const double L = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
    const double a = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
    const double b = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
    double h = std::atan2(b, a) * 180.0 / M_PI;
    if (h < 0)
        h += 360.0;
    return {L, std::hypot(a, b), h};
}

Linear linearOfOkLab(double L, double a, double b)
{
    auto cube = [](double v) { return v * v * v; };
    const double l = cube(L + 0.3963377774 * a + 0.2158037573 * b);
    const double m = cube(L - 0.1055613458 * a - 0.0638541728 * b);
    const double s = cube(L - 0.0894841775 * a - 1.2914855480 * b);
    return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

// The a and b of OKLab for a chroma and a hue in degrees.
std::pair<double, double> okLabAxes(double c, double hueDeg)
{
    const double hr = hueDeg * M_PI / 180.0;
    return {c * std::cos(hr), c * std::sin(hr)};
}

Linear linearOfOkLch(double L, double c, double hueDeg)
{
    const auto [a, b] = okLabAxes(c, hueDeg);
    return linearOfOkLab(L, a, b);
}

bool inGamut(const Linear& c)
{
    constexpr double eps = 1e-7;
    return c.r >= -eps && c.r <= 1 + eps && c.g >= -eps && c.g <= 1 + eps && c.b >= -eps && c.b <= 1 + eps;
}

// The OKLab lightness at which a colour of this hue and chroma has the wanted luminance.
double lightnessFor(double targetY, double c, double hue)
{
    // The hue's axes once for all forty steps, not once a step.
    const auto [a, b] = okLabAxes(c, hue);
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        if (luminance(linearOfOkLab(mid, a, b)) < targetY)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

QColor colorOf(const Linear& c)
{
    auto channel = [](double v) { return std::clamp(fromLinear(std::clamp(v, 0.0, 1.0)), 0.0, 1.0); };
    return QColor::fromRgbF(float(channel(c.r)), float(channel(c.g)), float(channel(c.b)));
}

QString css(const QColor& c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// A colour with a translucent layer of another on top (the state layer of hover, press, disabled).
QColor over(const QColor& base, const QColor& layer, double amount)
{
    return QColor::fromRgbF(float(base.redF() * (1 - amount) + layer.redF() * amount),
                            float(base.greenF() * (1 - amount) + layer.greenF() * amount),
                            float(base.blueF() * (1 - amount) + layer.blueF() * amount));
}

// The theme applied last. Made from the first theme applied, or from the default seed when a widget asks before
// any is applied: working out a theme's colours takes a millisecond or more, and at a start the default's would
// be worked out only to be replaced by the theme applied a moment later.
Theme& currentTheme(const Theme* first = nullptr)
{
    static Theme theme = first ? *first : Theme();
    return theme;
}

} // namespace

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QFont sizedFont(QFont base, int pixelSize, QFont::Weight weight)
{
    base.setPixelSize(pixelSize);
    base.setWeight(weight);
    return base;
}

QColor TonalPalette::tone(double t) const
{
    if (t <= 0)
        return QColor(0, 0, 0);
    if (t >= 100)
        return QColor(255, 255, 255);
    const double targetY = yFromLstar(t);
    // The most chroma (up to the wanted one) that sRGB can show at this tone.
    auto at = [&](double c) { return linearOfOkLch(lightnessFor(targetY, c, hue), c, hue); };
    if (Linear full = at(chroma); inGamut(full))
        return colorOf(full);
    double lo = 0.0, hi = chroma;
    for (int i = 0; i < 30; ++i) {
        const double mid = (lo + hi) / 2;
        if (inGamut(at(mid)))
            lo = mid;
        else
            hi = mid;
    }
    return colorOf(at(lo));
}

Theme::Theme(QColor seed, bool dark) : seed_(seed), dark_(dark)
{
    const OkLch s = okLchOf(seed);
    const TonalPalette primary{s.h, std::max(s.c, 0.10)};
    const TonalPalette secondary{s.h, 0.045};
    const TonalPalette tertiary{std::fmod(s.h + 60.0, 360.0), 0.08};
    const TonalPalette neutral{s.h, 0.012};
    const TonalPalette neutralVariant{s.h, 0.025};
    const TonalPalette error{27.0, 0.19};

    ColorRoles& c = colors_;
    // Light reads dark text on pale surfaces; dark swaps the tones around the middle.
    auto pick = [dark](double light, double darkTone) { return dark ? darkTone : light; };
    c.primary = primary.tone(pick(40, 80));
    c.onPrimary = primary.tone(pick(100, 20));
    c.primaryContainer = primary.tone(pick(90, 30));
    c.onPrimaryContainer = primary.tone(pick(10, 90));
    c.inversePrimary = primary.tone(pick(80, 40));
    c.secondary = secondary.tone(pick(40, 80));
    c.onSecondary = secondary.tone(pick(100, 20));
    c.secondaryContainer = secondary.tone(pick(90, 30));
    c.onSecondaryContainer = secondary.tone(pick(10, 90));
    c.tertiary = tertiary.tone(pick(40, 80));
    c.onTertiary = tertiary.tone(pick(100, 20));
    c.tertiaryContainer = tertiary.tone(pick(90, 30));
    c.onTertiaryContainer = tertiary.tone(pick(10, 90));
    c.error = error.tone(pick(40, 80));
    c.onError = error.tone(pick(100, 20));
    c.errorContainer = error.tone(pick(90, 30));
    c.onErrorContainer = error.tone(pick(10, 90));
    c.surface = neutral.tone(pick(98, 6));
    c.surfaceDim = neutral.tone(pick(87, 6));
    c.surfaceBright = neutral.tone(pick(98, 24));
    c.surfaceContainerLowest = neutral.tone(pick(100, 4));
    c.surfaceContainerLow = neutral.tone(pick(96, 10));
    c.surfaceContainer = neutral.tone(pick(94, 12));
    c.surfaceContainerHigh = neutral.tone(pick(92, 17));
    c.surfaceContainerHighest = neutral.tone(pick(90, 22));
    c.onSurface = neutral.tone(pick(10, 90));
    c.onSurfaceVariant = neutralVariant.tone(pick(30, 80));
    c.outline = neutralVariant.tone(pick(50, 60));
    c.outlineVariant = neutralVariant.tone(pick(80, 30));
    c.inverseSurface = neutral.tone(pick(20, 90));
    c.inverseOnSurface = neutral.tone(pick(95, 20));
    c.scrim = neutral.tone(0);
    c.shadow = neutral.tone(0);
}

double Theme::contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(linearOf(a)), lb = luminance(linearOf(b));
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double Theme::tone(const QColor& c)
{
    return lstarFromY(luminance(linearOf(c)));
}

QPalette Theme::palette() const
{
    const ColorRoles& c = colors_;
    QPalette p;
    auto set = [&p](QPalette::ColorRole role, const QColor& active, const QColor& disabled) {
        p.setColor(QPalette::Active, role, active);
        p.setColor(QPalette::Inactive, role, active);
        p.setColor(QPalette::Disabled, role, disabled);
    };
    const QColor disabledText = over(c.surface, c.onSurface, 0.38);
    set(QPalette::Window, c.surface, c.surface);
    set(QPalette::WindowText, c.onSurface, disabledText);
    set(QPalette::Base, dark_ ? c.surfaceContainerLow : c.surfaceContainerLowest, c.surface);
    set(QPalette::AlternateBase, c.surfaceContainerLow, c.surfaceContainerLow);
    set(QPalette::ToolTipBase, c.inverseSurface, c.inverseSurface);
    set(QPalette::ToolTipText, c.inverseOnSurface, c.inverseOnSurface);
    set(QPalette::PlaceholderText, c.onSurfaceVariant, disabledText);
    set(QPalette::Text, c.onSurface, disabledText);
    set(QPalette::Button, c.surfaceContainerHigh, over(c.surface, c.onSurface, 0.12));
    set(QPalette::ButtonText, c.onSurface, disabledText);
    set(QPalette::BrightText, c.onError, c.onError);
    set(QPalette::Light, c.surfaceContainerLowest, c.surfaceContainerLowest);
    set(QPalette::Midlight, c.surfaceContainerHigh, c.surfaceContainerHigh);
    set(QPalette::Mid, c.outlineVariant, c.outlineVariant);
    set(QPalette::Dark, c.outline, c.outline);
    set(QPalette::Shadow, c.shadow, c.shadow);
    set(QPalette::Highlight, c.primary, over(c.surface, c.onSurface, 0.12));
    set(QPalette::HighlightedText, c.onPrimary, disabledText);
    set(QPalette::Link, c.primary, disabledText);
    set(QPalette::LinkVisited, c.tertiary, disabledText);
    return p;
}

QString Theme::styleSheet() const
{
    const ColorRoles& c = colors_;
    const Metrics& m = metrics_;
    const QColor disabledFill = withAlpha(c.onSurface, 0.12);
    const QColor disabledText = withAlpha(c.onSurface, 0.38);
    QString s;
    auto rule = [&s](const QString& selector, const QString& body) {
        s += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    };
    auto arg = [](QString text, std::initializer_list<QString> values) {
        for (const QString& v : values)
            text = text.arg(v);
        return text;
    };
    const QString px = QStringLiteral("%1px");
    auto n = [&px](int v) { return px.arg(v); };

    // Buttons. A plain QPushButton is the tonal kind; Button sets the variant it stands for.
    rule(QStringLiteral("QPushButton"),
         arg(QStringLiteral("min-height: %1; padding: 0 %2; border: none; border-radius: %3; font-weight: 600;"
                            " background: %4; color: %5;"),
             {n(m.controlHeight), n(m.gapXxl), n(m.controlHeight / 2), css(c.secondaryContainer),
              css(c.onSecondaryContainer)}));
    rule(QStringLiteral("QPushButton:hover"),
         QStringLiteral("background: %1;").arg(css(over(c.secondaryContainer, c.onSecondaryContainer, 0.08))));
    rule(QStringLiteral("QPushButton:pressed"),
         QStringLiteral("background: %1;").arg(css(over(c.secondaryContainer, c.onSecondaryContainer, 0.12))));
    rule(QStringLiteral("QPushButton:disabled"),
         arg(QStringLiteral("background: %1; color: %2;"), {css(disabledFill), css(disabledText)}));

    rule(QStringLiteral("QPushButton[variant=\"filled\"]"),
         arg(QStringLiteral("background: %1; color: %2;"), {css(c.primary), css(c.onPrimary)}));
    rule(QStringLiteral("QPushButton[variant=\"filled\"]:hover"),
         QStringLiteral("background: %1;").arg(css(over(c.primary, c.onPrimary, 0.08))));
    rule(QStringLiteral("QPushButton[variant=\"filled\"]:pressed"),
         QStringLiteral("background: %1;").arg(css(over(c.primary, c.onPrimary, 0.12))));
    rule(QStringLiteral("QPushButton[variant=\"danger\"]"),
         arg(QStringLiteral("background: %1; color: %2;"), {css(c.error), css(c.onError)}));
    rule(QStringLiteral("QPushButton[variant=\"danger\"]:hover"),
         QStringLiteral("background: %1;").arg(css(over(c.error, c.onError, 0.08))));
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]"),
         arg(QStringLiteral("background: transparent; color: %1; border: 1px solid %2;"),
             {css(c.primary), css(c.outline)}));
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]:checked"),
         arg(QStringLiteral("background: %1; color: %2; border-color: %1;"),
             {css(c.secondaryContainer), css(c.onSecondaryContainer)}));
    rule(QStringLiteral("QPushButton[variant=\"text\"], QDialogButtonBox QPushButton"),
         arg(QStringLiteral("background: transparent; color: %1; padding: 0 %2;"), {css(c.primary), n(m.gapM)}));
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]:hover, QPushButton[variant=\"text\"]:hover,"
                        " QDialogButtonBox QPushButton:hover"),
         QStringLiteral("background: %1;").arg(css(withAlpha(c.primary, 0.08))));
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]:pressed, QPushButton[variant=\"text\"]:pressed,"
                        " QDialogButtonBox QPushButton:pressed"),
         QStringLiteral("background: %1;").arg(css(withAlpha(c.primary, 0.12))));
    rule(QStringLiteral("QPushButton[variant=\"filled\"]:disabled, QPushButton[variant=\"danger\"]:disabled"),
         arg(QStringLiteral("background: %1; color: %2;"), {css(disabledFill), css(disabledText)}));
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]:disabled, QPushButton[variant=\"text\"]:disabled,"
                        " QDialogButtonBox QPushButton:disabled"),
         arg(QStringLiteral("background: transparent; color: %1; border-color: %2;"),
             {css(disabledText), css(disabledFill)}));

    // Icon buttons: round, a state layer on hover and press.
    rule(QStringLiteral("QToolButton"),
         arg(QStringLiteral("border: none; border-radius: %1; padding: %2; background: transparent; color: %3;"),
             {n(m.iconButtonSize / 2), n(m.gapS), css(c.onSurfaceVariant)}));
    rule(QStringLiteral("QToolButton:hover"), QStringLiteral("background: %1;").arg(css(withAlpha(c.onSurface, 0.08))));
    rule(QStringLiteral("QToolButton:pressed, QToolButton:checked"),
         QStringLiteral("background: %1;").arg(css(withAlpha(c.onSurface, 0.12))));
    rule(QStringLiteral("QToolButton::menu-indicator"), QStringLiteral("image: none; width: 0;"));

    // Text fields: outlined, rounded; the outline thickens in the accent colour while typing.
    const QString fields = QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox");
    rule(fields,
         arg(QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: %4; padding: 0 %5;"
                            " min-height: %6; selection-background-color: %7; selection-color: %8;"),
             {css(dark_ ? c.surfaceContainerLow : c.surfaceContainerLowest), css(c.onSurface), css(c.outline),
              n(m.radiusM), n(m.gapM), n(m.controlHeight + 4), css(c.primary), css(c.onPrimary)}));
    rule(QStringLiteral("QPlainTextEdit, QTextEdit"), QStringLiteral("padding: %1;").arg(n(m.gapS)));
    rule(QStringLiteral("QLineEdit:hover, QPlainTextEdit:hover, QTextEdit:hover, QAbstractSpinBox:hover,"
                        " QComboBox:hover"),
         QStringLiteral("border-color: %1;").arg(css(c.onSurface)));
    rule(QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus,"
                        " QComboBox:focus"),
         arg(QStringLiteral("border: 2px solid %1; padding: 0 %2;"), {css(c.primary), n(m.gapM - 1)}));
    rule(QStringLiteral("QPlainTextEdit:focus, QTextEdit:focus"), QStringLiteral("padding: %1;").arg(n(m.gapS - 1)));
    rule(QStringLiteral("QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled,"
                        " QAbstractSpinBox:disabled, QComboBox:disabled"),
         arg(QStringLiteral("color: %1; border-color: %2;"), {css(disabledText), css(disabledFill)}));
    rule(QStringLiteral("QLineEdit[variant=\"plain\"], QPlainTextEdit[variant=\"plain\"],"
                        " QTextEdit[variant=\"plain\"]"),
         QStringLiteral("border: none; background: transparent; padding: 0;"));
    rule(QStringLiteral("QComboBox::drop-down"), QStringLiteral("border: none; width: 32px;"));
    rule(QStringLiteral("QComboBox QAbstractItemView"),
         arg(QStringLiteral("background: %1; color: %2; border: 1px solid %3; selection-background-color: %4;"
                            " selection-color: %2; outline: none;"),
             {css(c.surfaceContainer), css(c.onSurface), css(c.outlineVariant), css(c.secondaryContainer)}));
    rule(QStringLiteral("QAbstractSpinBox::up-button, QAbstractSpinBox::down-button"),
         QStringLiteral("border: none; width: 24px;"));

    // Type scale and colour tones for labels.
    rule(QStringLiteral("QLabel[textStyle=\"display\"]"),
         QStringLiteral("font-size: %1; font-weight: 800;").arg(n(m.fontDisplay)));
    rule(QStringLiteral("QLabel[textStyle=\"headline\"]"),
         QStringLiteral("font-size: %1; font-weight: 800;").arg(n(m.fontHeadline)));
    rule(QStringLiteral("QLabel[textStyle=\"titleLarge\"]"),
         QStringLiteral("font-size: %1; font-weight: 600;").arg(n(m.fontTitleLarge)));
    rule(QStringLiteral("QLabel[textStyle=\"titleMedium\"]"),
         QStringLiteral("font-size: %1; font-weight: 600;").arg(n(m.fontTitleMedium)));
    rule(QStringLiteral("QLabel[textStyle=\"titleSmall\"]"),
         QStringLiteral("font-size: %1; font-weight: 700;").arg(n(m.fontBody)));
    rule(QStringLiteral("QLabel[textStyle=\"bodyLarge\"]"), QStringLiteral("font-size: %1;").arg(n(m.fontBodyLarge)));
    rule(QStringLiteral("QLabel[textStyle=\"bodySmall\"]"), QStringLiteral("font-size: %1;").arg(n(m.fontSmall)));
    rule(QStringLiteral("QLabel[tone=\"muted\"]"), QStringLiteral("color: %1;").arg(css(c.onSurfaceVariant)));
    rule(QStringLiteral("QLabel[tone=\"outline\"]"), QStringLiteral("color: %1;").arg(css(c.outline)));
    rule(QStringLiteral("QLabel[tone=\"primary\"]"), QStringLiteral("color: %1;").arg(css(c.primary)));
    rule(QStringLiteral("QLabel[tone=\"error\"]"), QStringLiteral("color: %1;").arg(css(c.error)));

    // Cards.
    rule(QStringLiteral("QFrame[card=\"filled\"]"),
         arg(QStringLiteral("background: %1; border: none; border-radius: %2;"),
             {css(c.surfaceContainerHighest), n(m.radiusM)}));
    rule(QStringLiteral("QFrame[card=\"elevated\"]"),
         arg(QStringLiteral("background: %1; border: none; border-radius: %2;"),
             {css(c.surfaceContainerLow), n(m.radiusM)}));
    rule(QStringLiteral("QFrame[card=\"outlined\"]"),
         arg(QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3;"),
             {css(c.surface), css(c.outlineVariant), n(m.radiusM)}));
    rule(QStringLiteral("QFrame[card=\"tinted\"]"),
         arg(QStringLiteral("background: %1; border: none; border-radius: %2;"),
             {css(c.primaryContainer), n(m.radiusM)}));

    // Overlays: sheet and dialog panels, snackbars.
    rule(QStringLiteral("QFrame#toolkitSheetPanel"),
         arg(QStringLiteral("background: %1; border: none; border-top-left-radius: %2;"
                            " border-top-right-radius: %2;"),
             {css(c.surfaceContainerLow), n(m.radiusXl)}));
    rule(QStringLiteral("QFrame#toolkitDialogPanel"),
         arg(QStringLiteral("background: %1; border: none; border-radius: %2;"),
             {css(c.surfaceContainerHigh), n(m.radiusXl)}));
    rule(QStringLiteral("QFrame#toolkitSnackbar"),
         arg(QStringLiteral("background: %1; border: none; border-radius: %2;"),
             {css(c.inverseSurface), n(m.radiusS)}));
    rule(QStringLiteral("QFrame#toolkitSnackbar QLabel, QFrame#toolkitSnackbar toolkit--ElidedLabel"),
         QStringLiteral("color: %1;").arg(css(c.inverseOnSurface)));
    rule(QStringLiteral("QFrame#toolkitSnackbar QPushButton"),
         arg(QStringLiteral("background: transparent; color: %1; padding: 0 %2;"),
             {css(c.inversePrimary), n(m.gapM)}));
    rule(QStringLiteral("QFrame#toolkitSnackbar QPushButton:hover"),
         QStringLiteral("background: %1;").arg(css(withAlpha(c.inversePrimary, 0.12))));
    rule(QStringLiteral("QScrollArea#toolkitOverlayScroll, QScrollArea#toolkitOverlayScroll > QWidget > QWidget"),
         QStringLiteral("background: transparent; border: none;"));

    // App bar.
    rule(QStringLiteral("QWidget#toolkitAppBar QLabel#toolkitAppBarTitle"),
         QStringLiteral("font-size: %1; font-weight: 500;").arg(n(m.fontTitleLarge)));

    // Lists, scroll areas, tabs, progress, sliders.
    rule(QStringLiteral("QAbstractItemView"),
         arg(QStringLiteral("background: transparent; border: none; outline: none; selection-background-color: %1;"
                            " selection-color: %2;"),
             {css(c.secondaryContainer), css(c.onSecondaryContainer)}));
    // Column headers (the file dialog's list) in the theme's colours: the style's own header stays light, and
    // in the dark theme its text would not show.
    rule(QStringLiteral("QHeaderView, QHeaderView::section"),
         arg(QStringLiteral("background: %1; color: %2; border: none; border-bottom: 1px solid %3; padding: 4px %4;"),
             {css(c.surfaceContainer), css(c.onSurface), css(c.outlineVariant), n(m.gapS)}));
    rule(QStringLiteral("QScrollArea"), QStringLiteral("border: none;"));
    rule(QStringLiteral("QScrollBar:vertical"), QStringLiteral("background: transparent; width: 10px; margin: 2px;"));
    rule(QStringLiteral("QScrollBar:horizontal"), QStringLiteral("background: transparent; height: 10px; margin: 2px;"));
    rule(QStringLiteral("QScrollBar::handle"),
         QStringLiteral("background: %1; border-radius: 3px; min-height: 32px; min-width: 32px;")
             .arg(css(withAlpha(c.onSurfaceVariant, 0.45))));
    rule(QStringLiteral("QScrollBar::handle:hover"),
         QStringLiteral("background: %1;").arg(css(withAlpha(c.onSurfaceVariant, 0.7))));
    rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line"), QStringLiteral("width: 0; height: 0;"));
    rule(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page"), QStringLiteral("background: none;"));
    rule(QStringLiteral("QTabWidget::pane"), QStringLiteral("border: none;"));
    rule(QStringLiteral("QTabBar::tab"),
         arg(QStringLiteral("background: transparent; color: %1; padding: %2 %3; border: none;"
                            " border-bottom: 3px solid transparent; font-weight: 600;"),
             {css(c.onSurfaceVariant), n(m.gapM), n(m.gapL)}));
    rule(QStringLiteral("QTabBar::tab:selected"),
         arg(QStringLiteral("color: %1; border-bottom-color: %1;"), {css(c.primary)}));
    rule(QStringLiteral("QTabBar::tab:hover"), QStringLiteral("background: %1;").arg(css(withAlpha(c.onSurface, 0.08))));
    rule(QStringLiteral("QProgressBar"),
         arg(QStringLiteral("background: %1; border: none; border-radius: 2px; max-height: 4px; color: transparent;"),
             {css(c.secondaryContainer)}));
    rule(QStringLiteral("QProgressBar::chunk"), QStringLiteral("background: %1; border-radius: 2px;").arg(css(c.primary)));
    rule(QStringLiteral("QSlider::groove:horizontal"),
         QStringLiteral("height: 4px; background: %1; border-radius: 2px;").arg(css(c.secondaryContainer)));
    rule(QStringLiteral("QSlider::sub-page:horizontal"),
         QStringLiteral("background: %1; border-radius: 2px;").arg(css(c.primary)));
    rule(QStringLiteral("QSlider::handle:horizontal"),
         QStringLiteral("background: %1; width: 16px; height: 16px; margin: -6px 0; border-radius: 8px;")
             .arg(css(c.primary)));

    // Menus and tool tips.
    rule(QStringLiteral("QMenu"),
         arg(QStringLiteral("background: %1; color: %2; border: 1px solid %3; padding: %4 0;"),
             {css(c.surfaceContainer), css(c.onSurface), css(c.outlineVariant), n(m.gapXs)}));
    rule(QStringLiteral("QMenu::item"), QStringLiteral("padding: %1 %2; background: transparent;").arg(n(m.gapS + 2), n(m.gapL)));
    rule(QStringLiteral("QMenu::item:selected"), QStringLiteral("background: %1;").arg(css(withAlpha(c.onSurface, 0.08))));
    rule(QStringLiteral("QMenu::item:disabled"), QStringLiteral("color: %1;").arg(css(disabledText)));
    rule(QStringLiteral("QMenu::separator"),
         QStringLiteral("height: 1px; background: %1; margin: %2 0;").arg(css(c.outlineVariant), n(m.gapXs)));
    rule(QStringLiteral("QMenu::icon"), QStringLiteral("padding-left: %1;").arg(n(m.gapM)));
    rule(QStringLiteral("QToolTip"),
         arg(QStringLiteral("background: %1; color: %2; border: none; padding: %3 %4;"),
             {css(c.inverseSurface), css(c.inverseOnSurface), n(m.gapXs), n(m.gapS)}));

    rule(QStringLiteral("QCheckBox, QRadioButton"), QStringLiteral("spacing: %1;").arg(n(m.gapM)));

    // The calendar of the date picker: a quiet navigation bar over the month.
    rule(QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar"), QStringLiteral("background: transparent;"));
    rule(QStringLiteral("QCalendarWidget QToolButton"),
         arg(QStringLiteral("color: %1; font-weight: 600; padding: %2 %3; border-radius: %4;"),
             {css(c.onSurface), n(m.gapXs), n(m.gapS), n(m.radiusL)}));
    rule(QStringLiteral("QCalendarWidget QSpinBox"),
         arg(QStringLiteral("min-height: 0; border: none; background: transparent; color: %1; font-weight: 600;"),
             {css(c.onSurface)}));
    rule(QStringLiteral("QCalendarWidget QAbstractItemView"),
         QStringLiteral("background: transparent; alternate-background-color: transparent; outline: none;"
                        " selection-background-color: transparent;"));
    return s;
}

void Theme::apply(QApplication& app) const
{
    currentTheme(this) = *this;
    // The application's style is wrapped once a style sheet is set, so remember the one installed here.
    static QPointer<Style> style;
    if (!style) {
        style = new Style;
        app.setStyle(style);
    }
    app.setPalette(palette());
    QFont font = app.font();
    font.setPixelSize(metrics_.fontBody);
    app.setFont(font);
    app.setStyleSheet(styleSheet());
}

const Theme& Theme::current()
{
    return currentTheme();
}

} // namespace toolkit
