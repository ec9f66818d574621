#include "platform/send_queue.h"

#include <cstdlib>

#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace send_queue {

qint64 unacknowledgedBytes()
{
    // The network stack's sockets are private to its thread; the descriptors of the process are not. A
    // descriptor closed and reused while this runs is at worst counted once wrongly, never written to.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    const int listing = dirfd(dir);
    qint64 total = 0;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == listing)
            continue;
        struct stat info;
        if (fstat(int(fd), &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        int protocol = 0;
        socklen_t length = sizeof protocol;
        if (getsockopt(int(fd), SOL_SOCKET, SO_PROTOCOL, &protocol, &length) != 0 || protocol != IPPROTO_TCP)
            continue;
        int queued = 0;
        // Refused on listening sockets, which queue nothing.
        if (ioctl(int(fd), SIOCOUTQ, &queued) == 0 && queued > 0)
            total += queued;
    }
    closedir(dir);
    return total;
}

} // namespace send_queue
