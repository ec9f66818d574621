#include "engine/engine.h"

#include <QCoreApplication>
#include <QPointer>

Engine::Engine(QObject* parent) : QObject(parent), registry_(platform_)
{
    BinaryMessenger::link(app_, platform_);
}

// The plug-ins go before the messengers that their channels use.
Engine::~Engine() = default;

Engine& Engine::instance()
{
    static QPointer<Engine> engine;
    if (!engine)
        engine = new Engine(QCoreApplication::instance());
    return *engine;
}
