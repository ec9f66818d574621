/*
 * Shows a model's rows as chips wrapped over lines, and turns clicks and keys into signals to
 * choose or remove a row. The delegate gives each chip's size, measured once; arranged() places
 * those sizes for a width, counting from the left; visualRect() then mirrors a place for right to
 * left. Painting, hit tests and the cursor all go through these places, so they agree on where a
 * chip is. The sizes and places are caches: whatever changes a chip's size must call invalidate(),
 * which also forgets the rows being hovered or pressed.
 */
#include "toolkit/chip_flow.h"

#include "toolkit/chip.h"
#include "toolkit/chip_strip.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace toolkit {

namespace {

// The flow's own chips: the row's text, with the close control while the flow's chips are removable.
class TextChipDelegate final : public QStyledItemDelegate
{
public:
    // The flow is the delegate's parent and so deletes it; flow_ is a plain pointer back that owns
    // nothing.
    explicit TextChipDelegate(ChipFlow* flow) : QStyledItemDelegate(flow), flow_(flow) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return chipSize(look(option, index), option.font);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        paintChip(*painter, option.rect, look(option, index), option.font);
    }

private:
    ChipLook look(const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        ChipLook look;
        look.text = index.data().toString();
        look.deletable = flow_->isRemovable();
        // A flow that is not choosable ignores CheckedRole, so its chips never show as selected,
        // whatever the model says.
        look.checked = flow_->isChoosable() && index.data(ChipStrip::CheckedRole).toBool();
        look.enabled = option.state.testFlag(QStyle::State_Enabled);
        look.hovered = option.state.testFlag(QStyle::State_MouseOver);
        look.down = option.state.testFlag(QStyle::State_Sunken);
        look.focused = option.state.testFlag(QStyle::State_HasFocus);
        look.direction = option.direction;
        look.devicePixelRatio = flow_->devicePixelRatioF();
        return look;
    }

    ChipFlow* flow_;
};

} // namespace

ChipFlow::ChipFlow(int hSpacing, int vSpacing, QWidget* parent)
    : QAbstractItemView(parent), hSpacing_(hSpacing), vSpacing_(vSpacing)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // What is selected comes from the model's CheckedRole, so the view's own selection stays off;
    // the current index only marks the chip the keys act on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held, and mouseMoveEvent() could not
    // light the chip under the pointer.
    setMouseTracking(true);
    // The chips lie on the sheet's own surface.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    viewport()->setAutoFillBackground(false);
    setItemDelegate(new TextChipDelegate(this));
    // The height is not the layout's to stretch or squeeze: it follows from the width through
    // heightForWidth().
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChipFlow::setModel(QAbstractItemModel* model)
{
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QAbstractItemView::setModel(model);
    if (!model)
        return;
    // A change to a single row still drops everything: a new text or check mark can change that
    // chip's width, and with it the place of every chip after it.
    connect(model, &QAbstractItemModel::modelReset, this, &ChipFlow::invalidate);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ChipFlow::invalidate);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ChipFlow::invalidate);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ChipFlow::invalidate);
    connect(model, &QAbstractItemModel::rowsMoved, this, &ChipFlow::invalidate);
    connect(model, &QAbstractItemModel::dataChanged, this, &ChipFlow::invalidate);
    invalidate();
}

void ChipFlow::setRemovable(bool removable)
{
    removable_ = removable;
    invalidate();
}

void ChipFlow::setChoosable(bool choosable)
{
    choosable_ = choosable;
    invalidate();
}

// Used both to measure, with an empty rectangle since no place is known yet, and to paint. The
// state is built from nothing here, so hover, press and focus come from the flow's own fields, not
// from what the base class filled in.
QStyleOptionViewItem ChipFlow::chipOption(const QModelIndex& index, const QRect& rect) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = rect;
    option.direction = layoutDirection();
    option.font = font();
    option.fontMetrics = fontMetrics();
    option.state = isEnabled() ? QStyle::State_Enabled : QStyle::State_None;
    if (index.row() == hovered_)
        option.state |= QStyle::State_MouseOver;
    if (index.row() == down_)
        option.state |= QStyle::State_Sunken;
    if (hasFocus() && index == currentIndex())
        option.state |= QStyle::State_HasFocus;
    return option;
}

// The row numbers go with the caches, because after a change of rows they could name other chips.
// A button released after that finds no pressed row, so it neither chooses nor removes.
// updateGeometry() makes the layout around the flow ask for its height again.
void ChipFlow::invalidate()
{
    sized_ = false;
    shown_ = {};
    asked_ = {};
    hovered_ = down_ = pressingDelete_ = -1;
    updateGeometry();
    viewport()->update();
}

