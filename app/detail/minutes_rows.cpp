/*
 * Builds the rows of a meeting's minutes, holds them in a flat list model, and measures and paints
 * them with a delegate. The functions in minutes_rows turn JSON into MinutesRow values, which the
 * model hands out by role. Measuring and painting both take their geometry from partsOf, so a
 * row's height and its drawing agree while width, font and theme stay the same. Widget rows stand
 * apart: the widget gives the height and nothing is painted for them here. The delegate keeps
 * heights by row number for one width, and forgetFrom drops them when rows change.
 */
#include "app/detail/minutes_rows.h"

#include "app/backend/meeting_record.h"
#include "app/common/detail_widgets.h"
#include "app/common/number_format.h"
#include "app/detail/detail_rules.h"
#include "app/detail/fun_facts.h"
#include "app/detail/minutes_notes.h"
#include "app/l10n/l10n.h"
#include "toolkit/glyphs.h"
#include "toolkit/row_copy.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using Kind = MinutesRow::Kind;

// A who-spoke row's name and figures columns, and the height of its bar.
constexpr int kShareName = 110;
// Longer figures wrap within this width and make the row taller; the column does not grow.
constexpr int kShareFigures = 76;
constexpr int kShareBar = 8;
constexpr int kSpeakerBar = 6;
// The room between an action card's task and the line under it.
constexpr int kActionLines = 2;

// The model hands the kind out as a plain int, so it is cast back here. Missing data reads as 0.
Kind kindOf(const QModelIndex& index)
{
    return Kind(index.data(MinutesRowsModel::KindRole).toInt());
}

// Asked of the current theme at each call, so nothing here holds on to sizes of an earlier theme.
// Heights the delegate has already kept are not touched by a change of theme.
const toolkit::Metrics& metrics()
{
    return toolkit::Theme::current().metrics();
}

QFont bodyFont(const QFont& base)
{
    return toolkit::sizedFont(base, metrics().fontBody);
}

QFont smallFont(const QFont& base)
{
    return toolkit::sizedFont(base, metrics().fontSmall);
}

// As the summary's heading shows it (the type scale's small title).
QFont headingFont(const QFont& base)
{
    return toolkit::sizedFont(base, metrics().fontBody, QFont::Bold);
}

// The same size and weight as headingFont; paint tells the two apart by colour.
QFont themeFont(const QFont& base)
{
    return toolkit::sizedFont(base, metrics().fontBody, QFont::Bold);
}

QFont weighted(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}


// The height a text takes when wrapped at a width. The very tall rectangle leaves the wrapping
// free to run on, and a width below 1 is raised to 1. An empty text still counts as one line, so
// an action card without a subtitle keeps the room for it.
int wrappedHeight(const QFont& font, int width, const QString& text)
{
    if (text.isEmpty())
        return QFontMetrics(font).height();
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 1000000), Qt::TextWordWrap, text).height();
}

// Where the parts of a row are, in the row's coordinates before mirroring, and how tall the row is.
struct Parts
{
    // A part that a kind does not use stays a null rectangle: mirrored hands it back unchanged and
    // its height counts as 0.
    QRect card, mark, text, line, bar;
    int height = 0;
};

// The row's rectangle inside the page's side margins.
QRect pageRect(const QStyleOptionViewItem& option)
{
    const int side = metrics().gapXl;
    return option.rect.adjusted(side, 0, -side, 0);
}

// The mark of a bullet: a dot, or an icon of the line's size, on the first line's middle.
int markSize(const QIcon& icon)
{
    const toolkit::Metrics& m = metrics();
    return icon.isNull() ? m.gapS - 1 : m.gapL;
}

