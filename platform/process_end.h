#pragma once

// How the program ends once main's own objects are gone.
namespace process_end {

// Ends the process with `code` without the teardown of libraries' static objects that follows main. Qt Multimedia
// (6.4) disconnects from the sound server there without holding its event loop's lock, while that loop's thread
// still reads the server's answers to the streams that were just closed; the two race, and the process aborts or
// crashes after everything has gone well. Call it with the application object and everything that saves already
// destroyed: it flushes the standard streams (and, in a sanitizer build, checks for leaks) and ends.
[[noreturn]] void now(int code);

} // namespace process_end
