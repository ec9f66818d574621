#pragma once

// The capture plug-in's registration with the engine.
class AurivoxPlugin
{
public:
    static void registerPlugin();
};
