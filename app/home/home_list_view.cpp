#include "app/home/home_list_view.h"

#include "app/home/home_list_model.h"

#include "toolkit/long_press.h"
#include "toolkit/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>

using toolkit::Theme;

HomeListView::HomeListView(QWidget* parent) : QListView(parent)
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // The row under the pointer follows the pointer's moves (mouse tracking) and its leaving. Hover events would also
    // repaint the whole list when the pointer enters or leaves, and a window that opens under the pointer would then
    // paint twice, the second time waiting for the X server to have taken the first frame.
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    // A long list is measured a batch of rows per turn of the event loop, so the window keeps painting while it is
    // laid out; the rows on screen are in the first batch.
    setLayoutMode(QListView::Batched);
    setBatchSize(kLayoutBatch);
    setFocusPolicy(Qt::StrongFocus);
    auto* longPress = new toolkit::LongPress(viewport());
    connect(longPress, &toolkit::LongPress::longPressed, this, [this](const QPoint& at) {
        const QModelIndex index = indexAt(at);
        // A held button: a load may have put another meeting where it went down, which the user never chose.
        const std::optional<RowKey> pressed = std::exchange(pressed_, std::nullopt);
        if (index.isValid() && (!pressed || keyOf(index) == *pressed))
            emit rowLongPressed(index.row());
    });
}

void HomeListView::setRowDelegate(HomeRowDelegate* delegate)
{
    delegate_ = delegate;
    setItemDelegate(delegate);
}

QRect HomeListView::rowRect(int row) const
{
    return visualRect(model()->index(row, 0));
}

HomeListView::RowKey HomeListView::keyOf(const QModelIndex& index)
{
    return {index.data(HomeListModel::KindRole).toInt(), index.data(HomeListModel::IdRole).toString()};
}

void HomeListView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid())
        pressed_ = keyOf(index);
    else
        pressed_.reset();
    QListView::mousePressEvent(event);
}

void HomeListView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    const std::optional<RowKey> pressed = std::exchange(pressed_, std::nullopt);
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !index.isValid() || keyOf(index) != pressed || !delegate_)
        return;
    emit rowClicked(index.row(), delegate_->hit(visualRect(index), index, at));
}

void HomeListView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit rowClicked(currentIndex().row(), HomeRowDelegate::Part::Row);
        return;
    }
    QListView::keyPressEvent(event);
}

void HomeListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Rows take the whole width; their heights depend on it.
    scheduleDelayedItemsLayout();
}
