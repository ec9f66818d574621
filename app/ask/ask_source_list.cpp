#include "app/ask/ask_source_list.h"

#include "app/ask/ask_rules.h"
#include "app/backend/meeting_record.h"
#include "app/common/date_format.h"
#include "app/common/icons.h"
#include "toolkit/controls.h"
#include "toolkit/glyphs.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTextOption>
#include <QPainterPath>

namespace {

// The card's lines: the title, the start, the quote.
QFont titleFont(const QWidget* view)
{
    QFont f = view->font();
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont whenFont(const QWidget* view)
{
    QFont f = view->font();
    f.setPixelSize(toolkit::Theme::current().metrics().fontSmall);
    return f;
}

QFont quoteFont(const QWidget* view)
{
    QFont f = view->font();
    f.setItalic(true);
    return f;
}

constexpr int kQuoteLines = 3;

// Where the parts of a card of this width go, from its top left corner.
struct CardParts
{
    QRect card, icon, title, when, quote;
    QString quoteShown;
};

CardParts cardParts(const QWidget* view, int width, const QModelIndex& index, Qt::LayoutDirection direction)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    CardParts p;
    const int iconSide = m.iconSize - 4;
    const int textWidth = std::max(1, width - 3 * m.gapM - iconSide);
    int y = m.gapM;
    const int lineTitle = QFontMetrics(titleFont(view)).lineSpacing();
    p.title = QRect(0, y, textWidth, lineTitle);
    y += lineTitle;
    if (!index.data(AskSourceModel::WhenRole).toString().isEmpty()) {
        y += m.gapXs;
        const int line = QFontMetrics(whenFont(view)).lineSpacing();
        p.when = QRect(0, y, textWidth, line);
        y += line;
    }
    const QString quote = index.data(AskSourceModel::QuoteRole).toString();
    if (!quote.isEmpty()) {
        y += m.gapXs;
        const QFont font = quoteFont(view);
        p.quoteShown = toolkit::elideLines(quote, font, textWidth, kQuoteLines);
        const int lines = int(std::max<qsizetype>(1, p.quoteShown.count(QLatin1Char('\n')) + 1));
        p.quote = QRect(0, y, textWidth, lines * QFontMetrics(font).lineSpacing());
        y += p.quote.height();
    }
    y += m.gapM;
    p.card = QRect(0, 0, width, y);
    // The icon leads, the lines follow it, in the page's direction.
    const int textLeft = direction == Qt::RightToLeft ? m.gapM : 2 * m.gapM + iconSide;
    const int iconLeft = direction == Qt::RightToLeft ? width - m.gapM - iconSide : m.gapM;
    p.icon = QRect(iconLeft, m.gapM, iconSide, iconSide);
    for (QRect* r : {&p.title, &p.when, &p.quote})
        if (!r->isNull())
            r->moveLeft(textLeft);
    return p;
}

// One line (or the lines of a cut quote) at the page's leading edge, its words in their own script's direction:
// an English quote on an Arabic page keeps its full stop at its end.
void drawText(QPainter* painter, const QRect& rect, const QString& text, Qt::LayoutDirection page, Qt::Alignment vertical)
{
    QTextOption option(Qt::Alignment(page == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | vertical);
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    painter->drawText(QRectF(rect), text, option);
}

} // namespace

// ---- AskSourceModel ----

AskSourceModel::AskSourceModel(const std::vector<Json>& sources, const AppLocalizations& l10n, QObject* parent)
    : QAbstractListModel(parent)
{
    rows_.reserve(sources.size());
    for (const Json& source : sources) {
        Row row;
        row.title = meeting_record::optText(source, "title").value_or(l10n.meetingFallbackTitle());
        if (const std::optional<QDateTime> started = meeting_record::time(source, "started_at"))
            row.when = date_format::format(*started, QStringLiteral("EEE d MMM, h:mm a"), l10n.localeTag);
        const QString quote = meeting_record::text(source, "quote");
        if (!quote.isEmpty())
            row.quote = ask_rules::quoted(quote);
        row.meetingId = meeting_record::text(source, "meeting_id");
        rows_.push_back(std::move(row));
    }
}

int AskSourceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant AskSourceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Row& row = rows_[std::size_t(index.row())];
    switch (role) {
    case TitleRole:
        return row.title;
    case WhenRole:
        return row.when;
    case QuoteRole:
        return row.quote;
    case MeetingIdRole:
        return row.meetingId;
    default:
        return {};
    }
}

