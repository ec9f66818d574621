/*
 * Shows a page of mixed rows, from headings and paragraphs to clickable items and speaker
 * segments, in one list view. The list hands its rows to the model, which serves each field under
 * a role, and the delegate reads them back through the index to measure, paint and locate the
 * button or tag. Measuring and painting go through the same layout helpers, so a change to spacing
 * belongs there, or the two drift apart. Heights are cached by row number and have to be forgotten
 * whenever the rows change. Clicks, keys and context menus end in rowActivated or menuRequested,
 * and only for rows that the model marks as enabled.
 */
#include "app/people/page_rows.h"

#include "toolkit/row_copy.h"
#include "toolkit/theme.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <utility>

namespace {

using Kind = PageRow::Kind;

// The room above a note that stands alone in an empty list.
constexpr int kAloneGap = 100;
// A tag's padding at each end of its text.
constexpr int kBadgePadding = 16;

Kind kindOf(const QModelIndex& index)
{
    return Kind(index.data(PageRowsModel::KindRole).toInt());
}

QFont headingFont(const QFont& base)
{
    QFont f = toolkit::sizedFont(base, toolkit::Theme::current().metrics().fontTitleSmall, QFont::ExtraBold);
    // The spacing belongs to the font, so wrappedHeight() counts it when it breaks lines.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    return f;
}

// Also sets the speaker's name in a segment: segmentParts() takes the line's height from this font
// and paint() draws with it.
QFont groupFont(const QFont& base)
{
    return toolkit::sizedFont(base, toolkit::Theme::current().metrics().fontTitleSmall, QFont::ExtraBold);
}

QFont bodyFont(const QFont& base)
{
    return toolkit::sizedFont(base, toolkit::Theme::current().metrics().fontBody);
}

QFont titleFont(const QFont& base)
{
    return toolkit::sizedFont(base, toolkit::Theme::current().metrics().fontTitleSmall);
}

QFont lineFont(const QFont& base)
{
    return toolkit::sizedFont(base, toolkit::Theme::current().metrics().fontLabel);
}

QFont badgeFont(const QFont& base)
{
    return toolkit::sizedFont(base, toolkit::Theme::current().metrics().fontBody, QFont::Medium);
}

// Height of the text when wrapped to the width. The rectangle is so tall that only the width
// limits the text, and a width of zero or less, from a row narrower than its margins, counts as 1.
int wrappedHeight(const QFont& font, int width, const QString& text)
{
    if (text.isEmpty())
        return 0;
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 1000000), Qt::TextWordWrap, text).height();
}

// The text of a kind of row and its margins (leading, top, trailing, bottom) in a row of that width.
struct Box
{
    QFont font;
    QMargins margins;
    QString text;
};

// Serves the kinds that are a single block of text. height() adds these margins to the wrapped
// text and paint() removes them from the row, so both must take them from here; for a note that
// stands alone both replace the top margin with kAloneGap.
Box boxOf(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    const QString title = index.data(Qt::DisplayRole).toString();
    switch (kindOf(index)) {
    case Kind::Heading:
        return {headingFont(option.font), QMargins(m.gapXxl, m.gapXl, m.gapXxl, m.gapXs), title};
    case Kind::Group:
        return {groupFont(option.font), QMargins(m.gapXxl, m.gapL, m.gapXxl, m.gapXs), title};
    case Kind::Note:
        return {bodyFont(option.font), QMargins(m.gapXxl, m.gapXs, m.gapXxl, m.gapXs), title};
    case Kind::Error:
        return {bodyFont(option.font), QMargins(m.gapXxl, m.gapXs, m.gapXxl, m.gapXs), title};
    case Kind::Paragraph:
        return {toolkit::sizedFont(option.font, m.fontBodyLarge), QMargins(m.gapXl, 0, m.gapXl, 0), title};
    case Kind::Bullet: {
        // The text starts after the dot's column.
        const int indent = m.gapXl + m.gapL + m.gapS + m.gapXs;
        // paint() centres the dot in a column gapL wide that starts at gapXl; gapS and gapXs keep
        // the text clear of it.
        return {bodyFont(option.font), QMargins(indent, 0, m.gapXl, m.gapS), title};
    }
    default:
        return {bodyFont(option.font), QMargins(), title};
    }
}

