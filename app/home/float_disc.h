#pragma once

#include <QWidget>

// A round tonal backing for a button that floats over the end of the list.
class FloatDisc final : public QWidget
{
public:
    FloatDisc(QWidget* child, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
