#pragma once

#include <QObject>
#include <QRect>

#include <set>

class QAbstractItemView;
class QPainter;
class QStyleOptionViewItem;

namespace toolkit {

// The role a painted list's model answers with a row's plain text, as a reader would copy it; rows without
// text (a widget laid over the row, a gap) answer nothing and are never chosen.
inline constexpr int RowTextRole = Qt::UserRole + 0x7C0;

// The desktop's keyboard copy for a list whose rows are painted, so their text cannot be selected with the
// mouse: a click chooses the row under the cursor (Shift+click runs the choice from the last row chosen, Ctrl+click
// adds or takes out one row); once a row is chosen, Up and Down move the choice (Shift extends it); Ctrl+C puts
// the chosen rows' texts on the clipboard, in the list's order, one a line. With nothing chosen, Ctrl+C copies the
// view's current row and the keys do what the list does with them. The clicks still reach the list, so a row
// that opens something opens as before.
class RowCopy final : public QObject
{
    Q_OBJECT
public:
    // Gives the view its copy; the piece lives as long as the view.
    static RowCopy* attach(QAbstractItemView* view);
    // The view's piece, if it has one.
    static RowCopy* of(const QObject* view);

    const std::set<int>& chosen() const { return chosen_; }
    bool isChosen(int row) const { return chosen_.count(row) > 0; }
    // What Ctrl+C puts on the clipboard now; empty when nothing is chosen nor current.
    QString text() const;
    void clear();

    // Lays the light wash of a chosen row over the row a delegate paints (call it before the row's content).
    static void paintChosen(QPainter* painter, const QStyleOptionViewItem& option, int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit RowCopy(QAbstractItemView* view);
    QString textOf(int row) const;
    // The next row from `row` in `step`'s direction that has text; -1 when there is none.
    int nextWithText(int row, int step) const;
    void choose(int row, Qt::KeyboardModifiers modifiers);
    void setCurrent(int row);

    QAbstractItemView* view_;
    std::set<int> chosen_;
    int anchor_ = -1;
    int current_ = -1;
};

} // namespace toolkit
