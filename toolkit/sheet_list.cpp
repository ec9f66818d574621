#include "toolkit/sheet_list.h"

#include "toolkit/layers.h"
#include "toolkit/sheet_row_delegate.h"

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
    connect(this, &QListView::clicked, this, &SheetList::choose);
    connect(this, &QListView::activated, this, &SheetList::choose);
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
    if (index.isValid() && (index.flags() & Qt::ItemIsEnabled))
        Layer::closeWith(this, index.data(ValueRole));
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
    return {320, rowsHeight(kMeasuredRows)};
}

QSize SheetList::minimumSizeHint() const
{
    return {0, rowsHeight(kLeastRows)};
}

void SheetList::mouseMoveEvent(QMouseEvent* event)
{
    // Only a row that can be chosen shows the hand.
    const QModelIndex under = indexAt(event->position().toPoint());
    viewport()->setCursor(under.isValid() && !(under.flags() & Qt::ItemIsEnabled) ? Qt::ArrowCursor
                                                                                  : Qt::PointingHandCursor);
    QListView::mouseMoveEvent(event);
}

} // namespace toolkit
