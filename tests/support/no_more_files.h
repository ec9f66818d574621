#pragma once

#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace test {

// While it lives, this program may open no more files: the lowest free descriptor becomes the limit, so every
// open from here on fails with EMFILE, as when the system's or the process's table is full. The limit comes back
// when it goes.
class NoMoreFiles
{
public:
    NoMoreFiles()
    {
        if (::getrlimit(RLIMIT_NOFILE, &limit_) != 0)
            throw std::runtime_error("cannot read the open-files limit");
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowest < 0)
            throw std::runtime_error("cannot open /dev/null");
        ::close(lowest);
        rlimit none = limit_;
        none.rlim_cur = rlim_t(lowest);
        if (::setrlimit(RLIMIT_NOFILE, &none) != 0)
            throw std::runtime_error("cannot lower the open-files limit");
    }
    ~NoMoreFiles() { ::setrlimit(RLIMIT_NOFILE, &limit_); }
    NoMoreFiles(const NoMoreFiles&) = delete;
    NoMoreFiles& operator=(const NoMoreFiles&) = delete;

private:
    rlimit limit_{};
};

} // namespace test
