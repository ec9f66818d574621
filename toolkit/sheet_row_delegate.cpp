#include "toolkit/sheet_row_delegate.h"

#include "toolkit/theme.h"

#include <QIcon>
#include <QPainter>
#include <QStyle>

namespace toolkit {

SheetRowDelegate::SheetRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize SheetRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {320, Theme::current().metrics().sheetRowHeight};
}

void SheetRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Metrics& m = Theme::current().metrics();
    const auto& c = Theme::current().colors();
    const QRect row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool pressed = option.state & QStyle::State_Sunken;
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus) || pressed)
        painter->fillRect(row, withAlpha(c.onSurface, pressed ? 0.1 : 0.05));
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