// An item's or a member's parts, as SheetRow lays them out, in the row's coordinates (not yet mirrored).
struct ItemParts
{
    // A null subtitle or trailing means that the row has none, and paint() skips it.
    QRect icon, title, subtitle, trailing;
};

// The height is passed apart from option.rect because height() needs this layout before the row's
// real height is known; painting and hit tests pass the real one.
ItemParts itemParts(const QStyleOptionViewItem& option, const QModelIndex& index, int height)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    const QRect row(option.rect.left(), option.rect.top(), option.rect.width(), height);
    const int iconSize = m.iconSize - 2;
    ItemParts p;
    p.icon = QRect(row.left() + m.gapXxl, row.top() + (height - iconSize) / 2, iconSize, iconSize);
    int textRight = row.right() - m.gapXl;
    if (index.data(PageRowsModel::MoreRole).toBool()) {
        // QRect::right() is the last pixel inside, hence the + 1. In a row from 0 to 299 with gapS
        // 8 and a button of 40, the button starts at 299 - 8 - 40 + 1 = 252 and ends at 291, which
        // leaves 8 pixels free.
        p.trailing = QRect(row.right() - m.gapS - m.iconButtonSize + 1, row.top() + (height - m.iconButtonSize) / 2,
                           m.iconButtonSize, m.iconButtonSize);
        // The title may run right up to the button, while a tag below keeps gapS between them. A
        // row with a menu never shows its tag, as the button takes the same place.
        textRight = p.trailing.left() - 1;
    } else if (const QString badge = index.data(PageRowsModel::BadgeRole).toString(); !badge.isEmpty()) {
        // A text 40 pixels wide gives a tag of 40 + 2 + 32 = 74.
        const int width = QFontMetrics(badgeFont(option.font)).horizontalAdvance(badge) + 2 + 2 * kBadgePadding;
        p.trailing = QRect(row.right() - m.gapXl - width + 1, row.top() + (height - m.chipHeight) / 2, width, m.chipHeight);
        textRight = p.trailing.left() - m.gapS;
    }
    const int textLeft = p.icon.right() + 1 + m.gapL + 2;
    // Both ends are inclusive, hence the + 1. A row too narrow for its parts still gets a width of
    // 1, so the rectangles stay valid.
    const int width = std::max(1, textRight - textLeft + 1);
    const QFontMetrics tfm(titleFont(option.font)), lfm(lineFont(option.font));
    const QString subtitle = index.data(PageRowsModel::SubtitleRole).toString();
    if (subtitle.isEmpty()) {
        p.title = QRect(textLeft, row.top() + (height - tfm.height()) / 2, width, tfm.height());
        return p;
    }
    const int lines = wrappedHeight(lineFont(option.font), width, subtitle);
    const int twoLineTop = (m.sheetRowTwoLineHeight - tfm.height() - lfm.height() - 2) / 2;
    // A long subtitle makes the centred offset small or negative when height() measures with the
    // two-line height; the two-line offset is then the floor, so the title never slides up out of
    // the row.
    const int top = std::max(twoLineTop, (height - tfm.height() - lines - 2) / 2);
    p.title = QRect(textLeft, row.top() + top, width, tfm.height());
    p.subtitle = QRect(textLeft, p.title.bottom() + 1 + 2, width, std::max(lines, lfm.height()));
    return p;
}

// The layout helpers work from left to right; this flips a finished rectangle within the row when
// the direction is right to left. Apply it once, as the last step, in painting and hit tests
// alike, or clicks miss what is drawn.
QRect mirrored(const QStyleOptionViewItem& option, const QRect& rect)
{
    return rect.isNull() ? rect : QStyle::visualRect(option.direction, option.rect, rect);
}

// A segment's block: the card's rectangle and the texts inside it.
struct SegmentParts
{
    QRect card, speaker, text;
};

// Takes the text's height from the caller and ignores the row's own, so height() can derive the
// row from the card. With gapS 8, gapXs 4, a speaker line of 20 and a text of 60, the card is 8 +
// 20 + 4 + 60 + 8 = 100 high.
SegmentParts segmentParts(const QStyleOptionViewItem& option, const QModelIndex& index, int textHeight)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    SegmentParts p;
    const QRect outer = option.rect.adjusted(m.gapM, 0, -m.gapM, 0);
    const QRect inner = outer.adjusted(m.gapM, m.gapS, -m.gapM, 0);
    const int speaker = QFontMetrics(groupFont(option.font)).height();
    p.speaker = QRect(inner.left(), inner.top(), inner.width(), speaker);
    p.text = QRect(inner.left(), p.speaker.bottom() + 1 + m.gapXs, inner.width(), textHeight);
    p.card = QRect(outer.left(), outer.top(), outer.width(), p.text.bottom() + 1 + m.gapS - outer.top());
    Q_UNUSED(index);
    return p;
}

