#pragma once

#include "engine/binary_messenger.h"
#include "engine/plugin_registry.h"

#include <QObject>

// The UI engine's host side as one object: the two linked ends of the channels (App's and the
// plug-ins') and the plug-in registry on the plug-ins' end. The host and App reach the same one
// through instance(); tests may make their own.
class Engine final : public QObject
{
    Q_OBJECT
public:
    explicit Engine(QObject* parent = nullptr);
    ~Engine() override;

    // The process-wide engine, made on first use on the main thread; it lives until the application
    // object goes.
    static Engine& instance();

    // App's end: method calls to plug-ins go out here, and their events come in here.
    BinaryMessenger& appMessenger() { return app_; }
    // The plug-ins' end, which every registrar hands out.
    BinaryMessenger& platformMessenger() { return platform_; }
    PluginRegistry& pluginRegistry() { return registry_; }

private:
    BinaryMessenger app_;
    BinaryMessenger platform_;
    PluginRegistry registry_;
};
