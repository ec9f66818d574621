#pragma once

#include "toolkit/glyphs.h"

#include <QIcon>
#include <QPixmap>
#include <QWidget>

// The app's own images: the logo, the Google mark, and the line icons of the sign-in and privacy screens
// (the desktop's symbolic set has no crossed-out cloud, no removed person and no "delete for ever").
namespace icons {

enum class Icon
{
    CloudOff,
    Mail,
    Pin,
    Lock,
    Shield,
    DeleteForever,
    PersonRemove,
};

// A line icon painted in the theme's colour of the moment, so it follows a change between light and dark.
QIcon icon(Icon which, toolkit::GlyphTone tone = toolkit::GlyphTone::OnSurfaceVariant);

// A line icon as a widget of a fixed size.
class IconView final : public QWidget
{
public:
    IconView(Icon which, toolkit::GlyphTone tone, int size, QWidget* parent = nullptr);
    Icon which() const { return which_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon which_;
    QIcon icon_;
};

// The app's logo, a rounded square (corner radius 16 at 72 pixels), sharp at the given ratio.
QPixmap logo(int size, qreal devicePixelRatio = 1.0);
// The Google mark for the sign-in button.
QPixmap googleMark(int size, qreal devicePixelRatio = 1.0);

} // namespace icons
