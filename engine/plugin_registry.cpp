#include "engine/plugin_registry.h"

PluginRegistry::~PluginRegistry()
{
    // The last plug-in registered goes first, like objects on a stack.
    for (auto it = order_.crbegin(); it != order_.crend(); ++it)
        registrars_.erase(*it);
}

PluginRegistrar& PluginRegistry::registrarFor(const QString& pluginKey)
{
    auto& slot = registrars_[pluginKey];
    if (!slot) {
        slot = std::make_unique<PluginRegistrar>(pluginKey, *messenger_);
        order_.append(pluginKey);
    }
    return *slot;
}

bool PluginRegistry::hasPlugin(const QString& pluginKey) const
{
    return registrars_.contains(pluginKey);
}
