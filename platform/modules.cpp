/*
 * Locates a module beside the loaded library that contains a given address, opens it and looks up
 * one entry, reporting failure as text.
 */
#include "platform/modules.h"

#include <dlfcn.h>

namespace modules {

std::string pathOf(const void* anchor, const std::string& fileName)
{
    Dl_info library{};
    if (!dladdr(anchor, &library) || !library.dli_fname)
        return {};
    const std::string path = library.dli_fname;
    // Without a slash, npos + 1 wraps to 0, leaving the bare name, which dlopen then searches for.
    return path.substr(0, path.find_last_of('/') + 1) + fileName;
}

void* entryOf(const void* anchor, const std::string& fileName, const char* entryName, std::string& error)
{
    const std::string path = pathOf(anchor, fileName);
    if (path.empty()) {
        error = "cannot find where the program's libraries live";
        return nullptr;
    }
    // RTLD_NOW makes unresolved functions fail here, with a reason, rather than at their first
    // call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        error = reason ? reason : "cannot load " + path;
        return nullptr;
    }
    void* entry = dlsym(handle, entryName);
    if (!entry)
        error = path + " has no entry point " + entryName;
    return entry;
}

} // namespace modules