// Lays out one row, for measuring as well as painting. It reads the left, top and width of
// option.rect but not its height, so measure can pass a rectangle of height 0 and get the height
// that paint fills later. A new kind needs a case here, or its rows come out with height 0.
Parts partsOf(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const toolkit::Metrics& m = metrics();
    const QRect row = pageRect(option);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QString line = index.data(MinutesRowsModel::LineRole).toString();
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    Parts p;
    switch (kindOf(index)) {
    // measure asks the widget itself before it would get here, so this height of 0 is not what the
    // list sees.
    case Kind::Widget:
        break;
    case Kind::Heading: {
        const int h = wrappedHeight(headingFont(option.font), row.width(), text);
        p.text = QRect(row.left(), row.top() + m.gapXxl, row.width(), h);
        // More room above than a plain row has, and gapS below, so that a heading stands with the
        // rows it introduces.
        p.height = m.gapXxl + h + m.gapS;
        break;
    }
    case Kind::Bullet: {
        const int indent = index.data(MinutesRowsModel::IndentRole).toInt();
        const int size = markSize(icon);
        const int lineHeight = QFontMetrics(option.font).lineSpacing();
        // Centres the mark on the first line, set 2 lower, and keeps it from rising above the row.
        // A line of 20 and a mark of 16 give (20 - 16) / 2 + 2 = 4; a mark of 30 would give -3 and
        // is held at 0.
        const int markTop = std::max(0, (lineHeight - size) / 2 + 2);
        // Dots and icons are centred in the same column, gapL wide. If that is 16, a dot of 7
        // moves in by 4 and an icon of 16 by 0.
        p.mark = QRect(row.left() + indent + (m.gapL - size) / 2, row.top() + markTop, size, size);
        // The text starts after the whole mark column, not after the mark itself, so bullets with
        // dots and with icons line up.
        const int left = row.left() + indent + m.gapL + m.gapS + m.gapXs;
        // QRect::right() is the last pixel inside, hence the + 1: a row from 10 with a width of
        // 100 has right() 109, and a text starting at 40 gets 109 + 1 - 40 = 70. The other kinds
        // count the same way.
        const int width = std::max(1, row.right() + 1 - left);
        const int h = wrappedHeight(bodyFont(option.font), width, text);
        p.text = QRect(left, row.top(), width, h);
        // A short text can end above the bottom of its mark, so the taller of the two decides.
        p.height = std::max(h, markTop + size) + m.gapS;
        break;
    }
    case Kind::Theme: {
        const int h = wrappedHeight(themeFont(option.font), row.width(), text);
        p.text = QRect(row.left(), row.top() + m.gapXs, row.width(), h);
        p.height = m.gapXs + h + m.gapXs;
        break;
    }
    case Kind::Action: {
        const int box = m.iconSize - 4;
        // The bottom is left alone because only the top and the sides of this rectangle are used;
        // the card's height follows from its content.
        const QRect inner = row.adjusted(m.gapM, m.gapS, -m.gapM, 0);
        p.mark = QRect(inner.left(), inner.top(), box, box);
        const int left = p.mark.right() + 1 + m.gapM;
        const int width = std::max(1, inner.right() + 1 - left);
        const int title = wrappedHeight(bodyFont(option.font), width, text);
        const int under = wrappedHeight(smallFont(option.font), width, line);
        p.text = QRect(left, inner.top(), width, title);
        p.line = QRect(left, p.text.bottom() + 1 + kActionLines, width, under);
        // The checkbox sets the least height. With a task of 40 and a subtitle of 16 the content
        // is 40 + 2 + 16 = 58, more than a box of 20.
        const int content = std::max(box, title + kActionLines + under);
        p.card = QRect(row.left(), row.top(), row.width(), m.gapS + content + m.gapS);
        // The gap to the next card belongs to the row but not to the card, so the painted
        // background stops short of the row's end.
        p.height = p.card.height() + m.cardSpacing;
        break;
    }
    case Kind::TalkShare: {
        // The name is kept to one line, which paint elides, so a single line's height is enough
        // for it. The figures may wrap and can make the row taller.
        const QFontMetrics name(weighted(bodyFont(option.font), QFont::DemiBold));
        const int figures = wrappedHeight(smallFont(option.font), kShareFigures, line);
        const int content = std::max({name.height(), kShareBar, figures});
        p.text = QRect(row.left(), row.top(), kShareName, content);
        p.line = QRect(row.right() + 1 - kShareFigures, row.top(), kShareFigures, content);
        const int barLeft = p.text.right() + 1 + m.gapS;
        // The bar takes what the two fixed columns leave. In a row from 0 with a width of 400 and
        // a gap of 8 it starts at 110 + 8 = 118, the figures start at 324, and the bar is 324 - 8
        // - 118 = 198 wide. A row too narrow for that gets a bar of width 0, not a negative one.
        p.bar = QRect(barLeft, row.top() + (content - kShareBar) / 2, std::max(0, p.line.left() - m.gapS - barLeft), kShareBar);
        p.height = content + m.gapS;
        break;
    }
    case Kind::Fact: {
        // Without an icon the text starts at the row's edge and no column is held free for a mark.
        int left = row.left();
        if (!icon.isNull()) {
            p.mark = QRect(row.left(), row.top(), m.gapL, m.gapL);
            left = p.mark.right() + 1 + m.gapS + m.gapXs;
        }
        const int width = std::max(1, row.right() + 1 - left);
        const int h = wrappedHeight(bodyFont(option.font), width, text);
        p.text = QRect(left, row.top(), width, h);
        p.height = std::max(h, p.mark.height()) + m.gapS;
        break;
    }
    case Kind::SpeakerFact: {
        const QFont name = bodyFont(option.font);
        // The name takes its own width plus 1 but at most half the row, so the line beside it
        // keeps its share. In a row of 300 a name of 90 gets 91 and a name of 200 gets 150.
        const int nameWidth = std::min(QFontMetrics(name).horizontalAdvance(text) + 1, row.width() / 2);
        const int lineLeft = row.left() + nameWidth + m.gapS;
        const int lineWidth = std::max(1, row.right() + 1 - lineLeft);
        const int under = wrappedHeight(smallFont(option.font), lineWidth, line);
        // Only the line beside the name can wrap; the name counts as one line. The bar then goes
        // below the taller of the two, across the whole row.
        const int content = std::max(QFontMetrics(name).height(), under);
        p.text = QRect(row.left(), row.top() + m.gapXs, nameWidth, content);
        p.line = QRect(lineLeft, row.top() + m.gapXs, lineWidth, content);
        p.bar = QRect(row.left(), p.text.bottom() + 1 + m.gapXs, row.width(), kSpeakerBar);
        p.height = m.gapXs + content + m.gapXs + kSpeakerBar + m.gapS;
        break;
    }
    }
    return p;
}

