#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

namespace toolkit {

// Colour roles of one scheme. Every "onX" colour is meant to be drawn on X and keeps a readable contrast
// with it; the surface containers go from the lowest (furthest back) to the highest (closest to the eye).
struct ColorRoles
{
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor onSurface, onSurfaceVariant, outline, outlineVariant;
    QColor inverseSurface, inverseOnSurface;
    QColor scrim, shadow;
};

// Sizes every screen uses, in device-independent pixels.
struct Metrics
{
    // Gaps.
    int gapXs = 4, gapS = 8, gapM = 12, gapL = 16, gapXl = 20, gapXxl = 24;
    // Between two cards stacked in a list.
    int cardSpacing = 6;
    // Corner radii.
    int radiusS = 8, radiusM = 12, radiusL = 16, radiusXl = 28;
    // Controls.
    int controlHeight = 40, appBarHeight = 64, iconSize = 24, iconButtonSize = 40, chipHeight = 32;
    int listRowHeight = 56, listRowTwoLineHeight = 72, sheetRowHeight = 52, sheetRowTwoLineHeight = 64;
    // Overlays.
    int sheetMaxWidth = 640, dialogMinWidth = 280, dialogMaxWidth = 560, snackbarMaxWidth = 600;
    // Type scale (pixel sizes).
    int fontSmall = 12, fontLabel = 13, fontBody = 14, fontTitleSmall = 15, fontBodyLarge = 16, fontTitleMedium = 16,
        fontTitleLarge = 22, fontHeadline = 24, fontDisplay = 32;
};

// A tonal palette from one seed colour: one hue with a chroma, at any tone from 0 (black) to 100 (white).
// The tone is the perceived lightness (CIE L*), so two tones far apart always contrast, whatever the hue.
struct TonalPalette
{
    double hue = 0;    // degrees, OKLCh
    double chroma = 0; // OKLCh chroma wanted; lowered where sRGB cannot show it
    QColor tone(double t) const;
};

// Colours and metrics derived from one seed colour, in light or dark.
class Theme final
{
public:
    static constexpr QRgb kSeed = 0xFF4F46E5;

    explicit Theme(QColor seed = QColor::fromRgb(kSeed), bool dark = false);

    QColor seed() const { return seed_; }
    bool dark() const { return dark_; }
    const ColorRoles& colors() const { return colors_; }
    const Metrics& metrics() const { return metrics_; }

    // The palette that Qt's own widgets draw with.
    QPalette palette() const;
    // The one application style sheet: buttons, text fields, cards, lists, menus, scroll bars, labels.
    QString styleSheet() const;

    // Makes this theme the application's: Fusion as the base style, the palette, the style sheet. Custom
    // painted widgets read current() when they paint.
    void apply(QApplication& app) const;
    static const Theme& current();

    // WCAG contrast ratio between two colours (1 to 21).
    static double contrast(const QColor& a, const QColor& b);
    // Perceived lightness (CIE L*, 0 to 100) of a colour.
    static double tone(const QColor& c);

private:
    QColor seed_;
    bool dark_;
    ColorRoles colors_;
    Metrics metrics_;
};

// The colour with this opacity (0 to 1).
QColor withAlpha(QColor color, double alpha);
// The font in this pixel size (of the type scale) and weight.
QFont sizedFont(QFont base, int pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace toolkit
