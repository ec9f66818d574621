#pragma once

#include <QtGlobal>

// What this process has written to its TCP connections that has not left the computer yet, as far as the
// peers are concerned: the kernel's send queues (bytes not sent or sent and not yet acknowledged).
namespace send_queue {

// The sum over every TCP socket of this process; -1 when the kernel cannot be asked.
qint64 unacknowledgedBytes();

} // namespace send_queue
