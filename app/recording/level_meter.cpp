#include "app/recording/level_meter.h"

#include "app/recording/recording_screen_state.h"
#include "toolkit/glyphs.h"
#include "toolkit/theme.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

LevelMeter::LevelMeter(QWidget* parent)
    : QWidget(parent),
      microphone_(toolkit::symbolicIcon(QStringLiteral("audio-input-microphone"), toolkit::GlyphTone::OnPrimary)),
      pause_(toolkit::symbolicIcon(QStringLiteral("media-playback-pause"), toolkit::GlyphTone::OnPrimary))
{
    setObjectName(QStringLiteral("levelMeter"));
    setFixedSize(meterWidth(RecordingScreenState::kLevelHistory), kDisc + kGap + kBars);
    setAttribute(Qt::WA_OpaquePaintEvent);
    throttle_.setSingleShot(true);
    connect(&throttle_, &QTimer::timeout, this, [this] { repaintSoon(); });
}

void LevelMeter::set(double level, const std::vector<double>& history, bool paused)
{
    level_ = std::clamp(level, 0.0, 1.0);
    history_ = history;
    // The pointer is the window system's: setting it asks the display server, so only a change does.
    if (paused != paused_)
        setCursor(paused ? Qt::PointingHandCursor : Qt::ArrowCursor);
    paused_ = paused;
    if (paintDue_) {
        // The paint to come shows the latest, the disc too when it has changed meanwhile.
        if (discChanged())
            update(discArea());
        return;
    }
    const auto since = std::chrono::milliseconds(lastPaint_.isValid() ? lastPaint_.elapsed() : kMinRepaint.count());
    if (since >= kMinRepaint)
        repaintSoon();
    else if (!throttle_.isActive())
        throttle_.start(kLastLevelWait);
}

void LevelMeter::mousePressEvent(QMouseEvent* event)
{
    if (paused_ && event->button() == Qt::LeftButton && onResume)
        onResume();
}

void LevelMeter::paintEvent(QPaintEvent* event)
{
    paintDue_ = false;
    lastPaint_.start();
    const toolkit::ColorRoles& c = toolkit::Theme::current().colors();
    QPainter p(this);
    p.fillRect(event->rect(), palette().window());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    matchPictures(c.primary);
    if (event->rect().intersects(discArea())) {
        const QPointF centre(width() / 2.0, kDisc / 2.0);
        p.drawPixmap(QPointF(centre.x() - kDisc / 2.0, 0), disc(level_));
        (paused_ ? pause_ : microphone_).paint(&p, QRect(int(centre.x()) - 24, int(centre.y()) - 24, 48, 48));
        shownStep_ = discStep(level_);
        shownPaused_ = paused_;
    }

    // Each bar's cell starts on a whole pixel; the bar keeps its place within it (see bar()).
    const int barsLeft = int(std::floor((width() - barsWidth(RecordingScreenState::kLevelHistory)) / 2.0));
    for (int i = 0; i < RecordingScreenState::kLevelHistory; ++i) {
        const bool known = i < int(history_.size());
        const double h = 4 + 28 * (known ? std::clamp(history_[size_t(i)], 0.0, 1.0) : 0.0);
        p.drawPixmap(QPoint(barsLeft + i * kBarPitch, kDisc + kGap), bar(h, known));
    }
}

int LevelMeter::discStep(double level)
{
    return int(std::lround(level * kDiscSteps));
}

void LevelMeter::repaintSoon()
{
    throttle_.stop();
    paintDue_ = true;
    // The meter's own update, also under a sheet or a dialog: the window paints the translucent layer over it
    // again with it, while an update of the window's area would leave the opaque meter out and freeze it.
    update(discChanged() ? rect() : QRect(0, kDisc, width(), height() - kDisc));
}

// The pictures are drawn again when the theme's colour or the screen's pixels change.
void LevelMeter::matchPictures(const QColor& primary)
{
    const qreal ratio = devicePixelRatioF();
    if (picturesColor_ == primary && picturesRatio_ == ratio)
        return;
    discs_.fill(QPixmap());
    bars_.assign(std::size_t(28 * kBarHeightSteps + 1), QPixmap());
    faintBar_ = QPixmap();
    picturesColor_ = primary;
    picturesRatio_ = ratio;
}

// The disc in its halo for a level, drawn once per step of the level: Qt spreads the filling of a large
// antialiased shape over its drawing threads, and waking them on every repaint cost more than the drawing.
const QPixmap& LevelMeter::disc(double level)
{
    const int step = discStep(level);
    const qreal ratio = picturesRatio_;
    const QColor& primary = picturesColor_;
    QPixmap& picture = discs_[std::size_t(step)];
    if (!picture.isNull())
        return picture;
    picture = QPixmap(QSize(kDisc, kDisc) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double shown = double(step) / kDiscSteps;
    const QPointF centre(kDisc / 2.0, kDisc / 2.0);
    QColor halo = primary;
    halo.setAlphaF(float(0.1 + 0.25 * shown));
    p.setBrush(halo);
    const double haloRadius = (140 + 60 * shown) / 2;
    p.drawEllipse(centre, haloRadius, haloRadius);
    p.setBrush(primary);
    p.drawEllipse(centre, 60, 60);
    return picture;
}

// One bar of `height` (4 to 32 pixels, to an eighth of a pixel) in its cell, a pixmap as high as the row of bars
// that starts on the whole pixel left of the bar: the row starts half way into a pixel, and a rounded bar drawn
// with antialiasing there costs far more than copying the same pixels, which each paint does 36 times.
const QPixmap& LevelMeter::bar(double height, bool known)
{
    const int step = known ? int(std::lround((std::clamp(height, 4.0, 32.0) - 4) * kBarHeightSteps)) : 0;
    QPixmap& picture = known ? bars_[std::size_t(step)] : faintBar_;
    if (!picture.isNull())
        return picture;
    const double left = (width() - barsWidth(RecordingScreenState::kLevelHistory)) / 2.0;
    const double offset = left - std::floor(left);
    const double h = 4 + double(step) / kBarHeightSteps;
    picture = QPixmap(QSize(int(std::ceil(offset + kBarWidth)), kBars) * picturesRatio_);
    picture.setDevicePixelRatio(picturesRatio_);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor color = picturesColor_;
    if (!known)
        color.setAlphaF(0.25f);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(offset, kBars / 2.0 - h / 2, kBarWidth, h), kBarWidth / 2.0, kBarWidth / 2.0);
    return picture;
}
