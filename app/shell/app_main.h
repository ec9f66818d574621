#pragma once

// What the entry routine sets up: the kept files made private (once the first frame is up), and the two hooks
// that report uncaught errors to the backend as client events.
namespace app_main {

// Makes what the app keeps owner only (folders 0700, files 0600): the recordings, the meetings kept on this
// computer and the app's data folder (caches, the notification schedule), as older versions left them
// readable by every user. The settings file sees to itself. Returns at once: a waiting thread walks the folders.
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
