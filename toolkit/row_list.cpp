#include "toolkit/row_list.h"

#include <QListView>

namespace toolkit {

QListView* makeRowList(QWidget* parent)
{
    auto* list = new QListView(parent);
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setUniformItemSizes(false);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    return list;
}

} // namespace toolkit
