#pragma once

#include <QCoroTask>
#include <QVariant>

class QLayout;
class QWidget;

// Helpers for what sheets show.
namespace toolkit {

// Shows the content in a sheet that may grow to near the top, over the widget's window; answers what it closed
// with, an invalid QVariant when it was dismissed, when there is no window or when the widget went meanwhile.
QCoro::Task<QVariant> showTallSheet(QWidget* over, QWidget* content);

// Once the current event is handled, the sheet that shows the content takes the height the content now needs (a
// sheet is sized when it opens; an answer or a list that came later would be cut off).
void refitSheetLater(QWidget* content);

// Takes every item out of the layout. Their widgets are hidden at once and deleted at the next turn of the event
// loop: the click that asked for the rebuild may come from one of them.
void clearLayoutLater(QLayout* layout);

} // namespace toolkit
