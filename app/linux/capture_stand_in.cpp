/*
 * Puts a placeholder handler on each channel of the capture plug-in; a message that arrives there
 * loads the library, then goes on, with its responder, to the handler that registration left on
 * the same channel. The handlers hold the registrar by reference, so it must outlive them.
 */
#include "app/linux/capture_stand_in.h"

#include "engine/engine.h"
#include "engine/plugin_registry.h"
#include "platform/modules.h"

#include <QDebug>

namespace capture_stand_in {

namespace {

// The channels of the capture plug-in: its methods, its levels and its states.
constexpr const char* kChannels[] = {
    "com.velmora.tessaline/aurivox",
    "com.velmora.tessaline/aurivox/levels",
    "com.velmora.tessaline/aurivox/states",
};

// A failed load is logged and reported as false, with nothing registered, so a later message can
// start over.
bool loadInto(PluginRegistrar& registrar)
{
    std::string error;
    using Register = void (*)(PluginRegistrar*);
    auto registerPlugin = reinterpret_cast<Register>(
        modules::entryOf(reinterpret_cast<const void*>(&Engine::instance), "libaurivox.so", "tessaline_capture_register", error));
    if (!registerPlugin) {
        qWarning().noquote() << "[Tessaline] the capture plug-in cannot be loaded:" << QString::fromStdString(error);
        return false;
    }
    registerPlugin(&registrar);
    return true;
}

} // namespace

void registerWith(PluginRegistrar& registrar)
{
    for (const char* name : kChannels) {
        registrar.messenger().setMessageHandler(QString::fromLatin1(name), [&registrar, name](const QByteArray& message, BinaryResponder responder) {
            // Loading replaces this handler, and with it this closure: nothing of it is used after that.
            PluginRegistrar& owner = registrar;
            const QString channel = QString::fromLatin1(name);
            if (!loadInto(owner)) {
                responder.sendNoHandler();
                return;
            }
            // Looked up after the load, since registration has changed what the channel holds, and
            // kept in a local so that the call does not depend on the messenger's entry.
            const BinaryMessageHandler plugin = owner.messenger().messageHandler(channel);
            if (plugin)
                plugin(message, std::move(responder));
            else
                responder.sendNoHandler();
        });
    }
}

} // namespace capture_stand_in
