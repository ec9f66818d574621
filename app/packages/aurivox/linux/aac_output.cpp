#include "app/packages/aurivox/linux/aac_output.h"
#include "app/packages/aurivox/linux/background.h"

#include <QThreadPool>

#include <mutex>
#include <stdexcept>
#include <string>

#include <dlfcn.h>

namespace {

using Factory = AacOutput* (*)(const QString&);

// The module's file sits beside this library, in the build tree and where the program is installed alike.
Factory loadFactory()
{
    Dl_info self{};
    if (!dladdr(reinterpret_cast<const void*>(&loadFactory), &self) || !self.dli_fname)
        throw std::runtime_error("cannot find where the capture library lives");
    std::string path = self.dli_fname;
    path = path.substr(0, path.find_last_of('/') + 1) + "libaurivox_aac.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        throw std::runtime_error(std::string("cannot load the AAC encoder: ") + dlerror());
    auto* factory = reinterpret_cast<Factory>(dlsym(module, "aurivox_aac_output"));
    if (!factory)
        throw std::runtime_error("the AAC encoder module has no entry point");
    return factory;
}

// The module's entry point, loaded once; a caller that comes while another thread loads it waits for that load.
Factory factory()
{
    static std::mutex lock;
    static Factory loaded = nullptr;
    const std::lock_guard guard(lock);
    if (!loaded)
        loaded = loadFactory();
    return loaded;
}

} // namespace

std::unique_ptr<AacOutput> openAacOutput(const QString& path)
{
    return std::unique_ptr<AacOutput>(factory()(path));
}

void preloadAacOutput()
{
    waitingThreads().start([] {
        try {
            factory();
        } catch (const std::exception&) {
            // The mixdown tries again and reports what fails.
        }
    });
}
