#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <utility>

namespace test {

// Where a pull starts: a quarter down the view, in the room above what it shows in its middle.
inline QPoint pullStart(QWidget* view)
{
    return QPoint(view->width() / 2, view->height() / 4);
}

// What the user's pointer is over where a pull starts, and that point in its coordinates.
inline std::pair<QWidget*, QPointF> pullTarget(QWidget* view)
{
    const QPoint start = pullStart(view);
    QWidget* target = view->childAt(start);
    if (!target)
        target = view;
    return {target, QPointF(target->mapFrom(view, start))};
}

// Pulls a view down as a user does with the wheel: two notches up, aimed at whatever shows there.
inline void pullDown(QWidget* view)
{
    const auto [target, at] = pullTarget(view);
    for (int i = 0; i < 2; ++i) {
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    }
}

// Pulls it down by dragging: press, move a long way down, release.
inline void dragDown(QWidget* view)
{
    const auto [target, from] = pullTarget(view);
    const QPointF to = from + QPointF(0, 150);
    QMouseEvent press(QEvent::MouseButtonPress, from, target->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent move(QEvent::MouseMove, to, target->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, target->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

} // namespace test
