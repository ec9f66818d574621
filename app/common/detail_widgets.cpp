#include "app/common/detail_widgets.h"

#include "app/l10n/l10n.h"

#include "toolkit/controls.h"
#include "toolkit/glyphs.h"
#include "toolkit/theme.h"
#include "toolkit/timings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace detail_widgets {

FillBar::FillBar(int height, QColor color, int animationMs, QWidget* parent)
    : QWidget(parent), height_(height), color_(color), animationMs_(animationMs), animation_(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (target_)
            shown_ = v.toDouble();
        else
            sweep_ = v.toDouble();
        update();
    });
}

void FillBar::setColor(QColor color)
{
    color_ = color;
    update();
}

void FillBar::setValue(std::optional<double> fraction)
{
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    const bool wasSweeping = !target_;
    if (fraction == target_ && !wasSweeping)
        return;
    target_ = fraction;
    animation_->stop();
    if (!fraction) {
        if (!toolkit::timings().animate)
            return update();
        animation_->setStartValue(0.0);
        animation_->setEndValue(1.0);
        animation_->setDuration(1400);
        animation_->setLoopCount(-1);
        animation_->start();
        return;
    }
    if (!toolkit::timings().animate || animationMs_ <= 0 || wasSweeping) {
        shown_ = *fraction;
        return update();
    }
    animation_->setLoopCount(1);
    animation_->setStartValue(shown_);
    animation_->setEndValue(*fraction);
    animation_->setDuration(animationMs_);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    animation_->start();
}

QSize FillBar::sizeHint() const
{
    return {height_ * 10, height_};
}

void FillBar::paintEvent(QPaintEvent*)
{
    const toolkit::ColorRoles& c = toolkit::Theme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    const double radius = track.height() / 2;
    QPainterPath clip;
    clip.addRoundedRect(track, radius, radius);
    p.setClipPath(clip);
    p.fillRect(track, c.secondaryContainer);
    const QColor fill = color_.isValid() ? color_ : c.primary;
    QRectF part;
    if (target_)
        part = QRectF(0, 0, track.width() * shown_, track.height());
    else {
        const double w = track.width() * 0.35;
        part = QRectF(-w + (track.width() + w) * sweep_, 0, w, track.height());
    }
    if (layoutDirection() == Qt::RightToLeft)
        part.moveRight(track.width() - part.left());
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(part, radius, radius);
}

SelectableText::SelectableText(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    toolkit::alignLeading(this);
}

int SelectableText::heightForWidth(int width) const
{
    if (!measuredText_.isSharedWith(text()) && measuredText_ != text()) {
        heights_.fill({});
        measuredText_ = text();
    }
    for (const Measured& known : heights_)
        if (known.width == width)
            return known.height;
    const int height = QLabel::heightForWidth(width);
    heights_[next_] = {width, height};
    next_ = (next_ + 1) % heights_.size();
    return height;
}

void SelectableText::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
    case QEvent::LayoutDirectionChange:
        heights_.fill({});
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

QLabel* sectionHeading(const QString& text, const QString& localeTag)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    QLabel* label = toolkit::makeLabel(l10n::capitals(text, localeTag), toolkit::TextStyle::TitleSmall, toolkit::TextTone::Primary);
    QFont font = label->font();
    font.setWeight(QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    label->setFont(font);
    label->setProperty("role", QStringLiteral("sectionHeading"));
    label->setContentsMargins(0, m.gapXxl, 0, m.gapS);
    label->setWordWrap(true);
    return label;
}

QLabel* wrapped(const QString& text, toolkit::TextStyle style, toolkit::TextTone tone)
{
    auto* label = new SelectableText(text);
    toolkit::setTextStyle(label, style, tone);
    return label;
}

QWidget* bullet(const QString& text, const QIcon& icon, int indent)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* row = new QWidget;
    row->setProperty("role", QStringLiteral("bullet"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(indent, 0, 0, m.gapS);
    layout->setSpacing(m.gapS + m.gapXs);
    auto* mark = new QLabel;
    const int size = icon.isNull() ? m.gapS - 1 : m.gapL;
    QPixmap pixmap;
    if (icon.isNull()) {
        const qreal dpr = row->devicePixelRatioF();
        pixmap = QPixmap(QSize(size, size) * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(toolkit::Theme::current().colors().onSurfaceVariant);
        p.drawEllipse(QRectF(0, 0, size, size));
    } else
        pixmap = icon.pixmap(size, size);
    mark->setPixmap(pixmap);
    mark->setFixedWidth(m.gapL);
    mark->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The mark sits on the first line's middle.
    const int lineHeight = QFontMetrics(row->font()).lineSpacing();
    mark->setContentsMargins(0, std::max(0, (lineHeight - size) / 2 + 2), 0, 0);
    layout->addWidget(mark, 0, Qt::AlignTop);
    auto* label = new SelectableText(text);
    toolkit::setTextStyle(label, toolkit::TextStyle::Body);
    layout->addWidget(label, 1);
    return row;
}

QIcon icon(const char* name)
{
    return toolkit::symbolicIcon(QString::fromLatin1(name));
}

} // namespace detail_widgets
