#pragma once

#include <QStyledItemDelegate>

namespace toolkit {

// Draws each row of a model/view list in a bottom sheet as a SheetRow looks: the model's icon
// (Qt::DecorationRole) and title (Qt::DisplayRole), tinted while the pointer is over it. For sheets whose rows
// come from data that may hold many of them.
class SheetRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit SheetRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace toolkit
