#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>

#include <vector>

namespace toolkit {

class EdgeFade;

// A row of chips painted from a model in one strip that scrolls sideways: however many chips there are, the
// strip is one widget. A chip's text is the row's display role, its icon the decoration role, and CheckedRole
// tells whether it is selected. Clicks, Space and Enter choose a chip; a long press (or right click) asks for its
// menu; the arrows, Home and End move along the chips; the wheel scrolls sideways. The ends fade where more
// chips lie beyond them, and right to left the chips start at the right.
class ChipStrip final : public QListView
{
    Q_OBJECT
public:
    enum Role
    {
        CheckedRole = Qt::UserRole + 0x100,
    };

    explicit ChipStrip(QWidget* parent = nullptr);

    // The space before the first chip and after the last, and between two chips.
    void setEndMargin(int margin);
    int endMargin() const { return endMargin_; }
    void setChipGap(int gap);
    int chipGap() const { return chipGap_; }
    // Chips that take less than the strip's width stand in its middle rather than at its start.
    void setCentred(bool centred);
    // The row under the mouse button, while it is held.
    int pressedRow() const { return pressedRow_; }
    // The width of the chip's text, measured once for each row.
    int textWidth(const QModelIndex& index) const;

    void setModel(QAbstractItemModel* model) override;

signals:
    void chosen(const QModelIndex& index);
    void menuAsked(const QModelIndex& index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;

private:
    void placeFades();
    void forgetWidths() { textWidths_.clear(); }
    // The rows changed: the texts' widths are measured again, and the chip a held button went down on may no
    // longer be at its row.
    void rowsChanged();

    int endMargin_ = 0;
    int chipGap_ = 8;
    bool centred_ = false;
    int pressedRow_ = -1;
    // The left button is held since it went down on the strip (pressedRow_ is -1 once the chips changed meanwhile).
    bool holding_ = false;
    mutable std::vector<int> textWidths_; // by row; -1 where not measured yet
    EdgeFade* startFade_ = nullptr;
    EdgeFade* endFade_ = nullptr;
};

// Chips of which exactly one is chosen, by their texts.
class ChoiceChipModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Shows these chips, the one in row `chosen` selected.
    void setChips(QStringList texts, int chosen);
    // Selects the chip in this row, and no other.
    void setChosen(int row);
    int chosen() const { return chosen_; }

private:
    QStringList texts_;
    int chosen_ = -1;
};

} // namespace toolkit
