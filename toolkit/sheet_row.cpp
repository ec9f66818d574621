#include "toolkit/sheet_row.h"

#include "toolkit/layers.h"
#include "toolkit/theme.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace toolkit {

SheetRow::SheetRow(const QIcon& icon, const QString& title, const QString& subtitle, const QVariant& value,
                   QWidget* parent)
    : QAbstractButton(parent), subtitle_(subtitle), value_(value)
{
    setIcon(icon);
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { Layer::closeWith(this, value_); });
}

QSize SheetRow::sizeHint() const
{
    const Metrics& m = Theme::current().metrics();
    return {320, subtitle_.isEmpty() ? m.sheetRowHeight : m.sheetRowTwoLineHeight};
}

bool SheetRow::event(QEvent* e)
{
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
        hovered_ = e->type() == QEvent::HoverEnter;
        update();
    }
    return QAbstractButton::event(e);
}

void SheetRow::setDanger(bool danger)
{
    danger_ = danger;
    update();
}

void SheetRow::paintEvent(QPaintEvent*)
{
    const auto& c = Theme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Metrics& m = Theme::current().metrics();
    if (hovered_ || isDown() || hasFocus())
        p.fillRect(rect(), withAlpha(c.onSurface, isDown() ? 0.1 : 0.05));
    const Qt::LayoutDirection dir = layoutDirection();
    const int iconSize = m.iconSize - 2;
    const QRect iconRect =
        QStyle::visualRect(dir, rect(), QRect(m.gapXxl, (height() - iconSize) / 2, iconSize, iconSize));
    if (danger_) {
        QPixmap tinted = icon().pixmap(iconRect.size(), devicePixelRatioF());
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), c.error);
        tint.end();
        p.drawPixmap(iconRect, tinted);
    } else {
        icon().paint(&p, iconRect);
    }
    const QColor titleColor = danger_ ? c.error : c.onSurface;
    const int textLeft = m.gapXxl + iconSize + m.gapL + 2;
    const QRect text = QStyle::visualRect(dir, rect(), QRect(textLeft, 0, width() - textLeft - m.gapXl, height()));
    const Qt::Alignment align = QStyle::visualAlignment(dir, Qt::AlignLeft | Qt::AlignVCenter);
    const QFont titleFont = sizedFont(font(), m.fontTitleSmall);
    const QFont lineFont = sizedFont(font(), m.fontLabel);
    const QFontMetrics tfm(titleFont), lfm(lineFont);
    if (subtitle_.isEmpty()) {
        p.setFont(titleFont);
        p.setPen(titleColor);
        p.drawText(text, int(align), tfm.elidedText(QAbstractButton::text(), Qt::ElideRight, text.width()));
        return;
    }
    const int top = (height() - tfm.height() - lfm.height() - 2) / 2;
    p.setFont(titleFont);
    p.setPen(titleColor);
    p.drawText(QRect(text.left(), top, text.width(), tfm.height()), int(align),
               tfm.elidedText(QAbstractButton::text(), Qt::ElideRight, text.width()));
    p.setFont(lineFont);
    p.setPen(c.onSurfaceVariant);
    p.drawText(QRect(text.left(), top + tfm.height() + 2, text.width(), lfm.height()), int(align),
               lfm.elidedText(subtitle_, Qt::ElideRight, text.width()));
}

} // namespace toolkit
