#include "app/home/home_row_delegate.h"

#include "app/home/home_list_model.h"
#include "app/common/icons.h"
#include "toolkit/theme.h"

#include <QFontMetricsF>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <cmath>

using toolkit::Theme;

namespace {

// A row's geometry, from the theme's metrics.
struct Geometry
{
    const toolkit::Metrics& m;
    int cardX;      // the card's distance from the list's sides
    int cardY;      // half the gap between two cards
    int main;       // leading badge, title and one line
    int suggestion; // the "File in …?" line
    int deviceLine; // a local row's "Only on this device"
    int leading;    // the badge
    int textGap;    // between the badge and the text
    int endSpace;   // under the last row
    int noteTop;    // above the filter note
};

Geometry geometry()
{
    const toolkit::Metrics& m = Theme::current().metrics();
    return {m,
            m.gapM,
            m.cardSpacing / 2,
            m.listRowTwoLineHeight,
            m.chipHeight + m.gapXs,
            m.gapXl,
            m.iconButtonSize,
            m.gapM + 2,
            m.gapM,
            2 * m.iconButtonSize};
}

} // namespace

HomeRowDelegate::HomeRowDelegate(QListView* view) : QStyledItemDelegate(view), view_(view)
{
}

QMargins HomeRowDelegate::cardMargins()
{
    const Geometry g = geometry();
    return {g.cardX, g.cardY, g.cardX, g.cardY};
}

QSize HomeRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = view_->viewport()->width();
    if (QWidget* widget = view_->indexWidget(index)) {
        const int wanted = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
        return {width, std::clamp(wanted, widget->minimumHeight(), widget->maximumHeight())};
    }
    const Geometry g = geometry();
    const int card = 2 * g.cardY;
    switch (HomeRow::Kind(index.data(HomeListModel::KindRole).toInt())) {
    case HomeRow::Kind::Meeting:
        if (index.data(HomeListModel::LocalRole).toBool())
            return {width, g.main + g.deviceLine + card};
        return {width, g.main + (index.data(HomeListModel::SuggestionRole).isNull() ? 0 : g.suggestion) + card};
    case HomeRow::Kind::FilterNote:
        return {width,
                g.noteTop + QFontMetrics(toolkit::sizedFont(option.font, g.m.fontTitleSmall)).height() + g.m.gapL};
    case HomeRow::Kind::EndSpace:
        return {width, g.endSpace};
    default:
        return {width, 0};
    }
}

std::pair<QRect, QRect> HomeRowDelegate::suggestionRects(const QRect& rowRect, const QModelIndex& index) const
{
    const QString text = index.data(HomeListModel::SuggestionRole).toString();
    if (text.isEmpty())
        return {};
    const Geometry g = geometry();
    const QRect card = rowRect - cardMargins();
    // The text's width rounded up, not to the nearest pixel: a chip a fraction narrower than its text would cut it.
    const QFontMetricsF fm(suggestionFont());
    const int left = card.left() + g.m.gapM + g.leading + g.textGap;
    const int maxWidth = std::max(g.leading, card.right() - g.m.gapM - 28 - left);
    const int chipWidth = std::min(maxWidth, int(std::ceil(fm.horizontalAdvance(text))) + 2 * g.m.gapM);
    const QRect chip(left, card.top() + g.main - 6, chipWidth, 28);
    const QRect close(chip.right() + 6, chip.top() + 2, g.m.iconSize, g.m.iconSize);
    const Qt::LayoutDirection dir = view_->layoutDirection();
    return {QStyle::visualRect(dir, rowRect, chip), QStyle::visualRect(dir, rowRect, close)};
}

QString HomeRowDelegate::suggestionShown(const QRect& rowRect, const QModelIndex& index) const
{
    const QRect chip = suggestionRects(rowRect, index).first;
    return QFontMetricsF(suggestionFont())
        .elidedText(index.data(HomeListModel::SuggestionRole).toString(), Qt::ElideRight, chip.width() - 2 * geometry().m.gapM);
}

QFont HomeRowDelegate::suggestionFont() const
{
    return toolkit::sizedFont(view_->font(), geometry().m.fontLabel, QFont::Medium);
}

