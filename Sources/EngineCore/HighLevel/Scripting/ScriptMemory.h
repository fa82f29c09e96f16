#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

#include <cstddef>

namespace Corvane::EngineCore {

// The script virtual machine's memory: every block Lua asks for comes from the string pools,
// so its many small strings, tables and closures cost a pool node rather than a heap call.
// Lua runs on the main thread only, which owns the pools.
class ScriptMemory {
public:
    // Routes the virtual machine's allocations here (kernel start-up) and back (shutdown).
    static void Initialize();
    static void Shutdown();

    // Share of the script memory budget in use; there is no budget on this system.
    static float GetUsageRatio();

    // A block of newSize bytes holding the first min(oldSize, newSize) bytes of block;
    // null, with block left as it is, when no memory can be had.
    static void* Reallocate(void* block, size_t oldSize, size_t newSize);
    static void Free(void* block, size_t size);
    // The bytes a block of that size holds (its pool node, or its heap block with headers): what
    // the state counts against its limit, so that many small objects cannot hold far more.
    static size_t HeldBytes(size_t size);
};

} // namespace Corvane::EngineCore
