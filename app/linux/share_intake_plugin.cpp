/*
 * Turns arguments into clean absolute paths and keeps them in a waiting list until the app asks
 * for them. The notice "sharedChanged" carries no paths: the app fetches them with "takeShared",
 * which also empties the list, so files that arrive before anyone asks are kept.
 */
#include "app/linux/share_intake_plugin.h"

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

namespace {

// At least two characters must stand before the colon: "https:" matches, "C:" does not.
const QRegularExpression& addressLike()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return re;
}

// A local path for one argument, or the empty text when it names no local file.
QString localPath(const QString& argument)
{
    if (argument.isEmpty())
        return {};
    QString path = argument;
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument);
        if (!url.isValid() || !url.isLocalFile())
            return {};
        path = url.toLocalFile();
    } else if (!QDir::isAbsolutePath(argument) && addressLike().match(argument).hasMatch() &&
               !QFileInfo::exists(argument)) {
        // Another kind of address ("tessaline:", "https:"): no file.
        return {};
    }
    // Relative names are resolved against the working directory, and "." and ".." are folded, so
    // "/tmp/x/../a.txt" and "/tmp/a.txt" count as one file in addFiles.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace

ShareIntakePlugin::ShareIntakePlugin(BinaryMessenger& messenger) : messenger_(&messenger)
{
    MethodChannel(messenger, QString::fromLatin1(kChannel))
        .setMethodCallHandler([this](const MethodCall& call, MethodReply reply) {
            if (call.method != "takeShared") {
                reply.notImplemented();
                return;
            }
            EncodableList paths;
            for (const QString& path : waiting_)
                paths.emplace_back(path);
            waiting_.clear();
            reply.success(EncodableValue(std::move(paths)));
        });
}

// The handler holds a bare this, so it must leave the channel before the object goes.
ShareIntakePlugin::~ShareIntakePlugin()
{
    MethodChannel(*messenger_, QString::fromLatin1(kChannel)).setMethodCallHandler({});
}

ShareIntakePlugin& ShareIntakePlugin::registerWith(PluginRegistrar& registrar)
{
    auto plugin = std::make_shared<ShareIntakePlugin>(registrar.messenger());
    // Taken before the move empties the pointer; it stays good while the registrar keeps the
    // plug-in.
    ShareIntakePlugin& ref = *plugin;
    registrar.addPlugin(std::move(plugin));
    return ref;
}

void ShareIntakePlugin::addFiles(const QStringList& pathsOrFileUrls)
{
    bool added = false;
    for (const QString& argument : pathsOrFileUrls) {
        const QString path = localPath(argument);
        // Duplicates are checked against waiting files alone, so a path already taken can be
        // queued again.
        if (path.isEmpty() || waiting_.contains(path))
            continue;
        waiting_ << path;
        added = true;
    }
    // One notice covers the whole batch, and none is sent when nothing new was queued.
    if (added)
        MethodChannel(*messenger_, QString::fromLatin1(kChannel)).invokeMethod("sharedChanged", EncodableValue(), {});
}
