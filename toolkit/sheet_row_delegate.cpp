#include "toolkit/sheet_row_delegate.h"

#include "toolkit/theme.h"

#include <QIcon>
#include <QPainter>
#include <QStyle>

namespace toolkit {

SheetRowDelegate::SheetRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QColor SheetRowDelegate::wash(const QStyleOptionViewItem& option, Wash what)
{
    const bool pressed = option.state & QStyle::State_Sunken;
    if (!pressed && !(option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)))
        return Qt::transparent;
    const auto& c = Theme::current().colors();
    // A button is lit in the accent colour and a little more strongly than a whole row, as buttons are.
    if (what == Wash::Button)
        return withAlpha(c.primary, pressed ? 0.12 : 0.08);
    return withAlpha(c.onSurface, pressed ? 0.1 : 0.05);
}

void SheetRowDelegate::beginRow(QPainter* painter, const QStyleOptionViewItem& option)
{
    painter->save();
    if (const QColor tint = wash(option); tint.alpha() > 0)
        painter->fillRect(option.rect, tint);
}

QSize SheetRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {320, Theme::current().metrics().sheetRowHeight};
}

void SheetRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Metrics& m = Theme::current().metrics();
    const auto& c = Theme::current().colors();
    const QRect row = option.rect;
    beginRow(painter, option);
    painter->setRenderHint(QPainter::Antialiasing);
    const Qt::LayoutDirection dir = option.direction;
    const int iconSize = m.iconSize - 2;
    const QRect icon = QStyle::visualRect(
        dir, row, QRect(row.left() + m.gapXxl, row.top() + (row.height() - iconSize) / 2, iconSize, iconSize));
    index.data(Qt::DecorationRole).value<QIcon>().paint(painter, icon);
    const int textLeft = m.gapXxl + iconSize + m.gapL + 2;
    const QRect text = QStyle::visualRect(
        dir, row, QRect(row.left() + textLeft, row.top(), row.width() - textLeft - m.gapXl, row.height()));
    const QFont title = sizedFont(option.font, m.fontTitleSmall);
    painter->setFont(title);
    painter->setPen(c.onSurface);
    painter->drawText(text, int(QStyle::visualAlignment(dir, Qt::AlignLeft | Qt::AlignVCenter)),
                      QFontMetrics(title).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    painter->restore();
}

} // namespace toolkit
