#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

// The media backend that Qt Multimedia plays recordings through.
namespace media_backend {

// Has Qt Multimedia play through its FFmpeg backend: the GStreamer one can deadlock when a jump comes while it
// is still opening a recording, and the first player in a new home writes GStreamer's plug-in registry on the
// calling thread for over a second. A backend the user named in QT_MEDIA_BACKEND is kept. Qt reads the choice
// when the first player, audio output or device list is made, so this runs before that; it sets the process's
// environment, so the program calls it before it starts other threads. Calls after the first do nothing.
void choose();

// The file of Qt Multimedia's plug-in for the chosen backend, or empty where there is none.
QString pluginFile();

// Loads, on a worker thread, what the first player in the program would otherwise load on the window's thread:
// the libraries in `libraries` (paths), then the player's module (media_player.h) with Qt Multimedia, then the
// chosen backend's plug-in. The FFmpeg plug-in alone brings some 160 libraries, whose loading held the window for
// seconds on a busy machine. Each library is loaded after the ones it needs, one at a time, so that the window's
// thread, which waits for the loader whenever it loads or looks up anything itself, never waits for more than one
// library. The first call starts the work and answers when it ends (true when everything loaded); later calls
// answer the same. Nothing is unloaded again: the player will use it.
QFuture<bool> warmUp(const QStringList& libraries);

// The libraries a shared library names as needed, in its order, and the folders it asks to be searched first
// (its run path, with $ORIGIN resolved). Empty for a file that is no 64-bit ELF shared object.
struct Needs
{
    QStringList libraries;
    QStringList folders;
};
Needs neededBy(const QString& path);

} // namespace media_backend
