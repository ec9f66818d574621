#pragma once

#include <QIcon>
#include <QString>

class QVBoxLayout;

// Pieces the people and team pages draw with.
namespace people_widgets {

// A circle in the accent colour at `fill` opacity with the letter in the accent colour, as an icon.
QIcon letterIcon(const QString& letter, double fill);
// An icon drawn on a circle of the accent colour at `fill` opacity.
QIcon tintedIcon(const QIcon& icon, double fill);
// An empty circle in the accent colour: an open task.
QIcon ringIcon();
// Empties a column that is rebuilt on every redraw, keeping the column itself.
void clear(QVBoxLayout* column);

} // namespace people_widgets