HomeRowDelegate::Part HomeRowDelegate::hit(const QRect& rowRect, const QModelIndex& index, const QPoint& point) const
{
    const auto [chip, close] = suggestionRects(rowRect, index);
    if (chip.contains(point))
        return Part::Suggestion;
    if (close.adjusted(-4, -4, 4, 4).contains(point))
        return Part::DismissSuggestion;
    return Part::Row;
}

void HomeRowDelegate::paintSpinner(QPainter* painter, const QRect& rect, const QColor& color) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 2.2, Qt::SolidLine, Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const int start = -(frame_ * 24 % 360) * 16;
    painter->drawArc(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5), start, 270 * 16);
    painter->restore();
}

namespace {

struct RowFrame
{
    QRect card;
    QRect leading;
    QRect text;
};

RowFrame frameOf(const QStyleOptionViewItem& option, int trailing)
{
    const Geometry g = geometry();
    const QRect card = option.rect - HomeRowDelegate::cardMargins();
    const QRect leading(card.left() + g.m.gapM, card.top() + (g.main - g.leading) / 2, g.leading, g.leading);
    const int textLeft = leading.right() + 1 + g.textGap;
    const int textRight = card.right() - g.m.gapM - (trailing > 0 ? trailing + g.m.gapS : 0);
    const QRect text(textLeft, card.top(), std::max(0, textRight - textLeft + 1), g.main);
    return {card, leading, text};
}

void paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QRect& card, bool highlighted)
{
    const auto& c = Theme::current().colors();
    QPainterPath path;
    const int radius = Theme::current().metrics().radiusM;
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter->fillPath(path, highlighted ? c.secondaryContainer : c.surfaceContainerLow);
    if (option.state & QStyle::State_MouseOver)
        painter->fillPath(path, toolkit::withAlpha(c.onSurface, 0.05));
}

void paintBadge(QPainter* painter, const QRect& rect, const QColor& fill)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawEllipse(rect);
}

// Title and the line under it, one line each, in the text rectangle's upper part.
void paintLines(QPainter* painter, const QStyleOptionViewItem& option, const QRect& text, const QString& title,
                const QString& line, const QColor& titleColor, const QColor& lineColor)
{
    const Geometry g = geometry();
    const QFont titleFont = toolkit::sizedFont(option.font, g.m.fontTitleSmall, QFont::DemiBold);
    const QFont lineFont = toolkit::sizedFont(option.font, g.m.fontLabel);
    const QFontMetrics tfm(titleFont), lfm(lineFont);
    const int block = tfm.height() + 3 + (line.isEmpty() ? 0 : lfm.height());
    int y = text.top() + (g.main - block) / 2;
    const Qt::Alignment align = QStyle::visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter);
    const auto mirror = [&](const QRect& r) { return QStyle::visualRect(option.direction, option.rect, r); };
    painter->setFont(titleFont);
    painter->setPen(titleColor);
    painter->drawText(mirror(QRect(text.left(), y, text.width(), tfm.height())), int(align),
                      tfm.elidedText(title, Qt::ElideRight, text.width()));
    y += tfm.height() + 3;
    if (!line.isEmpty()) {
        painter->setFont(lineFont);
        painter->setPen(lineColor);
        painter->drawText(mirror(QRect(text.left(), y, text.width(), lfm.height())), int(align),
                          lfm.elidedText(line, Qt::ElideRight, text.width()));
    }
}

} // namespace

void HomeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (HomeRow::Kind(index.data(HomeListModel::KindRole).toInt())) {
    case HomeRow::Kind::Meeting:
        if (index.data(HomeListModel::LocalRole).toBool())
            paintLocal(painter, option, index);
        else
            paintMeeting(painter, option, index);
        break;
    case HomeRow::Kind::FilterNote: {
        const Geometry g = geometry();
        const QFont font = toolkit::sizedFont(option.font, g.m.fontTitleSmall);
        painter->setFont(font);
        painter->setPen(Theme::current().colors().onSurfaceVariant);
        const QRect note(option.rect.left(), option.rect.top() + g.noteTop, option.rect.width(),
                         QFontMetrics(font).height());
        painter->drawText(note, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        break;
    }
    default:
        break;
    }
    painter->restore();
}

