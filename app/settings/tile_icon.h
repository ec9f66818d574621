#pragma once

#include <QIcon>
#include <QWidget>

// A settings tile's leading icon. It paints its icon anew each time, so a theme's icon colour follows a change of
// theme.
class TileIcon final : public QWidget
{
public:
    explicit TileIcon(QIcon icon, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon icon_;
};
