#pragma once

#include <QString>

#include <optional>

// What the entry routine sets up before the first screen: the device's time-zone name, read in the
// background, and the two hooks that report uncaught errors to the backend as client events.
namespace app_main {

// The IANA name of the device's time zone; none until the background read has finished, and none for good
// when it failed. Authenticated JSON calls send it as X-Timezone once it is known.
const std::optional<QString>& deviceTimezone();
// Sets the name (the background read; tests).
void setDeviceTimezone(std::optional<QString> zone);

// Starts reading the time-zone name without waiting for it. Failures leave the name unset.
void startTimezoneRead();

// Makes what the app keeps owner only (folders 0700, files 0600): the recordings, the meetings kept on this
// computer and the app's data folder (caches, the notification schedule), as older versions left them
// readable by every user. The settings file sees to itself.
void makeKeptFilesPrivate();

// The kind of the client event for errors that Qt itself reports (critical and fatal messages).
inline constexpr const char* kToolkitErrorKind = "qt_error";

// Installs the hook for Qt's own error messages: the previous handler still prints them, and critical and
// fatal ones are reported as client events. Installed once; later calls do nothing.
void installToolkitErrorHook();
// Installs the hook for failures of detached tasks: each is reported as the client event "zone_error" and
// the app goes on.
void installUncaughtErrorHook();

} // namespace app_main
