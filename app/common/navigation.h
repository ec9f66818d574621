#pragma once

class QString;
class QWidget;

namespace toolkit {
class Navigator;
class Page;
}

namespace navigation {

// Pushes the page on the navigator without waiting for it to close; deletes it when there is no navigator.
void open(toolkit::Navigator* navigator, toolkit::Page* page);

// Leaves the first page of the home's navigator alone on screen: every page above it goes, and every sheet
// and dialog of the window closes with them (a page's overlays, and those the first page had open).
void closeAboveHome(toolkit::Page* home);

// A snackbar with the text in the widget's window, shown after the ones waiting; the widget may be none.
void showMessage(const QWidget* anywhere, const QString& text, int durationMs = 4000);
// Takes away the snackbar the widget's window shows now.
void hideMessage(const QWidget* anywhere);

} // namespace navigation
