#pragma once

// A line on standard output when a list first shows rows, for timing the program's cold start from outside
// (bench/). Off unless TESSALINE_PAINT_MARKER is set.
namespace paint_marker {

// The line, printed once, right after the first paint of a list view with at least one row has reached the
// window: "first-list-paint rows=<rows of its model>".
inline constexpr const char* kMarker = "first-list-paint";

void installWhenAsked();

} // namespace paint_marker
