#include "app/settings/sized_choice_row.h"

#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/theme.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

SizedChoiceRow::SizedChoiceRow(const QIcon& icon, const QString& title, int pixelSize, const QVariant& value,
                               QWidget* parent)
    : QAbstractButton(parent), value_(value), pixelSize_(pixelSize)
{
    setIcon(icon);
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { toolkit::Layer::closeWith(this, value_); });
}

QSize SizedChoiceRow::sizeHint() const
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    const QFontMetrics fm(toolkit::sizedFont(font(), pixelSize_));
    return {320, std::max(m.sheetRowHeight, fm.height() + 2 * m.gapM)};
}

void SizedChoiceRow::paintEvent(QPaintEvent*)
{
    const toolkit::Theme& theme = toolkit::Theme::current();
    const toolkit::Metrics& m = theme.metrics();
    QPainter p(this);
    if (underMouse() || isDown())
        p.fillRect(rect(), toolkit::withAlpha(theme.colors().onSurface, isDown() ? 0.1 : 0.05));
    const Qt::LayoutDirection dir = layoutDirection();
    const int iconSize = m.iconSize - 2;
    icon().paint(&p, QStyle::visualRect(dir, rect(), QRect(m.gapXxl, (height() - iconSize) / 2, iconSize, iconSize)));
    const int left = m.gapXxl + iconSize + m.gapL + 2;
    const QRect textRect = QStyle::visualRect(dir, rect(), QRect(left, 0, width() - left - m.gapXl, height()));
    const QFont f = toolkit::sizedFont(font(), pixelSize_);
    p.setFont(f);
    p.setPen(theme.colors().onSurface);
    p.drawText(textRect, int(QStyle::visualAlignment(dir, Qt::AlignLeft | Qt::AlignVCenter)),
               QFontMetrics(f).elidedText(text(), Qt::ElideRight, textRect.width()));
}
