#include "app/home/share_intake.h"

#include "engine/engine.h"
#include "engine/method_channel.h"

namespace {

MethodChannel channelOn(BinaryMessenger* messenger)
{
    return MethodChannel(messenger ? *messenger : Engine::instance().appMessenger(),
                         QString::fromLatin1(share_intake::kChannel));
}

} // namespace

namespace share_intake {

const QStringList& importableExtensions()
{
    static const QStringList extensions = {
        QStringLiteral("m4a"), QStringLiteral("mp3"),  QStringLiteral("wav"),  QStringLiteral("mp4"),
        QStringLiteral("aac"), QStringLiteral("ogg"),  QStringLiteral("flac"), QStringLiteral("opus"),
        QStringLiteral("mov"), QStringLiteral("webm"), QStringLiteral("m4b"),  QStringLiteral("caf"),
    };
    return extensions;
}

bool isImportablePath(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // After the last dot of the whole path: "a.b/c" gives "b/c", which no extension matches.
    return importableExtensions().contains(path.mid(dot + 1).toLower());
}

QStringList importableSharedPaths(const EncodableList& shared)
{
    QStringList paths;
    for (const EncodableValue& entry : shared) {
        const auto path = entry.toQString();
        if (path && isImportablePath(*path))
            paths << *path;
    }
    return paths;
}

QString fileDialogPatterns()
{
    QStringList patterns;
    for (const QString& extension : importableExtensions())
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    return patterns.join(QLatin1Char(' '));
}

QCoro::Task<std::optional<QStringList>> takeShared(BinaryMessenger* messenger)
{
    const MethodChannel channel = channelOn(messenger);
    std::string method = "takeShared";
    EncodableValue none;
    const MethodResult result = co_await channel.invokeMethod(std::move(method), std::move(none));
    if (!result.isSuccess())
        co_return std::nullopt;
    if (result.value.isNull())
        co_return QStringList();
    const EncodableList* shared = result.value.list();
    if (!shared)
        co_return std::nullopt;
    co_return importableSharedPaths(*shared);
}

void listen(std::function<void()> onChanged, BinaryMessenger* messenger)
{
    channelOn(messenger).setMethodCallHandler(
        [onChanged = std::move(onChanged)](const MethodCall& call, MethodReply reply) {
            reply.success();
            if (call.method == "sharedChanged" && onChanged)
                onChanged();
        });
}

} // namespace share_intake
