#pragma once

#include "engine/binary_messenger.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

// What a native plug-in receives when it registers: the messenger of the plug-ins' end of the channels,
// and a place to keep the plug-in object alive for the life of the engine.
class PluginRegistrar final
{
public:
    PluginRegistrar(QString pluginKey, BinaryMessenger& messenger) : key_(std::move(pluginKey)), messenger_(&messenger) {}
    PluginRegistrar(const PluginRegistrar&) = delete;
    PluginRegistrar& operator=(const PluginRegistrar&) = delete;

    const QString& pluginKey() const { return key_; }
    BinaryMessenger& messenger() const { return *messenger_; }

    // Keeps a plug-in object until the engine goes; objects go in the reverse order of their adding.
    void addPlugin(std::shared_ptr<void> plugin) { plugins_.push_back(std::move(plugin)); }

    ~PluginRegistrar()
    {
        while (!plugins_.empty())
            plugins_.pop_back();
    }

private:
    QString key_;
    BinaryMessenger* messenger_;
    std::vector<std::shared_ptr<void>> plugins_;
};

// The host's plug-ins by name. The host asks it for a registrar under each plug-in's key, in its own
// fixed order, and hands the registrar to the plug-in's registration routine.
class PluginRegistry final
{
public:
    explicit PluginRegistry(BinaryMessenger& messenger) : messenger_(&messenger) {}
    PluginRegistry(const PluginRegistry&) = delete;
    PluginRegistry& operator=(const PluginRegistry&) = delete;
    ~PluginRegistry();

    // The registrar of the plug-in with this key, made on first request.
    PluginRegistrar& registrarFor(const QString& pluginKey);
    bool hasPlugin(const QString& pluginKey) const;
    // The keys in the order of their first request.
    const QStringList& pluginKeys() const { return order_; }

private:
    BinaryMessenger* messenger_;
    QStringList order_;
    std::map<QString, std::unique_ptr<PluginRegistrar>> registrars_;
};
