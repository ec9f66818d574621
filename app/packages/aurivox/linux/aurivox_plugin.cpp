#include "aurivox_plugin.h"

void AurivoxPlugin::registerPlugin() {}
