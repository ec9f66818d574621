#pragma once

#include <QAbstractItemView>

#include <vector>

namespace toolkit {

// A model's rows as chips, painted, that wrap onto as many lines as they take, as a flow of chip widgets would lay
// them out: however many rows there are, the flow is one widget. The flow is as tall as its chips and never
// scrolls itself; a scrolling page around it is moved to show the current chip. The arrow keys move between
// chips, mirrored right to left. Chips are choosable unless told otherwise: a click on a chip, or Space or Enter on
// the current one, chooses it; ChipStrip::CheckedRole tells whether a chip is selected, and tabbing in starts at
// the selected one. Removable chips (told so) show a close control: a click on it, or Delete or Backspace on the
// current chip, asks for the row's removal and never chooses the chip. The item delegate sizes and paints each
// chip; by default a chip with the row's text, and a delegate set instead paints chips of its own look into the
// rectangle it asked for.
class ChipFlow final : public QAbstractItemView
{
    Q_OBJECT
public:
    // `hSpacing` between chips on a line, `vSpacing` between lines.
    ChipFlow(int hSpacing, int vSpacing, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    // Chips with a close control, which Delete and Backspace press too; none by default.
    void setRemovable(bool removable);
    bool isRemovable() const { return removable_; }
    // Chips that a click, Space or Enter choose; so by default. Chips that are not are only there to be read, or
    // to be removed.
    void setChoosable(bool choosable);
    bool isChoosable() const { return choosable_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    // Where the close control of the row's chip takes a press, on the viewport; empty unless chips are removable.
    QRect deleteRect(const QModelIndex& index) const;

signals:
    void deleteRequested(const QModelIndex& index);
    void chosen(const QModelIndex& index);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override { return 0; }
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection&) const override { return {}; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The chips' places at a width, before mirroring, each line under the last; and the height they take.
    struct Arranged
    {
        int width = -1;
        std::vector<QRect> rects;
        int height = 0;
    };
    const Arranged& arranged(int width) const;
    const std::vector<QSize>& sizes() const;
    void invalidate();
    // The rows whose chips may meet the band from `top` to `bottom`, on the viewport.
    std::pair<int, int> rowsBetween(int top, int bottom) const;
    // The chip whose pointed part does something (a choosable chip, or a close control), lit with the hand.
    void setHovered(int row);
    // The row of the chip whose part under the point does something, or -1.
    int liveRowAt(const QPoint& point) const;
    // What the delegate is told about the row's chip: its place, font, direction and state.
    QStyleOptionViewItem chipOption(const QModelIndex& index, const QRect& rect) const;

    const int hSpacing_;
    const int vSpacing_;
    // Each chip's size, measured once for all widths.
    mutable std::vector<QSize> sizes_;
    mutable bool sized_ = false;
    mutable Arranged shown_;
    // Another width a layout asked about.
    mutable Arranged asked_;
    int hovered_ = -1;
    int down_ = -1;
    int pressingDelete_ = -1;
    bool removable_ = false;
    bool choosable_ = true;
};

} // namespace toolkit
