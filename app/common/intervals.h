#pragma once

#include <chrono>

// The app's timer intervals that tests would otherwise wait on, in one place so tests can shorten them.
struct Intervals
{
    // Searches wait this long after the last keystroke.
    std::chrono::milliseconds searchDebounce{350};
    // The people list searches this long after the last keystroke.
    std::chrono::milliseconds peopleSearchDebounce{300};
    // The recording screen shows its clock anew this often.
    std::chrono::milliseconds recordingTick{1000};
    // The home screen reloads this often while a meeting of its list is processing.
    std::chrono::milliseconds homePoll{8'000};
    // The notes space reloads this often while a note to self is being written up.
    std::chrono::milliseconds selfPoll{6'000};
    // A ticked task can be taken back for this long (its snackbar's UNDO).
    std::chrono::milliseconds taskUndo{5'000};
    // A meeting's page reloads this often while the meeting is not loaded or still processing, and redraws its
    // processing view every tick.
    std::chrono::milliseconds detailPoll{5'000};
    std::chrono::milliseconds detailTick{1'000};
    // A meeting's minutes measure their rows below the first screen in turns of the event loop of at most this
    // long, so the window keeps answering however long the minutes are.
    std::chrono::microseconds minutesSlice{6'000};
    // The review prompt waits this long after the meeting list arrived.
    std::chrono::milliseconds reviewDelay{1'500};
};

// The app's intervals; tests change them in place and restore them with resetIntervals().
Intervals& intervals();
void resetIntervals();
