#pragma once

#include "toolkit/glyphs.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

class QPainter;

// The app's own images and icons: the logo, the Google mark, the line icons drawn for the app (the desktop's
// symbolic set has no crossed-out cloud, no removed person and no "delete for ever"), and the icons the
// screens take from the desktop's symbolic set.
namespace icons {

enum class Icon
{
    // Drawn for the app.
    CloudOff,
    Mail,
    Pin,
    Lock,
    Shield,
    DeleteForever,
    PersonRemove,
    // From the desktop's symbolic set.
    Search,
    Ask,
    Tasks,
    Document,
    Error,
    Star,
    Smartphone,
    SoundWave,
    AudioFile,
    Mic,
    Person,
    Folder,
    AllMeetings,
    Shared,
    Edit,
    Delete,
    LightBulb,
    Translate,
    Teams,
    People,
    Stats,
    Settings,
    Export,
    MoveToFolder,
    Check,
    Close,
    ChevronRight,
    More,
    Add,
    Alarm,
    Bell,
    Clock,
    Sort,
    Reveal,
    Conceal,
    CheckCircle,
    SelfCare,
    PushPin,
    // The tasks screen's.
    Send,
    Calendar,
    CalendarAdd,
    ClearDate,
    JumpTo,
    OpenMeeting,
    Undo,
};

// An icon painted in the theme's colour of the moment, so it follows a change between light and dark.
QIcon icon(Icon which, toolkit::GlyphTone tone = toolkit::GlyphTone::OnSurfaceVariant);

// Paints the icon into the rectangle in any colour (list rows draw icons on tints of their own).
void paint(QPainter* painter, Icon which, const QRectF& rect, const QColor& color);

// An icon as a widget of a fixed size.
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

// Draws the logo once on a worker thread, into an image thrown away: the first drawing of a picture in a
// process costs a millisecond more than the next ones (Qt Svg's code read in, its parser's tables made), which
// the window's thread is then spared when it draws the first screen's logo and icons.
void warmUpOffThread();

} // namespace icons
