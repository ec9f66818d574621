#include "toolkit/switch.h"

#include "toolkit/theme.h"
#include "toolkit/timings.h"

#include <QPainter>
#include <QVariantAnimation>

namespace toolkit {

namespace {

constexpr int kTrackWidth = 44, kTrackHeight = 24, kThumbInset = 3;

} // namespace

Switch::Switch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(120);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        position_ = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this] { slide(); });
}

QSize Switch::sizeHint() const
{
    return {kTrackWidth, kTrackHeight};
}

void Switch::nextCheckState()
{
    setChecked(!isChecked());
}

void Switch::checkStateSet()
{
    slide();
}

void Switch::slide()
{
    const double target = isChecked() ? 1.0 : 0.0;
    animation_->stop();
    if (!timings().animate || !isVisible()) {
        position_ = target;
        update();
        return;
    }
    animation_->setStartValue(position_);
    animation_->setEndValue(target);
    animation_->start();
}

void Switch::paintEvent(QPaintEvent*)
{
    const ColorRoles& c = Theme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(0, 0, kTrackWidth, kTrackHeight).translated((width() - kTrackWidth) / 2.0,
                                                                            (height() - kTrackHeight) / 2.0);
    const bool on = isChecked();
    QColor fill = on ? c.primary : c.surfaceContainerHighest;
    QColor thumb = on ? c.onPrimary : c.outline;
    if (!isEnabled()) {
        fill = withAlpha(c.onSurface, 0.12);
        thumb = withAlpha(c.onSurface, 0.38);
    }
    p.setPen(on ? Qt::NoPen : QPen(isEnabled() ? c.outline : withAlpha(c.onSurface, 0.12), 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), kTrackHeight / 2.0, kTrackHeight / 2.0);
    const double diameter = kTrackHeight - 2 * kThumbInset;
    const double travel = kTrackWidth - 2 * kThumbInset - diameter;
    const double along = layoutDirection() == Qt::RightToLeft ? 1.0 - position_ : position_;
    const QRectF knob(track.left() + kThumbInset + travel * along, track.top() + kThumbInset, diameter, diameter);
    p.setPen(Qt::NoPen);
    p.setBrush(thumb);
    p.drawEllipse(hasFocus() ? knob : knob.adjusted(1, 1, -1, -1));
}

} // namespace toolkit