int segmentTextWidth(const QStyleOptionViewItem& option)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    // Must match the insets in segmentParts(): gapM outside the card and gapM inside it, on both
    // sides. A row of 300 with gapM 12 leaves 252 for the text.
    return std::max(1, option.rect.width() - 4 * m.gapM);
}

// A row's texts as a reader copies them: what shows under or beside the title follows it.
QString copyText(const PageRow& row)
{
    switch (row.kind) {
    case Kind::Heading:
        return row.title;
    case Kind::Item:
    case Kind::Segment:
        return row.subtitle.isEmpty() ? row.title : row.title + QLatin1Char('\n') + row.subtitle;
    case Kind::Member:
        return row.badge.isEmpty() ? row.title : row.title + QLatin1Char('\t') + row.badge;
    default:
        return row.title;
    }
}

} // namespace

// ---- model ----

void PageRowsModel::setRows(std::vector<PageRow> rows)
{
    // A reset makes every index handed out before invalid, and replacing the vector does the same
    // to pointers from rowAt().
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Answers null for a row out of range, the -1 of an invalid index included; data() and flags()
// rely on that. The pointer holds only until the next setRows().
const PageRow* PageRowsModel::rowAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? &rows_[std::size_t(row)] : nullptr;
}

int PageRowsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant PageRowsModel::data(const QModelIndex& index, int role) const
{
    const PageRow* row = rowAt(index.row());
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return row->title;
    case Qt::DecorationRole:
        return row->icon;
    case KindRole:
        return int(row->kind);
    case SubtitleRole:
        return row->subtitle;
    case NameRole:
        return row->name;
    case ValueRole:
        return row->value;
    case AccentRole:
        return row->accent;
    case BadgeRole:
        return row->badge;
    case MoreRole:
        return row->more;
    case toolkit::RowTextRole:
        return copyText(*row);
    default:
        return {};
    }
}

// The enabled flag decides more than the keyboard: PageRowList::opens() reads it for clicks, the
// pointer's shape and the context menu, so a kind enabled here becomes clickable as well.
Qt::ItemFlags PageRowsModel::flags(const QModelIndex& index) const
{
    const PageRow* row = rowAt(index.row());
    if (!row)
        return Qt::NoItemFlags;
    // Only what opens something is reached with the keyboard; the rest is read.
    return row->kind == Kind::Item ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---- delegate ----

int PageRowDelegate::height(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cache is keyed by row number alone, so it holds for one width and one set of rows. A new
    // width empties it here; new rows cannot be noticed here, which is why PageRowList::setRows()
    // calls forgetHeights().
    if (heightsWidth_ != option.rect.width()) {
        heights_.clear();
        heightsWidth_ = option.rect.width();
    }
    if (const auto known = heights_.constFind(index.row()); known != heights_.constEnd())
        return *known;
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    int h = 0;
    switch (kindOf(index)) {
    case Kind::Item:
    case Kind::Member: {
        if (index.data(PageRowsModel::SubtitleRole).toString().isEmpty()) {
            h = m.sheetRowHeight;
            break;
        }
        // The room above the title and below the subtitle stays what a two-line row has.
        const ItemParts p = itemParts(option, index, m.sheetRowTwoLineHeight);
        // With a two-line height of 64, a title of 20, a line of 16 and a subtitle wrapped to 48,
        // the title starts at (64 - 20 - 16 - 2) / 2 = 13 and the subtitle ends at 13 + 20 + 2 +
        // 48 = 83. Adding 13 below gives 96, and laying out again at 96 puts the title at 13 once
        // more.
        h = std::max(m.sheetRowTwoLineHeight, p.subtitle.bottom() + 1 - option.rect.top() + (p.title.top() - option.rect.top()));
        break;
    }
    case Kind::Segment: {
        const int text = wrappedHeight(bodyFont(option.font), segmentTextWidth(option), index.data(PageRowsModel::SubtitleRole).toString());
        // The extra gapXs lies below the card and keeps neighbouring cards apart.
        h = segmentParts(option, index, text).card.height() + m.gapXs;
        break;
    }
    default: {
        const Box box = boxOf(option, index);
        // On a note the accent flag means that it stands alone. paint() makes the same test, and
        // the two must agree or the text leaves its row.
        const bool alone = kindOf(index) == Kind::Note && index.data(PageRowsModel::AccentRole).toBool();
        const int top = alone ? kAloneGap : box.margins.top();
        h = top + wrappedHeight(box.font, option.rect.width() - box.margins.left() - box.margins.right(), box.text) +
            box.margins.bottom();
        break;
    }
    }
    heights_.insert(index.row(), h);
    return h;
}

QSize PageRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view gives every row its own width; asking for none keeps it from scrolling sideways.
    return {1, height(option, index)};
}

