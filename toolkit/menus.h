#pragma once

class QAction;
class QMenu;
class QRect;
class QWidget;
class QString;

namespace toolkit {

// An entry of a menu that can be marked destructive ("Delete team"): its text then shows in the error colour.
// A click triggers the action and closes the menu, as a plain entry does; the action's text is the entry's.
QAction* addMenuEntry(QMenu* menu, const QString& text, bool danger = false);
// Marks an entry made by addMenuEntry destructive or not.
void setMenuEntryDanger(QAction* entry, bool danger);
bool isMenuEntryDanger(const QAction* entry);

// Opens the menu under the button, its trailing edge at the button's, and inside the button's window
// whatever the menu's width and the direction of the text.
void popupUnder(QMenu* menu, const QWidget* button);
// The same under a part of a widget that is no button of its own (a row's "more" button painted by a list):
// `anchor` in global coordinates, inside the window of `inside`.
void popupUnder(QMenu* menu, const QRect& anchor, const QWidget* inside);

} // namespace toolkit
