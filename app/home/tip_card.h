#pragma once

#include "platform/json.h"

#include <QColor>
#include <QFrame>

class HomeScreenState;
class QToolButton;

namespace toolkit {
class ElidedLabel;
}

// The tip card: a tip in its colour, a chevron when it leads somewhere, and a button to the next tip. Swiping it
// sideways also moves to the next tip.
class TipCard final : public QFrame
{
    Q_OBJECT
public:
    TipCard(HomeScreenState* state, QWidget* parent = nullptr);
    void setTip(const Json& tip, qint64 index);
    QString text() const;
    QString cardKey() const { return key_; }
    QToolButton* nextButton() const { return next_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    HomeScreenState* state_;
    QWidget* bulb_;
    toolkit::ElidedLabel* label_;
    QWidget* chevron_;
    QToolButton* next_;
    QColor color_;
    QString route_;
    QString key_;
    QPoint pressedAt_;
    int dragX_ = 0;
    bool pressed_ = false;
};
