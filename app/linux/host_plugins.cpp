/*
 * Walks one fixed list of plug-ins and gives every entry a registrar under its key; the few with
 * an object of their own also get that object made or handed over there. The list's order carries
 * a dependency: the link intake comes before the share intake, which looks it up through
 * LinkIntake::current() to receive its files.
 */
#include "app/linux/host_plugins.h"

#include "app/linux/calendar_plugin.h"
#include "app/linux/capture_stand_in.h"
#include "app/linux/share_intake_plugin.h"
#include "engine/plugin_registry.h"
#include "platform/link_intake.h"

namespace host_plugins {

namespace {

// These keys serve both the list and the comparisons in registerGeneratedPlugins, so an entry and
// its branch cannot drift apart.
constexpr const char* kLinks = "LinkIntakePlugin";
constexpr const char* kCapture = "AurivoxPlugin";
constexpr const char* kShareIntake = "ShareIntakePlugin";
constexpr const char* kCalendar = "CalendarPlugin";

// Without a link intake, current() is left as it was. Otherwise the raw pointer is published
// before the move, because links is null afterwards; the registrar's shared pointer then owns the
// object.
void registerLinks(PluginRegistrar& registrar, std::unique_ptr<LinkIntake> links)
{
    if (!links)
        return;
    LinkIntake::setCurrent(links.get());
    registrar.addPlugin(std::shared_ptr<LinkIntake>(std::move(links)));
}

// The share intake is registered even when no link intake exists; its channel then answers, but no
// files come from here.
void registerShareIntake(PluginRegistrar& registrar)
{
    ShareIntakePlugin& share = ShareIntakePlugin::registerWith(registrar);
    LinkIntake* links = LinkIntake::current();
    if (!links)
        return;
    // Files from the program's own start are queued before the signal is connected, so they stand
    // ahead of those from later starts.
    share.addFiles(links->launchFiles());
    // The connection lives in this registrar, so it goes before the share intake it feeds and before the
    // link intake, which was registered earlier.
    auto connection = std::make_shared<QObject>();
    QObject::connect(links, &LinkIntake::filesReceived, connection.get(),
                     [&share](const QStringList& paths) { share.addFiles(paths); });
    registrar.addPlugin(std::move(connection));
}

} // namespace

// Built at the first call and kept for the life of the process, so the returned reference stays
// valid. The keys are string literals and need no owner.
const QList<Entry>& entries()
{
    static const QList<Entry> list{
        {kLinks, "incoming tessaline: links and the single instance (LinkIntake)"},
        {"AudioSessionPlugin", "the audio player's system audio configuration: none is needed here (inert)"},
        {"FileDialogPlugin", "the native file-open dialog (QFileDialog, in-process)"},
        {"AnalyticsPlugin", "analytics (inert)"},
        {"ServicesCorePlugin", "the common core of analytics and push messaging (inert)"},
        {"PushMessagingPlugin", "push messaging (inert)"},
        {"LocalNotificationsPlugin", "local notifications (the app's scheduler and the desktop notification server)"},
        {"TimeZonePlugin", "the local time zone's name (QTimeZone, in-process)"},
        {"GoogleSignInPlugin", "Google sign-in in the system browser (in-process)"},
        {"ReviewPromptPlugin", "the store's review prompt (inert)"},
        {"AudioPlayerPlugin", "the audio player (QMediaPlayer, in-process)"},
        {"FoldersPlugin", "standard per-user folders (QStandardPaths, in-process)"},
        {"AudioRecorderPlugin", "a stand-alone audio recorder (inert; the app never calls it)"},
        {"ShareSheetPlugin", "the share sheet (the app's share dialog, in-process)"},
        {"PreferencesPlugin", "the key-value preferences store (QSettings, in-process)"},
        {"AppleSignInPlugin", "Sign in with Apple (inert; the app never calls it)"},
        {kCapture, "the capture plug-in: system audio and microphone over its two channels"},
        {"OpenUrlPlugin", "opening addresses in the system browser (QDesktopServices, in-process)"},
        {kShareIntake, "files opened with the app, on the channel tessaline/share"},
        {kCalendar, "the user's calendars in Evolution Data Server, on the channel tessaline/calendar"},
    };
    return list;
}

void registerGeneratedPlugins(PluginRegistry& registry, std::unique_ptr<LinkIntake> links)
{
    // The capture key stands for the whole set, since one pass registers the full list. On this
    // early return the links passed in are destroyed with the parameter.
    if (registry.hasPlugin(QString::fromLatin1(kCapture)))
        return;
    for (const Entry& entry : entries()) {
        // Asked for before the key is looked at, so entries without a branch below still get their
        // named registrar.
        PluginRegistrar& registrar = registry.registrarFor(QString::fromLatin1(entry.key));
        // A string_view compares the characters; comparing the bare pointers would compare
        // addresses.
        const std::string_view key = entry.key;
        // The move is sound inside the loop because this key occurs once in the list.
        if (key == kLinks)
            registerLinks(registrar, std::move(links));
        else if (key == kCapture)
            capture_stand_in::registerWith(registrar);
        else if (key == kShareIntake)
            registerShareIntake(registrar);
        else if (key == kCalendar)
            CalendarPlugin::registerWith(registrar);
    }
}

} // namespace host_plugins