// Flips a part within the full row for a right-to-left page; left to right it stays as it is. In a
// row from 0 with a width of 400, a part at 20 with a width of 100 moves to 280. Parts are laid
// out unmirrored, so each must pass through here exactly once before it is drawn.
QRect mirrored(const QStyleOptionViewItem& option, const QRect& rect)
{
    return rect.isNull() ? rect : QStyle::visualRect(option.direction, option.rect, rect);
}

// A bar with rounded ends over its track, filled from the side the language reads from.
void paintBar(QPainter* painter, const QStyleOptionViewItem& option, const QRect& bar, double fraction, QColor fill)
{
    const toolkit::ColorRoles& c = toolkit::Theme::current().colors();
    const QRectF track = mirrored(option, bar);
    const double radius = track.height() / 2;
    painter->setPen(Qt::NoPen);
    painter->setBrush(c.secondaryContainer);
    painter->drawRoundedRect(track, radius, radius);
    // The fraction is held within 0 and 1, so the fill cannot leave its track: 0.25 of a track of
    // 200 fills 50, and 1.2 fills all 200.
    QRectF part(track.left(), track.top(), track.width() * std::clamp(fraction, 0.0, 1.0), track.height());
    if (option.direction == Qt::RightToLeft)
        part.moveRight(track.right());
    // An invalid colour stands for the theme's primary one; the who-spoke rows rely on this by
    // passing an empty colour.
    painter->setBrush(fill.isValid() ? fill : c.primary);
    painter->drawRoundedRect(part, radius, radius);
}

