#pragma once

// A line on standard output when a list first shows rows, for timing the program's cold start from outside
// (bench/). Off unless TESSALINE_PAINT_MARKER is set.
namespace paint_marker {

// The line, printed once, right after the first paint of a list view with at least one row has reached the
// window: "first-list-paint rows=<rows of its model>"; with the stall probe (below) also "first-list-paint at=<milliseconds
// since main started>".
inline constexpr const char* kMarker = "first-list-paint";

// Printed just before the marker: the processor time the process has used until then, as it reads it itself, all
// its threads and the window's thread alone: "start-cpu ms=<all threads> ui_ms=<the window's thread>". Read at the
// marker, it holds nothing of what the process does after it while the reader takes the line.
inline constexpr const char* kStartCpu = "start-cpu";

// With TESSALINE_STALL_PROBE set as well, the length of the window's first frame ("ui-first-frame ms=<from its first
// paint event to the next turn of the event loop> at=<milliseconds since main started>"), and from its end on,
// every time the window's thread stood still longer than ever before in this run: "ui-stall ms=<longest gap between two turns of its event loop> at=<milliseconds since main started, at its end>".
inline constexpr const char* kStall = "ui-stall";
inline constexpr const char* kFirstFrame = "ui-first-frame";

// With TESSALINE_STALL_PROBE=all, also every stall longer than a frame (16 ms), as it ends: "ui-hold ms=<its length>
// at=<milliseconds since main started> mono=<the monotonic clock's milliseconds>", to match against a profiler's
// timestamps (`perf record -k mono`).
inline constexpr const char* kHold = "ui-hold";

void installWhenAsked();

} // namespace paint_marker
