#pragma once

#include <optional>

namespace toolkit {

// The one place for the durations of the kit that tests would otherwise wait on. Tests switch animations
// off (or keep them, made short) and give snackbars a duration of their own; nothing in the kit reads a duration
// elsewhere.
struct Timings
{
    bool animate = true;               // false: overlays and theme changes appear and go at once
    std::optional<int> animationsMs;   // when set, replaces the duration of every animation that plays
    std::optional<int> snackbarMs;     // when set, replaces the duration every snackbar asks for
    int longPressMs = 500;             // how long a press must be held to count as a long press

    // The duration of an animation that would take ms; 0 while animations are off.
    int animationMs(int ms) const { return animate ? animationsMs.value_or(ms) : 0; }
    // How long a snackbar that asks for ms stays.
    int snackbarDuration(int ms) const { return snackbarMs.value_or(ms); }
};

// The kit's timings; tests change them in place.
Timings& timings();

} // namespace toolkit