// Draws a text in its own reading direction (an English line on an Arabic page keeps its full stop at its end),
// at the place the flags give.
void drawText(QPainter* painter, const QRect& rect, int flags, const QString& text)
{
    // The direction is set on the painter itself, so the page's own has to be put back for
    // whatever is drawn next.
    const Qt::LayoutDirection page = painter->layoutDirection();
    painter->setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    painter->drawText(rect, flags, text);
    painter->setLayoutDirection(page);
}

// A row's texts as a reader copies them: a heading as it shows, in capitals; the line under an action item after
// it; the figures beside a name after a tab. A widget's row has no text of its own.
QString copyText(const MinutesRow& row)
{
    switch (row.kind) {
    case Kind::Widget:
        return {};
    case Kind::Heading:
        return row.text;
    case Kind::Action:
        return row.line.isEmpty() ? row.text : row.text + QLatin1Char('\n') + row.line;
    case Kind::TalkShare:
    case Kind::SpeakerFact:
        return row.line.isEmpty() ? row.text : row.text + QLatin1Char('\t') + row.line;
    default:
        return row.text;
    }
}

} // namespace

// Fixed identifiers for the kinds, handed out under NameRole. They are not translated and do not
// depend on a row's content.
QString minutesRowName(MinutesRow::Kind kind)
{
    switch (kind) {
    case Kind::Widget:
        return QStringLiteral("widget");
    case Kind::Heading:
        return QStringLiteral("sectionHeading");
    case Kind::Bullet:
        return QStringLiteral("bullet");
    case Kind::Theme:
        return QStringLiteral("theme");
    case Kind::Action:
        return QStringLiteral("actionItem");
    case Kind::TalkShare:
        return QStringLiteral("talkShare");
    case Kind::Fact:
        return QStringLiteral("funFact");
    case Kind::SpeakerFact:
        return QStringLiteral("speakerFact");
    }
    // Reached only by a value outside the enumeration, since each kind above returns.
    return {};
}

// ---- model ----

void MinutesRowsModel::setRows(std::vector<MinutesRow> rows)
{
    // A reset tells the views to drop what they hold about the old rows, persistent indexes
    // included. replaceRows is the gentler way when only a stretch changes.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Swaps a stretch of rows for another and leaves indexes to the rows around it valid. Removal and
// insertion are announced one after the other, so the counts may differ and either may be zero. An
// empty list just removes, and a count of 0 just inserts.
void MinutesRowsModel::replaceRows(int first, int count, std::vector<MinutesRow> rows)
{
    // Out-of-range requests are cut to what exists: of 10 rows, first 8 and count 5 become 8 and
    // 2. The order matters, as the count is limited by the corrected first row.
    first = std::clamp(first, 0, int(rows_.size()));
    count = std::clamp(count, 0, int(rows_.size()) - first);
    // The begin calls take an inclusive last row, so a count of 0 would announce a range that ends
    // before it starts.
    if (count > 0) {
        beginRemoveRows({}, first, first + count - 1);
        rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
        endRemoveRows();
    }
    if (!rows.empty()) {
        // Three rows inserted at 4 are announced as 4 to 6.
        beginInsertRows({}, first, first + int(rows.size()) - 1);
        rows_.insert(rows_.begin() + first, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        endInsertRows();
    }
}

// The model's one bounds check; an invalid index has row -1 and so gives null. The pointer leads
// into the vector and is good only until the rows change.
const MinutesRow* MinutesRowsModel::rowAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? &rows_[std::size_t(row)] : nullptr;
}

int MinutesRowsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows, and a row has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant MinutesRowsModel::data(const QModelIndex& index, int role) const
{
    const MinutesRow* row = rowAt(index.row());
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return row->text;
    case Qt::AccessibleTextRole:
    case LineRole:
        return row->line;
    case Qt::DecorationRole:
        return row->icon;
    case KindRole:
        return int(row->kind);
    case IndentRole:
        return row->indent;
    case FractionRole:
        return row->fraction;
    case ColorRole:
        return row->color;
    case NameRole:
        return minutesRowName(row->kind);
    case toolkit::RowTextRole:
        return copyText(*row);
    default:
        return {};
    }
}

