#pragma once

#include <QListView>

namespace toolkit {

// The rows of a bottom sheet that come from data and may be many, in one list painted from its model by its
// delegate (SheetRowDelegate unless another is set). A click or Enter on a row closes the sheet with the row's
// ValueRole; a row that is not enabled does nothing, and the arrows, Home and End pass it by. The list asks for
// the height of its rows, so a short one sizes its sheet as rows of their own would; a long one takes the room
// the sheet has and scrolls within it.
class SheetList final : public QListView
{
    Q_OBJECT
public:
    static constexpr int ValueRole = Qt::UserRole;

    explicit SheetList(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void choose(const QModelIndex& index);
    // The height of the first `rows` rows.
    int rowsHeight(int rows) const;
};

} // namespace toolkit
