#pragma once

// The media backend that Qt Multimedia plays recordings through.
namespace media_backend {

// Has Qt Multimedia play through its FFmpeg backend: the GStreamer one can deadlock when a jump comes while it
// is still opening a recording, and the first player in a new home writes GStreamer's plug-in registry on the
// calling thread for over a second. A backend the user named in QT_MEDIA_BACKEND is kept. Qt reads the choice
// when the first player, audio output or device list is made, so this runs before that; it sets the process's
// environment, so the program calls it before it starts other threads. Calls after the first do nothing.
void choose();

} // namespace media_backend
