#include "toolkit/list_row_delegate.h"

#include "toolkit/controls.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace toolkit {

namespace {

constexpr int kLeading = 40;
constexpr int kTrailingIcon = 20;

QFont titleFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(Theme::current().metrics().fontBodyLarge - 1);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont subtitleFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(Theme::current().metrics().fontBody - 1);
    return f;
}

int subtitleLines(const QModelIndex& index)
{
    if (index.data(ListRowDelegate::SubtitleRole).toString().isEmpty())
        return 0;
    const QVariant lines = index.data(ListRowDelegate::SubtitleLinesRole);
    return lines.isValid() ? std::max(1, lines.toInt()) : 1;
}

} // namespace

ListRowDelegate::ListRowDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
}

int ListRowDelegate::trailingWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.data(TrailingIconRole).value<QIcon>().isNull())
        return kTrailingIcon;
    const QString text = index.data(TrailingTextRole).toString();
    return text.isEmpty() ? 0 : QFontMetrics(subtitleFont(option.font)).horizontalAdvance(text);
}

ListRowDelegate::Geometry ListRowDelegate::geometryOf(const QStyleOptionViewItem& option,
                                                      const QModelIndex& index) const
{
    const Metrics& m = Theme::current().metrics();
    const QRect row = option.rect;
    const QRect card = row.adjusted(m.gapM, m.gapXs / 2, -m.gapM, -m.gapXs / 2);
    const bool hasLeading = !index.data(LeadingIconRole).value<QIcon>().isNull() ||
                            index.data(LeadingTintRole).isValid();
    QRect leading, trailing;
    int textLeft = card.left() + m.gapL;
    int textRight = card.right() - m.gapL;
    if (hasLeading) {
        leading = QRect(card.left() + m.gapM, card.center().y() - kLeading / 2 + 1, kLeading, kLeading);
        textLeft = leading.right() + 1 + m.gapL;
    }
    if (const int tw = trailingWidth(option, index); tw > 0) {
        trailing = QRect(textRight - tw + 1, card.top(), tw, card.height());
        textRight = trailing.left() - m.gapM;
    }
    const QRect text(textLeft, card.top(), std::max(0, textRight - textLeft + 1), card.height());
    auto mirror = [&](const QRect& r) { return r.isNull() ? r : QStyle::visualRect(option.direction, row, r); };
    return {card, mirror(leading), mirror(text), mirror(trailing)};
}

void ListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ColorRoles& c = Theme::current().colors();
    const Metrics& m = Theme::current().metrics();
    const Geometry g = geometryOf(option, index);
    const bool selected = (option.state & QStyle::State_Selected) || index.data(HighlightRole).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), m.radiusM, m.radiusM);
    painter->fillPath(card, selected ? c.secondaryContainer : c.surfaceContainerLow);
    if (hovered) {
        QColor layer = c.onSurface;
        layer.setAlphaF(0.06f);
        painter->fillPath(card, layer);
    }
    // Each part starts from the row's own pen and font: a leading letter in bold must not widen the trailing text
    // past the room measured for it.
    if (!g.leading.isNull()) {
        painter->save();
        paintLeading(painter, g.leading, index);
        painter->restore();
    }
    if (!g.trailing.isNull()) {
        painter->save();
        paintTrailing(painter, g.trailing, index);
        painter->restore();
    }

    // Title and subtitle, centred together in the row's height.
    const QFont title = titleFont(option.font), subtitle = subtitleFont(option.font);
    const QFontMetrics tfm(title), sfm(subtitle);
    const int lines = subtitleLines(index);
    const int blockHeight = tfm.height() + (lines > 0 ? m.gapXs / 2 + lines * sfm.lineSpacing() : 0);
    int y = g.text.top() + (g.text.height() - blockHeight) / 2;
    // Rows start at the layout's leading edge; each text keeps its own direction.
    auto textOption = [&option](const QString& text) {
        QTextOption o(QStyle::visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter) | Qt::AlignAbsolute);
        o.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        o.setWrapMode(QTextOption::NoWrap);
        return o;
    };
    painter->setFont(title);
    painter->setPen(selected ? c.onSecondaryContainer : c.onSurface);
    const QString titleText = index.data(TitleRole).toString();
    painter->drawText(QRectF(g.text.left(), y, g.text.width(), tfm.height()),
                      tfm.elidedText(titleText, Qt::ElideRight, g.text.width()), textOption(titleText));
    y += tfm.height() + m.gapXs / 2;
    if (lines > 0) {
        QFont subtitleFont = subtitle;
        subtitleFont.setItalic(index.data(SubtitleItalicRole).toBool());
        painter->setFont(subtitleFont);
        painter->setPen(c.onSurfaceVariant);
        const QString subtitleText = index.data(SubtitleRole).toString();
        const QStringList shown = elideLines(subtitleText, subtitleFont, g.text.width(), lines).split(QLatin1Char('\n'));
        for (const QString& line : shown) {
            painter->drawText(QRectF(g.text.left(), y, g.text.width(), sfm.lineSpacing()), line,
                              textOption(subtitleText));
            y += sfm.lineSpacing();
        }
    }
    painter->restore();
}

void ListRowDelegate::paintLeading(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    const ColorRoles& c = Theme::current().colors();
    const QVariant tint = index.data(LeadingTintRole);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint.isValid() ? tint.value<QColor>() : c.primaryContainer);
    painter->drawEllipse(rect);
    const QIcon icon = index.data(LeadingIconRole).value<QIcon>();
    if (!icon.isNull())
        icon.paint(painter, rect.adjusted(10, 10, -10, -10));
}

void ListRowDelegate::paintTrailing(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    const QIcon icon = index.data(TrailingIconRole).value<QIcon>();
    if (!icon.isNull()) {
        icon.paint(painter, QRect(rect.left(), rect.center().y() - kTrailingIcon / 2, kTrailingIcon, kTrailingIcon));
        return;
    }
    painter->setFont(subtitleFont(painter->font()));
    painter->setPen(Theme::current().colors().onSurfaceVariant);
    painter->drawText(rect, Qt::AlignCenter, index.data(TrailingTextRole).toString());
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Metrics& m = Theme::current().metrics();
    const int lines = subtitleLines(index);
    const int extra = lines > 1 ? (lines - 1) * QFontMetrics(subtitleFont(option.font)).lineSpacing() : 0;
    const int height = (lines > 0 ? m.listRowTwoLineHeight : m.listRowHeight) + extra + m.gapXs;
    // The view gives every row its own width; asking for none keeps it from scrolling sideways.
    return {1, height};
}

} // namespace toolkit
