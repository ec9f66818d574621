#include "platform/modules.h"

#include <dlfcn.h>

namespace modules {

void* entryOf(const void* anchor, const std::string& fileName, const char* entryName, std::string& error)
{
    Dl_info library{};
    if (!dladdr(anchor, &library) || !library.dli_fname) {
        error = "cannot find where the program's libraries live";
        return nullptr;
    }
    std::string path = library.dli_fname;
    path = path.substr(0, path.find_last_of('/') + 1) + fileName;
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
