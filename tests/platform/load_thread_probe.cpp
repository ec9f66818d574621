// A library that notes which thread loaded it, for the tests of loading ahead on a worker thread.
#include <pthread.h>

namespace {

pthread_t loadedOn{};

__attribute__((constructor)) void noteTheLoader()
{
    loadedOn = pthread_self();
}

} // namespace

extern "C" __attribute__((visibility("default"))) pthread_t load_thread_probe_loaded_on()
{
    return loadedOn;
}
