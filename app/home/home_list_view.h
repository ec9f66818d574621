#pragma once

#include "app/home/home_row_delegate.h"

#include <QListView>

#include <optional>
#include <utility>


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
    // What a row shows, as far as a click goes: its kind and its meeting's id.
    using RowKey = std::pair<int, QString>;
    static RowKey keyOf(const QModelIndex& index);

    HomeRowDelegate* delegate_ = nullptr;
    // The row the left button went down on; a release over a row that shows the same is its click, and a hold ends in
    // a long press only over such a row. A load that puts the rows anew in between may have put another meeting at
    // the pressed row's place.
    std::optional<RowKey> pressed_;
};
