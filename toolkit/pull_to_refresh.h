#pragma once

#include <QObject>

class QAbstractScrollArea;
class QWidget;

namespace toolkit {

// Turns pulling a scrolled view past its top (the wheel, or dragging down from the top) into a refresh.
class PullToRefresh final : public QObject
{
    Q_OBJECT
public:
    explicit PullToRefresh(QAbstractScrollArea* area);
    // A view that does not scroll, and so is always at its top: a spinner or a failure in its place.
    explicit PullToRefresh(QWidget* view);

signals:
    void refreshRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractScrollArea* area_;
    int wheelPull_ = 0;
    int dragFrom_ = -1;
    bool fired_ = false;
};

} // namespace toolkit
