// Libraries that a loader must refuse: one whose entry point gives no plug-in, and one
// without an entry point at all.
#include <K7ZX/K7ZX.h>

#ifdef K7ZX_NULL_PLUGIN
extern "C" __attribute__((visibility("default"))) K7ZX::Plugin* GetPlugin() { return nullptr; }
#else
extern "C" __attribute__((visibility("default"))) int NotAnEntryPoint() { return 0; }
#endif
