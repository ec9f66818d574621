#include "toolkit/sheet_list.h"

#include "toolkit/layers.h"
#include "toolkit/sheet_row_delegate.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace toolkit {

namespace {

// The rows measured for the height the list asks for: more than any sheet shows at once.
constexpr int kMeasuredRows = 24;
// The rows the list keeps room for when its sheet is short of it.
constexpr int kLeastRows = 2;

} // namespace

SheetList::SheetList(QWidget* parent) : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new SheetRowDelegate(this));
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    // A click chooses on its release over the row it pressed; the keys choose in keyPressEvent. (Activation is
    // left alone: with it a double click would choose a row three times.)
    connect(this, &QListView::clicked, this, &SheetList::choose);
}

void SheetList::setModel(QAbstractItemModel* model)
{
    QListView::setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &QWidget::updateGeometry);
        connect(model, &QAbstractItemModel::rowsInserted, this, &QWidget::updateGeometry);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &QWidget::updateGeometry);
    }
    updateGeometry();
}

void SheetList::choose(const QModelIndex& index)
{
    if (!index.isValid() || !(index.flags() & Qt::ItemIsEnabled))
        return;
    emit chosen(index);
    if (closesSheet_)
        Layer::closeWith(this, index.data(ValueRole));
}

bool SheetList::reaches(const QPoint& point) const
{
    const QModelIndex under = indexAt(point);
    if (!under.isValid() || !(under.flags() & Qt::ItemIsEnabled))
        return false;
    return !target_ || target_(under).contains(point);
}

int SheetList::rowsHeight(int rows) const
{
    int height = 0;
    for (int row = 0; model() && row < std::min(rows, model()->rowCount()); ++row)
        height += sizeHintForRow(row);
    return height;
}

QSize SheetList::sizeHint() const
{
    const int rows = rowsHeight(kMeasuredRows);
    if (mostOfWindow_ <= 0 || !window())
        return {320, rows};
    return {320, std::max(std::min(rows, int(window()->height() * mostOfWindow_)), rowsHeight(kLeastRows))};
}

void SheetList::setMostOfWindow(double part)
{
    mostOfWindow_ = part;
    updateGeometry();
}

QSize SheetList::minimumSizeHint() const
{
    return {0, rowsHeight(kLeastRows)};
}

void SheetList::mousePressEvent(QMouseEvent* event)
{
    // A press beside a row's button is no press on the row.
    if (target_ && !reaches(event->position().toPoint())) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void SheetList::mouseReleaseEvent(QMouseEvent* event)
{
    if (target_ && !reaches(event->position().toPoint())) {
        // Pressed on the button and let go beside it: no click.
        setState(NoState);
        viewport()->update();
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void SheetList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is a press like the first, as on a button.
    mousePressEvent(event);
}

void SheetList::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Only a row, or a row's button, that can be chosen shows the hand.
    const bool reachable = target_ ? reaches(at) : !indexAt(at).isValid() || (indexAt(at).flags() & Qt::ItemIsEnabled);
    viewport()->setCursor(reachable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

void SheetList::keyPressEvent(QKeyEvent* event)
{
    const bool choosing =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (choosing && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && currentIndex().isValid()) {
        choose(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace toolkit
