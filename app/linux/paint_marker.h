#pragma once

// A line on standard output when a list first shows rows, for timing the program's cold start from outside
// (bench/). Off unless TESSALINE_PAINT_MARKER is set.
namespace paint_marker {

// The line, printed once, right after the first paint of a list view with at least one row has reached the
// window: "first-list-paint rows=<rows of its model>"; with the stall probe (below) also "first-list-paint at=<milliseconds
// since main started>".
inline constexpr const char* kMarker = "first-list-paint";

// With TESSALINE_STALL_PROBE set as well, from the window's first paint on, every time the window's thread stood
// still longer than ever before in this run: "ui-stall ms=<longest gap between two turns of its event loop> at=<milliseconds since main started, at its end>".
inline constexpr const char* kStall = "ui-stall";

void installWhenAsked();

} // namespace paint_marker