QRect PageRowDelegate::moreRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A null rectangle tells callers that the row has no menu; contextMenuEvent() depends on it.
    if (kindOf(index) != Kind::Item || !index.data(PageRowsModel::MoreRole).toBool())
        return {};
    return mirrored(option, itemParts(option, index, option.rect.height()).trailing);
}

QRect PageRowDelegate::badgeRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The menu button wins over the tag, as in itemParts(); without this test the button's
    // rectangle would be returned as the tag's.
    if (index.data(PageRowsModel::MoreRole).toBool() || index.data(PageRowsModel::BadgeRole).toString().isEmpty())
        return {};
    return mirrored(option, itemParts(option, index, option.rect.height()).trailing);
}

void PageRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const toolkit::ColorRoles& c = toolkit::Theme::current().colors();
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    const Qt::LayoutDirection dir = option.direction;
    const Qt::Alignment leading = QStyle::visualAlignment(dir, Qt::AlignLeft);
    const Kind kind = kindOf(index);
    // The cases below change pen, brush, font and hints on a painter that the view shares between
    // rows. Each case leaves by break, not return, so that restore() is reached.
    painter->save();
    toolkit::RowCopy::paintChosen(painter, option, index.row());
    painter->setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case Kind::Item:
    case Kind::Member: {
        // Only items react to the pointer or the focus; a member has the same layout but opens
        // nothing.
        const bool active = kind == Kind::Item && (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus));
        if (active)
            painter->fillRect(option.rect, toolkit::withAlpha(c.onSurface, 0.05));
        const ItemParts p = itemParts(option, index, option.rect.height());
        // A null icon paints nothing, yet itemParts() keeps its column, so titles stay in line.
        index.data(Qt::DecorationRole).value<QIcon>().paint(painter, mirrored(option, p.icon));
        const QFont title = titleFont(option.font);
        painter->setFont(title);
        painter->setPen(c.onSurface);
        const QRect titleRect = mirrored(option, p.title);
        // The title has one line and is cut with an ellipsis; the subtitle wraps, since height()
        // has made room for all its lines.
        painter->drawText(titleRect, int(leading | Qt::AlignVCenter),
                          QFontMetrics(title).elidedText(index.data().toString(), Qt::ElideRight, titleRect.width()));
        if (!p.subtitle.isNull()) {
            painter->setFont(lineFont(option.font));
            painter->setPen(c.onSurfaceVariant);
            painter->drawText(mirrored(option, p.subtitle), int(leading | Qt::AlignTop) | Qt::TextWordWrap,
                              index.data(PageRowsModel::SubtitleRole).toString());
        }
        if (p.trailing.isNull())
            break;
        const QRect trailing = mirrored(option, p.trailing);
        if (index.data(PageRowsModel::MoreRole).toBool()) {
            // Three dots, the row's menu.
            painter->setPen(Qt::NoPen);
            painter->setBrush(c.onSurfaceVariant);
            // Dots of radius 2 at -6, 0 and 6 from the centre make a column 16 pixels high.
            const QPointF centre = QRectF(trailing).center();
            for (int i = -1; i <= 1; ++i)
                painter->drawEllipse(QPointF(centre.x(), centre.y() + i * 6), 2.0, 2.0);
            break;
        }
        // A tag, not a control: drawn in full colour as an unselected chip.
        QPainterPath shape;
        // A pen 1 pixel wide is centred on its path: the half-pixel inset puts the line on whole
        // pixels, where antialiasing does not smear it over two.
        shape.addRoundedRect(QRectF(trailing).adjusted(0.5, 0.5, -0.5, -0.5), m.radiusS, m.radiusS);
        painter->setPen(QPen(c.outlineVariant, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(shape);
        painter->setFont(badgeFont(option.font));
        painter->setPen(c.onSurfaceVariant);
        painter->drawText(trailing, Qt::AlignCenter, index.data(PageRowsModel::BadgeRole).toString());
        break;
    }
    case Kind::Segment: {
        const QString text = index.data(PageRowsModel::SubtitleRole).toString();
        // The text is measured again with the same font and width as in height(), so the card
        // comes out as high as the row was made for.
        const SegmentParts p =
            segmentParts(option, index, wrappedHeight(bodyFont(option.font), segmentTextWidth(option), text));
        // Only an accented segment gets the tinted card; the others keep the same geometry, so
        // switching the accent moves no text.
        if (index.data(PageRowsModel::AccentRole).toBool()) {
            painter->setPen(QPen(toolkit::withAlpha(c.primary, 0.40), 1));
            painter->setBrush(toolkit::withAlpha(c.primary, 0.14));
            painter->drawRoundedRect(QRectF(p.card).adjusted(0.5, 0.5, -0.5, -0.5), m.radiusM, m.radiusM);
        }
        const QFont speaker = groupFont(option.font);
        painter->setFont(speaker);
        painter->setPen(c.primary);
        const QRect speakerRect = mirrored(option, p.speaker);
        painter->drawText(speakerRect, int(leading | Qt::AlignVCenter),
                          QFontMetrics(speaker).elidedText(index.data().toString(), Qt::ElideRight, speakerRect.width()));
        painter->setFont(bodyFont(option.font));
        painter->setPen(c.onSurface);
        painter->drawText(mirrored(option, p.text), int(leading | Qt::AlignTop) | Qt::TextWordWrap, text);
        break;
    }
    default: {
        const Box box = boxOf(option, index);
        const bool alone = kind == Kind::Note && index.data(PageRowsModel::AccentRole).toBool();
        QMargins margins = box.margins;
        if (alone)
            margins.setTop(kAloneGap);
        const QRect text = option.rect.marginsRemoved(margins);
        // Kinds without a branch below keep this colour, notes among them.
        QColor ink = c.outline;
        if (kind == Kind::Paragraph || kind == Kind::Bullet)
            ink = c.onSurface;
        else if (kind == Kind::Heading || (kind == Kind::Group && index.data(PageRowsModel::AccentRole).toBool()))
            ink = c.primary;
        else if (kind == Kind::Group)
            ink = c.onSurface;
        else if (kind == Kind::Error)
            ink = c.error;
        painter->setFont(box.font);
        painter->setPen(ink);
        const Qt::Alignment align = alone ? Qt::AlignHCenter : leading;
        painter->drawText(mirrored(option, text), int(align | Qt::AlignTop) | Qt::TextWordWrap, box.text);
        if (kind == Kind::Bullet) {
            // The dot sits on the first line's middle.
            const int size = m.gapS - 1;
            const int line = QFontMetrics(box.font).lineSpacing();
            // With gapXl 16, gapL 12 and gapS 8 the dot is 7 wide and starts at 16 + (12 - 7) / 2
            // = 18; on a line of 20 it sits 6 below the text's top.
            const QRect dot(option.rect.left() + m.gapXl + (m.gapL - size) / 2, text.top() + (line - size) / 2, size, size);
            painter->setPen(Qt::NoPen);
            painter->setBrush(c.onSurfaceVariant);
            painter->drawEllipse(mirrored(option, dot));
        }
        break;
    }
    }
    painter->restore();
}

