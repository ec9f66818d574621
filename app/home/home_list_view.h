#pragma once

#include "app/home/home_row_delegate.h"

#include <QListView>


// The list itself: clicks on a row or on a part of it, long presses, pull to refresh.
class HomeListView final : public QListView
{
    Q_OBJECT
public:
    explicit HomeListView(QWidget* parent = nullptr);
    static constexpr int kLayoutBatch = 2000;

    void setRowDelegate(HomeRowDelegate* delegate);
    // The visual rectangle of a row in the viewport.
    QRect rowRect(int row) const;
    // Measures every row again (their heights follow the screen's state).
    void relayout() { scheduleDelayedItemsLayout(); }
    // Room kept free below the rows, where buttons float over the list.
    void setBottomMargin(int pixels) { setViewportMargins(0, 0, 0, pixels); }

signals:
    void rowClicked(int row, HomeRowDelegate::Part part);
    void rowLongPressed(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    HomeRowDelegate* delegate_ = nullptr;
    int pressedRow_ = -1;
};
