#pragma once

#include <QList>

#include <memory>

class LinkIntake;
class PluginRegistry;

// The native plug-ins the host registers with the engine, in this fixed order, each under its own key.
//
// Most of the desktop services the app needs are in-process Qt services that App calls directly (the file
// dialog, the audio player, the per-user folders, the preferences, opening an address, the time zone's name,
// desktop notifications, Google sign-in in the browser); their entries are named registrations so that the
// set of plug-ins is the same everywhere. Services this desktop does not have (analytics, push messaging,
// the store's review prompt, the stand-alone audio recorder, Sign in with Apple, the audio session) are inert
// named registrations. Four carry objects of their own: the link intake (the single instance that receives
// later starts), the capture plug-in (a stand-in until its first use, capture_stand_in.h), the intake of files
// opened with the app, and the user's calendars.
namespace host_plugins {

struct Entry
{
    const char* key;
    const char* serves; // what the registration stands for on this desktop
};

// The registrations, in the order the host makes them.
const QList<Entry>& entries();

// Registers every plug-in with the registry, in order, once per registry. `links` is the single instance
// claimed at start (none when there is none): its registrar keeps it, it becomes LinkIntake::current(), and
// the files it was started with, and those that later starts hand over, go to the share intake.
void registerGeneratedPlugins(PluginRegistry& registry, std::unique_ptr<LinkIntake> links);

} // namespace host_plugins
