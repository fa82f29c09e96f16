#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class AIRuntime;
class ScriptFrame;

// Handle arguments and results of script functions, over the game's handle table.
class ScriptHandles {
public:
    static constexpr u32 kAnyKind = 0xFFFFFFFFu;

    // Whether the argument names an entry of the table of that kind (any kind with kAnyKind);
    // its pointer, which may be null, goes to pointer.
    static bool Resolve(const ScriptFrame& frame, u32 position, const AIRuntime& runtime, u32 kind, void*& pointer);
    // The pointer of a resolving handle of that kind; null otherwise.
    static void* ResolvePointer(const ScriptFrame& frame, u32 position, const AIRuntime& runtime, u32 kind);
    // A resource handle (kind 15) resolves only to a resource of that type.
    static void* ResolveResource(const ScriptFrame& frame, u32 position, const AIRuntime& runtime, u32 resourceType);
    // The runtime of the current game, whose table handles index; null without a current game,
    // so that no handle resolves then.
    static AIRuntime* GetCurrentRuntime();
    // ResolvePointer over the current game's runtime (null without one): one call for what
    // nearly every function does with its first argument.
    static void* ResolveInCurrentGame(const ScriptFrame& frame, u32 position, u32 kind);
    // A new handle (not owned) to the target, nil when there is no target or no room.
    static void PushNew(ScriptFrame& frame, AIRuntime& runtime, u32 kind, void* target);
};

} // namespace Corvane::EngineCore
