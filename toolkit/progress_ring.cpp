#include "toolkit/progress_ring.h"

#include "toolkit/theme.h"
#include "toolkit/timings.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace toolkit {

ProgressRing::ProgressRing(int diameter, int stroke, QWidget* parent)
    : QWidget(parent), diameter_(diameter), stroke_(stroke), spin_(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
    spin_->setStartValue(0.0);
    spin_->setEndValue(1.0);
    spin_->setDuration(1400);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        phase_ = v.toDouble();
        update();
    });
}

void ProgressRing::setValue(std::optional<double> fraction)
{
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    value_ = fraction;
    updateSpin();
    update();
}

void ProgressRing::showEvent(QShowEvent* event)
{
    updateSpin();
    QWidget::showEvent(event);
}

void ProgressRing::hideEvent(QHideEvent* event)
{
    spin_->stop();
    QWidget::hideEvent(event);
}

void ProgressRing::updateSpin()
{
    const bool spinning = !value_ && isVisible() && timings().animate;
    if (spinning && spin_->state() != QAbstractAnimation::Running)
        spin_->start();
    else if (!spinning)
        spin_->stop();
}

void ProgressRing::paintEvent(QPaintEvent*)
{
    const ColorRoles& c = Theme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = stroke_ / 2.0 + 0.5;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (value_) {
        p.setPen(QPen(c.secondaryContainer, stroke_));
        p.drawEllipse(ring);
        p.setPen(QPen(c.primary, stroke_, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock.
        p.drawArc(ring, 90 * 16, -int(std::lround(*value_ * 360 * 16)));
        return;
    }
    // The arc grows and shrinks while it turns.
    const double sweep = 40 + 230 * std::abs(std::sin(phase_ * M_PI));
    const double start = 90 - phase_ * 720;
    p.setPen(QPen(c.primary, stroke_, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, int(start * 16), -int(sweep * 16));
}

} // namespace toolkit
