#pragma once

#include <QStyledItemDelegate>

// One task as a card: a check box at the leading edge, the task (struck through when done), a second line of
// at most two lines with the due label in the error colour when overdue, and a chevron. A click on the check
// box asks for a toggle instead of opening the row. Paints the roles of TaskListModel only.
class TaskRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The second line's lines as they are drawn in the row, in reading order.
    QStringList subtitleLines(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // Where the check box is, in the view's coordinates as the user sees them.
    QRect checkRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The same for the remote control of end-to-end tests: the part "check" of the row at `row`; an empty
    // rectangle for any other part.
    Q_INVOKABLE QRect partRect(const QString& part, const QRect& row, int layoutDirection, const QModelIndex& index) const;

signals:
    void toggleRequested(int row);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};
