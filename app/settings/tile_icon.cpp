#include "app/settings/tile_icon.h"

#include "toolkit/theme.h"

#include <QPainter>

TileIcon::TileIcon(QIcon icon, QWidget* parent) : QWidget(parent), icon_(std::move(icon))
{
    const int size = toolkit::Theme::current().metrics().iconSize;
    setFixedSize(size, size);
}

void TileIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    icon_.paint(&p, rect());
}
