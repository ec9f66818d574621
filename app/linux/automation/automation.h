#pragma once

// A remote control for end-to-end tests of the real program. It lives in a library of its own that is built
// into the build tree only and never installed; the program loads it only when the environment variable
// TESSALINE_AUTOMATION names a socket path, and it then listens there (for this user only).
//
// While it runs, the kit's animations are off: sheets and dialogs appear and go at once, so every click and
// every picture finds the screen at rest.
//
// The protocol: one JSON object per line in each direction, answered in order. Every answer has "ok"
// (and "error" when it is false). Requests:
//   {"op":"find","sel":S}             -> "found", "count", and of the first match "class", "name", "text",
//                                        "visible", "enabled", "checked"
//   {"op":"click","sel":S}            a left click in the middle of the match, delivered through its window,
//                                     once the scroll areas it lies in have scrolled it into view
//   {"op":"click","sel":S,"row":N}    the same on row N of a list (S selects the list)
//   {"op":"click","sel":S,"rowText":T}  the same on the first row of the list whose text (as "texts" gives it)
//                                     contains T; with "row" or "rowText", "part":P clicks the middle of the
//                                     part P of the row (a check box, say) where the list's delegate says it
//                                     is, through its invokable QRect partRect(QString part, QRect row,
//                                     int layoutDirection, QModelIndex index)
//   {"op":"click","sel":S,"tab":T}    a left click on the tab shown as T (S selects the tabs)
//                                     A click fails with "nothing matches" while no shown widget matches S,
//                                     "disabled" while the match (or the tab) is disabled, and "no such row"
//                                     or "no such tab" while the list or the tabs lack it
//   {"op":"menu","text":T}            in the open pop-up menu, a left click on the entry shown as T;
//                                     "name":N picks the entry by its action's object name instead
//   {"op":"type","sel":S,"text":T}    focuses the match and types T key by key
//   {"op":"key","sel":S,"key":K}      presses K ("Return", "Escape", "Tab", "Backspace", "Space") on the match,
//                                     or on the focused widget when S is absent
//   {"op":"texts"}                    "texts": every visible text of the open windows (labels, buttons, fields,
//                                     and the rows of lists), top to bottom
//   {"op":"grab","path":P}            saves the main window as a PNG
//   {"op":"window"}                   the main window's "x", "y", "width", "height", "minWidth", "minHeight",
//                                     "title", "visible"; fails while the program runs without a window
//   {"op":"clock","ms":T}             the program's clock stands at T (ms since the epoch) from now on; the
//                                     schedule of notifications is compared with it at once
//   {"op":"resize","width":W,"height":H}
//   {"op":"close"}                    closes the main window, as the user would
// A selector S matches visible widgets by any of "name" (object name), "text" (exact text), "contains"
// (part of the text), "class" (class name or a base class's), "tooltip", "role" ("accept" or "reject": the
// OK or Cancel of a dialog's button box, in any language); "index" picks among the matches in window order
// (default 0).
extern "C" {
bool tessaline_automation_start(const char* socketPath);
}
