#pragma once

// A painted list in a real X window, walked over with the pointer: after each move the row under the pointer, and
// only it, looks lit (differs from how it looks at rest), and the list learns where the pointer is from the
// pointer's moves, without a hover event for each of them.
#include "support/wait.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QEvent>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace test {

// Counts the hover events a widget takes while it is alive.
class HoverEvents final : public QObject
{
public:
    explicit HoverEvents(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
    ~HoverEvents() override { widget_->removeEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        count_ += type == QEvent::HoverMove || type == QEvent::HoverEnter || type == QEvent::HoverLeave;
        return false;
    }

private:
    QWidget* widget_;
    int count_ = 0;
};

// Puts the pointer at `outside` (global), then on the middle of each row of `path` in turn, then at `outside`
// again; after each move, the row pointed at is the only one of the path's rows that looks lit. Answers the hover
// events the view's viewport took meanwhile.
inline int walkPointer(QAbstractItemView* view, const std::vector<int>& path, QPoint outside)
{
    QWidget* on = view->viewport();
    const QAbstractItemModel* model = view->model();
    const auto look = [&](int row) { return on->grab(view->visualRect(model->index(row, 0))).toImage(); };
    const HoverEvents hovers(on);
    QCursor::setPos(outside);
    EXPECT_TRUE(spinUntil([&] { return !on->underMouse(); }));
    std::vector<int> rows = path;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<QImage> rest;
    for (int row : rows)
        rest.push_back(look(row));
    std::vector<int> steps = path;
    steps.push_back(-1);
    for (int pointed : steps) {
        SCOPED_TRACE(pointed >= 0 ? "on row " + std::to_string(pointed) : std::string("off the list"));
        QCursor::setPos(pointed >= 0 ? on->mapToGlobal(view->visualRect(model->index(pointed, 0)).center()) : outside);
        EXPECT_TRUE(spinUntil([&] {
            for (std::size_t i = 0; i < rows.size(); ++i)
                if ((look(rows[i]) != rest[i]) != (rows[i] == pointed))
                    return false;
            return true;
        }));
    }
    return hovers.count();
}

} // namespace test
