#include "toolkit/glyphs.h"
#include "toolkit/theme.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(SymbolicIcon, PaintsTheShippedIconInTheThemeColour)
{
    const QIcon icon = toolkit::symbolicIcon(QStringLiteral("media-playback-stop"), toolkit::GlyphTone::Primary);
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(QSize(48, 48)).toImage();
    const QColor primary = toolkit::Theme::current().colors().primary;
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 255)
                continue;
            ++inked;
            EXPECT_EQ(c.rgb(), primary.rgb()) << x << "," << y;
        }
    EXPECT_GT(inked, 100); // a filled square, not an empty one
}

TEST(SymbolicIcon, AnUnknownNameGivesNoIcon)
{
    EXPECT_TRUE(toolkit::symbolicIcon(QStringLiteral("no-such-icon-anywhere")).isNull());
}

} // namespace
