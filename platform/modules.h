#pragma once

#include <string>

// Modules of the program's own that it loads at their first use rather than at every start, because they bring
// many libraries that most runs never need (the capture's sound and encoding libraries, the keyring's client,
// the calendar's). They lie in the folder of the program's libraries, in the build tree and where the program
// is installed alike.
namespace modules {

// Opens the module `fileName` from the folder of the library that holds `anchor` (any function of that
// library) and answers its exported function `entryName`, or null with the reason in `error`. A module is never
// closed: objects it made may live until the program ends.
void* entryOf(const void* anchor, const std::string& fileName, const char* entryName, std::string& error);

// The path of the module `fileName` beside the library that holds `anchor`, or empty when that library cannot be
// found.
std::string pathOf(const void* anchor, const std::string& fileName);

} // namespace modules