// ---- view ----

PageRowList::PageRowList(QWidget* parent) : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events come only while a button is held, and the pointer's shape
    // would not follow the rows.
    setMouseTracking(true);
    // Wrapped rows can be taller than the viewport; scrolling by whole rows would make part of
    // them unreachable.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setUniformItemSizes(false);
    // Rows are laid out a batch at a time, so the first screenful paints before a long list is measured.
    setLayoutMode(QListView::Batched);
    setBatchSize(40);
    // Wrapped heights depend on the width, so a resize has to lay the rows out again.
    setResizeMode(QListView::Adjust);
    model_ = new PageRowsModel(this);
    // setItemDelegate() and setModel() take no ownership: the list as parent is what deletes both.
    delegate_ = new PageRowDelegate(this);
    setItemDelegate(delegate_);
    setModel(model_);
    toolkit::RowCopy::attach(this);
}

void PageRowList::setRows(std::vector<PageRow> rows)
{
    // Comes before the reset: the new rows reuse the old row numbers, and a view that measures
    // them would be given the old heights.
    delegate_->forgetHeights();
    model_->setRows(std::move(rows));
}

// Rebuilds the option that the delegate is given when painting, with the list's font and
// direction. Its rectangle is in viewport coordinates, and so are the rectangles that the delegate
// derives from it.
QStyleOptionViewItem PageRowList::optionFor(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return option;
}

