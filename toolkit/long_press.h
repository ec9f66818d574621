#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

class QAbstractItemView;
class QWidget;

namespace toolkit {

// Turns a press held still on a widget, or a right click, into one signal: what a long press does on a
// touch screen. For an item view, watch its viewport. The release that ends a long press does not click.
class LongPress final : public QObject
{
    Q_OBJECT
public:
    // On a scroll area's viewport, the area's Menu key counts as a long press on its current item.
    explicit LongPress(QWidget* target);

signals:
    // Where the press was, in the target's coordinates.
    void longPressed(const QPoint& position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* target_;
    QAbstractItemView* view_ = nullptr;
    QTimer timer_;
    QPoint pressedAt_;
    bool fired_ = false;
};

} // namespace toolkit
