#include "toolkit/chip_strip.h"

#include "toolkit/chip.h"
#include "toolkit/long_press.h"
#include "toolkit/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <utility>

namespace toolkit {

// A band over one end of the strip that goes from clear to the background behind the strip towards the edge,
// so a chip cut by the edge fades out instead of looking hidden behind the next control.
class EdgeFade final : public QWidget
{
public:
    EdgeFade(Qt::Edge edge, ChipStrip* strip) : QWidget(strip), edge_(edge), strip_(strip)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedWidth(Theme::current().metrics().gapXxl + Theme::current().metrics().gapS);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The strip itself is see-through: the fade takes the colour of what it stands on.
        const QWidget* behind = strip_->parentWidget() ? strip_->parentWidget() : strip_;
        const QColor background = behind->palette().color(QPalette::Window);
        const bool towardsRight = edge_ == Qt::RightEdge;
        QLinearGradient fade(towardsRight ? 0 : width(), 0, towardsRight ? width() : 0, 0);
        fade.setColorAt(0.0, withAlpha(background, 0.0));
        fade.setColorAt(0.75, background);
        fade.setColorAt(1.0, background);
        p.fillRect(rect(), fade);
    }

private:
    Qt::Edge edge_;
    ChipStrip* strip_;
};

namespace {

// Each chip's item holds the chip and the gap after it; the first also the margin before it, the last the margin
// after it.
class ChipDelegate final : public QStyledItemDelegate
{
public:
    explicit ChipDelegate(ChipStrip* strip) : QStyledItemDelegate(strip), strip_(strip) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int before = index.row() == 0 ? strip_->endMargin() : 0;
        const int after = index.row() == index.model()->rowCount() - 1 ? strip_->endMargin() : strip_->chipGap();
        return {before + chipSize(look(index), strip_->textWidth(index)).width() + after, strip_->viewport()->height()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ChipLook chip = look(index);
        chip.hovered = option.state.testFlag(QStyle::State_MouseOver);
        chip.focused = option.state.testFlag(QStyle::State_HasFocus);
        chip.down = strip_->pressedRow() == index.row();
        chip.direction = strip_->layoutDirection();
        chip.devicePixelRatio = strip_->devicePixelRatioF();
        const QSize size = chipSize(chip, strip_->textWidth(index));
        const int before = index.row() == 0 ? strip_->endMargin() : 0;
        const QRect logical(option.rect.left() + before, option.rect.top() + (option.rect.height() - size.height()) / 2,
                            size.width(), size.height());
        paintChip(*painter, QStyle::visualRect(chip.direction, option.rect, logical), chip, strip_->font());
    }

private:
    static ChipLook look(const QModelIndex& index)
    {
        ChipLook chip;
        chip.text = index.data(Qt::DisplayRole).toString();
        chip.checked = index.data(ChipStrip::CheckedRole).toBool();
        chip.icon = index.data(Qt::DecorationRole).value<QIcon>();
        return chip;
    }

    ChipStrip* strip_;
};

} // namespace

// ---- ChipStrip ----

ChipStrip::ChipStrip(QWidget* parent) : QListView(parent)
{
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setUniformItemSizes(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // The chip under the pointer is lit from the pointer's moves, which the list follows to know that chip; hover
    // events on top of them would be a second event for every move.
    setMouseTracking(true);
    // The page shows through: no fill here, and the theme's lists are transparent (a sheet of the strip's own
    // would give it a style of its own, made and polished again for each strip).
    viewport()->setAutoFillBackground(false);
    setItemDelegate(new ChipDelegate(this));
    setCursor(Qt::PointingHandCursor);
    auto* longPress = new LongPress(viewport());
    connect(longPress, &LongPress::longPressed, this, [this](const QPoint& at) {
        const QModelIndex index = indexAt(at);
        const int pressed = std::exchange(pressedRow_, -1);
        // A held button asks for the menu of the chip it went down on; a right click or the Menu key, of the chip
        // they point at.
        const bool held = std::exchange(holding_, false);
        viewport()->update();
        if (index.isValid() && (!held || index.row() == pressed))
            emit menuAsked(index);
    });

    startFade_ = new EdgeFade(Qt::LeftEdge, this);
    endFade_ = new EdgeFade(Qt::RightEdge, this);
    QScrollBar* bar = horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ChipStrip::placeFades);
    connect(bar, &QScrollBar::rangeChanged, this, &ChipStrip::placeFades);
}

void ChipStrip::setModel(QAbstractItemModel* model)
{
    if (model == this->model())
        return;
    if (QAbstractItemModel* before = this->model())
        disconnect(before, nullptr, this, nullptr);
    forgetWidths();
    // Every change of the rows may move a text, and the chip a held button went down on, to another row.
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &ChipStrip::rowsChanged);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ChipStrip::rowsChanged);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ChipStrip::rowsChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ChipStrip::rowsChanged);
        connect(model, &QAbstractItemModel::rowsMoved, this, &ChipStrip::rowsChanged);
    }
    QListView::setModel(model);
}

int ChipStrip::textWidth(const QModelIndex& index) const
{
    const int row = index.row();
    if (row < 0)
        return 0;
    if (textWidths_.size() != std::size_t(model()->rowCount()))
        textWidths_.assign(std::size_t(model()->rowCount()), -1);
    if (row >= int(textWidths_.size()))
        return chipTextWidth(index.data(Qt::DisplayRole).toString(), font());
    int& width = textWidths_[std::size_t(row)];
    if (width < 0)
        width = chipTextWidth(index.data(Qt::DisplayRole).toString(), font());
    return width;
}

