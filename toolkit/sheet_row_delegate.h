#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace toolkit {

// Draws each row of a model/view list in a bottom sheet as a SheetRow looks: the model's icon
// (Qt::DecorationRole) and title (Qt::DisplayRole), tinted while the pointer is over it. For sheets whose rows
// come from data that may hold many of them. Sheets whose rows look otherwise paint them with a delegate of
// their own and take the same wash from here, so every sheet row answers the pointer and the keys alike.
class SheetRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // What a row lights: all of itself, or the one button it holds.
    enum class Wash { Row, Button };

    explicit SheetRowDelegate(QObject* parent = nullptr);

    // The tint laid over a row (or its button) while it is pointed at or holds the keys, stronger while it is
    // pressed; transparent while the row is at rest.
    static QColor wash(const QStyleOptionViewItem& option, Wash what = Wash::Row);
    // Begins painting a sheet row: saves the painter, which the delegate restores when done, and lays the row's
    // wash over it.
    static void beginRow(QPainter* painter, const QStyleOptionViewItem& option);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace toolkit
