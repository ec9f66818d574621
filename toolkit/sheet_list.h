#pragma once

#include <QListView>

#include <functional>

namespace toolkit {

// The rows of a bottom sheet that come from data and may be many, in one list painted from its model by its
// delegate (SheetRowDelegate unless another is set). A click, Enter or Space on a row chooses it: the sheet
// closes with the row's ValueRole, or, in a sheet that stays open, chosen() says which row it was. A row that is
// not enabled does nothing, and the arrows, Home and End pass it by. The list asks for the height of its rows,
// so a short one sizes its sheet as rows of their own would; a long one takes the room the sheet has and scrolls
// within it.
class SheetList final : public QListView
{
    Q_OBJECT
public:
    static constexpr int ValueRole = Qt::UserRole;
    // Where on the viewport a click chooses the row (a button painted in it); the whole row when unset.
    using Target = std::function<QRect(const QModelIndex&)>;

    explicit SheetList(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // false: choosing a row leaves the sheet open (ticking a row, opening a row's own dialog).
    void setClosesSheet(bool closes) { closesSheet_ = closes; }
    void setTarget(Target target) { target_ = std::move(target); }
    // A list between other controls of its sheet (texts that wrap, fields, buttons) asks for at most this part of
    // its window's height: the sheet's room then holds the controls too, and a long list scrolls within itself
    // rather than the sheet scrolling the controls away.
    void setMostOfWindow(double part);
    // Whether a click at this point of the viewport chooses the row there.
    bool reaches(const QPoint& point) const;

signals:
    void chosen(const QModelIndex& index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(const QModelIndex& index);
    // The height of the first `rows` rows.
    int rowsHeight(int rows) const;

    bool closesSheet_ = true;
    double mostOfWindow_ = 0;
    Target target_;
};

} // namespace toolkit
