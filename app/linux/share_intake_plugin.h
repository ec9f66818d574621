#pragma once

#include <QString>
#include <QStringList>

class BinaryMessenger;
class PluginRegistrar;

// The platform's side of the channel "tessaline/share": the files opened with the app. The host registers it
// with the files of its own command line; the single-instance link intake hands it, through addFiles(), the
// files that a second start forwards. The app takes them with "takeShared" (each path is handed over by
// exactly one answer) and is told of new ones with "sharedChanged".
//
// Main thread only, like the messenger it answers on.
class ShareIntakePlugin final
{
public:
    static constexpr const char* kChannel = "tessaline/share";

    // Answers "takeShared" on the messenger (the plug-ins' end of the channels) until it is destroyed.
    explicit ShareIntakePlugin(BinaryMessenger& messenger);
    ~ShareIntakePlugin();
    ShareIntakePlugin(const ShareIntakePlugin&) = delete;
    ShareIntakePlugin& operator=(const ShareIntakePlugin&) = delete;

    // Makes the plug-in on the registrar's messenger; the registrar keeps it for the life of the engine.
    static ShareIntakePlugin& registerWith(PluginRegistrar& registrar);

    // Adds files opened with the app: local paths or "file:" addresses; other addresses are skipped, a relative
    // path is taken from the current folder (a forwarding start must send absolute paths), and a path that
    // waits already is not added twice. When anything was added, the app is told with "sharedChanged".
    void addFiles(const QStringList& pathsOrFileUrls);

    // The paths that no "takeShared" has taken yet.
    const QStringList& waiting() const { return waiting_; }

private:
    BinaryMessenger* messenger_;
    QStringList waiting_;
};
