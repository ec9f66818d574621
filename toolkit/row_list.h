#pragma once

class QListView;
class QWidget;

namespace toolkit {

// A list whose rows a delegate paints in full: no frame, hover tracked, scrolled by the pixel, each row as tall
// as it asks, and nothing ever selected (a click acts at once).
QListView* makeRowList(QWidget* parent = nullptr);

} // namespace toolkit
