#include "app/detail/transcript_delegate.h"

#include "app/detail/transcript_model.h"
#include "app/detail/transcript_tab.h"
#include "toolkit/glyphs.h"
#include "toolkit/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

const QColor kAccent = QColor::fromRgba(0xFF4F46E5);
// The card's inner padding and the room under a segment, as the transcript is laid out.
constexpr int kCardTop = 10, kCardBottom = 12, kBelowCard = 10, kBelowPlain = 14;
constexpr int kStarSize = 14, kStarGap = 6;
constexpr double kLineHeight = 1.4;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QFont nameFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(toolkit::Theme::current().metrics().fontBody);
    f.setWeight(QFont::ExtraBold);
    return f;
}

QFont timeFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(toolkit::Theme::current().metrics().fontSmall);
    f.setWeight(QFont::Bold);
    return f;
}

QFont textFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(toolkit::Theme::current().metrics().fontBody);
    return f;
}

} // namespace

int TranscriptDelegate::textHeight(const QString& text, const QFont& font, int width) const
{
    if (text.isEmpty() || width <= 0)
        return 0;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal line = QFontMetricsF(font).height() * kLineHeight;
    int lines = 0;
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return int(std::ceil(lines * line));
}

TranscriptDelegate::Geometry TranscriptDelegate::layout(const QStyleOptionViewItem& option,
                                                        const QModelIndex& index) const
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    Geometry g;
    const QRect outer = option.rect.adjusted(m.gapL, 0, -m.gapL, 0);
    if (heightsWidth_ != outer.width()) {
        heights_.clear();
        heightsWidth_ = outer.width();
    }
    if (index.data(TranscriptModel::KindRole).toString() == QLatin1String("hint")) {
        QFont f = textFont(option.font);
        f.setPixelSize(m.fontSmall);
        const int h = QFontMetrics(f)
                          .boundingRect(QRect(0, 0, outer.width(), 10000), Qt::TextWordWrap,
                                        index.data(Qt::DisplayRole).toString())
                          .height();
        g.text = QRect(outer.left(), outer.top() + m.gapM, outer.width(), h);
        g.height = h + m.gapM + m.gapL;
        return g;
    }
    const bool highlight = index.data(TranscriptModel::HighlightRole).toBool();
    const bool card = highlight || index.data(TranscriptModel::PastelRole).toBool();
    const int pad = card ? m.gapM : 0;
    const QRect inner = outer.adjusted(pad, card ? kCardTop : 0, -pad, 0);
    const QFont nf = nameFont(option.font), tf = timeFont(option.font);
    const QFontMetrics nm(nf), tm(tf);
    const int header = std::max(nm.height(), tm.height() + m.gapXs * 2);
    const bool rtl = option.direction == Qt::RightToLeft;
    // Laid out from the leading edge; mirrored right to left.
    const auto place = [&](int from, int width, int height) {
        const int y = inner.top() + (header - height) / 2;
        return rtl ? QRect(inner.right() - from - width + 1, y, width, height) : QRect(inner.left() + from, y, width, height);
    };
    // A pixel more than the advance, so that rounding never elides a name that fits.
    const int nameWidth = std::min(nm.horizontalAdvance(index.data(TranscriptModel::NameRole).toString()) + 2,
                                   inner.width() / 2);
    g.name = place(0, nameWidth, nm.height());
    const bool audio = index.data(TranscriptModel::AudioRole).toBool();
    const int timeText = tm.horizontalAdvance(index.data(TranscriptModel::TimeRole).toString());
    const int timeWidth = audio ? m.gapS + tm.height() + m.gapXs + timeText + m.gapS : timeText;
    g.time = place(nameWidth + m.gapS, timeWidth, audio ? tm.height() + m.gapXs * 2 : tm.height());
    if (index.data(TranscriptModel::MarkedRole).toBool())
        g.star = place(nameWidth + m.gapS + timeWidth + kStarGap, kStarSize, kStarSize);
    const qint64 key = qint64(index.row()) * 4 + (card ? 1 : 0);
    auto known = heights_.find(key);
    if (known == heights_.end())
        known = heights_.insert(key, textHeight(index.data(Qt::DisplayRole).toString(), textFont(option.font),
                                                inner.width()));
    g.text = QRect(inner.left(), inner.top() + header + m.gapXs, inner.width(), *known);
    const int contentBottom = g.text.bottom() + 1 + (card ? kCardBottom : 0);
    if (card)
        g.card = QRect(outer.left(), outer.top(), outer.width(), contentBottom - outer.top());
    g.height = contentBottom - outer.top() + (card ? kBelowCard : kBelowPlain);
    return g;
}

QSize TranscriptDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return {option.rect.width(), layout(option, index).height};
}

void TranscriptDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const toolkit::Theme& theme = toolkit::Theme::current();
    const toolkit::ColorRoles& c = theme.colors();
    const toolkit::Metrics& m = theme.metrics();
    const Geometry g = layout(option, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const Qt::Alignment leading = Qt::AlignLeading | Qt::AlignTop;
    if (index.data(TranscriptModel::KindRole).toString() == QLatin1String("hint")) {
        QFont f = textFont(option.font);
        f.setPixelSize(m.fontSmall);
        painter->setFont(f);
        painter->setPen(c.outline);
        painter->drawText(g.text, int(leading) | Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    const QColor colour = index.data(TranscriptModel::ColorRole).value<QColor>();
    if (!g.card.isEmpty()) {
        const bool highlight = index.data(TranscriptModel::HighlightRole).toBool();
        painter->setPen(highlight ? QPen(withAlpha(kAccent, 0.40), 1) : Qt::NoPen);
        painter->setBrush(highlight ? withAlpha(kAccent, 0.14) : withAlpha(colour, 0.10));
        painter->drawRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), m.radiusM, m.radiusM);
    }
    // Names keep the speaker's colour; in dark the colour is lifted so that it still reads.
    QColor nameColour = colour;
    if (theme.dark())
        nameColour = colour.lighter(170);
    painter->setFont(nameFont(option.font));
    painter->setPen(nameColour);
    painter->drawText(g.name, Qt::AlignVCenter | Qt::AlignLeading,
                      QFontMetrics(nameFont(option.font))
                          .elidedText(index.data(TranscriptModel::NameRole).toString(), Qt::ElideRight, g.name.width()));
    const QFont tf = timeFont(option.font);
    painter->setFont(tf);
    const QString time = index.data(TranscriptModel::TimeRole).toString();
    const QColor accent = theme.dark() ? c.primary : kAccent;
    if (index.data(TranscriptModel::AudioRole).toBool()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(accent, 0.12));
        painter->drawRoundedRect(QRectF(g.time), g.time.height() / 2.0, g.time.height() / 2.0);
        const int icon = QFontMetrics(tf).height();
        const bool rtl = option.direction == Qt::RightToLeft;
        const QRect play = rtl ? QRect(g.time.right() - m.gapS - icon + 1, g.time.top() + (g.time.height() - icon) / 2, icon, icon)
                               : QRect(g.time.left() + m.gapS, g.time.top() + (g.time.height() - icon) / 2, icon, icon);
        // A play triangle, pointing forward whatever the direction of the text.
        QPainterPath triangle;
        const QRectF t = QRectF(play).adjusted(icon * 0.2, icon * 0.15, -icon * 0.15, -icon * 0.15);
        triangle.moveTo(t.topLeft());
        triangle.lineTo(t.right(), t.center().y());
        triangle.lineTo(t.bottomLeft());
        triangle.closeSubpath();
        painter->setBrush(accent);
        painter->drawPath(triangle);
        painter->setPen(accent);
        const QRect label = rtl ? g.time.adjusted(m.gapS, 0, -(m.gapS + icon + m.gapXs), 0)
                                : g.time.adjusted(m.gapS + icon + m.gapXs, 0, -m.gapS, 0);
        painter->drawText(label, Qt::AlignVCenter | Qt::AlignLeading, time);
    } else {
        painter->setPen(c.outline);
        painter->drawText(g.time, Qt::AlignVCenter | Qt::AlignLeading, time);
    }
    if (!g.star.isEmpty())
        painter->drawPixmap(g.star, toolkit::symbolicIcon(QStringLiteral("starred"), toolkit::GlyphTone::Primary)
                                        .pixmap(g.star.size(), painter->device()->devicePixelRatioF()));
    // The text, line by line at 1.4 times the font's height.
    const QFont xf = textFont(option.font);
    // Each segment runs in its own script's direction, whatever the direction of the page around it.
    const QString words = index.data(Qt::DisplayRole).toString();
    QTextLayout text(words, xf);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const Qt::LayoutDirection direction = words.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    wrap.setTextDirection(direction);
    wrap.setAlignment(Qt::AlignLeading);
    text.setTextOption(wrap);
    const qreal line = QFontMetricsF(xf).height() * kLineHeight;
    const qreal leadingSpace = (line - QFontMetricsF(xf).height()) / 2;
    qreal y = 0;
    text.beginLayout();
    for (QTextLine l = text.createLine(); l.isValid(); l = text.createLine()) {
        l.setLineWidth(g.text.width());
        l.setPosition(QPointF(0, y + leadingSpace));
        y += line;
    }
    text.endLayout();
    painter->setPen(c.onSurface);
    text.draw(painter, g.text.topLeft());
    painter->restore();
}

QRect TranscriptDelegate::partRect(const QString& part, const QRect&, int, const QModelIndex& index) const
{
    // The list lays its rows out itself; it answers for its own segments.
    auto* tab = qobject_cast<const TranscriptTab*>(parent());
    if (!tab || index.row() == 0)
        return {};
    if (part == QLatin1String("name"))
        return tab->nameRect(index.row() - 1);
    if (part == QLatin1String("time"))
        return tab->timeRect(index.row() - 1);
    return {};
}
