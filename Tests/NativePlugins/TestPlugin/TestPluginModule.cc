// The entry point of the test plug-in's library.
#include "TestPlugin.h"

extern "C" __attribute__((visibility("default"))) K7ZX::Plugin* GetPlugin() { return &TestPlugin::Instance(); }