// ---- AskSourceDelegate ----

AskSourceDelegate::AskSourceDelegate(QListView* view) : QStyledItemDelegate(view), view_(view)
{
}

int AskSourceDelegate::heightAt(int width, const QModelIndex& index) const
{
    // The list and the page around it ask for every row's height at one width again and again; wrapping
    // thousands of quotes each time would hold the window.
    auto found = heights_.find(width);
    if (found == heights_.end()) {
        // The widths of a window being resized pass by once each.
        if (heights_.size() >= 4)
            heights_.clear();
        found = heights_.insert(width, std::vector<int>(std::size_t(index.model()->rowCount()), -1));
    }
    std::vector<int>& heights = *found;
    if (index.row() < 0 || std::size_t(index.row()) >= heights.size())
        return 0;
    int& height = heights[std::size_t(index.row())];
    // A gap under every card, before the next.
    if (height < 0)
        height = cardParts(view_, width, index, view_->layoutDirection()).card.height()
                 + toolkit::Theme::current().metrics().gapS;
    return height;
}

QSize AskSourceDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int width = view_->viewport()->width();
    return {width, heightAt(width, index)};
}

void AskSourceDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const toolkit::Theme& theme = toolkit::Theme::current();
    const toolkit::ColorRoles& c = theme.colors();
    const CardParts p = cardParts(view_, option.rect.width(), index, option.direction);
    painter->save();
    painter->translate(option.rect.topLeft());
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(p.card).adjusted(0.5, 0.5, -0.5, -0.5), theme.metrics().radiusM, theme.metrics().radiusM);
    painter->fillPath(shape, c.surfaceContainerLow);
    if (option.state & QStyle::State_MouseOver)
        painter->fillPath(shape, toolkit::withAlpha(c.onSurface, 0.05));
    painter->setPen(QPen(c.outlineVariant, 1));
    painter->drawPath(shape);
    icons::icon(icons::Icon::Document, toolkit::GlyphTone::Primary).paint(painter, p.icon);

    const QString title = index.data(AskSourceModel::TitleRole).toString();
    painter->setFont(titleFont(view_));
    painter->setPen(c.onSurface);
    drawText(painter, p.title, QFontMetrics(painter->font()).elidedText(title, Qt::ElideRight, p.title.width()),
             option.direction, Qt::AlignVCenter);
    if (!p.when.isNull()) {
        painter->setFont(whenFont(view_));
        painter->setPen(c.onSurfaceVariant);
        drawText(painter, p.when, index.data(AskSourceModel::WhenRole).toString(), option.direction, Qt::AlignVCenter);
    }
    if (!p.quote.isNull()) {
        painter->setFont(quoteFont(view_));
        painter->setPen(c.onSurface);
        drawText(painter, p.quote, p.quoteShown, option.direction, Qt::AlignTop);
    }
    painter->restore();
}

// ---- AskSourceList ----

AskSourceList::AskSourceList(const std::vector<Json>& sources, const AppLocalizations& l10n, QWidget* parent)
    : QListView(parent), model_(new AskSourceModel(sources, l10n, this)), delegate_(new AskSourceDelegate(this))
{
    setObjectName(QStringLiteral("sources"));
    setFrameShape(QFrame::NoFrame);
    // The card under the pointer is lit from the pointer's moves, which the list follows to know that card; hover
    // events on top of them would be a second event for every move.
    setMouseTracking(true);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setResizeMode(QListView::Adjust);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->setCursor(Qt::PointingHandCursor);
    // The cards lie on the page's own surface.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setModel(model_);
    setItemDelegate(delegate_);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        const QString id = index.data(AskSourceModel::MeetingIdRole).toString();
        if (!id.isEmpty())
            emit meetingChosen(id);
    });
}

int AskSourceList::heightForWidth(int width) const
{
    int total = 0;
    for (int row = 0; row < model_->rowCount(); ++row)
        total += delegate_->heightAt(width, model_->index(row, 0));
    return total;
}

QSize AskSourceList::sizeHint() const
{
    const int width = std::max(viewport()->width(), 200);
    return {width, heightForWidth(width)};
}

QSize AskSourceList::minimumSizeHint() const
{
    return {100, 0};
}

void AskSourceList::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // The cards wrap anew at a new width; the page gives the list the height that takes.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}
