#include "toolkit/chip.h"

#include "toolkit/glyphs.h"
#include "toolkit/long_press.h"
#include "toolkit/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace toolkit {

namespace {

constexpr int kIcon = 18;
constexpr int kPadding = 16;     // at an end without an icon
constexpr int kIconPadding = 8;  // at an end with an icon
constexpr int kGap = 8;

QFont chipFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(Theme::current().metrics().fontBody);
    f.setWeight(QFont::Medium);
    return f;
}

} // namespace

Chip::Chip(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // A check mark comes or goes with the selection, and the chip's width with it.
    connect(this, &QAbstractButton::toggled, this, [this] {
        updateGeometry();
        update();
    });
    auto* longPress = new LongPress(this);
    connect(longPress, &LongPress::longPressed, this, &Chip::longPressed);
}

void Chip::setDeletable(bool deletable)
{
    deletable_ = deletable;
    updateGeometry();
    update();
}

void Chip::setShowsCheckmark(bool shows)
{
    showsCheckmark_ = shows;
    updateGeometry();
    update();
}

ChipLook Chip::look() const
{
    ChipLook look;
    look.text = text();
    look.icon = icon();
    look.checked = isChecked();
    look.showsCheckmark = showsCheckmark_;
    look.deletable = deletable_;
    look.enabled = isEnabled();
    look.hovered = hovered_;
    look.down = isDown();
    look.focused = hasFocus();
    look.direction = layoutDirection();
    look.devicePixelRatio = devicePixelRatioF();
    return look;
}

QSize Chip::sizeHint() const
{
    return chipSize(look(), font());
}

QRect Chip::deleteRect() const
{
    if (!deletable_)
        return {};
    return chipDeleteRect(rect(), layoutDirection());
}

QRect chipDeleteRect(const QRect& rect, Qt::LayoutDirection direction)
{
    const QRect logical(rect.left() + rect.width() - kIconPadding - kIcon - 4, rect.top() + (rect.height() - kIcon) / 2 - 4,
                        kIcon + 8, kIcon + 8);
    return QStyle::visualRect(direction, rect, logical);
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintChip(p, rect(), look(), font());
}

QSize chipSize(const ChipLook& look, const QFont& font)
{
    return chipSize(look, chipTextWidth(look.text, font));
}

int chipTextWidth(const QString& text, const QFont& font)
{
    // A pixel or two more than the rounded advance, so the text is never cut by its own fractions.
    return QFontMetrics(chipFont(font)).horizontalAdvance(text) + 2;
}

QSize chipSize(const ChipLook& look, int textWidth)
{
    int w = textWidth;
    w += look.hasLeading() ? kIconPadding + kIcon + kGap : kPadding;
    w += look.deletable ? kGap + kIcon + kIconPadding : kPadding;
    return {w, Theme::current().metrics().chipHeight};
}

void paintChip(QPainter& p, const QRect& area, const ChipLook& look, const QFont& font)
{
    const ColorRoles& c = Theme::current().colors();
    p.save();
    p.translate(area.topLeft());
    const QRect rect(QPoint(), area.size());
    const int width = rect.width(), height = rect.height();
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = look.checked;
    const bool enabled = look.enabled;
    const QRectF shape = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = Theme::current().metrics().radiusS;

    QColor fill = selected ? c.secondaryContainer : QColor(Qt::transparent);
    const QColor ink = !enabled ? QColor(c.onSurface.red(), c.onSurface.green(), c.onSurface.blue(), 97)
                       : selected ? c.onSecondaryContainer
                                  : c.onSurfaceVariant;
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);
    p.fillPath(path, fill);
    if (enabled && (look.hovered || look.down || look.focused)) {
        QColor layer = ink;
        layer.setAlphaF(look.down ? 0.12f : 0.08f);
        p.fillPath(path, layer);
    }
    if (!selected) {
        p.setPen(QPen(enabled ? c.outlineVariant : QColor(c.onSurface.red(), c.onSurface.green(), c.onSurface.blue(), 31), 1));
        p.drawPath(path);
    }

    const Qt::LayoutDirection dir = look.direction;
    int x = look.hasLeading() ? kIconPadding : kPadding;
    if (look.hasLeading()) {
        const QRect iconRect = QStyle::visualRect(dir, rect, QRect(x, (height - kIcon) / 2, kIcon, kIcon));
        if (!look.icon.isNull()) {
            // A selected chip's own icon takes the accent colour.
            QPixmap pm = look.icon.pixmap(QSize(kIcon, kIcon), look.devicePixelRatio,
                                          enabled ? QIcon::Normal : QIcon::Disabled);
            if (selected && enabled) {
                QPainter tint(&pm);
                tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
                tint.fillRect(pm.rect(), c.primary);
            }
            p.drawPixmap(iconRect, pm);
        } else {
            glyph(Glyph::Check, GlyphTone::OnSurface).paint(&p, iconRect, Qt::AlignCenter,
                                                            enabled ? QIcon::Normal : QIcon::Disabled);
        }
        x += kIcon + kGap;
    }
    const int textRight = width - (look.deletable ? kGap + kIcon + kIconPadding : kPadding);
    p.setFont(chipFont(font));
    p.setPen(ink);
    const QRect textRect = QStyle::visualRect(dir, rect, QRect(x, 0, std::max(0, textRight - x), height));
    p.drawText(textRect, int(Qt::AlignVCenter | Qt::AlignHCenter),
               p.fontMetrics().elidedText(look.text, Qt::ElideRight, textRect.width()));
    if (look.deletable) {
        const QRect close = QStyle::visualRect(
            dir, rect, QRect(width - kIconPadding - kIcon, (height - kIcon) / 2, kIcon, kIcon));
        glyph(Glyph::Close).paint(&p, close, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
    }
    p.restore();
}

void Chip::mousePressEvent(QMouseEvent* event)
{
    if (deletable_ && event->button() == Qt::LeftButton && deleteRect().contains(event->position().toPoint())) {
        pressingDelete_ = true;
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void Chip::mouseReleaseEvent(QMouseEvent* event)
{
    if (pressingDelete_) {
        pressingDelete_ = false;
        event->accept();
        if (deleteRect().contains(event->position().toPoint()))
            emit deleteRequested();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void Chip::keyPressEvent(QKeyEvent* event)
{
    if (deletable_ && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        emit deleteRequested();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void Chip::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Chip::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace toolkit