// ItemIsSelectable is left out, so a view's own selection does not take these rows.
Qt::ItemFlags MinutesRowsModel::flags(const QModelIndex& index) const
{
    // The rows are read; what reacts are the widgets laid over them.
    return rowAt(index.row()) ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// ---- delegate ----

int MinutesRowDelegate::widthOf(const QStyleOptionViewItem& option) const
{
    // The list lays its rows out at its own width, whatever rectangle it asks a size with.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    // Without a view to ask, for example when an option is made by hand, its rectangle is all
    // there is to go by.
    return option.rect.width();
}

// True when the row's real height is kept for the width the list has now. Heights kept for another
// width do not count, even though they are still stored until measure clears them. measure does
// not keep the height of a widget's row.
bool MinutesRowDelegate::measured(const QStyleOptionViewItem& option, int row) const
{
    return heightsWidth_ == widthOf(option) && knownHeight(row) >= 0;
}

// Needed when rows change, as heights are kept by row number and would otherwise be read for the
// wrong rows. Forgetting from 5 keeps the heights of rows 0 to 4; a row beyond the kept ones
// changes nothing.
void MinutesRowDelegate::forgetFrom(int row) const
{
    if (row >= 0 && row < int(heights_.size()))
        heights_.resize(std::size_t(row));
}

// Rows may be measured in any order, so the gaps are filled with -1 for unknown. With two heights
// kept, storing row 5 grows the list to six and leaves rows 2 to 4 at -1.
void MinutesRowDelegate::keepHeight(int row, int height) const
{
    if (row >= int(heights_.size()))
        heights_.resize(std::size_t(row) + 1, -1);
    heights_[std::size_t(row)] = height;
}

// The real height of a row, also while sizeHint still answers with provisional ones. The given
// rectangle is replaced by one at the origin with the list's width, since the list may ask with
// any rectangle.
int MinutesRowDelegate::measure(const QStyleOptionViewItem& given, const QModelIndex& index) const
{
    QStyleOptionViewItem option = given;
    option.rect = QRect(0, 0, widthOf(given), 0);
    if (kindOf(index) == Kind::Widget) {
        // As tall as the widget wants at the row's width, asked again each time: its content changes on its own.
        const auto* model = qobject_cast<const MinutesRowsModel*>(index.model());
        const MinutesRow* row = model ? model->rowAt(index.row()) : nullptr;
        const QWidget* widget = row ? row->widget.data() : nullptr;
        if (!widget)
            return 0;
        return widget->hasHeightForWidth() ? widget->heightForWidth(option.rect.width()) : widget->sizeHint().height();
    }
    // Wrapping depends on the width, so a new width makes all kept heights worthless at once. This
    // has to come before the lookup below, which does not check the width itself.
    if (heightsWidth_ != option.rect.width()) {
        heights_.clear();
        heightsWidth_ = option.rect.width();
    }
    if (const int known = knownHeight(index.row()); known >= 0)
        return known;
    const int height = partsOf(option, index).height;
    keepHeight(index.row(), height);
    return height;
}

// Answers with the kept height, then with the provisional one, and only then by measuring, which
// wraps the text and costs the most.
QSize MinutesRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = widthOf(option);
    // Asked of every row at each layout of the list: a known height first.
    if (heightsWidth_ == width)
        if (const int known = knownHeight(index.row()); known >= 0)
            return {width, known};
    // While provisional, unmeasured rows are all given the height of one body line plus its gap,
    // so a long list can be laid out without wrapping each text. The value is worked out once and
    // used while it is not negative. Widget rows still get their real height.
    if (provisional_ && kindOf(index) != Kind::Widget) {
        if (provisionalHeight_ < 0)
            provisionalHeight_ = QFontMetrics(bodyFont(option.font)).lineSpacing() + metrics().gapS;
        return {width, provisionalHeight_};
    }
    return {width, measure(option, index)};
}