void HomeRowDelegate::paintMeeting(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const auto& c = Theme::current().colors();
    const Geometry g = geometry();
    const bool selected = index.data(HomeListModel::SelectedRole).toBool();
    const bool starred = index.data(HomeListModel::StarredRole).toBool();
    const int starSize = g.m.iconSize - 6;
    const RowFrame f = frameOf(option, starred ? starSize : 0);
    const auto mirror = [&](const QRect& r) { return QStyle::visualRect(option.direction, option.rect, r); };
    paintCard(painter, option, f.card, selected);

    const QString status = index.data(HomeListModel::StatusRole).toString();
    const QRect badge = mirror(f.leading);
    const QRect glyph = badge.adjusted(9, 9, -9, -9);
    if (selected) {
        paintBadge(painter, badge, c.primaryContainer);
        icons::paint(painter, icons::Icon::Check, glyph, c.onPrimaryContainer);
    } else if (status == QLatin1String("processing")) {
        paintBadge(painter, badge, c.primaryContainer);
        paintSpinner(painter, badge.adjusted(11, 11, -11, -11), c.primary);
    } else if (status == QLatin1String("error")) {
        paintBadge(painter, badge, c.errorContainer);
        icons::paint(painter, icons::Icon::Error, glyph, c.onErrorContainer);
    } else {
        paintBadge(painter, badge, c.primaryContainer);
        icons::paint(painter, icons::Icon::Document, glyph, c.onPrimaryContainer);
    }

    const QString title = index.data(Qt::DisplayRole).toString();
    const QString line = index.data(HomeListModel::StatusLineRole).toString();
    paintLines(painter, option, f.text, title, line, selected ? c.onSecondaryContainer : c.onSurface,
               status == QLatin1String("error") ? c.error : c.onSurfaceVariant);

    if (starred) {
        const QRect star(f.card.right() - g.m.gapM - starSize + 1, f.card.top() + (g.main - starSize) / 2, starSize,
                         starSize);
        icons::paint(painter, icons::Icon::Star, mirror(star), c.primary);
    }

    const QString suggestion = index.data(HomeListModel::SuggestionRole).toString();
    if (!suggestion.isEmpty()) {
        const auto [chip, close] = suggestionRects(option.rect, index);
        QPainterPath path;
        path.addRoundedRect(QRectF(chip), chip.height() / 2.0, chip.height() / 2.0);
        painter->fillPath(path, toolkit::withAlpha(c.primary, 0.12));
        painter->setFont(suggestionFont());
        painter->setPen(c.primary);
        painter->drawText(chip.adjusted(g.m.gapM, 0, -g.m.gapM, 0), Qt::AlignCenter, suggestionShown(option.rect, index));
        icons::paint(painter, icons::Icon::Close, QRectF(close).adjusted(4, 4, -4, -4), c.onSurfaceVariant);
    }
}

void HomeRowDelegate::paintLocal(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto& c = Theme::current().colors();
    const Geometry g = geometry();
    const RowFrame f = frameOf(option, 0);
    const auto mirror = [&](const QRect& r) { return QStyle::visualRect(option.direction, option.rect, r); };
    paintCard(painter, option, f.card, false);
    const QRect badge = mirror(f.leading);
    paintBadge(painter, badge, c.primaryContainer);
    icons::paint(painter, icons::Icon::Smartphone, badge.adjusted(9, 9, -9, -9), c.onPrimaryContainer);
    paintLines(painter, option, f.text, index.data(Qt::DisplayRole).toString(),
               index.data(HomeListModel::StatusLineRole).toString(), c.onSurface, c.onSurfaceVariant);

    const QFont font = toolkit::sizedFont(option.font, g.m.fontSmall);
    const QRect line(f.text.left(), f.card.top() + g.main - g.m.gapS, f.text.width(), g.deviceLine);
    icons::paint(painter, icons::Icon::Smartphone, mirror(QRect(line.left(), line.top() + 3, 14, 14)),
                 c.onSurfaceVariant);
    painter->setFont(font);
    painter->setPen(c.onSurfaceVariant);
    painter->drawText(mirror(QRect(line.left() + 18, line.top(), line.width() - 18, line.height())),
                      int(QStyle::visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter)),
                      index.data(HomeListModel::DeviceNoteRole).toString());
}