// Measures on first need and keeps the result until invalidate(). Hover, press and focus do not
// cause a new measurement, so a delegate's size must not depend on them.
const std::vector<QSize>& ChipFlow::sizes() const
{
    if (sized_)
        return sizes_;
    sizes_.clear();
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    sizes_.reserve(std::size_t(rows));
    QAbstractItemDelegate* delegate = itemDelegate();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        sizes_.push_back(delegate->sizeHint(chipOption(index, {}), index));
    }
    sized_ = true;
    return sizes_;
}

// Places chips in row order, filling each line before starting the next. With a width of 200,
// spacings of 8 and 6, and chips 30 high and 90, 80 and 60 wide: the first lies at x 0, the second
// at 98 and ends at 178; the third would reach 186 + 60 = 246, so it starts a line at y 36, and
// the height is 66. The result refers to a cache: invalidate() or a call for another width may
// overwrite it.
const ChipFlow::Arranged& ChipFlow::arranged(int width) const
{
    if (shown_.width == width && width == viewport()->width())
        return shown_;
    // A width tried by a layout may since have become the viewport's, so this one can serve
    // painting too.
    if (asked_.width == width)
        return asked_;
    // The width shown is kept apart from the widths layouts try, so painting never lays the chips out again.
    Arranged& into = width == viewport()->width() ? shown_ : asked_;
    into = {};
    into.width = width;
    const std::vector<QSize>& hints = sizes();
    into.rects.reserve(hints.size());
    int x = 0, y = 0, lineHeight = 0;
    for (const QSize& hint : hints) {
        // A chip wider than the whole line is cut to the line's width; the lower bound of 1 keeps
        // that limit positive when the width is zero.
        const int w = std::min(hint.width(), std::max(width, 1));
        // A chip that does not fit the line starts the next one, unless it is the line's first.
        if (x > 0 && x + w > width) {
            x = 0;
            y += lineHeight + vSpacing_;
            lineHeight = 0;
        }
        // One rectangle for each row in order, so the row number is the index into rects; the
        // lookups elsewhere depend on this.
        into.rects.emplace_back(x, y, w, hint.height());
        x += w + hSpacing_;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // The last line has no spacing under it, and a flow without chips takes no height.
    into.height = hints.empty() ? 0 : y + lineHeight;
    return into;
}

int ChipFlow::heightForWidth(int width) const
{
    return arranged(width).height;
}

// A viewport narrower than 200 is hinted as if it were 200 wide, so a flow not yet laid out does
// not ask for the height of a thin column of chips.
QSize ChipFlow::sizeHint() const
{
    const int width = std::max(viewport()->width(), 200);
    return {width, heightForWidth(width)};
}

// Lets a layout make the flow narrower than its widest chip, which arranged() then cuts to fit.
QSize ChipFlow::minimumSizeHint() const
{
    return {0, 0};
}

// An invalid index, another model's index or a row out of range gives a null rectangle, which
// callers test for. Mirroring moves a chip sideways only: in a viewport 200 wide, one at x 0 and
// 90 wide goes to x 110 right to left. Its line stays the same, so rowsBetween() can search the
// unmirrored places.
QRect ChipFlow::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model())
        return {};
    const Arranged& at = arranged(viewport()->width());
    if (index.row() < 0 || std::size_t(index.row()) >= at.rects.size())
        return {};
    return QStyle::visualRect(layoutDirection(), viewport()->rect(), at.rects[std::size_t(index.row())]);
}

// The empty rectangle contains no point, so the mouse handlers can test against it without asking
// whether chips are removable.
QRect ChipFlow::deleteRect(const QModelIndex& index) const
{
    if (!removable_)
        return {};
    const QRect chip = visualRect(index);
    return chip.isNull() ? chip : chipDeleteRect(chip, layoutDirection());
}

std::pair<int, int> ChipFlow::rowsBetween(int top, int bottom) const
{
    const std::vector<QRect>& rects = arranged(viewport()->width()).rects;
    // The lines run down the flow: the first chip reaching below `top`, up to the first starting under `bottom`.
    const auto first = std::partition_point(rects.begin(), rects.end(), [top](const QRect& r) { return r.bottom() < top; });
    const auto last = std::partition_point(first, rects.end(), [bottom](const QRect& r) { return r.top() <= bottom; });
    return {int(first - rects.begin()), int(last - rects.begin())};
}

