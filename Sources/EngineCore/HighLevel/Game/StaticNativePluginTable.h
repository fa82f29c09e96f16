#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

namespace K7ZX {
class Plugin;
}

// The native plug-ins linked into the program, each under its identifier. A program that
// links one in adds it before it starts a game (typically from a static initialiser next to
// the plug-in's code); every game start registers them all, in the order they were added.
class StaticNativePluginTable {
public:
    static constexpr u32 kCapacity = 64;

    // False when the table is full, the identifier is empty or already listed.
    static bool Add(const char* identifier, K7ZX::Plugin* instance);
    static bool Remove(const char* identifier);

    static u32 GetCount();
    // Null for an index not below the count.
    static K7ZX::Plugin* GetAt(u32 index);
    static const char* GetIdentifierAt(u32 index);
};

} // namespace Corvane::EngineCore
