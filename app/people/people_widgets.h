#pragma once

#include <QIcon>
#include <QString>

class QAbstractScrollArea;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace toolkit {
class SheetRow;
}

// Pieces the people and team pages build their columns from.
namespace people_widgets {

// A circle in the accent colour at `fill` opacity with the letter in the accent colour, as an icon.
QIcon letterIcon(const QString& letter, double fill);
// An icon drawn on a circle of the accent colour at `fill` opacity.
QIcon tintedIcon(const QIcon& icon, double fill);
// An empty circle in the accent colour: an open task.
QIcon ringIcon();
// A tappable row of a page: icon, title and a line under it; named `name` for tests and automation.
toolkit::SheetRow* row(const QIcon& icon, const QString& title, const QString& subtitle, const QString& name);
// A centred text in the outline colour, with `top` above it (the empty state of a tab).
QWidget* centredNote(const QString& text, int top);
// A scrolled column whose content is rebuilt on every redraw: the area, and its column to fill.
QScrollArea* scrollColumn(QVBoxLayout** column);
// Empties a column built by scrollColumn, keeping the column itself.
void clear(QVBoxLayout* column);

} // namespace people_widgets