QRect PageRowList::moreRect(int row) const
{
    // A row out of range gives an invalid index and so a null rectangle.
    const QModelIndex index = model_->index(row);
    return index.isValid() ? delegate_->moreRect(optionFor(index), index) : QRect();
}

QRect PageRowList::badgeRect(int row) const
{
    const QModelIndex index = model_->index(row);
    return index.isValid() ? delegate_->badgeRect(optionFor(index), index) : QRect();
}

void PageRowList::showAtTop(int row)
{
    // A place far down needs every row above it measured: from then on the list is laid out in one pass.
    if (layoutMode() == QListView::Batched)
        setLayoutMode(QListView::SinglePass);
    // Laid out at once instead of on a later turn of the event loop, because scrollTo() needs the
    // places of the rows now.
    doItemsLayout();
    scrollTo(model_->index(row), QAbstractItemView::PositionAtTop);
}

bool PageRowList::opens(const QModelIndex& index) const
{
    return index.isValid() && (model_->flags(index) & Qt::ItemIsEnabled);
}

void PageRowList::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Any press forgets the one before. What is kept is a copy of the row, not its index, because
    // setRows() may replace the rows before the button is released.
    pressed_.reset();
    if (event->button() == Qt::LeftButton && opens(index))
        pressed_ = *model_->rowAt(index.row());
    QListView::mousePressEvent(event);
}

void PageRowList::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // Taken and cleared in one step, so that no early return below leaves an old press behind.
    const std::optional<PageRow> pressed = std::exchange(pressed_, std::nullopt);
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !opens(index) || !pressed)
        return;
    const PageRow& released = *model_->rowAt(index.row());
    // Compares contents, not row numbers. If new rows arrive in between and another row now lies
    // under the pointer, nothing opens; if the pressed row has merely moved and is still under the
    // pointer, it opens under its new number.
    if (released.kind != pressed->kind || released.name != pressed->name || released.title != pressed->title
        || released.value != pressed->value)
        return;
    // Tested before the row itself, or a click on the three dots would open the row too. The
    // rectangle goes out in global coordinates, ready for placing a menu.
    if (const QRect more = moreRect(index.row()); more.contains(at)) {
        emit menuRequested(index.row(), QRect(viewport()->mapToGlobal(more.topLeft()), more.size()));
        return;
    }
    emit rowActivated(index.row());
}

void PageRowList::mouseMoveEvent(QMouseEvent* event)
{
    // A hand over what opens something, as over a button.
    viewport()->setCursor(opens(indexAt(event->position().toPoint())) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

void PageRowList::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    // These keys are consumed only on a row that opens. Otherwise they go on to the base class, as
    // do the arrow keys, which move the current row that this method reads.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        opens(current)) {
        emit rowActivated(current.row());
        return;
    }
    QListView::keyPressEvent(event);
}

void PageRowList::contextMenuEvent(QContextMenuEvent* event)
{
    // A right click on a row, or the menu key on the row that has the focus.
    const QModelIndex index =
        event->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(event->pos());
    // An ignored event passes on to the parent widget, so a row without a menu leaves the click to
    // whatever surrounds the list.
    if (!opens(index) || moreRect(index.row()).isNull()) {
        event->ignore();
        return;
    }
    const QRect more = moreRect(index.row());
    // From the keyboard the menu belongs to the three dots, as there is no meaningful pointer
    // position; from the mouse it belongs to the single pixel that was clicked.
    emit menuRequested(index.row(), event->reason() == QContextMenuEvent::Keyboard
                                        ? QRect(viewport()->mapToGlobal(more.topLeft()), more.size())
                                        : QRect(event->globalPos(), QSize(1, 1)));
}

void PageRowList::resizeEvent(QResizeEvent* event)
{
    // Forgotten before the base class handles the resize, so that a layout it starts measures
    // afresh.
    delegate_->forgetHeights();
    QListView::resizeEvent(event);
}