QModelIndex ChipFlow::indexAt(const QPoint& point) const
{
    if (!model())
        return {};
    const auto [first, last] = rowsBetween(point.y(), point.y());
    for (int row = first; row < last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        if (visualRect(index).contains(point))
            return index;
    }
    return {};
}

void ChipFlow::scrollTo(const QModelIndex& index, ScrollHint)
{
    // The flow is as tall as its chips: the page it lies on is what scrolls, a scroll area's page or a list's row
    // the flow stands in.
    const QRect chip = visualRect(index);
    if (chip.isNull())
        return;
    // Starts at the parent because the flow is a scroll area itself, and stops at the nearest
    // ancestor that scrolls it.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget() && area->widget()->isAncestorOf(this)) {
            const QPoint centre = viewport()->mapTo(area->widget(), chip.center());
            // Half the chip's size as margins around its centre covers the whole chip, with
            // vSpacing_ to spare on each side.
            area->ensureVisible(centre.x(), centre.y(), chip.width() / 2 + vSpacing_, chip.height() / 2 + vSpacing_);
            return;
        }
        auto* page = qobject_cast<QAbstractScrollArea*>(up);
        // A widget can be a scroll area's child without lying in its viewport; scrolling that area
        // would not move the flow, so the search goes on upwards.
        if (!page || !page->viewport()->isAncestorOf(this))
            continue;
        // A list that scrolls by whole rows cannot be moved by pixels.
        if (auto* list = qobject_cast<QAbstractItemView*>(page); list && list->verticalScrollMode() != ScrollPerPixel)
            return;
        const QRect shown = page->viewport()->rect();
        const QRect wanted(viewport()->mapTo(page->viewport(), chip.topLeft()) - QPoint(0, vSpacing_),
                           QSize(chip.width(), chip.height() + 2 * vSpacing_));
        // Scrolling down stops when the top of the wanted part reaches the page's top, so a chip
        // too tall for the page shows its beginning. On a page 100 high, a part from 80 to 129
        // moves by 30; one from 20 to 149 would need 50 but moves by 20.
        int by = 0;
        if (wanted.top() < shown.top())
            by = wanted.top() - shown.top();
        else if (wanted.bottom() > shown.bottom())
            by = std::min(wanted.bottom() - shown.bottom(), wanted.top() - shown.top());
        QScrollBar* bar = page->verticalScrollBar();
        if (by != 0)
            bar->setValue(bar->value() + by);
        return;
    }
}

QModelIndex ChipFlow::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    if (rows == 0)
        return {};
    // With no current chip, any cursor key goes to the first.
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    if (current < 0)
        return model()->index(0, 0, rootIndex());
    int row = current;
    switch (action) {
    case MoveLeft:
    case MoveRight:
        // The chips run from the leading edge: Right goes on from a chip left to right, back from it right to left.
        row += (action == MoveRight) == (layoutDirection() == Qt::LeftToRight) ? 1 : -1;
        break;
    case MoveNext:
        ++row;
        break;
    case MovePrevious:
        --row;
        break;
    case MoveUp:
    case MoveDown: {
        // The chip on the line above or below nearest under the current chip's middle.
        const std::vector<QRect>& rects = arranged(viewport()->width()).rects;
        const QRect from = rects[std::size_t(current)];
        const int step = action == MoveDown ? 1 : -1;
        // The loop skips the rest of the current line, takes the top of the first chip on another
        // line as the line to search, and ends at the chip after that line. When there is no such
        // line, best is still the current chip and the cursor stays. At equal distances the chip
        // met first wins. Unmirrored places will do, as mirroring leaves the distance between two
        // chips unchanged.
        int line = -1, best = current, bestDistance = INT_MAX;
        for (int r = current + step; r >= 0 && r < rows; r += step) {
            const int top = rects[std::size_t(r)].top();
            if (top == from.top())
                continue;
            if (line >= 0 && top != line)
                break;
            line = top;
            const int distance = std::abs(rects[std::size_t(r)].center().x() - from.center().x());
            if (distance < bestDistance) {
                bestDistance = distance;
                best = r;
            }
        }
        row = best;
        break;
    }
    case MoveHome:
    // The flow has no pages of its own, so the page keys go to the first and the last chip.
    case MovePageUp:
        row = 0;
        break;
    case MoveEnd:
    case MovePageDown:
        row = rows - 1;
        break;
    }
    // A step beyond either end stays on the end chip; the cursor does not wrap round.
    return model()->index(std::clamp(row, 0, rows - 1), 0, rootIndex());
}

