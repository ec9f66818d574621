#pragma once

#include <QObject>

class QAbstractScrollArea;

namespace toolkit {

// Turns pulling a scrolled view past its top (the wheel, or dragging down from the top) into a refresh.
class PullToRefresh final : public QObject
{
    Q_OBJECT
public:
    explicit PullToRefresh(QAbstractScrollArea* area);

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
