#pragma once

#include <functional>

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

} // namespace app_end