// The widget fills the whole row without the side margins of pageRect, which matches measure
// asking for its height at the full width.
void MinutesRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

// Draws a row from the same parts that gave its height, now placed at the row's real position.
// Every part goes through mirrored first, and every text through drawText.
void MinutesRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Kind kind = kindOf(index);
    if (kind == Kind::Widget)
        return;
    const toolkit::ColorRoles& c = toolkit::Theme::current().colors();
    const toolkit::Metrics& m = metrics();
    // The side is settled here for the page's direction and marked absolute. Otherwise drawText,
    // which changes the painter's direction to suit the text, would also move an English line to
    // the other side of an Arabic page.
    const int leading = int(QStyle::visualAlignment(option.direction, Qt::AlignLeft) | Qt::AlignAbsolute);
    const int wrap = leading | Qt::AlignTop | Qt::TextWordWrap;
    const Parts p = partsOf(option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    // A row laid out before it was measured shows only within its place until it is.
    const QString line = index.data(MinutesRowsModel::LineRole).toString();
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    painter->save();
    painter->setClipRect(option.rect);
    // Drawn before the content so that it lies beneath the text and marks.
    toolkit::RowCopy::paintChosen(painter, option, index.row());
    painter->setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case Kind::Widget:
        break;
    case Kind::Heading:
        painter->setFont(headingFont(option.font));
        painter->setPen(c.primary);
        drawText(painter, mirrored(option, p.text), wrap, text);
        break;
    case Kind::Bullet:
        if (icon.isNull()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(c.onSurfaceVariant);
            painter->drawEllipse(mirrored(option, p.mark));
        } else
            icon.paint(painter, mirrored(option, p.mark));
        painter->setFont(bodyFont(option.font));
        painter->setPen(c.onSurface);
        drawText(painter, mirrored(option, p.text), wrap, text);
        break;
    case Kind::Theme:
        painter->setFont(themeFont(option.font));
        painter->setPen(c.onSurface);
        drawText(painter, mirrored(option, p.text), wrap, text);
        break;
    case Kind::Action: {
        painter->setPen(Qt::NoPen);
        painter->setBrush(c.surfaceContainerHighest);
        painter->drawRoundedRect(QRectF(mirrored(option, p.card)), m.radiusM, m.radiusM);
        toolkit::symbolicIcon(QStringLiteral("checkbox"), toolkit::GlyphTone::Primary).paint(painter, mirrored(option, p.mark));
        painter->setFont(bodyFont(option.font));
        painter->setPen(c.onSurface);
        drawText(painter, mirrored(option, p.text), wrap, text);
        painter->setFont(smallFont(option.font));
        painter->setPen(c.onSurfaceVariant);
        drawText(painter, mirrored(option, p.line), wrap, line);
        break;
    }
    case Kind::TalkShare: {
        const QFont name = weighted(bodyFont(option.font), QFont::DemiBold);
        painter->setFont(name);
        painter->setPen(c.onSurface);
        const QRect nameRect = mirrored(option, p.text);
        // The name's column has a fixed width, so a longer name ends in an ellipsis and does not
        // run into the bar.
        drawText(painter, nameRect, leading | Qt::AlignVCenter,
                          QFontMetrics(name).elidedText(text, Qt::ElideRight, nameRect.width()));
        paintBar(painter, option, p.bar, index.data(MinutesRowsModel::FractionRole).toDouble(), {});
        painter->setFont(smallFont(option.font));
        painter->setPen(c.onSurfaceVariant);
        drawText(painter, mirrored(option, p.line), leading | Qt::AlignVCenter | Qt::TextWordWrap, line);
        break;
    }
    case Kind::Fact:
        if (!icon.isNull())
            icon.paint(painter, mirrored(option, p.mark));
        painter->setFont(bodyFont(option.font));
        // A fact without an icon is set in the quieter colour; funFacts adds its worth line that
        // way.
        painter->setPen(icon.isNull() ? c.onSurfaceVariant : c.onSurface);
        drawText(painter, mirrored(option, p.text), wrap, text);
        break;
    case Kind::SpeakerFact:
        painter->setFont(bodyFont(option.font));
        painter->setPen(c.onSurface);
        drawText(painter, mirrored(option, p.text), leading | Qt::AlignVCenter, text);
        painter->setFont(smallFont(option.font));
        painter->setPen(c.onSurfaceVariant);
        drawText(painter, mirrored(option, p.line), leading | Qt::AlignVCenter | Qt::TextWordWrap, line);
        paintBar(painter, option, p.bar, index.data(MinutesRowsModel::FractionRole).toDouble(),
                 index.data(MinutesRowsModel::ColorRole).value<QColor>());
        break;
    }
    // Undoes the clip, font, pen and brush set above, as the view paints the next row with the
    // same painter.
    painter->restore();
}

