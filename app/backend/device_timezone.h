#pragma once

#include <QString>

#include <optional>

// The IANA name of the device's time zone, which authenticated JSON calls send as X-Timezone once it is known.
// The app's entry starts the read; the client only looks at the result.
namespace device_timezone {

// None until the background read has finished, and none for good when it failed.
const std::optional<QString>& name();
// Sets the name (the background read; tests).
void set(std::optional<QString> zone);

// Starts reading the time-zone name without waiting for it. Failures leave the name unset.
void startRead();

} // namespace device_timezone
