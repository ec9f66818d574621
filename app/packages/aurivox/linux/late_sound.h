#pragma once

// How long a stream's close waits for sound still on its way from the sound server: the limits and the rule.
// Apart from the rest of the sound-server layer, so that the recorder's timing can hold the limits without
// bringing that layer's whole interface to everyone who includes the recorder.

#include <chrono>

namespace pulse {

// How long a close waits for the sound still on its way. A server that a busy machine holds back hands on the
// last sound seconds late, but while it keeps coming it is worth the wait: the close waits on until `quiet` has
// passed with no sound arriving, and, however slowly it trickles in, no further than `cap` after the close's
// moment, so that a server that never catches up cannot hold a stop for long. The cap is a few times the
// longest hold-up a busy machine was seen to cause (about three seconds), and about what someone who stops a
// recording waits before thinking it hangs.
struct LateSound
{
    std::chrono::milliseconds quiet{2000};
    std::chrono::milliseconds cap{10000};
};

// When a close that waits for the sound up to `moment` gives up (monotonic seconds), given when it began to
// wait and when sound last arrived: `quiet` after the last sound, never past `cap` after the moment, and never
// sooner than `least` after it began (sound that gathers in the socket comes a block late).
double lateSoundDeadline(double moment, double began, double lastArrival, const LateSound& limits,
                         std::chrono::microseconds least);

} // namespace pulse