// ---- rows ----

namespace minutes_rows {

using detail_widgets::icon;

// Builds the minutes' sections in their reading order, from takeaways to follow-ups. Each section
// adds its heading only when it has something to show, so empty minutes give no rows at all.
std::vector<MinutesRow> sections(const Json& meeting, const Json& minutes, const AppLocalizations& t)
{
    std::vector<MinutesRow> rows;
    const auto texts = [&](const char* key, const QString& heading, const QIcon& mark) {
        const QStringList items = meeting_record::texts(minutes, key);
        if (items.isEmpty())
            return;
        // The language tag goes along because capitals differ between languages, as with the
        // Turkish dotted i.
        rows.emplace_back(Kind::Heading, l10n::capitals(heading, t.localeTag));
        for (const QString& item : items)
            rows.emplace_back(Kind::Bullet, item, QString(), mark);
    };

    // Key takeaways and decisions.
    texts("key_points", t.sectionKeyTakeaways(), {});
    texts("decisions", t.sectionDecisions(), icon("emblem-ok"));

    // Notes by theme: a point's details set in under it.
    const Json* notesField = meeting_record::value(minutes, "notes");
    // A missing field is passed on as a null value, which is not an array and so gives no themes.
    const std::vector<minutes_notes::NoteTheme> notes = minutes_notes::parseNotes(notesField ? *notesField : Json());
    if (!notes.empty()) {
        rows.emplace_back(Kind::Heading, l10n::capitals(t.sectionNotes(), t.localeTag));
        const QIcon dash = icon("list-remove");
        for (const auto& theme : notes) {
            rows.emplace_back(Kind::Theme, theme.theme);
            for (const auto& point : theme.points) {
                rows.emplace_back(Kind::Bullet, point.text);
                for (const QString& detail : point.detail) {
                    MinutesRow row(Kind::Bullet, detail, QString(), dash);
                    // Moves both the dash and the text in by 22, so a detail also wraps 22
                    // narrower than its point.
                    row.indent = 22;
                    rows.push_back(std::move(row));
                }
            }
        }
    }

    // What became of the last meeting's action items.
    const Json& previous = meeting_record::list(minutes, "previous_action_items");
    if (!previous.empty()) {
        rows.emplace_back(Kind::Heading, l10n::capitals(t.sectionFromLastMeeting(), t.localeTag));
        const QIcon done = icon("emblem-ok"), dropped = icon("action-unavailable"), open = icon("radio");
        for (const Json& item : previous) {
            const QString status = meeting_record::previousStatus(item);
            // Any status other than these two, an unknown one included, shows as still open.
            const QIcon& mark = status == QLatin1String("done")      ? done
                                : status == QLatin1String("dropped") ? dropped
                                                                     : open;
            rows.emplace_back(Kind::Bullet, detail_rules::previousItemLine(item), QString(), mark);
        }
    }

    // Action items, as cards.
    const Json& actions = meeting_record::list(minutes, "action_items");
    if (!actions.empty()) {
        rows.emplace_back(Kind::Heading, l10n::capitals(t.sectionActionItems(), t.localeTag));
        for (const Json& item : actions)
            rows.emplace_back(Kind::Action, meeting_record::text(item, "task"), detail_rules::actionSubtitle(item, meeting, t));
    }

    texts("follow_ups", t.sectionFollowUps(), icon("alarm"));
    return rows;
}

// One row for each speaker's share, in the order given. Without shares there is no heading either.
std::vector<MinutesRow> whoSpoke(const Json& meeting, const Json& talkRatio, const AppLocalizations& t)
{
    std::vector<MinutesRow> rows;
    if (talkRatio.empty())
        return rows;
    rows.emplace_back(Kind::Heading, l10n::capitals(t.sectionWhoSpoke(), t.localeTag));
    for (const Json& share : talkRatio) {
        MinutesRow row(Kind::TalkShare, detail_rules::displayName(meeting, meeting_record::text(share, "speaker")),
                       detail_rules::talkShareFigures(share));
        const double fraction = meeting_record::number(share, "share");
        // The finite check comes first because a NaN would pass through the clamp, its comparisons
        // all being false. A share of 1.2 becomes 1.0, and one that is not finite becomes 0.
        row.fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Builds the fun facts: a few lines about the whole meeting, then a row with a bar for each
// speaker. When the meeting cannot be counted, the section is left out together with its heading.
std::vector<MinutesRow> funFacts(const Json& meeting, const AppLocalizations& t)
{
    std::vector<MinutesRow> rows;
    const std::optional<fun_facts::Counts> counts = fun_facts::count(meeting);
    if (!counts)
        return rows;
    rows.emplace_back(Kind::Heading, l10n::capitals(t.sectionFunFacts(), t.localeTag));
    const auto fact = [&](const QIcon& mark, const QString& text) { rows.emplace_back(Kind::Fact, text, QString(), mark); };
    // The number goes in twice, as grouped text and as an int. Only the int is capped:
    // 3,000,000,000 arrives there as 2,147,483,647, while the text keeps the full figure.
    const auto counted = [&](qint64 n, QString (AppLocalizations::*message)(const QString&, int) const) {
        return (t.*message)(number_format::grouped(n, t.localeTag), int(std::min<qint64>(n, INT_MAX)));
    };
    fact(icon("user-available"), t.funFactWords(counted(counts->words, &AppLocalizations::funFactWordCount),
                                          counted(counts->characters, &AppLocalizations::funFactCharacterCount),
                                          int(std::min<qint64>(counts->wordsPerMinute(), INT_MAX))));
    fact(icon("appointment-soon"), t.funFactTalkingTime(fun_facts::clock(counts->talkingSec)));
    // The longest speaker is dereferenced without a further check, so showsMonologue must not hold
    // when there is none.
    if (fun_facts::showsMonologue(*counts))
        fact(icon("audio-input-microphone"),
             t.funFactLongestMonologue(detail_rules::displayName(meeting, *counts->longestSpeaker),
                                       fun_facts::clock(counts->longestSec), int(std::min<qint64>(counts->longestWords, INT_MAX))));
    // This line and the next are optional, and a count that yields no text adds no row.
    if (const auto pages = funfacts_extra::typedPagesLine(counts->words))
        fact(icon("accessories-dictionary"), *pages);
    if (const auto scale = funfacts_extra::wordScaleLine(counts->words))
        fact(icon("view-continuous"), *scale);
    rows.emplace_back(Kind::Fact, funfacts_extra::worthLine(meeting_record::id(meeting)));

    for (const fun_facts::SpeakerTally& speaker : counts->byTalkingTime()) {
        MinutesRow row(Kind::SpeakerFact, detail_rules::displayName(meeting, speaker.speaker),
                       fun_facts::speakerLine(speaker, counts->talkingSec));
        // The bar is measured against the talking time of the whole meeting, the same total that
        // goes into the line beside it, and not against the longest speaker.
        row.fraction = speaker.seconds / counts->talkingSec;
        row.color = detail_rules::speakerColor(speaker.speaker);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace minutes_rows
