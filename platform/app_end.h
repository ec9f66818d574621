#pragma once

#include <chrono>
#include <functional>

class QObject;

// What ends before the application object goes.
//
// Objects that live as long as the program (the backend's client, the JSON decoding thread's client) keep threads
// of their own running: a network client has one that reads its sockets. A server that closes a kept connection
// wakes that thread at any time, and what it then deletes sends its parent an event through the application
// object; as that object is being torn down, the program crashes after everything went well. Such objects add
// their end here, and the program and the test programs run them once their windows are gone.
namespace app_end {

// Has `finish` run by run(), after the ends added later. Any thread.
void add(std::function<void()> finish);

// Runs the ends added so far, each once, on the main thread, with the windows and pages gone and the event loop no
// longer running: nothing asks those objects for anything afterwards.
void run();

// A change the user made that is on its way to the backend while this lives (the backend's client holds one for
// each call that changes data, until its answer is in). The program waits for these before it ends by itself: a
// glossary term added, or minutes saved, just before the window closed would otherwise be cut off on its way.
// Main thread.
class ChangeUnderway
{
public:
    ChangeUnderway();
    ~ChangeUnderway();
    ChangeUnderway(const ChangeUnderway&) = delete;
    ChangeUnderway& operator=(const ChangeUnderway&) = delete;
};

// How long the end waits for changes on their way: a little longer than the client's own limit on an exchange,
// past which such a change has failed anyway.
constexpr std::chrono::milliseconds kChangesLimit{35'000};

// Whether a change is on its way.
bool changesUnderway();

// Calls `then` on a later turn once no change is on its way, or once `limit` has passed, whichever comes first;
// never once `context` is gone. Main thread.
void whenChangesSettle(QObject* context, std::chrono::milliseconds limit, std::function<void()> then);

} // namespace app_end