void ChipStrip::setEndMargin(int margin)
{
    endMargin_ = margin;
    scheduleDelayedItemsLayout();
}

void ChipStrip::setChipGap(int gap)
{
    chipGap_ = gap;
    scheduleDelayedItemsLayout();
}

void ChipStrip::setCentred(bool centred)
{
    centred_ = centred;
    if (!centred_)
        setViewportMargins(0, 0, 0, 0);
    scheduleDelayedItemsLayout();
}

void ChipStrip::rowsChanged()
{
    forgetWidths();
    if (pressedRow_ < 0)
        return;
    pressedRow_ = -1;
    viewport()->update();
}

void ChipStrip::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    pressedRow_ = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
    holding_ = event->button() == Qt::LeftButton;
    QListView::mousePressEvent(event);
    viewport()->update();
}

void ChipStrip::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const int pressed = std::exchange(pressedRow_, -1);
    holding_ = false;
    QListView::mouseReleaseEvent(event);
    viewport()->update();
    if (event->button() == Qt::LeftButton && index.isValid() && index.row() == pressed)
        emit chosen(index);
}

void ChipStrip::keyPressEvent(QKeyEvent* event)
{
    const bool activate =
        event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (activate && currentIndex().isValid() && event->modifiers() == Qt::NoModifier) {
        emit chosen(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ChipStrip::focusInEvent(QFocusEvent* event)
{
    // Tabbing into the strip starts at the selected chip.
    if (model() && !currentIndex().isValid() && event->reason() != Qt::MouseFocusReason) {
        const QModelIndexList selected = model()->match(model()->index(0, 0), CheckedRole, true, 1, Qt::MatchExactly);
        if (!selected.isEmpty())
            setCurrentIndex(selected.first());
    }
    QListView::focusInEvent(event);
}

QModelIndex ChipStrip::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // The list moves along its chips in their own order; right to left that order runs leftwards, so the arrow
    // keys swap to move towards the chip they point at.
    if (layoutDirection() == Qt::RightToLeft) {
        if (action == MoveLeft)
            action = MoveRight;
        else if (action == MoveRight)
            action = MoveLeft;
    }
    return QListView::moveCursor(action, modifiers);
}

bool ChipStrip::viewportEvent(QEvent* event)
{
    // The wheel scrolls the chips sideways.
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().x() != 0 ? wheel->angleDelta().x() : wheel->angleDelta().y();
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - delta / 2);
        return true;
    }
    return QListView::viewportEvent(event);
}

void ChipStrip::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        placeFades();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        forgetWidths();
}

void ChipStrip::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    placeFades();
}

void ChipStrip::updateGeometries()
{
    QListView::updateGeometries();
    if (centred_) {
        // The chips' room left over goes half before them and half after.
        const int spare = std::max(0, contentsRect().width() - contentsSize().width());
        const QMargins margins(spare / 2, 0, spare - spare / 2, 0);
        if (margins != viewportMargins())
            setViewportMargins(margins);
    }
    placeFades();
}

void ChipStrip::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A selected chip shows a check mark, which widens it; a new text or icon changes its width too.
    const bool newText = roles.isEmpty() || roles.contains(Qt::DisplayRole);
    if (newText)
        forgetWidths();
    if (newText || roles.contains(CheckedRole) || roles.contains(Qt::DecorationRole))
        scheduleDelayedItemsLayout();
}

void ChipStrip::placeFades()
{
    if (!startFade_ || !endFade_)
        return;
    // Scrolled to its start the strip hides chips at its end; right to left its start is the right side.
    const QScrollBar* bar = horizontalScrollBar();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool hiddenAtStart = bar->value() > bar->minimum();
    const bool hiddenAtEnd = bar->value() < bar->maximum();
    const QRect area = viewport()->geometry();
    startFade_->setGeometry(area.left(), area.top(), startFade_->width(), area.height());
    endFade_->setGeometry(area.right() + 1 - endFade_->width(), area.top(), endFade_->width(), area.height());
    startFade_->setVisible(rtl ? hiddenAtEnd : hiddenAtStart);
    endFade_->setVisible(rtl ? hiddenAtStart : hiddenAtEnd);
    startFade_->raise();
    endFade_->raise();
}

// ---- ChoiceChipModel ----

int ChoiceChipModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(texts_.size());
}

QVariant ChoiceChipModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(texts_.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return texts_[index.row()];
    case ChipStrip::CheckedRole:
        return index.row() == chosen_;
    default:
        return {};
    }
}

void ChoiceChipModel::setChips(QStringList texts, int chosen)
{
    beginResetModel();
    texts_ = std::move(texts);
    chosen_ = chosen;
    endResetModel();
}

void ChoiceChipModel::setChosen(int row)
{
    if (row == chosen_)
        return;
    const int before = std::exchange(chosen_, row);
    for (const int changed : {before, row}) {
        if (changed >= 0 && changed < int(texts_.size())) {
            const QModelIndex at = index(changed);
            emit dataChanged(at, at, {ChipStrip::CheckedRole});
        }
    }
}

} // namespace toolkit