void ChipFlow::paintEvent(QPaintEvent* event)
{
    if (!model())
        return;
    QPainter p(viewport());
    const QRect area = event->rect();
    const auto [first, last] = rowsBetween(area.top(), area.bottom());
    QAbstractItemDelegate* delegate = itemDelegate();
    for (int row = first; row < last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        const QRect rect = visualRect(index);
        // The range covers whole lines, so chips beside the exposed part are left out here.
        if (rect.intersects(area))
            delegate->paint(&p, chipOption(index, rect), index);
    }
}

void ChipFlow::resizeEvent(QResizeEvent* event)
{
    QAbstractItemView::resizeEvent(event);
    // The chips wrap anew at a new width; the page gives the flow the height that takes.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

void ChipFlow::setHovered(int row)
{
    if (row == hovered_)
        return;
    hovered_ = row;
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
}

int ChipFlow::liveRowAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    // Where chips can only be removed, the rest of the chip does nothing and gets neither the
    // light nor the hand; the close control alone does.
    if (!index.isValid() || !(choosable_ || deleteRect(index).contains(point)))
        return -1;
    return index.row();
}

void ChipFlow::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (event->button() == Qt::LeftButton && index.isValid()) {
        if (deleteRect(index).contains(at)) {
            // The base class never sees this press and down_ stays unset, so pressing the close
            // control neither makes the chip current nor chooses it.
            pressingDelete_ = index.row();
            event->accept();
            return;
        }
        if (choosable_) {
            down_ = index.row();
            viewport()->update();
        }
    }
    QAbstractItemView::mousePressEvent(event);
}

void ChipFlow::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Both pressed rows are copied and cleared before anything is emitted, so any release ends the
    // press and a slot that changes the model finds no press under way.
    const int pressing = pressingDelete_;
    pressingDelete_ = -1;
    const int down = down_;
    if (down_ >= 0) {
        down_ = -1;
        viewport()->update();
    }
    if (pressing >= 0 && event->button() == Qt::LeftButton) {
        event->accept();
        const QModelIndex index = indexAt(at);
        // Removal is asked for only when the button is let go over the same chip's close control;
        // sliding off it cancels the press.
        if (index.isValid() && index.row() == pressing && deleteRect(index).contains(at))
            emit deleteRequested(index);
        return;
    }
    QAbstractItemView::mouseReleaseEvent(event);
    // Looked up after the base handler, whose signals may have let a slot change the rows; an
    // earlier index could be out of date.
    const QModelIndex index = indexAt(at);
    // Let go over the chip's close control, a press on the chip chooses nothing.
    if (event->button() == Qt::LeftButton && down >= 0 && index.isValid() && index.row() == down &&
        !deleteRect(index).contains(at))
        emit chosen(index);
}

void ChipFlow::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(liveRowAt(event->position().toPoint()));
    QAbstractItemView::mouseMoveEvent(event);
}

bool ChipFlow::viewportEvent(QEvent* event)
{
    // Leaving the viewport brings no further move, so the last chip would stay lit without this.
    if (event->type() == QEvent::Leave)
        setHovered(-1);
    return QAbstractItemView::viewportEvent(event);
}

void ChipFlow::changeEvent(QEvent* event)
{
    QAbstractItemView::changeEvent(event);
    // The chips' sizes follow the font; their places, the direction.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::LayoutDirectionChange)
        invalidate();
}

void ChipFlow::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (removable_ && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && current.isValid()) {
        emit deleteRequested(current);
        event->accept();
        return;
    }
    const bool activate =
        event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, which is masked out so that it chooses like
    // Return. With another modifier, such as Ctrl, the key goes on to the base class.
    if (choosable_ && activate && current.isValid() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        emit chosen(current);
        event->accept();
        return;
    }
    // The arrow, Home, End and page keys end up here; the base class turns them into calls of
    // moveCursor().
    QAbstractItemView::keyPressEvent(event);
}

void ChipFlow::focusInEvent(QFocusEvent* event)
{
    // Tabbing into choice chips starts at the selected one.
    if (choosable_ && model() && !currentIndex().isValid() && event->reason() != Qt::MouseFocusReason) {
        // Must come before the base handler, which, finding no current chip, would take one from
        // moveCursor() and so start at the first. Only the first selected row is looked for.
        const QModelIndexList selected =
            model()->match(model()->index(0, 0, rootIndex()), ChipStrip::CheckedRole, true, 1, Qt::MatchExactly);
        if (!selected.isEmpty())
            setCurrentIndex(selected.first());
    }
    QAbstractItemView::focusInEvent(event);
}

} // namespace toolkit
